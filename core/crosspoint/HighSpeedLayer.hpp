#pragma once

#include <cstdint>
#include <functional>

#include "crosspoint/Layer.hpp"

class CpuRedundancyHandlerInterface;
class CrosspointHardwareInterface;
class XpSwitchWaitTimeGetter;

// The layers switched by crosspoint chips (VIDEO, FWDAUDIO, RETAUDIO): one pending switch per
// destination during an update, driven at its end as preparations, one switch delay, the
// switches and a single commit. Also keeps the ports' signal-present flags in step with the
// chips.
class HighSpeedLayer : public Layer {
public:
    // Waits the given number of microseconds.
    using SleepFunction = std::function<void(uint32_t)>;

    // Destination ids of a layer without sub-ports: outputs 0x000-0x0FF, inputs 0x100-0x1FF.
    static constexpr uint32_t kPendingIdSpace = 512;

    // The handler is not owned and may be null (switching is then never suppressed).
    HighSpeedLayer(LayerType type, CpuRedundancyHandlerInterface* cpuRedundancyHandler);

    void queueSwitch(PhysicalPort* source, PhysicalPort* destination, bool connect) override;
    void apply() override;
    void initPending() override;

    // Not owned; null until the chip adapter is attached.
    void setHardware(CrosspointHardwareInterface* hardware) { hardware_ = hardware; }
    CrosspointHardwareInterface* getHardware() const { return hardware_; }
    // Not owned; null until the room's XP node exists (the delay is then 0).
    void setSwitchWaitTimeGetter(XpSwitchWaitTimeGetter* getter) { waitSource_ = getter; }
    // The delay an update of this layer waits now, in ms; 0 without a wait source.
    uint32_t getSwitchDelayMs() const;
    // Replaces the wait of the switch delay; the default sleeps on the monotonic clock.
    void setSleepFunction(SleepFunction sleep);

    // Brings the ports' signal-present flags in line with the chips. poll reads the chips'
    // input states first (the periodic timer); without poll only the destinations are
    // recomputed (after every commit). Tells the XP nodes of every port whose effective status
    // changed. Always 0.
    int refreshPortStatus(bool poll);

protected:
    // Called after every refresh, outside the crosspoint mutex; the video layer tells its HDCP
    // manager.
    virtual void onPortStatusRefreshed() {}

private:
    void prepareAndWait(PortConfigInterface* preparation);
    void driveSwitches(PortConfigInterface* preparation);

    CrosspointHardwareInterface* hardware_ = nullptr;
    CpuRedundancyHandlerInterface* cpuRedundancyHandler_;
    XpSwitchWaitTimeGetter* waitSource_ = nullptr;
    SleepFunction sleep_;
};

// Sleeps on the monotonic clock, resuming after signals.
void sleepMicroseconds(uint32_t microseconds);
