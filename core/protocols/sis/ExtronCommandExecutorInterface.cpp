/*
 * Carries out SIS commands against the room's logical crosspoints and writes each reply either
 * into the message's text or into the caller's out string. A process-wide executor and log are
 * kept in atomics, so that setting and reading the pointers do not race; the objects they point to
 * are not guarded. Port numbers are checked against the room's port counts first; a failed check
 * puts an E-code on message_, and the command then does nothing more. Layer 0 is the video
 * crosspoint; tie and tieAll also switch layer 1.
 */
#include "protocols/sis/ExtronCommandExecutorInterface.hpp"

#include <atomic>
#include <vector>

#include "Log/LogPool.hpp"
#include "crosspoint/LogicalCrosspoint.hpp"
#include "crosspoint/LogicalPort.hpp"
#include "crosspoint/PhysicalPort.hpp"
#include "protocols/sis/ExtronProtocolMessage.hpp"
#include "rooms/RoomNameNode.hpp"

namespace {

std::atomic<ExtronCommandExecutorInterface*> processExecutor{nullptr};
std::atomic<Log*> sisLog{nullptr};

constexpr int videoMask = 1;
constexpr int allLayers = 0xFFFF;

} // namespace

void ExtronCommandExecutorInterface::setInstance(ExtronCommandExecutorInterface* executor)
{
    processExecutor.store(executor);
}

ExtronCommandExecutorInterface* ExtronCommandExecutorInterface::getInstance()
{
    return processExecutor.load();
}

void ExtronCommandExecutorInterface::setLog(Log* log)
{
    sisLog.store(log);
}

Log* ExtronCommandExecutorInterface::getLog()
{
    // Falls back to the core log until a SIS log is set.
    Log* log = sisLog.load();
    return log != nullptr ? log : getCoreLog();
}

bool ExtronCommandExecutorInterface::validInput(int input)
{
    // Inputs range from 0 to the source count and outputs from 1 to the destination count; with 8
    // video sources, 0 to 8 pass and 9 gets E01.
    if (input < 0 || input > room_->getMaxPortCount(1, videoMask)) {
        message_->setError(String("E01"));
        return false;
    }
    return true;
}

bool ExtronCommandExecutorInterface::validOutput(int output)
{
    if (output < 1 || output > room_->getMaxPortCount(0, videoMask)) {
        message_->setError(String("E12"));
        return false;
    }
    return true;
}

void ExtronCommandExecutorInterface::information(String& out)
{
    // Both the video and the audio figures repeat the same counts; 8 sources and 4 destinations
    // give "V8X4 A8X4".
    const unsigned sources = room_->getMaxPortCount(1, allLayers);
    const unsigned destinations = room_->getMaxPortCount(0, allLayers);
    out += String::fromFormat("V%uX%u A%uX%u", sources, destinations, sources, destinations);
}

void ExtronCommandExecutorInterface::partNumber(String& out)
{
    out += "N60-325-05";
}

void ExtronCommandExecutorInterface::version(String& out)
{
    out += "VER 2.0";
}

void ExtronCommandExecutorInterface::currentProtocol(String& out)
{
    out += "(CURRENT PROTOCOL = #2)";
}

void ExtronCommandExecutorInterface::selectProtocol(String& out)
{
    out += "(PROTOCOL #2 SELECTED!)";
}

// Appends one "1 " or "0 " per output in matrix order, then "MUT"; three outputs with the second
// muted give "0 1 0 MUT". An output without a physical port counts as unmuted, and nothing is
// appended without a video crosspoint or matrix.
void ExtronCommandExecutorInterface::muteStatus(String& out)
{
    LogicalCrosspoint* video = room_->getLogicalCrosspoint(0);
    if (video == nullptr) {
        return;
    }
    LogicalCrosspoint::Matrix* destinations = video->getMatrix(PortDirection::Output);
    if (destinations == nullptr) {
        return;
    }
    for (uint16_t i = 0; i < destinations->size(); ++i) {
        const PhysicalPort* port = destinations->at(i)->getPhysicalPort();
        const bool muted = port != nullptr && port->isMuted(PortRole::Destination);
        out += muted ? "1 " : "0 ";
    }
    out += "MUT";
}

