#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "String/String.hpp"
#include "nodes/NodePath.hpp"
#include "nodes/PropertySnapshotList.hpp"
#include "nodes/Qx3ErrorCode.hpp"
#include "nodes/StringList.hpp"
#include "protocols/dispatch/ProtocolMessage.hpp"
#include "protocols/qx3/Qx3Text.hpp"

// Which form of error line an error is answered with.
namespace Qx3AnswerKind {
inline constexpr uint32_t none = 0;
inline constexpr uint32_t requestText = 1; // the parser refused the line
inline constexpr uint32_t service = 2;     // SERVICE failed; also shows the request text
inline constexpr uint32_t node = 3;
inline constexpr uint32_t property = 4;
inline constexpr uint32_t method = 5;
} // namespace Qx3AnswerKind

// One QX3 request: the parser fills the request fields, execute the result fields, and the
// response generator turns them into the answer. Filled and read only on the QX3 worker.
class Qx3ProtocolMessage : public ProtocolMessage {
public:
    // A SET value is unescaped into, and a method answers into, buffers of this size.
    static constexpr uint32_t valueBufferSize = 4096;

    // Listings per node path text; std::map orders them byte-wise, which orders the answer.
    using NodeListings = std::map<String, std::unique_ptr<NameList>>;
    using PropertyListings = std::map<String, std::unique_ptr<PropertySnapshotList>>;
    using MethodListings = std::map<String, std::unique_ptr<MethodNameList>>;

    // client is not owned and may be null (nothing to answer, no show-hidden flag).
    Qx3ProtocolMessage(const char* text, ProtocolClient* client);

    // Runs the parsed command on the node tree: 1 when it succeeded or there was nothing to
    // run, 0 after it recorded an error. OPEN and CLOSE only reach the tree here; recording the
    // subscription is the processor's part.
    uint32_t execute() override;

    uint32_t executeGetAll();
    uint32_t executeGet();
    // The listings of one node path; single is false for the children of a "*".
    uint32_t executeGetNode(NodePath& path);
    uint32_t executeGetAllProperties(NodePath& path);
    uint32_t executeGetProperty(NodePath& path, bool single);
    uint32_t executeSet();
    uint32_t executeCall();
    uint32_t executeManual();
    // The path without its last element; "/*" gives the root.
    NodePath parentPath() const;

    Qx3ErrorCode getResultCode() const { return resultCode_; }
    uint32_t getAnswerKind() const { return answerKind_; }
    void recordError(Qx3ErrorCode code, uint32_t answerKind);

    bool hasSignature() const { return hasSignature_; }
    // Four characters and a terminator.
    const char* getSignature() const { return signature_; }
    void setSignature(const char* digits);

    Qx3CommandKind getCommandKind() const { return commandKind_; }
    void setCommandKind(Qx3CommandKind kind) { commandKind_ = kind; }
    NodePath& path() { return path_; }
    const NodePath& path() const { return path_; }
    String& propertyName() { return propertyName_; }
    const String& propertyName() const { return propertyName_; }
    String& valueText() { return valueText_; }
    String& methodName() { return methodName_; }
    const String& methodName() const { return methodName_; }
    String& argumentText() { return argumentText_; }
    String& serviceText() { return serviceText_; }
    const String& serviceText() const { return serviceText_; }

    NameList& resultNames() { return resultNames_; }
    const NameList& resultNames() const { return resultNames_; }
    const NodeListings& nodeListings() const { return nodeListings_; }
    const PropertyListings& propertyListings() const { return propertyListings_; }
    const MethodListings& methodListings() const { return methodListings_; }
    const String& callResult() const { return callResult_; }
    const String& manualText() const { return manualText_; }

private:
    enum class Listing { nodes, propertiesAndMethods, property };

    uint32_t executeListing(Listing listing, NodePath& path, bool single);
    bool isShowHidden() const;
    NameList& nodeListing(const String& pathText);
    PropertySnapshotList& propertyListing(const String& pathText);
    MethodNameList& methodListing(const String& pathText);

    Qx3ErrorCode resultCode_ = Qx3Error::success;
    uint32_t answerKind_ = Qx3AnswerKind::none;
    bool hasSignature_ = false;
    char signature_[5] = {};
    Qx3CommandKind commandKind_ = Qx3Command::none;
    NodePath path_;
    String propertyName_;
    String valueText_;
    String methodName_;
    String argumentText_;
    String serviceText_;
    NameList resultNames_;
    NodeListings nodeListings_;
    PropertyListings propertyListings_;
    MethodListings methodListings_;
    String callResult_;
    String manualText_;
};
