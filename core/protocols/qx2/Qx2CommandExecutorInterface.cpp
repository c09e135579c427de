/*
 * Holds the QX2 command logic shared by executors, applied to the message's room. Port numbers are
 * checked against the room's largest port counts: ERR01 for an input, ERR02 for an output, and
 * ERR04 for a preset that cannot be found. A change is applied on each layer that is in the mask,
 * enabled in the room config and has a crosspoint. A refusal on any layer is logged, and the short
 * fixed-form answer is still added to the message text. The process-wide executor and log are kept
 * in atomics, and the log falls back to the core log.
 */
#include "protocols/qx2/Qx2CommandExecutorInterface.hpp"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "Lock/ScopedLock.hpp"
#include "Log/LogPool.hpp"
#include "crosspoint/LogicalCrosspoint.hpp"
#include "crosspoint/LogicalPort.hpp"
#include "crosspoint/PhysicalCrosspointManager.hpp"
#include "crosspoint/PhysicalPort.hpp"
#include "protocols/qx2/QX2CommandParser.hpp"
#include "protocols/qx2/Qx2ProtocolMessage.hpp"
#include "rooms/PresetNameNode.hpp"
#include "rooms/RoomNameNode.hpp"

namespace {

// One answer line per layer letter after the command word (V when none): the prefix, the
// letter unless it is V, a space, and the layer's status for a known letter.
template <typename Status>
void listPerLayer(Qx2ProtocolMessage* message, const String& argument, const char* prefix, Status status)
{
    // For "VC VA", the argument is " VA", so the letters are "VA". The lines are "ALL " plus the
    // status of layer 0 and "ALLA " plus the status of layer 1. An unknown letter still gets a
    // line, with no status after the space.
    const size_t space = argument.find(' ');
    const String letters = space == String::npos ? String("V") : argument.substring(space + 1);
    for (size_t i = 0; i < letters.length(); ++i) {
        const char letter = letters[i];
        String line(prefix);
        if (letter != 'V') {
            line.append(letter);
        }
        line.append(' ');
        const int layer = layerOfLetter(letter);
        if (layer >= 0) {
            status(line, layer);
        }
        message->addLine(line);
    }
}

// Atomic, so the executor and the log can be set and read from different threads without a lock.
std::atomic<Qx2CommandExecutorInterface*> processExecutor{nullptr};
std::atomic<Log*> qx2Log{nullptr};

constexpr int layerCount = 6;
constexpr uint16_t allLayers = 0xFFFF;
constexpr size_t answerSize = 32;
// Answers are at most 15 characters.
constexpr size_t maxAnswerLength = 15;

void appendAnswer(String& out, const char* answer)
{
    out.append(answer, strnlen(answer, maxAnswerLength));
}

} // namespace

void Qx2CommandExecutorInterface::setInstance(Qx2CommandExecutorInterface* executor)
{
    processExecutor.store(executor);
}

Qx2CommandExecutorInterface* Qx2CommandExecutorInterface::getInstance()
{
    return processExecutor.load();
}

void Qx2CommandExecutorInterface::setLog(Log* log)
{
    qx2Log.store(log);
}

Log* Qx2CommandExecutorInterface::getLog()
{
    Log* log = qx2Log.load();
    return log != nullptr ? log : getCoreLog();
}

bool Qx2CommandExecutorInterface::isSelected(int layer, uint16_t layerMask) const
{
    // A layer counts only when all three hold: its bit is set, it is enabled in the room config,
    // and it has a crosspoint.
    return (layerMask & (1u << layer)) != 0 &&
           room_->getRoomConfig()->isLayerEnabled(static_cast<uint8_t>(layer)) &&
           room_->getLogicalCrosspoint(static_cast<uint8_t>(layer)) != nullptr;
}

uint16_t Qx2CommandExecutorInterface::maxSources(uint16_t layerMask) const
{
    return room_->getMaxPortCount(1, layerMask);
}

uint16_t Qx2CommandExecutorInterface::maxDestinations(uint16_t layerMask) const
{
    return room_->getMaxPortCount(0, layerMask);
}

void Qx2CommandExecutorInterface::setError(const char* text)
{
    message_->setError(String(text));
}

void Qx2CommandExecutorInterface::reportNothingSelected(const char* what, uint16_t layerMask) const
{
    getLog()->log(2, "QX2", layerMask, "%s: no layer of the room selected, nothing changed", what);
}

