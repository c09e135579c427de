/*
 * Builds four Adn4612Model chips, places each on SPI controller 0 at its own index, and latches
 * them all together on a rising edge of the update GPIO line. The control socket's chip command
 * picks one chip by number and reports or alters its routing, enables, registers, signal inputs,
 * status junk bits or dropped writes. installSimAdn4612Chips creates one process-wide instance
 * once the chassis devices and the frame exist, and simAdn4612Chips returns that instance.
 */
#include "SimAdn4612Chips.hpp"

#include "SimChassis.hpp"
#include "SimChassisDevices.hpp"
#include "SimControl.hpp"
#include "SimGpioDriver.hpp"
#include "SimSpiRouting.hpp"
#include "hardware/FrameDescriptor.hpp"

SimAdn4612Chips::SimAdn4612Chips()
{
    for (std::shared_ptr<Adn4612Model>& chip : chips_) {
        chip = std::make_shared<Adn4612Model>();
    }
}

void SimAdn4612Chips::attach(SimSpiRouting& routing, SimGpioDriver& gpio) const
{
    for (unsigned index = 0; index < chipCount; ++index) {
        routing.attach(controller, index, chips_[index]);
    }
    // The lambda captures a copy of the shared pointers, so the chips stay alive as long as the
    // listener is held. A falling edge is ignored, and a rising one latches every chip in index
    // order.
    gpio.addEdgeListener(updateLine, [chips = chips_](unsigned, bool level, std::chrono::nanoseconds) {
        if (!level) {
            return;
        }
        for (const std::shared_ptr<Adn4612Model>& chip : chips) {
            chip->latch();
        }
    });
}

void SimAdn4612Chips::setSignal(unsigned receiver, bool present)
{
    // Applied to each chip, so every chip sees the same receiver input state.
    for (const std::shared_ptr<Adn4612Model>& chip : chips_) {
        chip->setSignal(receiver, present);
    }
}

void SimAdn4612Chips::registerCommands(SimControl& control)
{
    control.registerCommand(
        "chip", [this](const SimControl::Arguments& arguments) { return command(arguments); },
        "chip [<n> routing|enables|receivers|peek|poke|signal|junk|drop ...]: the crosspoint chips");
}

namespace {

// The highest register number the command accepts. Counts may go one higher so that a run can
// cover the whole 256-register space.
constexpr unsigned long RegisterMax = 0xFF;

// "OK" and the ports for which port answers a text.
template <typename Describe> std::string listPorts(Describe describe)
{
    // Ports whose text is empty are left out, so a list of enabled ports names only those, e.g.
    // "OK 0 3".
    std::string answer = "OK";
    for (unsigned port = 0; port < Adn4612Model::portCount; ++port) {
        const std::string text = describe(port);
        if (!text.empty()) {
            answer += ' ';
            answer += text;
        }
    }
    return answer;
}

} // namespace