// Replaces out rather than appending to it. The source stays 0 unless exactly one input is tied;
// output 3 fed by input 12 with letter '%' gives "OUT03 IN12 VID".
void ExtronCommandExecutorInterface::outputStatus(int output, char letter, String& out)
{
    if (!validOutput(output)) {
        return;
    }
    LogicalCrosspoint* video = room_->getLogicalCrosspoint(0);
    if (video == nullptr) {
        return;
    }
    LogicalPort* port = video->getPort(PortDirection::Output, static_cast<uint16_t>(output));
    LogicalCrosspoint::Matrix* destinations = video->getMatrix(PortDirection::Output);
    unsigned source = 0;
    if (port != nullptr && destinations != nullptr) {
        const std::vector<LogicalPort*> sources = destinations->getAdjacent(port);
        if (sources.size() == 1) {
            source = sources[0]->getNumber();
        }
    }
    out = String::fromFormat("OUT%2.2u IN%2.2u %s", static_cast<unsigned>(output), source,
                             letter == '%' ? "VID" : "ALL");
}

// tie(2, 5) sends "I2:O5;" to each layer that exists. A layer that refuses is only logged, and the
// reply still reports the tie: "OUT05 IN02 ALL".
int ExtronCommandExecutorInterface::tie(int input, int output)
{
    if (!validInput(input) || !validOutput(output)) {
        return 0;
    }
    const String text = String::fromFormat("I%d:O%d;", input, output);
    for (uint8_t layer = 0; layer <= 1; ++layer) {
        if (LogicalCrosspoint* crosspoint = room_->getLogicalCrosspoint(layer)) {
            const uint32_t result = crosspoint->xpSwitch(text);
            if (result != 0) {
                getLog()->log(2, "Extron", result, "Tie %s refused on layer %u", text.c_str(), layer);
            }
        }
    }
    message_->text() += String::fromFormat("OUT%2.2u IN%2.2u ALL", static_cast<unsigned>(output),
                                           static_cast<unsigned>(input));
    return 1;
}

// Sends "I<input>" to switchAll on both layers; a refusal is only logged, and the reply names
// every output as MULTI.
int ExtronCommandExecutorInterface::tieAll(int input)
{
    if (!validInput(input)) {
        return 0;
    }
    const String text = String::fromFormat("I%d", input);
    for (uint8_t layer = 0; layer <= 1; ++layer) {
        if (LogicalCrosspoint* crosspoint = room_->getLogicalCrosspoint(layer)) {
            const uint32_t result = crosspoint->switchAll(text);
            if (result != 0) {
                getLog()->log(2, "Extron", result, "Tie of %s to all outputs refused on layer %u",
                              text.c_str(), layer);
            }
        }
    }
    message_->text() += String::fromFormat("OUT MULTI IN%2.2u ALL", static_cast<unsigned>(input));
    return 1;
}

// Mutes on the video layer only. The reply carries the output number but not whether it was muted
// or unmuted; output 12 gives "VMT12".
uint32_t ExtronCommandExecutorInterface::mute(int output, bool on)
{
    if (!validOutput(output)) {
        return 0;
    }
    if (LogicalCrosspoint* video = room_->getLogicalCrosspoint(0)) {
        const String port = String::fromFormat("O%d;", output);
        const uint32_t result = video->muteDestination(port, on);
        if (result != 0) {
            getLog()->log(2, "Extron", result, "%s of %s refused", on ? "Mute" : "Unmute", port.c_str());
        }
    }
    message_->text() += String::fromFormat("VMT%1.1u", static_cast<unsigned>(output));
    return 1;
}
