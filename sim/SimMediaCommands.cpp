/*
 * Registers the "source", "display" and "status" control commands, each of which acts on one port
 * of the simulated I/O boards. The source and display handlers check for a plug or unplug verb,
 * and status takes the port first. run then resolves the port words through findPort and hands the
 * remaining words, with the matching MediaCommand, to that port's model, which parses the options.
 * A port can be named IB<n>/<p> or OB<n>/<p> counting from 1, or in|out <board> <port> counting
 * from 0.
 */
#include "SimMediaCommands.hpp"

#include <cctype>

#include "SimControl.hpp"
#include "SimIoBoards.hpp"

namespace {

using Arguments = SimControl::Arguments;

const char* const sourceUsage =
    "ERR usage: source plug <port> format=VIC<n>|edid=<file> [depth=8|10|12|16] "
    "[space=rgb|yuv422|yuv444|yuv420] [range=default|limited|full] [hdcp=0|1|2] [type=0|1] "
    "[audio=pcm|compressed|none] [freq=<kHz>] [signal=hdmi|dvi] [totals=on|off] [link=rbr|hbr|hbr2] "
    "[lanes=1|2|4] | source unplug <port>";
const char* const displayUsage =
    "ERR usage: display plug <port> [edid=<file>] [hdcp=0|1|2] [ksv=<10 hex>[,...]] [depth=<0-7>] | "
    "display unplug <port>";
const char* const statusUsage = "ERR usage: status <port> [<field>=<value>... | firmware <field>=<value>...]";

// IB<n>/<p> or OB<n>/<p>, 1-based, or in|out <board> <port 0-3>, 0-based as the board
// command counts: the port's model and the number of words taken (0 when they name none).
size_t findPort(SimIoBoards& boards, const Arguments& words, size_t at, SimBoardMcu*& port)
{
    bool isOutput = false;
    unsigned long board = 0;
    unsigned long index = 0;
    size_t taken = 0;
    // The short form needs at least five characters ("IB1/1") and a digit right after "IB". The
    // board (1 to 64) and the port (1 to 4) then each drop by one, so "OB2/3" means output board
    // 1, port 2.
    if (at < words.size() && words[at].size() >= 5 && (words[at][0] == 'I' || words[at][0] == 'O') &&
        words[at][1] == 'B') {
        const std::string& word = words[at];
        const size_t slash = word.find('/');
        if (slash == std::string::npos || !std::isdigit(static_cast<unsigned char>(word[2])) ||
            !parseControlNumber(word.substr(2, slash - 2), 64, board) ||
            !parseControlNumber(word.substr(slash + 1), SimIoBoards::portsPerBoard, index) || board == 0 ||
            index == 0) {
            return 0;
        }
        isOutput = word[0] == 'O';
        board -= 1;
        index -= 1;
        taken = 1;
    } else if (at + 2 < words.size() && (words[at] == "in" || words[at] == "out") &&
               parseControlNumber(words[at + 1], 63, board) &&
               parseControlNumber(words[at + 2], SimIoBoards::portsPerBoard - 1, index)) {
        isOutput = words[at] == "out";
        taken = 3;
    } else {
        return 0;
    }
    SimIoBoards::Slot* slot = boards.slot(isOutput, static_cast<unsigned>(board));
    // A board the frame lacks answers 0, exactly like a malformed name.
    if (slot == nullptr || index >= slot->ports.size()) {
        return 0;
    }
    port = slot->ports[index].get();
    return taken;
}

std::string run(SimIoBoards& boards, const Arguments& arguments, size_t at, SimBoardMcu::MediaCommand command,
                const char* usage)
{
    SimBoardMcu* port = nullptr;
    const size_t taken = findPort(boards, arguments, at, port);
    if (taken == 0) {
        // When the port does not resolve, an unresolved word is named in the error. With no word
        // at all, the usage is returned instead. For example, "source plug IB9/1" on a frame
        // without input board 9 answers "ERR the frame has no port IB9/1", while the in|out form
        // names only its first word.
        return at < arguments.size() ? "ERR the frame has no port " + arguments[at] : usage;
    }
    // The model receives only the words after the port, such as the option list after "plug
    // IB1/1".
    return port->mediaCommand(command,
                              Arguments(arguments.begin() + static_cast<long>(at + taken), arguments.end()));
}

} // namespace

void registerSimMediaCommands(SimControl& control, SimIoBoards& boards)
{
    control.registerCommand(
        "source",
        [&boards](const Arguments& arguments) -> std::string {
            if (arguments.empty() || (arguments[0] != "plug" && arguments[0] != "unplug")) {
                return sourceUsage;
            }
            const bool plug = arguments[0] == "plug";
            return run(boards, arguments, 1,
                       plug ? SimBoardMcu::MediaCommand::SourcePlug : SimBoardMcu::MediaCommand::SourceUnplug,
                       sourceUsage);
        },
        "plug <port> format=VIC<n>|edid=<file> [options] | unplug <port>: a source at a port (on an output: "
        "the signal it sends)");
    control.registerCommand(
        "display",
        [&boards](const Arguments& arguments) -> std::string {
            if (arguments.empty() || (arguments[0] != "plug" && arguments[0] != "unplug")) {
                return displayUsage;
            }
            const bool plug = arguments[0] == "plug";
            return run(boards, arguments, 1,
                       plug ? SimBoardMcu::MediaCommand::DisplayPlug
                            : SimBoardMcu::MediaCommand::DisplayUnplug,
                       displayUsage);
        },
        "plug <port> [edid=<file>] [hdcp=<v>] [ksv=<hex>,...] [depth=<n>] | unplug <port>: a display at an "
        "output");
    control.registerCommand(
        "status",
        [&boards](const Arguments& arguments) {
            // status has no verb, so the port words start at word 0.
            return run(boards, arguments, 0, SimBoardMcu::MediaCommand::Status, statusUsage);
        },
        "<port> [<field>=<value>... | firmware <field>=<value>...]: a board port's status readings and "
        "firmware identity");
}
