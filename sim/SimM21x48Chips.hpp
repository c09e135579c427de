#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "M21x48Model.hpp"

struct FrameDescriptor;
class SimControl;
class SimGpioDriver;
class SimSpiRouting;

// The crosspoint chips of a frame whose crosspoint family is the M21x48 one: chip i (in the
// frame's order) at its multiplexer channel on SPI controller 0 (/dev/spidev1.0), its companion
// at the same channel on controller 1, all applying intermediate configuration 1 on a rising
// edge of GPIO line 5.
class SimM21x48Chips {
public:
    static constexpr unsigned primaryController = 0;
    static constexpr unsigned companionController = 1;
    static constexpr unsigned updateLine = 5;

    // No chips for a frame without SPI crosspoint channels.
    explicit SimM21x48Chips(const FrameDescriptor& frame);

    // The chip fitted on a frame: the 24-input multi-U frames carry the M21048, the others the
    // M21148.
    static M21x48Model::Kind kindFor(const FrameDescriptor& frame);

    // Puts the chips at their channels and listens on the update line. The models must outlive
    // the driver's listeners: the chips live as long as this object, so keep it as long.
    void attach(SimSpiRouting& routing, SimGpioDriver& gpio) const;

    size_t size() const { return chips_.size(); }
    M21x48Model& chip(size_t index) { return *chips_.at(index); }
    const std::shared_ptr<M21x48Model>& chipPointer(size_t index) const { return chips_.at(index); }
    uint8_t channel(size_t index) const { return channels_.at(index); }

    // The "chip" command.
    void registerCommands(SimControl& control);

private:
    std::string command(const std::vector<std::string>& arguments);

    std::vector<uint8_t> channels_;
    std::vector<std::shared_ptr<M21x48Model>> chips_;
};

// The daemon's chips: on a frame whose crosspoint family is the M21x48 one, its chips on the
// chassis devices, with their command (installSimChassisDevices and installSimChassis first).
// Empty when in place or not wanted, else what is missing. simM21x48Chips() is null until then.
std::string installSimM21x48Chips();
SimM21x48Chips* simM21x48Chips();
