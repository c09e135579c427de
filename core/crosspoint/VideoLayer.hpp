#pragma once

#include "crosspoint/HighSpeedLayer.hpp"

class HDCPManagerInterface;

// The layer the running system switches: inputs feed outputs, one source per output. Its
// updates prepare the affected outputs, wait the room's switch delay and pass each source's
// port configuration to its outputs before the chips switch.
class VideoLayer : public HighSpeedLayer {
public:
    // The I/O manager's interface; set once by the boot before the crosspoint state is loaded,
    // read-only afterwards. Null until then.
    static PortConfigInterface* portConfigInterface;

    // Neither is owned; either may be null.
    VideoLayer(CpuRedundancyHandlerInterface* cpuRedundancyHandler, HDCPManagerInterface* hdcpManager);

    PortConfigInterface* getSwitchPreparation() const override { return portConfigInterface; }

    void notifyHdcpManager();

protected:
    void onPortStatusRefreshed() override { notifyHdcpManager(); }

private:
    HDCPManagerInterface* hdcpManager_;
};
