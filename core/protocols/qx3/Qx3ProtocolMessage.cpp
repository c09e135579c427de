/*
 * Executes a parsed QX3 request against the NodeStructure singleton and keeps what the response
 * generator needs. That is the listings keyed by path text, a call result or manual text on
 * success, and a result code with an answer kind on failure. Each execute path returns 1 on
 * success and 0 after recordError, so callers must check the return before reading the result
 * fields. A listing is created on the first lookup of its path text and reused afterwards, so each
 * target of a wildcard GET fills its own entry.
 */
#include "protocols/qx3/Qx3ProtocolMessage.hpp"

#include <cstring>

#include "nodes/NodeStructure.hpp"
#include "nodes/Property.hpp"
#include "protocols/dispatch/Command.hpp"
#include "protocols/dispatch/ProtocolClient.hpp"
#include "protocols/qx3/ServiceCommandHandler.hpp"

namespace {

bool endsWithWildcard(const NodePath& path)
{
    const uint32_t count = path.count();
    return count > 0 && std::strcmp(path.at(count - 1), "*") == 0;
}

} // namespace

Qx3ProtocolMessage::Qx3ProtocolMessage(const char* text, ProtocolClient* client)
    : ProtocolMessage(text, client)
{
}

void Qx3ProtocolMessage::recordError(Qx3ErrorCode code, uint32_t answerKind)
{
    resultCode_ = code;
    answerKind_ = answerKind;
}

void Qx3ProtocolMessage::setSignature(const char* digits)
{
    // Copies exactly four characters and terminates them; the parser passes its four checked hex
    // digits.
    std::memcpy(signature_, digits, 4);
    signature_[4] = '\0';
    hasSignature_ = true;
}

uint32_t Qx3ProtocolMessage::execute()
{
    NodeStructure& tree = NodeStructure::getInstance();
    switch (commandKind_) {
    case Qx3Command::getAll:
        return executeGetAll();
    case Qx3Command::get:
        return executeGet();
    case Qx3Command::set:
        return executeSet();
    case Qx3Command::call:
        return executeCall();
    case Qx3Command::manual:
        return executeManual();
    case Qx3Command::open:
    case Qx3Command::close: {
        // OPEN and CLOSE share one branch, and both report errors with the node answer kind.
        const Qx3ErrorCode code = commandKind_ == Qx3Command::open ? tree.open(path_) : tree.close(path_);
        if (code != Qx3Error::success) {
            recordError(code, Qx3AnswerKind::node);
            return 0;
        }
        return 1;
    }
    case Qx3Command::service: {
        const Qx3ErrorCode code = ServiceCommandHandler::getInstance().handle(this);
        if (code != Qx3Error::success) {
            recordError(code, Qx3AnswerKind::service);
            return 0;
        }
        return 1;
    }
    default:
        // Any other kind, such as none for an empty line, succeeds without doing any work.
        return 1;
    }
}

uint32_t Qx3ProtocolMessage::executeGetAll()
{
    const String pathText = path_.toPathString();
    // One call fills the node, property and method listings, all keyed by the same path text.
    const Qx3ErrorCode code = NodeStructure::getInstance().list(
        path_, nodeListing(pathText), propertyListing(pathText), methodListing(pathText), isShowHidden());
    if (code != Qx3Error::success) {
        recordError(code, Qx3AnswerKind::node);
        return 0;
    }
    return 1;
}

uint32_t Qx3ProtocolMessage::executeGet()
{
    Listing listing = Listing::nodes;
    // Without a property name, GET lists child nodes; "*" lists properties and methods; any other
    // name gets that one property.
    if (propertyName_.length() > 0) {
        listing =
            std::strcmp(propertyName_.c_str(), "*") == 0 ? Listing::propertiesAndMethods : Listing::property;
    }
    if (!endsWithWildcard(path_)) {
        return executeListing(listing, path_, true);
    }

    // For a wildcard path, the listing runs over each child of the parent, not over the path
    // itself.
    NodePath parent = parentPath();
    NameList children;
    // Hidden children only in node listings, and only for a client that asked for them.
    const bool includeHidden = listing == Listing::nodes && isShowHidden();
    const Qx3ErrorCode code = NodeStructure::getInstance().listChildren(parent, children, includeHidden);
    if (code != Qx3Error::success) {
        recordError(code, Qx3AnswerKind::node);
        return 0;
    }
    // A parent without children is reported as not existing rather than answered with an empty
    // listing.
    if (children.count() == 0) {
        recordError(Qx3Error::notExists, Qx3AnswerKind::node);
        return 0;
    }
    // "/A/*" gives "/A/child", "/*" gives "/child".
    const String parentText = path_.headToPathString(path_.count() - 1);
    for (uint32_t i = 0; i < children.count(); ++i) {
        String childText = parentText;
        childText += "/";
        childText += children.at(i);
        NodePath child(childText.c_str());
        // The first child that fails stops the loop; its error stays recorded and the listings
        // already filled remain.
        if (executeListing(listing, child, false) == 0) {
            return 0;
        }
    }
    return 1;
}

uint32_t Qx3ProtocolMessage::executeListing(Listing listing, NodePath& path, bool single)
{
    switch (listing) {
    case Listing::nodes:
        return executeGetNode(path);
    case Listing::propertiesAndMethods:
        return executeGetAllProperties(path);
    case Listing::property:
    default:
        return executeGetProperty(path, single);
    }
}

