#include "SimIoBoards.hpp"

#include "SimChassis.hpp"
#include "SimChassisDevices.hpp"
#include "SimFrameChips.hpp"
#include "SimMediaCommands.hpp"
#include "SimSpiRouting.hpp"
#include "hardware/FrameDescriptor.hpp"

namespace {

const char* const usage =
    "ERR usage: board | board in|out <board> plug [hdmi|dp] | board in|out <board> unplug | "
    "board in|out <board> reboot | board in|out <board> firmware [current|old|digests <0-64>|flags "
    "right|wrong] | "
    "board in|out <board> <port 0-3> send <type> <text form> | raw <hex bytes> | "
    "damage tx|rx header|checksum|delimiter|endless|none | log [clear] | counters";

// The single instance made by installSimIoBoards and returned by simIoBoards. It stays null until
// the install succeeds.
SimIoBoards* installed = nullptr;

// Maps a damage keyword to its enum value. An unknown word returns false and leaves damage
// unchanged.
bool parseDamage(const std::string& word, SimBoardMcu::Damage& damage)
{
    static const std::pair<const char*, SimBoardMcu::Damage> names[] = {
        {"none", SimBoardMcu::Damage::None},
        {"header", SimBoardMcu::Damage::Header},
        {"checksum", SimBoardMcu::Damage::Checksum},
        {"delimiter", SimBoardMcu::Damage::Delimiter},
        {"endless", SimBoardMcu::Damage::Endless}};
    for (const auto& [name, value] : names) {
        if (word == name) {
            damage = value;
            return true;
        }
    }
    return false;
}

} // namespace

SimIoBoards::SimIoBoards(const FrameDescriptor& frame, SimFrameChips* chips, SimBoardMcu::Clock clock)
    : chips_(chips)
{
    // Counts ports across both directions, so phase offsets run on from board to board instead of
    // restarting per board.
    unsigned started = 0;
    for (const bool isOutput : {false, true}) {
        std::vector<uint8_t> addresses;
        // A direction the frame lists no addresses for gets no slots. Board numbers are positions
        // in the address list.
        if (isOutput ? !frame.getOutputSpiMuxAddresses(addresses)
                     : !frame.getInputSpiMuxAddresses(addresses)) {
            continue;
        }
        for (unsigned board = 0; board < addresses.size(); ++board) {
            // The kind is read at the board's first port (board * 4) and applies to all four
            // ports. A kind of 2 marks the slot DisplayPort.
            const bool displayPort =
                frame.videoPortKind(static_cast<uint8_t>(board * portsPerBoard), isOutput) == 2;
            Slot slot{isOutput, board, addresses[board], displayPort, {}};
            for (unsigned port = 0; port < portsPerBoard; ++port) {
                // With 20 steps of 50 ms, ports 0 to 19 start at 0 to 950 ms, and port 20 wraps
                // back to 0.
                const std::chrono::milliseconds phase((started++ % phaseSteps) * phaseStepMs);
                slot.ports.push_back(std::make_shared<SimBoardMcu>(isOutput, port, clock, phase));
                slot.ports.back()->plug(displayPort);
            }
            slots_.push_back(std::move(slot));
        }
    }
}

void SimIoBoards::attach(SimSpiRouting& routing) const
{
    for (const Slot& slot : slots_) {
        for (unsigned port = 0; port < slot.ports.size(); ++port) {
            // For example, a board at address 2 puts port 0 on channel 2 + 24 = 26 and port 3 on
            // channel 2.
            routing.attach(controller, channelOf(slot.address, port), slot.ports[port]);
        }
    }
}

// A linear search over all slots, matching both the direction and the 0-based board number.
SimIoBoards::Slot* SimIoBoards::slot(bool isOutput, unsigned board)
{
    for (Slot& candidate : slots_) {
        if (candidate.isOutput == isOutput && candidate.board == board) {
            return &candidate;
        }
    }
    return nullptr;
}

bool SimIoBoards::plug(bool isOutput, unsigned board, bool displayPort)
{
    Slot* found = slot(isOutput, board);
    if (found == nullptr) {
        return false;
    }
    for (const auto& port : found->ports) {
        port->plug(displayPort);
    }
    // chips_ may be null; then only the models change and no card-present state is set.
    if (chips_ != nullptr) {
        chips_->setSlotFitted(isOutput, board, true);
    }
    return true;
}

bool SimIoBoards::unplug(bool isOutput, unsigned board)
{
    Slot* found = slot(isOutput, board);
    if (found == nullptr) {
        return false;
    }
    for (const auto& port : found->ports) {
        port->unplug();
    }
    if (chips_ != nullptr) {
        chips_->setSlotFitted(isOutput, board, false);
    }
    return true;
}

