/*
 * Simulates the crosspoint chips of frames of the M21x48 family and serves the "chip" control
 * command. The constructor makes one model per crosspoint multiplexer channel, all of the kind
 * kindFor picks. attach places each model on the primary controller and its companion on the
 * second, and hooks the shared update line. installSimM21x48Chips creates the single instance once
 * the chassis devices and frame chips exist, and only when the frame's crosspoint chip type is 1.
 * command checks a chip index and a subcommand, then reads or changes that model (routing,
 * register access, input signals, kind, temperature, write drops, read corruption), answering "OK
 * ..." or "ERR ...".
 */
#include "SimM21x48Chips.hpp"

#include "SimChassis.hpp"
#include "SimChassisDevices.hpp"
#include "SimControl.hpp"
#include "SimSpiRouting.hpp"
#include "hardware/FrameDescriptor.hpp"

namespace {

// ByteMax bounds the page and register words. PageSize bounds a peek count and the end of any peek
// or poke range.
constexpr unsigned long ByteMax = 0xFF;
constexpr unsigned long PageSize = 256;

// parseKind matches words against these same names, so the reported and accepted spellings stay
// the same and are case-sensitive.
std::string kindName(M21x48Model::Kind kind)
{
    switch (kind) {
    case M21x48Model::Kind::M21148:
        return "M21148";
    case M21x48Model::Kind::M21048:
        return "M21048";
    case M21x48Model::Kind::Garbage:
        break;
    }
    return "garbage";
}

bool parseKind(const std::string& word, M21x48Model::Kind& kind)
{
    for (const M21x48Model::Kind candidate :
         {M21x48Model::Kind::M21148, M21x48Model::Kind::M21048, M21x48Model::Kind::Garbage}) {
        if (word == kindName(candidate)) {
            kind = candidate;
            return true;
        }
    }
    return false;
}

bool parseSwitch(const std::string& word, bool& on)
{
    if (word == "on" || word == "off") {
        on = word == "on";
        return true;
    }
    return false;
}

} // namespace

SimM21x48Chips::SimM21x48Chips(const FrameDescriptor& frame)
{
    // A frame without crosspoint channels ends with an empty channel list and so with no chips.
    if (!frame.getCrosspointSpiMuxAddresses(channels_)) {
        channels_.clear();
    }
    const M21x48Model::Kind kind = kindFor(frame);
    for (size_t index = 0; index < channels_.size(); ++index) {
        chips_.push_back(std::make_shared<M21x48Model>(kind));
    }
}

M21x48Model::Kind SimM21x48Chips::kindFor(const FrameDescriptor& frame)
{
    // Only frame type 2 gets the M21048; every other type gets the M21148.
    return frame.frameType == 2 ? M21x48Model::Kind::M21048 : M21x48Model::Kind::M21148;
}

void SimM21x48Chips::attach(SimSpiRouting& routing, SimGpioDriver& gpio) const
{
    for (size_t index = 0; index < chips_.size(); ++index) {
        routing.attach(primaryController, channels_[index], chips_[index]);
        routing.attach(companionController, channels_[index], chips_[index]->companion());
        // Each chip listens on the same update line, so one edge reaches every chip.
        chips_[index]->attachUpdateLine(gpio, updateLine);
    }
}

void SimM21x48Chips::registerCommands(SimControl& control)
{
    control.registerCommand(
        "chip", [this](const SimControl::Arguments& arguments) { return command(arguments); },
        "chip [<n> routing|enables|peek|poke|signal|code|temp|drop|corrupt ...]: the crosspoint chips");
}

