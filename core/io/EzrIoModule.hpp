#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "io/EzrIoModuleBootConfigResult.hpp"
#include "io/EzrIoPort.hpp"
#include "nodes/Qx3Node.hpp"

class Gpio;

// One board slot: the node "IB<n>" or "OB<n>", the board's presence at start, its ports, its
// boot configuration result, and the 20 ms tick for its ports. Built whether a board is
// plugged in or not.
class EzrIoModule : public Qx3Node {
public:
    struct Setup {
        Gpio* presentLine = nullptr; // not owned; null reads as absent
        uint32_t spiAddress = 0;
        bool isOutput = false;
        uint32_t boardIndex = 0;
        uint32_t portCount = EzrIoPort::portsPerBoard;
        uint32_t addonVersion = 0;
        QxPbCommThread* linkThread = nullptr;
        const FrameDescriptor* frame = nullptr;
        HdcpRepeaterLogic* hdcpLogic = nullptr;
        const FirmwareImageLookupInterface* images = nullptr;
        EzrAutoselect::AutoselectEngine* autoselect = nullptr; // handed to input ports
        Log* log = nullptr;
        TimerService* timers = nullptr; // the ports' HEALTH refresh
    };

    explicit EzrIoModule(const Setup& setup);
    ~EzrIoModule() override;

    // Reports presence, creates the ports the frame has and adds the module under parent.
    void init(const std::shared_ptr<Qx3Node>& self, Qx3Node* parent);
    bool isPresent() const { return present_; }
    // I/O thread.
    virtual void tick();

    EzrIoPort* getPort(uint32_t index) const;
    uint32_t getPortCount() const { return static_cast<uint32_t>(ports_.size()); }
    uint32_t getAddonHardwareVersion() const { return setup_.addonVersion; }
    bool hasUpdatableVideoChip() const { return chipKind_ != EzrIoPortChipKind::Ep; }
    EzrIoModuleBootConfigResult& bootConfigResult() { return result_; }

    void sendBootConfigToPorts();
    void clearFirmwareUpdateNeeded();

private:
    const Setup setup_;
    const FrameDescriptor* frame_;
    Log* log_;
    EzrIoModuleBootConfigResult result_;
    EzrIoPortChipKind chipKind_;
    std::vector<std::shared_ptr<EzrIoPort>> ports_;
    bool present_ = false;
};