void SimIoBoards::holdInReset(bool held)
{
    for (const Slot& entry : slots_) {
        for (const auto& port : entry.ports) {
            port->holdInReset(held);
        }
    }
}

void SimIoBoards::registerCommands(SimControl& control)
{
    control.registerCommand(
        "board", [this](const SimControl::Arguments& arguments) { return command(arguments); },
        "| in|out <board> plug [hdmi|dp] | unplug | reboot | firmware [...] | <port 0-3> send <type> <text> "
        "| raw <hex> | damage "
        "tx|rx <kind> | log [clear] | counters | logentry | minlevel | testloop | edid | cec | debug | regs "
        "| "
        "console | uart | bootconfig: the I/O boards' microcontrollers");
    // The source, display and status commands reach the same slots through this object, so it must
    // outlive the control registry.
    registerSimMediaCommands(control, *this);
}

std::string SimIoBoards::command(const SimControl::Arguments& arguments)
{
    // With no words, reports each slot by port 0 alone, with board numbers shown 1-based (for
    // example "OK IB1:hdmi OB1:empty"). Commands take boards 0-based.
    if (arguments.empty()) {
        std::string answer = "OK";
        for (const Slot& entry : slots_) {
            answer += ' ';
            answer += entry.isOutput ? "OB" : "IB";
            answer += std::to_string(entry.board + 1);
            answer += ':';
            answer += !entry.ports[0]->isPlugged()      ? "empty"
                      : entry.ports[0]->isDisplayPort() ? "dp"
                                                        : "hdmi";
        }
        return answer;
    }
    unsigned long board = 0;
    // The board is parsed as 0 to 63; the slot lookup then rejects boards this frame lacks.
    if (arguments.size() < 3 || (arguments[0] != "in" && arguments[0] != "out") ||
        !parseControlNumber(arguments[1], 63, board)) {
        return usage;
    }
    const bool isOutput = arguments[0] == "out";
    Slot* found = slot(isOutput, static_cast<unsigned>(board));
    if (found == nullptr) {
        return "ERR the frame has no such board";
    }
    if (arguments[2] == "plug") {
        if (arguments.size() > 4 ||
            (arguments.size() == 4 && arguments[3] != "hdmi" && arguments[3] != "dp")) {
            return usage;
        }
        // Without a kind word, the board comes back as the frame's kind for the slot, not as
        // whatever was last plugged.
        const bool displayPort = arguments.size() == 4 ? arguments[3] == "dp" : found->displayPort;
        plug(isOutput, static_cast<unsigned>(board), displayPort);
        return "OK";
    }
    // Reboots port by port and stops at the first one that refuses, so earlier ports have already
    // rebooted when the error is returned.
    if (arguments[2] == "reboot" && arguments.size() == 3) {
        for (const auto& port : found->ports) {
            if (!port->reboot()) {
                return "ERR board not plugged";
            }
        }
        return "OK";
    }
    if (arguments[2] == "firmware") {
        // Every word after "firmware" is passed on, including none, which makes firmwareCommand
        // report the current state.
        return firmwareCommand(*found, SimControl::Arguments(arguments.begin() + 3, arguments.end()));
    }
    if (arguments[2] == "unplug") {
        unplug(isOutput, static_cast<unsigned>(board));
        return "OK";
    }
    // Any other third word must be a port number from 0 to 3 followed by a verb. For example, "in
    // 0 2 log" reads the log of port 2 on input board 0.
    unsigned long port = 0;
    if (arguments.size() < 4 || !parseControlNumber(arguments[2], portsPerBoard - 1, port)) {
        return usage;
    }
    return portCommand(*found->ports[port], SimControl::Arguments(arguments.begin() + 3, arguments.end()));
}

