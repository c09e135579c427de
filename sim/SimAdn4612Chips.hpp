#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "Adn4612Model.hpp"

class SimControl;
class SimGpioDriver;
class SimSpiRouting;

// The 1U frame's four crosspoint chips: chip c on SPI controller 0 (/dev/spidev1.0) behind
// multiplexer channel c, all latching their switch map 0 on the rising edge of GPIO line 5
// (the end of the update pulse; the line rests high).
class SimAdn4612Chips {
public:
    static constexpr unsigned chipCount = 4;
    static constexpr unsigned controller = 0;
    static constexpr unsigned updateLine = 5;

    SimAdn4612Chips();

    // Puts the chips at their channels and listens on the update line. The listener keeps the
    // chips alive as long as the driver lives.
    void attach(SimSpiRouting& routing, SimGpioDriver& gpio) const;

    Adn4612Model& chip(unsigned index) { return *chips_.at(index); }
    const std::shared_ptr<Adn4612Model>& chipPointer(unsigned index) const { return chips_.at(index); }

    // The same on every chip.
    void setSignal(unsigned receiver, bool present);

    // The "chip" command on the control socket (grammar in SimControl.hpp).
    void registerCommands(SimControl& control);

private:
    std::string command(const std::vector<std::string>& arguments);

    std::array<std::shared_ptr<Adn4612Model>, chipCount> chips_;
};

// The daemon's chips: on a frame whose crosspoint family is not the M21x48 one, the four chips
// on the chassis devices (installSimChassisDevices and installSimChassis first). Empty when in
// place or not wanted, else what is missing. simAdn4612Chips() is null until then.
std::string installSimAdn4612Chips();
SimAdn4612Chips* simAdn4612Chips();
