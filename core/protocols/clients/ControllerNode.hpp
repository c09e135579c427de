#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "nodes/PropertyBool.hpp"
#include "nodes/PropertyDatabaseContainer.hpp"
#include "nodes/PropertyText.hpp"
#include "nodes/Qx3Node.hpp"
#include "protocols/dispatch/ProtocolType.hpp"

class ProtocolClient;

// The configuration node of one protocol endpoint: its protocol, whether it is enabled and (with
// room management on, never on this device) its room. All three are stored settings. Subclasses
// turn changes into actions through the hooks below, which run on the thread of the request (or
// the boot's load) with the node's lock held.
class ControllerNode : public Qx3Node {
public:
    // The protocol a controller speaks when nothing is stored.
    static constexpr int32_t defaultProtocol = static_cast<int32_t>(ProtocolType::Qx3);

    // One of the subclass's protocol entries. A new text first goes through the owner's
    // applyProtocol; only an accepted one is stored.
    class PropertyProtocol : public PropertyEnum {
    public:
        PropertyProtocol(const Entry* table, uint32_t count) : PropertyEnum("Protocol", table, count) {}
        Qx3ErrorCode setValue(const char* text) override;
    };

    // The room's name; only a room that exists is taken.
    class PropertyRoom : public PropertyText {
    public:
        PropertyRoom();
        Qx3ErrorCode setFromString(const char* text, uint32_t length) override;
    };

    // A change is stored first, then the owner's onEnabledChanged acts on it.
    class PropertyEnabled : public PropertyBool {
    public:
        PropertyEnabled() : PropertyBool("Enabled") {}
        Qx3ErrorCode setValue(bool value) override;
    };

    // table is not copied and must outlive the node.
    ControllerNode(const char* name, const PropertyEnum::Entry* table, uint32_t count);
    ~ControllerNode() override;

    // Room management is always off on this device.
    static bool isRoomManagementEnabled() { return false; }

    // The values as the properties last reported them: the hooks and the other properties'
    // handlers read these, never the two properties themselves, whose own handlers take
    // further locks while holding theirs.
    int32_t getProtocol() const { return protocolNow_.load(); }
    bool isEnabled() const { return enabledNow_.load(); }
    // 3 when canUseProtocol refuses the type, else onProtocolChanged's result.
    Qx3ErrorCode applyProtocol(int32_t type);

    // Loads the stored settings (a missing or unusable one takes its default, which is then
    // stored) and applies them: the protocol always once, the enabled state when it changes.
    virtual int loadSettings();
    // Before the node is removed by its owner.
    virtual int closeClients();
    // Whether this controller serves the client.
    virtual int acceptsClient(ProtocolClient* client);
    virtual bool canUseProtocol(int32_t type);
    virtual int onProtocolChanged(int32_t oldType, int32_t newType);
    virtual int onEnabledChanged(bool enabled);

    // Keeps getProtocol and isEnabled up to date; subclasses must let it run.
    void handlePropertyChange(Property* property) override;

protected:
    PropertyDatabaseContainer<PropertyProtocol>& protocolProperty() { return *protocol_; }
    PropertyDatabaseContainer<PropertyEnabled>& enabledProperty() { return *enabled_; }

private:
    std::shared_ptr<PropertyDatabaseContainer<PropertyProtocol>> protocol_;
    std::shared_ptr<PropertyDatabaseContainer<PropertyRoom>> room_;
    std::shared_ptr<PropertyDatabaseContainer<PropertyEnabled>> enabled_;
    std::atomic<int32_t> protocolNow_;
    std::atomic<bool> enabledNow_;
};