std::string SimIoBoards::portCommand(SimBoardMcu& port, const SimControl::Arguments& arguments)
{
    // There is always at least one word here, because command requires four or more words before
    // calling.
    const std::string& verb = arguments[0];
    if (verb == "send") {
        unsigned long type = 0;
        if (arguments.size() < 2 || !parseControlNumber(arguments[1], 0xFFFFFFFF, type)) {
            return usage;
        }
        std::string text;
        for (size_t i = 2; i < arguments.size(); ++i) {
            // The text words are rejoined with single spaces, so any original spacing inside the
            // text form is lost.
            text += (i > 2 ? " " : "") + arguments[i];
        }
        std::string error;
        return port.sendMessage(static_cast<uint32_t>(type), text, error) ? "OK" : "ERR " + error;
    }
    if (verb == "raw") {
        std::vector<uint8_t> bytes;
        if (arguments.size() < 2 || !parseControlHex(arguments, 1, bytes)) {
            return usage;
        }
        port.sendRaw(bytes);
        return "OK";
    }
    if (verb == "damage") {
        SimBoardMcu::Damage damage = SimBoardMcu::Damage::None;
        if (arguments.size() != 3 || (arguments[1] != "tx" && arguments[1] != "rx") ||
            !parseDamage(arguments[2], damage)) {
            return usage;
        }
        // "tx" selects the transmit side (true) and "rx" the receive side.
        port.setDamage(arguments[1] == "tx", damage);
        return "OK";
    }
    if (verb == "log") {
        if (arguments.size() == 2 && arguments[1] == "clear") {
            port.clearLog();
            return "OK";
        }
        if (arguments.size() != 1) {
            return usage;
        }
        // Newest last: <type>:<text form> entries joined by " | ".
        std::string answer = "OK";
        const auto entries = port.log();
        for (size_t i = 0; i < entries.size(); ++i) {
            answer += i == 0 ? " " : " | ";
            answer += std::to_string(entries[i].type) + ":" + entries[i].text;
        }
        return answer;
    }
    if (verb == "counters" && arguments.size() == 1) {
        const SimBoardMcu::Counters c = port.counters();
        return "OK framesIn=" + std::to_string(c.framesIn) + " badFramesIn=" + std::to_string(c.badFramesIn) +
               " framesOut=" + std::to_string(c.framesOut) + " bytesIn=" + std::to_string(c.bytesIn) +
               " bytesOut=" + std::to_string(c.bytesOut) + " exchanges=" + std::to_string(c.exchanges) +
               " framesDropped=" + std::to_string(c.framesDropped);
    }
    // Contradictions are joined with commas, and reported as "none" when the list is empty.
    if (verb == "bootconfig" && arguments.size() == 1) {
        const SimBoardMcu::Handshake h = port.handshake();
        std::string contradictions;
        for (const std::string& entry : h.contradictions) {
            contradictions += (contradictions.empty() ? "" : ",") + entry;
        }
        return "OK requests=" + std::to_string(h.requests) + " answers=" + std::to_string(h.answers) +
               " answered=" + (h.answered ? "yes" : "no") + " standby=" + (h.standby ? "on" : "off") +
               " contradictions=" + (contradictions.empty() ? "none" : contradictions);
    }
    // Any other verb goes to the model's featureCommand, as do counters and bootconfig when given
    // extra words.
    return port.featureCommand(arguments);
}

std::string SimIoBoards::firmwareCommand(Slot& slot, const SimControl::Arguments& arguments)
{
    // Port 0's firmware stands for the board's, and the edited value is written back to every
    // port. "current" resets to a default Firmware, while "old", "digests" and "flags" each change
    // one field and keep the others.
    SimBoardMcu::Firmware firmware = slot.ports[0]->firmware();
    if (arguments.empty()) {
        return std::string("OK ") + (firmware.old ? "old" : "current") +
               " digests=" + std::to_string(firmware.digestLength) +
               " flags=" + (firmware.wrongFlags ? "wrong" : "right");
    }
    unsigned long length = 0;
    if (arguments.size() == 1 && arguments[0] == "current") {
        firmware = SimBoardMcu::Firmware();
    } else if (arguments.size() == 1 && arguments[0] == "old") {
        firmware.old = true;
    } else if (arguments.size() == 2 && arguments[0] == "digests" &&
               parseControlNumber(arguments[1], 64, length)) {
        firmware.digestLength = length;
    } else if (arguments.size() == 2 && arguments[0] == "flags" &&
               (arguments[1] == "right" || arguments[1] == "wrong")) {
        firmware.wrongFlags = arguments[1] == "wrong";
    } else {
        return usage;
    }
    for (const auto& port : slot.ports) {
        port->setFirmware(firmware);
    }
    return "OK";
}

std::string installSimIoBoards()
{
    SimChassisDevices* devices = simChassisDevices();
    SimFrameChips* chips = SimChassis::instance().frameChips();
    // Either prerequisite missing returns a reason and leaves installed null, so a later call can
    // try again.
    if (devices == nullptr || chips == nullptr) {
        return "the chassis devices or the frame are not in place";
    }
    // Repeat calls find the instance in place and return success without attaching or registering
    // twice.
    if (installed == nullptr) {
        // Lives until the process ends, as the routing that holds its models does.
        installed = new SimIoBoards(chips->frame(), chips);
        installed->attach(*devices->routing);
        installed->registerCommands(SimControl::instance());
        // The boards' microcontrollers hang on line 0: they stay in reset until the daemon
        // raises it.
        SimIoBoards* boards = installed;
        installed->holdInReset(!devices->gpio->level(0));
        devices->gpio->addEdgeListener(
            0, [boards](unsigned, bool level, std::chrono::nanoseconds) { boards->holdInReset(!level); });
    }
    return "";
}

SimIoBoards* simIoBoards()
{
    return installed;
}
