#pragma once

#include <cstdint>
#include <memory>

#include "crosspoint/XpPropertyUpdateInterface.hpp"
#include "nodes/Method.hpp"
#include "nodes/PropertyList.hpp"
#include "nodes/Qx3Node.hpp"

class LogicalCrosspoint;
class RoomConfig;

// The protocol face of one room layer's logical crosspoint (/MEDIA/XP/VIDEO): the switching,
// mute and lock methods and the read-only status lists, which the crosspoint engine refreshes
// through XpPropertyUpdateInterface. The node holds no crosspoint state and takes no lock.
class XPLayerNode : public Qx3Node, public XpPropertyUpdateInterface {
public:
    // Process-wide, false at start; set by the boot before the rooms are built. With it every
    // layer node also shows SourcePortGuiStatus and DestinationPortGuiStatus.
    static bool guiStatusEnabled;

    // The command a method runs on the logical crosspoint.
    enum class Command {
        Connect,
        Switch,
        SwitchAll,
        SwitchMulti,
        MuteSource,
        MuteDestination,
        LockSource,
        LockDestination,
    };

    // One parameter (the whole argument text); "OK" when the command answers 0, else its code.
    class XPCommandMethod : public Method {
    public:
        XPCommandMethod(const char* name, XPLayerNode& node, Command command, bool on, const char* help);
        uint32_t getParameterCount() override { return 1; }
        const char* getDescription() override { return help_; }
        Qx3ErrorCode execute(ArgumentList& arguments, char* result, uint32_t resultSize) override;

    private:
        XPLayerNode& node_;
        Command command_;
        bool on_;
        const char* help_;
    };
    class XPConnectMethod : public XPCommandMethod {
    public:
        explicit XPConnectMethod(XPLayerNode& node);
    };
    class XPSwitchMethod : public XPCommandMethod {
    public:
        explicit XPSwitchMethod(XPLayerNode& node);
    };
    class XPSwitchAllMethod : public XPCommandMethod {
    public:
        explicit XPSwitchAllMethod(XPLayerNode& node);
    };
    class XPSwitchMultiMethod : public XPCommandMethod {
    public:
        explicit XPSwitchMultiMethod(XPLayerNode& node);
    };
    class XPMuteSrcMethod : public XPCommandMethod {
    public:
        explicit XPMuteSrcMethod(XPLayerNode& node);
    };
    class XPUnmuteSrcMethod : public XPCommandMethod {
    public:
        explicit XPUnmuteSrcMethod(XPLayerNode& node);
    };
    class XPMuteDstMethod : public XPCommandMethod {
    public:
        explicit XPMuteDstMethod(XPLayerNode& node);
    };
    class XPUnmuteDstMethod : public XPCommandMethod {
    public:
        explicit XPUnmuteDstMethod(XPLayerNode& node);
    };
    class XPLockSrcMethod : public XPCommandMethod {
    public:
        explicit XPLockSrcMethod(XPLayerNode& node);
    };
    class XPUnlockSrcMethod : public XPCommandMethod {
    public:
        explicit XPUnlockSrcMethod(XPLayerNode& node);
    };
    class XPLockDstMethod : public XPCommandMethod {
    public:
        explicit XPLockDstMethod(XPLayerNode& node);
    };
    class XPUnlockDstMethod : public XPCommandMethod {
    public:
        explicit XPUnlockDstMethod(XPLayerNode& node);
    };

    // Named after the crosspoint's layer ("VIDEO"); registers with the crosspoint. The room is
    // not used. No property and no method until rebuildStatusProperties.
    XPLayerNode(LogicalCrosspoint* crosspoint, RoomConfig* room);
    ~XPLayerNode() override;

    LogicalCrosspoint* getLogicalCrosspoint() const { return crosspoint_; }

    // Adds the methods (the mute ones only on a layer that can mute) and the status lists,
    // sized from the crosspoint, all items empty.
    virtual void rebuildStatusProperties();

    void updateDestinationPortStatus(LayerType layer) override;
    void updateSourcePortStatus(LayerType layer) override;
    void updateDestinationConnectionStatus(LayerType layer) override;
    void updateSourcePortGuiStatus(LayerType layer) override;
    void updateDestinationPortGuiStatus(LayerType layer) override;
    void setPortCount(PortRole role, uint32_t count) override;
    void setConnectionCount(uint32_t count) override;
    void endUpdate() override {}

    Qx3ErrorCode run(Command command, bool on, const String& text);

private:
    static std::shared_ptr<PropertyList> makeList(const char* name, int count, uint8_t length);
    // Sets the whole text; a text of another item count is refused by the list, which keeps
    // its old text.
    static void setText(PropertyList* list, const String& text);

    std::shared_ptr<PropertyList> sourcePortStatus_;
    std::shared_ptr<PropertyList> destinationPortStatus_;
    std::shared_ptr<PropertyList> destinationConnectionStatus_;
    std::shared_ptr<PropertyList> sourcePortGuiStatus_;
    std::shared_ptr<PropertyList> destinationPortGuiStatus_;
    XPConnectMethod connect_{*this};
    XPSwitchMethod switch_{*this};
    XPSwitchAllMethod switchAll_{*this};
    XPSwitchMultiMethod switchMulti_{*this};
    XPMuteSrcMethod muteSource_{*this};
    XPUnmuteSrcMethod unmuteSource_{*this};
    XPMuteDstMethod muteDestination_{*this};
    XPUnmuteDstMethod unmuteDestination_{*this};
    XPLockSrcMethod lockSource_{*this};
    XPUnlockSrcMethod unlockSource_{*this};
    XPLockDstMethod lockDestination_{*this};
    XPUnlockDstMethod unlockDestination_{*this};
    LogicalCrosspoint* crosspoint_;
};
