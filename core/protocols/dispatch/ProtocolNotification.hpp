#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "String/String.hpp"
#include "protocols/dispatch/ProtocolType.hpp"
#include "protocols/dispatch/Response.hpp"

class ProtocolClient;

// One change of the node tree formatted for one protocol, shared by every client it goes to.
// The generator fills it (text, targets, type) and marks it busy before it queues it; from then
// on the coordinator alone changes the targets, under its delivery lock, and frees it once no
// target is left, exactly once however many clients' lists hold it.
class ProtocolNotification : public Response {
public:
    explicit ProtocolNotification(const char* key);

    // No target left to write to.
    bool isDone() override;
    bool isBusy(ProtocolClient* client) override;
    void setBusy() override;
    // Removes the client from the targets; nothing for a client that is not one.
    void setDone(ProtocolClient* client) override;

    void setProtocolType(ProtocolType type) { protocolType_ = type; }
    ProtocolType getProtocolType() const { return protocolType_; }
    // Duplicates collapse.
    void addTargets(const std::vector<ProtocolClient*>& clients);
    bool hasTargets() const { return !targets_.empty(); }
    // The changed node's path, followed for a property by "." and its name.
    const String& getKey() const { return key_; }
    void setKey(const String& key) { key_ = key; }

private:
    ProtocolType protocolType_ = ProtocolType::None;
    uint32_t busy_ = 0;
    String key_;
    std::set<ProtocolClient*> targets_; // not yet written to
};