void Qx2CommandExecutorInterface::timeInfo(String& out, char)
{
    out += "TI=0";
}

void Qx2CommandExecutorInterface::listConnections(const String& argument)
{
    listPerLayer(getMessage(), argument, "ALL",
                 [this](String& line, int layer) { connectionStatus(line, -1, layer); });
}

void Qx2CommandExecutorInterface::listMutes(const String& argument)
{
    listPerLayer(getMessage(), argument, "MUT", [this](String& line, int layer) { muteStatus(line, layer); });
}

void Qx2CommandExecutorInterface::portStatus(String& out)
{
    out += "PS ";
    // One '0' for each source of layer 0 only (mask 1), a comma, then one '0' for each
    // destination. For example, 4 sources and 2 destinations give "PS 0000,00".
    for (uint16_t i = maxSources(1); i > 0; --i) {
        out.append('0');
    }
    out.append(',');
    for (uint16_t i = maxDestinations(1); i > 0; --i) {
        out.append('0');
    }
}

void Qx2CommandExecutorInterface::connectionStatus(String& out, int output, int layer)
{
    // A layer outside 0..5 adds nothing, and no error is set.
    if (layer < 0 || layer >= layerCount) {
        return;
    }
    // -1 asks for every output; any other output must be in range for this layer alone.
    if (output != -1 && (output < 1 || output > maxDestinations(static_cast<uint16_t>(1u << layer)))) {
        setError("ERR02");
        return;
    }
    LogicalCrosspoint* crosspoint = room_->getLogicalCrosspoint(static_cast<uint8_t>(layer));
    if (crosspoint != nullptr) {
        String text;
        crosspoint->getConnectionListText(output, text);
        out += text;
    }
}

void Qx2CommandExecutorInterface::muteStatus(String& out, int layer)
{
    if (layer < 0 || layer >= layerCount) {
        return;
    }
    LogicalCrosspoint* crosspoint = room_->getLogicalCrosspoint(static_cast<uint8_t>(layer));
    if (crosspoint != nullptr) {
        String text;
        crosspoint->getDestinationMuteText(text);
        out += text;
    }
}

uint8_t Qx2CommandExecutorInterface::switchPorts(int input, int output, uint16_t layerMask)
{
    // Input 0 is accepted and sent as the source "0" instead of "I0".
    if (input < 0 || input > maxSources(allLayers)) {
        setError("ERR01");
        return 0;
    }
    if (output != -1 && (output < 1 || output > maxDestinations(allLayers))) {
        setError("ERR02");
        return 0;
    }
    const String source = input != 0 ? String::fromFormat("I%d", input) : String("0");
    uint32_t remembered = 0;
    bool any = false;
    for (int layer = 0; layer < layerCount; ++layer) {
        if (!isSelected(layer, layerMask)) {
            continue;
        }
        any = true;
        LogicalCrosspoint* crosspoint = room_->getLogicalCrosspoint(static_cast<uint8_t>(layer));
        if (output == -1) {
            // A refusal to switch to all outputs is logged but not remembered, so it never changes
            // the answer.
            const uint32_t result = crosspoint->switchAll(source);
            if (result != 0) {
                getLog()->log(2, "QX2", result, "Switch of %s to all outputs refused on layer %d",
                              source.c_str(), layer);
            }
            continue;
        }
        String text = source;
        text += String::fromFormat(":O%d;", output);
        const uint32_t result = crosspoint->xpSwitch(text);
        if (result != 0) {
            getLog()->log(2, "QX2", result, "Switch %s refused on layer %d", text.c_str(), layer);
            // The last refusal is kept; only accessDenied changes the answer.
            remembered = result;
        }
    }
    if (!any) {
        reportNothingSelected("Switch", layerMask);
    }
    char answer[answerSize];
    // Input 5 to output 3 answers "O03 I05", and to all outputs "I05 ALL". A refusal with
    // accessDenied answers "1LO03". The answer and the result 1 come even when no layer was
    // selected.
    if (remembered == Qx3Error::accessDenied) {
        snprintf(answer, sizeof(answer), "1LO%02d", output);
    } else if (output > 0) {
        snprintf(answer, sizeof(answer), "O%02d I%02d", output, input);
    } else {
        snprintf(answer, sizeof(answer), "I%02d ALL", input);
    }
    appendAnswer(message_->text(), answer);
    return 1;
}