std::string SimAdn4612Chips::command(const std::vector<std::string>& arguments)
{
    // With no arguments the answer is only the chip count, "OK 4".
    if (arguments.empty()) {
        return "OK " + std::to_string(chipCount);
    }
    unsigned long index = 0;
    // Chip numbers above chipCount - 1 are refused before anything indexes chips_.
    if (!parseControlNumber(arguments[0], chipCount - 1, index)) {
        return "ERR no such chip";
    }
    if (arguments.size() < 2) {
        return "ERR usage: chip <n> <what> ...";
    }
    Adn4612Model& model = *chips_[index];
    const std::string& what = arguments[1];
    // Each verb below matches only with its exact number of extra arguments; anything else falls
    // through to the final usage error.
    const size_t extra = arguments.size() - 2;

    if (what == "routing" && extra == 0) {
        // The active map whether or not a transmitter is on: the receiver enables that switch
        // transmitters on follow the boards' signal reports.
        return listPorts([&](unsigned transmitter) {
            // Each transmitter appears as transmitter:input, e.g. "0:5".
            return std::to_string(transmitter) + ":" + std::to_string(model.activeInput(transmitter));
        });
    }
    if (what == "enables" && extra == 0) {
        return listPorts([&](unsigned transmitter) {
            return model.transmitterEnabled(transmitter) ? std::to_string(transmitter) : std::string();
        });
    }
    if (what == "receivers" && extra == 0) {
        return listPorts([&](unsigned receiver) {
            return model.receiverEnabled(receiver) ? std::to_string(receiver) : std::string();
        });
    }
    if (what == "peek" && (extra == 1 || extra == 2)) {
        unsigned long reg = 0;
        unsigned long count = 1;
        if (!parseControlNumber(arguments[2], RegisterMax, reg) ||
            (extra == 2 && (!parseControlNumber(arguments[3], RegisterMax + 1, count) || count == 0))) {
            return "ERR usage: chip <n> peek <register> [<count>]";
        }
        // The run must end at register 255 or earlier: register 250 with count 6 reaches 255 and
        // passes, while count 7 is refused.
        if (reg + count > RegisterMax + 1) {
            return "ERR past the last register";
        }
        std::vector<uint8_t> bytes;
        for (unsigned long offset = 0; offset < count; ++offset) {
            // Reads one register at a time. The range was checked above, so the uint8_t cast never
            // wraps.
            bytes.push_back(model.peek(static_cast<uint8_t>(reg + offset)));
        }
        return "OK " + formatControlHex(bytes.data(), bytes.size());
    }
    if (what == "poke" && extra >= 2) {
        unsigned long reg = 0;
        std::vector<uint8_t> bytes;
        // At least one hex byte must follow the register; parseControlHex reads them from argument
        // index 3 onwards.
        if (!parseControlNumber(arguments[2], RegisterMax, reg) || !parseControlHex(arguments, 3, bytes) ||
            bytes.empty()) {
            return "ERR usage: chip <n> poke <register> <hex bytes>";
        }
        // The same end limit as peek: register 254 with three bytes is refused because the run
        // would pass 255.
        if (reg + bytes.size() > RegisterMax + 1) {
            return "ERR past the last register";
        }
        for (size_t offset = 0; offset < bytes.size(); ++offset) {
            model.poke(static_cast<uint8_t>(reg + offset), bytes[offset]);
        }
        return "OK";
    }
    if (what == "signal" && extra == 2) {
        unsigned long receiver = 0;
        unsigned long present = 0;
        // The receiver must be a port number below portCount, and the flag must be 0 or 1.
        if (!parseControlNumber(arguments[2], Adn4612Model::portCount - 1, receiver) ||
            !parseControlNumber(arguments[3], 1, present)) {
            return "ERR usage: chip <n> signal <receiver 0-11> 0|1";
        }
        model.setSignal(static_cast<unsigned>(receiver), present != 0);
        return "OK";
    }
    if (what == "junk" && extra == 1) {
        unsigned long bits = 0;
        if (!parseControlNumber(arguments[2], 3, bits)) {
            return "ERR usage: chip <n> junk <bits 0-3>";
        }
        // The two-bit value is placed in the top two bits of the byte: 3 becomes 0xC0 and 1
        // becomes 0x40.
        model.setStatusJunk(static_cast<uint8_t>(bits << 6));
        return "OK";
    }
    if (what == "drop" && extra == 2) {
        unsigned long reg = 0;
        unsigned long count = 0;
        if (!parseControlNumber(arguments[2], RegisterMax, reg) ||
            !parseControlNumber(arguments[3], 0xFFFF, count)) {
            return "ERR usage: chip <n> drop <register> <writes>";
        }
        model.dropWrites(static_cast<uint8_t>(reg), static_cast<unsigned>(count));
        return "OK";
    }
    return "ERR usage: chip <n> routing|enables|receivers|peek|poke|signal|junk|drop ...";
}

namespace {

SimAdn4612Chips* installed = nullptr;

} // namespace

std::string installSimAdn4612Chips()
{
    SimChassisDevices* devices = simChassisDevices();
    SimFrameChips* frame = SimChassis::instance().frameChips();
    if (devices == nullptr || frame == nullptr) {
        return "the chassis devices or the frame are not in place";
    }
    // A frame that reports crosspoint chip type 1 gets no chips, and a call after installation
    // changes nothing. Both cases count as success and return an empty answer.
    if (frame->frame().crosspointChipType() == 1 || installed != nullptr) {
        return "";
    }
    // Lives until the process ends, as the devices do.
    installed = new SimAdn4612Chips();
    installed->attach(*devices->routing, *devices->gpio);
    installed->registerCommands(SimControl::instance());
    return "";
}

SimAdn4612Chips* simAdn4612Chips()
{
    return installed;
}
