// The crosspoint commands' texts come from control systems (the XP methods, QX2, SIS, presets).
// The input is lines of "verb text", as the XP methods name the commands, run in order on a
// fresh small room; "a " before the verb runs it on the forward-audio room, and assignInput,
// assignOutput and assignVcp load an assign list. After every line the room's status texts are
// built. Checks: commands answer node result codes, and no pending operation is left behind.
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string>

#include "String/String.hpp"
#include "support/SmallRoom.hpp"

namespace {

Qx3ErrorCode run(LogicalCrosspoint& room, const std::string& verb, const std::string& argument)
{
    const String text(argument.c_str());
    if (verb == "preset" || verb == "presetLoose" || verb == "salvo") {
        const size_t bar = argument.find('|');
        const String sources(argument.substr(0, bar).c_str());
        const String destinations(bar == std::string::npos ? "" : argument.substr(bar + 1).c_str());
        return verb == "salvo" ? room.applySalvo(sources, destinations)
                               : room.applyPreset(sources, destinations, verb == "preset");
    }
    if (verb == "switch") {
        return room.xpSwitch(text);
    }
    if (verb == "switchAll") {
        return room.switchAll(text);
    }
    if (verb == "switchMulti") {
        return room.switchMulti(text, true);
    }
    if (verb == "switchMultiLater") {
        room.switchMulti(text, false);
        return room.commit();
    }
    if (verb == "connect") {
        return room.connect(text);
    }
    if (verb == "assignInput") {
        return room.loadAssignList(PortDirection::Input, text);
    }
    if (verb == "assignOutput") {
        return room.loadAssignList(PortDirection::Output, text);
    }
    if (verb == "assignVcp") {
        return room.loadAssignList(PortDirection::Vcp, text);
    }
    for (const bool on : {true, false}) {
        const std::string prefix = on ? "" : "un";
        if (verb == prefix + "muteSource") {
            return room.muteSource(text, on);
        }
        if (verb == prefix + "muteDestination") {
            return room.muteDestination(text, on);
        }
        if (verb == prefix + "lockSource") {
            return room.lockSource(text, on);
        }
        if (verb == prefix + "lockDestination") {
            return room.lockDestination(text, on);
        }
    }
    return 0;
}

void readStatus(const LogicalCrosspoint& room)
{
    String text;
    room.getPortStatus(PortRole::Source, text);
    room.getPortStatus(PortRole::Destination, text);
    room.getPortGuiStatus(PortRole::Source, text);
    room.getPortGuiStatus(PortRole::Destination, text);
    assert(room.getDestinationConnectionStatus(text) == 0);
    room.getConnectionListText(-1, text);
    for (int output = 1; output <= room.getPortCount(PortDirection::Output) + 1; ++output) {
        room.getConnectionListText(output, text);
    }
    room.getDestinationMuteText(text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SmallRoom room;
    const std::string input(reinterpret_cast<const char*>(data), size);
    for (size_t start = 0; start < input.size();) {
        size_t end = input.find('\n', start);
        if (end == std::string::npos) {
            end = input.size();
        }
        std::string line = input.substr(start, end - start);
        start = end + 1;
        LogicalCrosspoint* target = &room.video();
        if (line.rfind("a ", 0) == 0) {
            target = &room.audio();
            line.erase(0, 2);
        }
        const size_t space = line.find(' ');
        const std::string verb = line.substr(0, space);
        const std::string argument = space == std::string::npos ? "" : line.substr(space + 1);
        const Qx3ErrorCode result = run(*target, verb, argument);
        assert(result <= 99);
        // Commands leave nothing pending: an empty commit does nothing.
        assert(target->commit() == 0);
        readStatus(room.video());
        readStatus(room.audio());
    }
    return 0;
}