uint8_t Qx2CommandExecutorInterface::switchToAll(int input, uint16_t layerMask, char letter)
{
    // Only the letter O switches; any other letter returns 1 and adds no answer text.
    if (letter == 'O' || letter == 'o') {
        return switchPorts(input, -1, layerMask);
    }
    return 1;
}

uint8_t Qx2CommandExecutorInterface::lockOutput(int output, bool on, uint16_t layerMask)
{
    if (output < 1 || output > maxDestinations(allLayers)) {
        setError("ERR02");
        return 0;
    }
    const String port = String::fromFormat("O%d;", output);
    bool any = false;
    for (int layer = 0; layer < layerCount; ++layer) {
        if (!isSelected(layer, layerMask)) {
            continue;
        }
        any = true;
        const uint32_t result =
            room_->getLogicalCrosspoint(static_cast<uint8_t>(layer))->lockDestination(port, on);
        if (result != 0) {
            getLog()->log(2, "QX2", result, "%s of %s refused on layer %d", on ? "Lock" : "Unlock",
                          port.c_str(), layer);
        }
    }
    if (!any) {
        reportNothingSelected(on ? "Lock" : "Unlock", layerMask);
    }
    char answer[answerSize];
    // Locking output 3 answers "1LO03", unlocking it "0LO03", whatever the layers returned.
    snprintf(answer, sizeof(answer), "%cLO%02d", on ? '1' : '0', output);
    appendAnswer(message_->text(), answer);
    return 1;
}

uint8_t Qx2CommandExecutorInterface::muteOutput(int output, bool on, uint16_t layerMask)
{
    if (output < 1 || output > maxDestinations(allLayers)) {
        setError("ERR02");
        return 0;
    }
    const String port = String::fromFormat("O%d;", output);
    const String name = String::fromFormat("O%d", output);
    uint32_t remembered = 0;
    bool any = false;
    // The crosspoint skips a locked output without saying so; control systems are told it
    // is locked. Held across check and mute so that no lock comes between them.
    ScopedLock hold(PhysicalCrosspointManager::crosspointLock);
    for (int layer = 0; layer < layerCount; ++layer) {
        if (!isSelected(layer, layerMask)) {
            continue;
        }
        any = true;
        LogicalCrosspoint* crosspoint = room_->getLogicalCrosspoint(static_cast<uint8_t>(layer));
        const LogicalPort* destination =
            LogicalCrosspoint::findPortByName(name.c_str(), crosspoint->getDestinationPorts());
        const PhysicalPort* physical = destination != nullptr ? destination->getPhysicalPort() : nullptr;
        // The lock is checked on each layer's own physical port; a port that cannot be found
        // counts as unlocked.
        const bool locked = physical != nullptr && physical->isLocked(PortRole::Destination);
        const uint32_t result = locked ? Qx3Error::accessDenied : crosspoint->muteDestination(port, on);
        if (result != 0) {
            getLog()->log(2, "QX2", result, "%s of %s refused on layer %d", on ? "Mute" : "Unmute",
                          port.c_str(), layer);
            remembered = result;
        }
    }
    if (!any) {
        reportNothingSelected(on ? "Mute" : "Unmute", layerMask);
    }
    char answer[answerSize];
    if (remembered == Qx3Error::accessDenied) {
        snprintf(answer, sizeof(answer), "1LO%02d", output);
    } else {
        // Muting output 3 answers "1MT03" and unmuting it "0MT03", unless some layer reported
        // accessDenied.
        snprintf(answer, sizeof(answer), "%cMT%02d", on ? '1' : '0', output);
    }
    appendAnswer(message_->text(), answer);
    return 1;
}

uint8_t Qx2CommandExecutorInterface::recallPreset(const String& name)
{
    PresetNameNode* preset = nullptr;
    // An empty name, which includes a name the parser found too long, fails the same way as a name
    // that cannot be found.
    if (name.length() == 0 || room_->findPreset(name.c_str(), preset) != 0 || preset == nullptr) {
        setError("ERR04");
        return 0;
    }
    preset->load();
    char answer[answerSize];
    // At most 12 characters of the name are used, so "LPR" plus 12 characters fills exactly the 15
    // that appendAnswer keeps.
    snprintf(answer, sizeof(answer), "LPR%.12s", name.c_str());
    appendAnswer(message_->text(), answer);
    return 1;
}