std::string SimM21x48Chips::command(const std::vector<std::string>& arguments)
{
    if (arguments.empty()) {
        // With no words, answers the number of chips.
        return "OK " + std::to_string(chips_.size());
    }
    unsigned long index = 0;
    // Emptiness is tested first because chips_.size() - 1 would wrap around for an empty list.
    if (chips_.empty() || !parseControlNumber(arguments[0], chips_.size() - 1, index)) {
        return "ERR no such chip";
    }
    if (arguments.size() < 2) {
        return "ERR usage: chip <n> <what> ...";
    }
    M21x48Model& model = *chips_[index];
    const std::string& what = arguments[1];
    // Counts the words after the subcommand. Each branch checks its own count, and a wrong count
    // falls through to the general usage at the end.
    const size_t extra = arguments.size() - 2;

    if (what == "routing" && extra == 0) {
        std::string answer = "OK";
        // Lists only pins that have an input routed, as pin:input. For example, "OK 3:7" means pin
        // 3 takes input 7.
        for (uint8_t pin = 0; pin < M21x48Model::PinCount; ++pin) {
            const uint8_t input = model.routedInput(pin);
            if (input != M21x48Model::NoInput) {
                answer += ' ';
                answer += std::to_string(pin);
                answer += ':';
                answer += std::to_string(input);
            }
        }
        return answer;
    }
    if (what == "enables" && extra == 0) {
        std::string answer = "OK";
        for (uint8_t pin = 0; pin < M21x48Model::PinCount; ++pin) {
            if (model.transmitterOn(pin)) {
                answer += ' ';
                answer += std::to_string(pin);
            }
        }
        return answer;
    }
    // The count defaults to 1 and may be 1 to 256. The range must end within the page: register
    // 250 with count 6 reaches 255 and passes, while count 7 is refused.
    if (what == "peek" && (extra == 2 || extra == 3)) {
        unsigned long page = 0;
        unsigned long reg = 0;
        unsigned long count = 1;
        if (!parseControlNumber(arguments[2], ByteMax, page) ||
            !parseControlNumber(arguments[3], ByteMax, reg) ||
            (extra == 3 && (!parseControlNumber(arguments[4], PageSize, count) || count == 0))) {
            return "ERR usage: chip <n> peek <page> <register> [<count>]";
        }
        if (reg + count > PageSize) {
            return "ERR past the end of the page";
        }
        std::vector<uint8_t> bytes;
        for (unsigned long offset = 0; offset < count; ++offset) {
            bytes.push_back(model.peek(static_cast<uint8_t>(page), static_cast<uint8_t>(reg + offset)));
        }
        return "OK " + formatControlHex(bytes.data(), bytes.size());
    }
    // The hex bytes start at word 4 and must not be empty. They are written one register at a
    // time, in order, under the same page bound as peek.
    if (what == "poke" && extra >= 3) {
        unsigned long page = 0;
        unsigned long reg = 0;
        std::vector<uint8_t> bytes;
        if (!parseControlNumber(arguments[2], ByteMax, page) ||
            !parseControlNumber(arguments[3], ByteMax, reg) || !parseControlHex(arguments, 4, bytes) ||
            bytes.empty()) {
            return "ERR usage: chip <n> poke <page> <register> <hex bytes>";
        }
        if (reg + bytes.size() > PageSize) {
            return "ERR past the end of the page";
        }
        for (size_t offset = 0; offset < bytes.size(); ++offset) {
            model.poke(static_cast<uint8_t>(page), static_cast<uint8_t>(reg + offset), bytes[offset]);
        }
        return "OK";
    }
    if (what == "signal" && extra == 2) {
        unsigned long pin = 0;
        unsigned long present = 0;
        // The pin is bounded by PinCount - 1, and the presence word must be 0 or 1.
        if (!parseControlNumber(arguments[2], M21x48Model::PinCount - 1, pin) ||
            !parseControlNumber(arguments[3], 1, present)) {
            return "ERR usage: chip <n> signal <input pin 0-47> 0|1";
        }
        model.setSignal(static_cast<uint8_t>(pin), present != 0);
        return "OK";
    }
    // With no word, reports the chip's kind; with one, sets it. Anything else falls to the general
    // usage.
    if (what == "code" && extra <= 1) {
        if (extra == 0) {
            return "OK " + kindName(model.kind());
        }
        M21x48Model::Kind kind = M21x48Model::Kind::M21148;
        if (!parseKind(arguments[2], kind)) {
            return "ERR usage: chip <n> code [M21148|M21048|garbage]";
        }
        model.setKind(kind);
        return "OK";
    }
    // The code is passed to the model as a raw 16-bit value.
    if (what == "temp" && extra == 1) {
        unsigned long code = 0;
        if (!parseControlNumber(arguments[2], 0xFFFF, code)) {
            return "ERR usage: chip <n> temp <code 0-0xFFFF>";
        }
        model.setTemperatureCode(static_cast<uint16_t>(code));
        return "OK";
    }
    // Switches dropping of writes to one page and register on or off.
    if (what == "drop" && extra == 3) {
        unsigned long page = 0;
        unsigned long reg = 0;
        bool on = false;
        if (!parseControlNumber(arguments[2], ByteMax, page) ||
            !parseControlNumber(arguments[3], ByteMax, reg) || !parseSwitch(arguments[4], on)) {
            return "ERR usage: chip <n> drop <page> <register> on|off";
        }
        model.dropWrites(static_cast<uint8_t>(page), static_cast<uint8_t>(reg), on);
        return "OK";
    }
    // The read count is limited to 0xFFFF before it is narrowed to unsigned.
    if (what == "corrupt" && extra == 1) {
        unsigned long count = 0;
        if (!parseControlNumber(arguments[2], 0xFFFF, count)) {
            return "ERR usage: chip <n> corrupt <reads>";
        }
        model.corruptReads(static_cast<unsigned>(count));
        return "OK";
    }
    return "ERR usage: chip <n> routing|enables|peek|poke|signal|code|temp|drop|corrupt ...";
}

namespace {

SimM21x48Chips* installed = nullptr;

} // namespace

std::string installSimM21x48Chips()
{
    SimChassisDevices* devices = simChassisDevices();
    SimFrameChips* frame = SimChassis::instance().frameChips();
    if (devices == nullptr || frame == nullptr) {
        return "the chassis devices or the frame are not in place";
    }
    // Both a frame of another crosspoint family and a second call return success. On other
    // families simM21x48Chips stays null.
    if (frame->frame().crosspointChipType() != 1 || installed != nullptr) {
        return "";
    }
    // Lives until the process ends, as the devices and their update line listeners do.
    installed = new SimM21x48Chips(frame->frame());
    installed->attach(*devices->routing, *devices->gpio);
    installed->registerCommands(SimControl::instance());
    return "";
}

SimM21x48Chips* simM21x48Chips()
{
    return installed;
}