uint32_t Qx3ProtocolMessage::executeGetNode(NodePath& path)
{
    const Qx3ErrorCode code =
        NodeStructure::getInstance().listChildren(path, nodeListing(path.toPathString()), isShowHidden());
    if (code != Qx3Error::success) {
        recordError(code, Qx3AnswerKind::node);
        return 0;
    }
    return 1;
}

uint32_t Qx3ProtocolMessage::executeGetAllProperties(NodePath& path)
{
    const String pathText = path.toPathString();
    const Qx3ErrorCode code = NodeStructure::getInstance().listPropertiesAndMethods(
        path, propertyListing(pathText), methodListing(pathText));
    if (code != Qx3Error::success) {
        recordError(code, Qx3AnswerKind::node);
        return 0;
    }
    return 1;
}

uint32_t Qx3ProtocolMessage::executeGetProperty(NodePath& path, bool single)
{
    PropertySnapshotList& properties = propertyListing(path.toPathString());
    Qx3ErrorCode code =
        NodeStructure::getInstance().getPropertySnapshot(path, propertyName_.c_str(), properties);
    // Only for a single target does the result of the added snapshot entry decide; under a
    // wildcard, a child's entry result does not fail the whole GET.
    if (code == Qx3Error::success && single) {
        code = properties.lastResult();
    }
    if (code != Qx3Error::success) {
        recordError(code, Qx3AnswerKind::property);
        return 0;
    }
    return 1;
}

uint32_t Qx3ProtocolMessage::executeSet()
{
    // The request may carry up to 8 KB of value; refuse what the buffer cannot take.
    if (qx3UnescapedLength(valueText_.c_str()) >= valueBufferSize) {
        recordError(Qx3Error::invalidValue, Qx3AnswerKind::property);
        return 0;
    }
    // The length check above guarantees that the unescaped text and its terminator fit here.
    char value[valueBufferSize];
    unescapeQx3Value(valueText_.c_str(), value);
    const Qx3ErrorCode code = NodeStructure::getInstance().setProperty(
        path_, propertyName_.c_str(), value, static_cast<uint32_t>(std::strlen(value)), sizeof value);
    if (code != Qx3Error::success) {
        recordError(code, Qx3AnswerKind::property);
        return 0;
    }
    // The buffer now holds the property's own text of the new value.
    PropertySnapshotList& properties = propertyListing(path_.toPathString());
    // The new entry is the last one in the list, which the text flag below relies on.
    properties.add(propertyName_.c_str(), value, false, false);
    // Free text is cleaned in the answer as a GET of it would be.
    const std::shared_ptr<Property> property =
        NodeStructure::getInstance().getProperty(path_, propertyName_.c_str());
    if (property && property->isText()) {
        properties.at(properties.count() - 1)->isText = 1;
    }
    return 1;
}

uint32_t Qx3ProtocolMessage::executeCall()
{
    // Zeroed so that the result reads empty when the method writes nothing.
    char result[valueBufferSize] = {};
    const Qx3ErrorCode code = NodeStructure::getInstance().callMethod(
        path_, methodName_.c_str(), argumentText_.c_str(), result, sizeof result);
    if (code != Qx3Error::success) {
        recordError(code, Qx3AnswerKind::method);
        return 0;
    }
    // Forces a terminator in case the method fills the whole buffer.
    result[sizeof result - 1] = '\0';
    callResult_ = result;
    return 1;
}

uint32_t Qx3ProtocolMessage::executeManual()
{
    NodeStructure& tree = NodeStructure::getInstance();
    Qx3ErrorCode code = Qx3Error::success;
    uint32_t answerKind = Qx3AnswerKind::node;
    // The property name is checked before the method name; both the kind number passed to describe
    // and the answer kind follow that choice.
    if (propertyName_.length() > 0) {
        code = tree.describe(1, path_, propertyName_.c_str(), manualText_);
        answerKind = Qx3AnswerKind::property;
    } else if (methodName_.length() > 0) {
        code = tree.describe(2, path_, methodName_.c_str(), manualText_);
        answerKind = Qx3AnswerKind::method;
    } else {
        code = tree.describe(0, path_, "", manualText_);
    }
    if (code != Qx3Error::success) {
        recordError(code, answerKind);
        return 0;
    }
    return 1;
}

NodePath Qx3ProtocolMessage::parentPath() const
{
    NodePath parent(path_);
    parent.resetCursor();
    parent.removeLast();
    if (parent.count() == 1) {
        parent.append("");
    }
    return parent;
}

bool Qx3ProtocolMessage::isShowHidden() const
{
    // A message without a client never shows hidden entries.
    const ProtocolClient* client = getClient();
    return client != nullptr && client->isShowHidden();
}

NameList& Qx3ProtocolMessage::nodeListing(const String& pathText)
{
    // operator[] creates an empty slot on the first lookup; the list is allocated then, and later
    // lookups of the same path text return that same list.
    std::unique_ptr<NameList>& list = nodeListings_[pathText];
    if (!list) {
        list = std::make_unique<NameList>();
    }
    return *list;
}

PropertySnapshotList& Qx3ProtocolMessage::propertyListing(const String& pathText)
{
    std::unique_ptr<PropertySnapshotList>& list = propertyListings_[pathText];
    if (!list) {
        list = std::make_unique<PropertySnapshotList>();
    }
    return *list;
}

MethodNameList& Qx3ProtocolMessage::methodListing(const String& pathText)
{
    std::unique_ptr<MethodNameList>& list = methodListings_[pathText];
    if (!list) {
        list = std::make_unique<MethodNameList>();
    }
    return *list;
}
