#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "nodes/Method.hpp"
#include "nodes/Qx3Node.hpp"
#include "protocols/dispatch/ControlInterface.hpp"
#include "protocols/tcp/IpFilterInterface.hpp"

class ControllerNode;
class Log;
class NodeDatabaseModel;

// "CONTROL": holds the controller nodes, creates and deletes them with its methods "create"
// and "delete" (their names stored below its own path in the settings database), and answers
// the protocol servers which peers may use a protocol and which room a client works in.
class ControlNode : public Qx3Node, public ControlInterface, public IpFilterInterface {
public:
    // model is not owned; it stores the controller names.
    explicit ControlNode(NodeDatabaseModel* model);
    ~ControlNode() override;

    // Where warnings go; null (the start) means the core log.
    static void setLog(Log* log);

    // The stored controllers: "SERIAL" and "QX3" first, then the others. 0, or -1 when one
    // failed (the others are still made).
    int loadStoredControllers();
    std::shared_ptr<ControllerNode> getController(const char* name);

    // QX3 always; otherwise the first controller of the protocol (by name) that lists the
    // peer decides by its enabled state, else an enabled one admitting any address admits it.
    bool isAllowed(const IpV4Address& peer, ProtocolType type) override;
    String getRoomName(ProtocolClient* client) override;

private:
    Qx3ErrorCode create(ArgumentList& arguments, char* result, uint32_t resultSize);
    Qx3ErrorCode erase(ArgumentList& arguments, char* result, uint32_t resultSize);
    // Under lock_.
    int makeController(const char* name);
    int removeController(const char* name);
    static String roomOf(ControllerNode* controller);

    NodeDatabaseModel* model_;
    std::shared_ptr<ObjectMethod<ControlNode>> create_;
    std::shared_ptr<ObjectMethod<ControlNode>> delete_;
    std::map<std::string, std::shared_ptr<ControllerNode>> controllers_; // guarded by lock_
};
