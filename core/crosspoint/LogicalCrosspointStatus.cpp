// The status texts of a room layer. Clients and the front panel parse them: every character
// is interface.
#include <cstdio>

#include "crosspoint/LogicalCrosspoint.hpp"
#include "crosspoint/LogicalPort.hpp"
#include "crosspoint/PhysicalCrosspoint.hpp"
#include "crosspoint/PhysicalCrosspointManager.hpp"
#include "crosspoint/PhysicalPort.hpp"
#include "crosspoint/ScopedCrosspointLock.hpp"

char LogicalCrosspoint::getStateLetter(const PhysicalPort* port, PortRole role)
{
    // Indexed by locked, then muted: neither gives 'T', muted only 'M', locked only 'L', both 'U'.
    static constexpr char kLetters[2][2] = {{'T', 'M'}, {'L', 'U'}}; // [locked][muted]
    return kLetters[port->isLocked(role) ? 1 : 0][port->isMuted(role) ? 1 : 0];
}

// Roles other than Source and Destination give empty text. Each port adds its state letter and its
// status, for example "M1A;" for a muted port with status 0x1A, or "T-;" when the status is
// unknown.
void LogicalCrosspoint::getPortStatus(PortRole role, String& out) const
{
    out.clear();
    if (role != PortRole::Source && role != PortRole::Destination) {
        return;
    }
    for (const LogicalPort* port : role == PortRole::Source ? getSourcePorts() : getDestinationPorts()) {
        const PhysicalPort* target = port->getPhysicalPort();
        const char letter = getStateLetter(target, role);
        const uint16_t status = target->getPortStatus().getEffectiveStatus();
        char entry[16];
        if (status == PortStatus::kUnknown) {
            std::snprintf(entry, sizeof(entry), "%c-;", letter);
        } else {
            // %02X pads to at least two digits; larger values print more digits, and the 16-byte
            // buffer fits any 16-bit status.
            std::snprintf(entry, sizeof(entry), "%c%02X;", letter, static_cast<unsigned>(status));
        }
        out += entry;
    }
}

// Each port adds its GUI status in upper-case hex without padding, followed by ";".
void LogicalCrosspoint::getPortGuiStatus(PortRole role, String& out) const
{
    out.clear();
    if (role != PortRole::Source && role != PortRole::Destination) {
        return;
    }
    for (const LogicalPort* port : role == PortRole::Source ? getSourcePorts() : getDestinationPorts()) {
        char entry[16];
        std::snprintf(entry, sizeof(entry), "%X;",
                      static_cast<unsigned>(port->getPhysicalPort()->getPortStatus().getGuiStatus()));
        out += entry;
    }
}

// Also holds the crosspoint's own mutex while reading connections. With no physical crosspoint the
// text stays empty and the call still succeeds. Output looks like "I1,I2;0;EE;", with one entry
// per destination.
Qx3ErrorCode LogicalCrosspoint::getDestinationConnectionStatus(String& out) const
{
    ScopedCrosspointLock hold(PhysicalCrosspointManager::crosspointLock);
    out.clear();
    PhysicalCrosspoint* crosspoint = physical();
    if (crosspoint == nullptr) {
        return Qx3Error::success;
    }
    ScopedCrosspointLock connectionsHeld(crosspoint->getMutex());
    for (const LogicalPort* destination : getDestinationPorts()) {
        const PhysicalCrosspoint::PortList sources = crosspoint->getSourcesOf(destination->getPhysicalPort());
        if (sources.empty()) {
            out += "0;";
            continue;
        }
        // Muted connections stay in the model and are listed.
        const std::vector<LogicalPort*> logicalSources =
            getMatrix(destination->getDirection())->getAdjacent(destination);
        for (size_t index = 0; index < sources.size(); ++index) {
            if (index > 0) {
                out += ",";
            }
            // A physical source not assigned to this room has no logical name.
            if (assignedPorts_.count(sources[index]) == 0) {
                out += "EE"; // a source outside the room
                continue;
            }
            bool first = true;
            // One physical source may stand behind several logical ports; each one connected to
            // this destination is named.
            for (const LogicalPort* source : logicalSources) {
                if (source->getPhysicalPort() == sources[index]) {
                    if (!first) {
                        out += ",";
                    }
                    out += source->getName();
                    first = false;
                }
            }
        }
        out += ";";
    }
    return Qx3Error::success;
}

namespace {

// The state letter unless it is T, then the first source's number ("00": none).
void appendOutputEntry(const PhysicalCrosspoint* crosspoint, const PhysicalPort* output, String& out)
{
    const char letter = LogicalCrosspoint::getStateLetter(output, PortRole::Destination);
    if (letter != 'T') {
        out.append(letter);
    }
    unsigned number = 0;
    if (crosspoint != nullptr) {
        const PhysicalCrosspoint::PortList sources = crosspoint->getSourcesOf(output);
        number = sources.empty() ? 0 : sources.front()->getNumber();
    }
    char text[8];
    std::snprintf(text, sizeof(text), "%02u", number);
    out += text;
}

} // namespace

// A non-negative output gives a single entry such as "O07 IL05". A negative one lists every output
// in output-matrix order, each entry followed by a space.
void LogicalCrosspoint::getConnectionListText(int output, String& out) const
{
    out.clear();
    const PhysicalCrosspoint* crosspoint = physical();
    if (output >= 0) {
        char prefix[24];
        std::snprintf(prefix, sizeof(prefix), "O%02d I", output);
        out += prefix;
        // Callers check the number; an unknown one gets the prefix alone.
        const LogicalPort* port =
            output <= 0xFFFF ? getPort(PortDirection::Output, static_cast<uint16_t>(output)) : nullptr;
        if (port != nullptr) {
            appendOutputEntry(crosspoint, port->getPhysicalPort(), out);
        }
        return;
    }
    for (const auto& entry : *outputMatrix_) {
        appendOutputEntry(crosspoint, entry.vertex->getPhysicalPort(), out);
        out += " ";
    }
}

// One "1 " or "0 " per output, in output-matrix order, from each port's Destination mute state.
void LogicalCrosspoint::getDestinationMuteText(String& out) const
{
    out.clear();
    for (const auto& entry : *outputMatrix_) {
        out += entry.vertex->getPhysicalPort()->isMuted(PortRole::Destination) ? "1 " : "0 ";
    }
}
