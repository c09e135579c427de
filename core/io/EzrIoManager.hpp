#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "boardlink/BoardPortLookupInterface.hpp"
#include "boardlink/HdcpRepeaterLogic.hpp"
#include "crosspoint/PortConfigInterface.hpp"
#include "crosspoint/PortMuteInterface.hpp"
#include "edid/EdidStorageInterfaces.hpp"
#include "io/EzrIoLogSettingsNode.hpp"
#include "io/EzrIoModule.hpp"
#include "io/EzrIoThread.hpp"
#include "rooms/EzrRoomPortsBuilder.hpp"

class EdidManagement;
class Gpio;
class MultiplexerInterface;
class SpiBus;
class UidRecord;

// The whole I/O side: one module per board slot with its ports, the link thread, the I/O
// thread and the HDCP repeater logic of all outputs. The crosspoint engine reaches the ports
// through the port configuration and mute interfaces, the EDID management writes the inputs'
// emulated EDIDs through write() and gets the displays' EDIDs back through the dynamic EDID
// handler. The port lists are fixed after construction, so the manager takes no lock.
class EzrIoManager : public EdidStorageWriteInterface,
                     public PortConfigInterface,
                     public PortMuteInterface,
                     public HdcpRepeaterLogic::Callback,
                     public BoardPortLookupInterface,
                     public BoardModuleVersionInterface,
                     public IoLogLevelsInterface {
public:
    struct Slot {
        Gpio* presentLine = nullptr; // not owned
        uint32_t spiAddress = 0;
    };

    struct Setup {
        std::vector<Slot> inputs;
        std::vector<Slot> outputs;
        Qx3Node* parent = nullptr; // "SYS"
        SpiBus* bus = nullptr;
        MultiplexerInterface* multiplexer = nullptr;
        // Used instead of a link thread over bus and multiplexer when set (not owned).
        QxPbCommThread* linkThread = nullptr;
        EdidManagement* edidManagement = nullptr;
        UidRecord* identity = nullptr; // the boards' add-on versions; all 0 when null
        const FrameDescriptor* frame = nullptr;
        const FirmwareImageLookupInterface* images = nullptr;
        // Handed to the input ports, which attach their video status to it (not owned).
        EzrAutoselect::AutoselectEngine* autoselect = nullptr;
        const Timer* clock = nullptr; // the I/O thread's watchdog clock
        Log* log = nullptr;
    };

    // Stores the display's EDID of an output as that output's dynamic EDID.
    class DynamicEdidHandler : public EdidStorageWriteInterface {
    public:
        DynamicEdidHandler(EdidManagement* management, Log* log) : management_(management), log_(log) {}
        ErrorCode write(uint32_t index, const EdidHandle& edid) override;
        void addWriteCallback(EdidStorageWriteCallbackInterface*) override {}

    private:
        EdidManagement* management_;
        Log* log_;
        std::vector<bool> logged_;
    };

    explicit EzrIoManager(const Setup& setup);
    // Stops the link thread first, then the I/O thread, then takes the modules apart.
    ~EzrIoManager() override;
    EzrIoManager(const EzrIoManager&) = delete;
    EzrIoManager& operator=(const EzrIoManager&) = delete;

    // 0; -1 when the I/O thread cannot run (logged FATAL), and nothing is started.
    int startThreads();
    void stopThreads();

    void enterStandby();
    void leaveStandby();
    // Every port's LOG node, input modules first; the first also goes to every board (31).
    void setLogMinimumLevel(int32_t level) override;
    void setSystemLogMinimumLevel(int32_t level) override;

    EzrIoModule* getInputModule(uint32_t i) const;
    EzrIoModule* getOutputModule(uint32_t i) const;
    uint32_t getInputModuleCount() const { return static_cast<uint32_t>(inputs_.size()); }
    uint32_t getOutputModuleCount() const { return static_cast<uint32_t>(outputs_.size()); }
    EzrIoPort* getInputPort(uint32_t k) const;
    EzrIoPort* getOutputPort(uint32_t k) const;
    uint32_t getInputPortCount() const;
    uint32_t getOutputPortCount() const;

    // -274.0 when there is no port.
    float getMaxTemperature();
    float getAverageTemperature();

    void sendBootConfigToAllBoards();
    // CEC OSD names from the ports' display names (1-based number; null: leave it).
    void refreshPortNames(const std::function<std::string(bool isOutput, uint32_t number)>& displayName);
    void setSiiFirmwareUpdateNeeded(bool isOutput, uint32_t portIndex);
    void setDpFirmwareUpdateNeeded(bool isOutput, uint32_t portIndex);

    ErrorCode write(uint32_t index, const EdidHandle& edid) override;
    void addWriteCallback(EdidStorageWriteCallbackInterface*) override {}
    const PortConfig& getPortConfig(PortDirection direction, uint16_t number) override;
    void setPortConfig(PortDirection direction, uint16_t number, const PortConfig* config) override;
    void prepareSwitch(PortDirection direction, uint16_t number) override;
    void muteSource(PortDirection direction, uint16_t number, bool on) override;
    void muteDestination(PortDirection direction, uint16_t number, bool on) override;
    void onRepeaterChanged() override;
    BoardPortChannels* findPortChannels(bool isOutput, uint32_t index) override;
    bool getAddonHardwareVersion(bool output, uint32_t boardIndex, uint32_t& version) override;

    EzrIoThread& ioThread() { return *ioThread_; }
    HdcpRepeaterLogic& repeaterLogic() { return *repeaterLogic_; }

private:
    void addModules(bool isOutput, const std::vector<Slot>& slots, const std::vector<uint32_t>& versions,
                    ErrorCode versionsResult);
    static EzrIoPort* lookup(const std::vector<std::shared_ptr<EzrIoModule>>& modules, uint32_t k);

    Setup setup_;
    Log* log_;
    std::vector<std::shared_ptr<EzrIoModule>> inputs_;
    std::vector<std::shared_ptr<EzrIoModule>> outputs_;
    std::unique_ptr<QxPbCommThread> ownLinkThread_;
    QxPbCommThread* linkThread_;
    std::unique_ptr<EzrIoThread> ioThread_;
    DynamicEdidHandler dynamicEdid_;
    std::unique_ptr<HdcpRepeaterLogic> repeaterLogic_;
    bool running_ = false;
};
