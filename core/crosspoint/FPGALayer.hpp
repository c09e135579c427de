#pragma once

#include <cstdint>

#include "crosspoint/Layer.hpp"

// The layers behind the switching board's FPGA (SERIAL, IR, USBKVM). No driver exists for them:
// their updates keep the model only, and the queued switches are dropped when the update ends.
class FPGALayer : public Layer {
public:
    using Layer::Layer;

    void queueSwitch(PhysicalPort* source, PhysicalPort* destination, bool connect) override;
    void apply() override {}
    void initPending() override;
};

// Bidirectional by default (one partner per port); unidirectional lets one source feed many.
class SerialLayer : public FPGALayer {
public:
    SerialLayer();

    // Refused (false, logged) while connections exist, unless force says the caller removed
    // them first.
    bool setDirections(bool unidirectional, bool force);
};

class InfraLayer : public FPGALayer {
public:
    InfraLayer();
};

class UsbKVMLayer : public FPGALayer {
public:
    UsbKVMLayer();
};
