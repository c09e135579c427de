#pragma once

#include <atomic>
#include <memory>

#include "crosspoint/XpSwitchWaitTimeGetter.hpp"
#include "nodes/Method.hpp"
#include "nodes/PropertyDatabaseContainer.hpp"
#include "nodes/PropertyInteger.hpp"
#include "rooms/MultiLayerParentNode.hpp"
#include "rooms/XPLayerNode.hpp"

// A room's XP node (/MEDIA/XP): the XP layer nodes, the hidden DEBUGSETTINGS with the video
// layer's switch delay, and the multi-layer methods, which only rooms of type LINK may use.
class XPNode : public MultiLayerParentNode<XPLayerNode>, public XpSwitchWaitTimeGetter {
public:
    static constexpr int kDefaultSwitchDelayMs = 210;

    class DebugSettingsNode : public Qx3Node {
    public:
        DebugSettingsNode();
        ~DebugSettingsNode() override;
        // Loads the stored delay; anything but a stored value in range gives the default,
        // which is then stored.
        void load();
        // Lock-free: the crosspoint engine reads it while holding its own lock.
        int getSwitchDelayMs() const { return switchDelay_->current(); }

    private:
        // Keeps a copy of each value it takes, so that the engine never waits on the
        // property's lock, which a change holds through its settings write.
        class SwitchDelayProperty : public PropertyDatabaseContainer<PropertyLimitedInteger> {
        public:
            SwitchDelayProperty();
            void notify() override;
            int current() const { return current_.load(std::memory_order_relaxed); }

        private:
            std::atomic<int> current_{0};
        };
        std::shared_ptr<SwitchDelayProperty> switchDelay_;
    };

    // Refuses (7, logged) unless the room is a LINK room; this device builds none.
    class MultiLayerMethod : public Method {
    public:
        MultiLayerMethod(const char* name, XPNode& node, const char* verb, const char* help);
        uint32_t getParameterCount() override { return 1; }
        const char* getDescription() override { return help_; }
        Qx3ErrorCode execute(ArgumentList& arguments, char* result, uint32_t resultSize) override;

    private:
        XPNode& node_;
        const char* verb_;
        const char* help_;
    };
    class MultiLayerConnectMethod : public MultiLayerMethod {
    public:
        explicit MultiLayerConnectMethod(XPNode& node);
    };
    class MultiLayerSwitchMethod : public MultiLayerMethod {
    public:
        explicit MultiLayerSwitchMethod(XPNode& node);
    };
    class MultiLayerSwitchAllMethod : public MultiLayerMethod {
    public:
        explicit MultiLayerSwitchAllMethod(XPNode& node);
    };
    class MultiLayerSwitchMultiMethod : public MultiLayerMethod {
    public:
        explicit MultiLayerSwitchMultiMethod(XPNode& node);
    };

    explicit XPNode(RoomConfig* room);
    ~XPNode() override;

    // The current XpSwitchDelayMs; the default before DEBUGSETTINGS exists.
    int getSwitchWaitTimeMs() override;
    // Loads XpSwitchDelayMs; run once the room hangs under the root, so that the setting is
    // stored under its full path.
    void loadSettings();
    DebugSettingsNode* getDebugSettings() const { return debugSettings_.get(); }

protected:
    void buildLayerNodes() override;

private:
    MultiLayerConnectMethod connect_{*this};
    MultiLayerSwitchMethod switch_{*this};
    MultiLayerSwitchAllMethod switchAll_{*this};
    MultiLayerSwitchMultiMethod switchMulti_{*this};
    std::shared_ptr<DebugSettingsNode> debugSettings_;
};
