/*
 * Drives the crosspoint chips of a high-speed layer. apply runs at the end of an update, unless
 * there is no hardware or switching is suppressed. It can prepare every destination and wait the
 * configured switch delay, then replays the pending switches onto the chips, commits them together
 * and recomputes signal presence. refreshPortStatus either polls the chips' input states or only
 * re-derives each destination's active flag from its single source. It then notifies the owners of
 * changed logical ports once the crosspoint lock is released.
 */
#include "crosspoint/HighSpeedLayer.hpp"

#include <time.h>

#include <cerrno>
#include <cstdio>
#include <utility>
#include <vector>

#include "Thread/Thread.hpp"
#include "crosspoint/CpuRedundancyHandlerInterface.hpp"
#include "crosspoint/CrosspointHardwareInterface.hpp"
#include "crosspoint/LogicalCrosspoint.hpp"
#include "crosspoint/LogicalPort.hpp"
#include "crosspoint/PhysicalCrosspoint.hpp"
#include "crosspoint/PortConfigInterface.hpp"
#include "crosspoint/ScopedCrosspointLock.hpp"
#include "crosspoint/XpPropertyUpdateInterface.hpp"
#include "crosspoint/XpSwitchWaitTimeGetter.hpp"

// Sleeps for the given time and resumes with the remaining time when a signal interrupts; any
// other error ends the wait early.
void sleepMicroseconds(uint32_t microseconds)
{
    // Example: 1500000 µs becomes 1 s and 500000000 ns.
    timespec remaining{static_cast<time_t>(microseconds / 1000000),
                       static_cast<long>(microseconds % 1000000) * 1000};
    while (nanosleep(&remaining, &remaining) != 0) {
        if (errno != EINTR) {
            return;
        }
    }
}

HighSpeedLayer::HighSpeedLayer(LayerType type, CpuRedundancyHandlerInterface* cpuRedundancyHandler)
    : Layer(type), cpuRedundancyHandler_(cpuRedundancyHandler), sleep_(sleepMicroseconds)
{
}

void HighSpeedLayer::setSleepFunction(SleepFunction sleep)
{
    // An empty function restores the default, so sleep_ always holds a callable.
    sleep_ = sleep ? std::move(sleep) : SleepFunction(sleepMicroseconds);
}

uint32_t HighSpeedLayer::getSwitchDelayMs() const
{
    const int delayMs = waitSource_ != nullptr ? waitSource_->getSwitchWaitTimeMs() : 0;
    // A negative or missing wait time counts as no delay.
    return delayMs > 0 ? static_cast<uint32_t>(delayMs) : 0;
}

void HighSpeedLayer::initPending()
{
    beginPending(kPendingIdSpace);
}

void HighSpeedLayer::queueSwitch(PhysicalPort* source, PhysicalPort* destination, bool connect)
{
    queuePendingSwitch(source->getId(), destination->getId(), connect);
}

void HighSpeedLayer::apply()
{
    // When nothing may be driven, the pending switches are left untouched here and no status
    // refresh runs.
    if (hardware_ == nullptr ||
        (cpuRedundancyHandler_ != nullptr && cpuRedundancyHandler_->isSwitchingSuppressed())) {
        return;
    }
    PortConfigInterface* preparation = getSwitchPreparation();
    if (preparation != nullptr) {
        prepareAndWait(preparation);
    }
    driveSwitches(preparation);
    // An empty list recorded nothing, so the commit and the status refresh are skipped.
    if (!getPendingSwitches().empty()) {
        hardware_->commit();
        // false: re-derives the destinations from the current source flags without reading the
        // chips.
        refreshPortStatus(false);
    }
}

void HighSpeedLayer::prepareAndWait(PortConfigInterface* preparation)
{
    // The pending list holds each destination once, so every output is prepared once.
    for (const PendingSwitch& entry : getPendingSwitches()) {
        preparation->prepareSwitch(portIdDirection(entry.destination), portIdNumber(entry.destination));
    }
    // One wait per update, also for an update that only muted or locked.
    const uint32_t delayMs = getSwitchDelayMs();
    if (delayMs == 0) {
        return;
    }
    // The wait is known: a watchdog of the switching thread must not read it as a hang.
    Thread::grantCurrentThread(delayMs);
    // Example: 2000 ms becomes 2000000 µs; anything past UINT32_MAX µs is clamped to it.
    const uint64_t microseconds = static_cast<uint64_t>(delayMs) * 1000;
    sleep_(microseconds > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(microseconds));
}

void HighSpeedLayer::driveSwitches(PortConfigInterface* preparation)
{
    for (const PendingSwitch& entry : getPendingSwitches()) {
        const PortDirection destinationDirection = portIdDirection(entry.destination);
        const uint16_t destination = portIdNumber(entry.destination);
        if (entry.connect) {
            if (preparation != nullptr) {
                // The destination takes on its source's configuration before the chips connect the
                // two.
                const PortConfig& config =
                    preparation->getPortConfig(portIdDirection(entry.source), portIdNumber(entry.source));
                preparation->setPortConfig(destinationDirection, destination, &config);
            }
            hardware_->connect(portIdNumber(entry.source), destination);
        } else {
            if (preparation != nullptr) {
                preparation->setPortConfig(destinationDirection, destination, nullptr);
            }
            // A disconnect clears the destination's configuration and then its route, whatever
            // source was queued.
            hardware_->disconnect(0, destination);
        }
    }
}

namespace {

// Stores the flag; true when the port's effective status changed with it.
bool setInputActive(PhysicalPort& port, bool active)
{
    PortStatus& status = port.getPortStatus();
    const uint16_t before = status.getEffectiveStatus();
    status.setInputActive(active);
    // The flag can change without changing the effective status; such ports are not reported.
    return status.getEffectiveStatus() != before;
}

} // namespace

int HighSpeedLayer::refreshPortStatus(bool poll)
{
    PhysicalCrosspoint* crosspoint = getCrosspoint();
    if (crosspoint == nullptr) {
        return 0;
    }
    // RETAUDIO carries its signals from the outputs to the inputs.
    const bool inputsSource = inputsAreSources();
    // Example: when inputs are sources, input chip states feed the poll and outputs are derived;
    // otherwise the roles swap.
    const PortDirection sourceDirection = inputsSource ? PortDirection::Input : PortDirection::Output;
    const PortDirection destinationDirection = inputsSource ? PortDirection::Output : PortDirection::Input;
    const uint16_t sourceCount = inputsSource ? crosspoint->getInputCount() : crosspoint->getOutputCount();
    const uint16_t destinationCount =
        inputsSource ? crosspoint->getOutputCount() : crosspoint->getInputCount();

    std::vector<PhysicalPort*> changed;
    {
        ScopedCrosspointLock hold(crosspoint->getMutex());
        if (poll) {
            if (hardware_ == nullptr) {
                // Without chips there is nothing to poll, and the destinations stay as they were.
                return 0;
            }
            const uint8_t* states = hardware_->getInputStates();
            // A chip set smaller than the frame reports nothing on the ports beyond it.
            const uint32_t stateCount = states != nullptr ? hardware_->getInputCount() : 0;
            // Port numbers are 1-based while states is 0-based, hence number - 1.
            for (uint16_t number = 1; number <= sourceCount && number <= stateCount; ++number) {
                PhysicalPort* port = crosspoint->getPort(sourceDirection, number, 0);
                const bool active = states[number - 1] != 0;
                if (port != nullptr && port->getPortStatus().isInputActive() != active &&
                    setInputActive(*port, active)) {
                    changed.push_back(port);
                }
            }
            // A poll that changed no source skips the derivation pass and the notifications.
            if (changed.empty()) {
                return 0;
            }
        }
        for (uint16_t number = 1; number <= destinationCount; ++number) {
            PhysicalPort* port = crosspoint->getPort(destinationDirection, number, 0);
            if (port == nullptr) {
                continue;
            }
            const std::vector<PhysicalPort*>& sources = crosspoint->sourcesOf(port);
            // More than one source only prints a message, and the first source is used.
            if (sources.size() > 1) {
                std::fputs("Unexpected internal error!\n", stdout);
            }
            const PhysicalPort* source = sources.empty() ? nullptr : sources.front();
            // A destination is active only when its source is active and neither end is muted.
            const bool active = source != nullptr && source->getPortStatus().isInputActive() &&
                                !source->isMuted(PortRole::Source) && !port->isMuted(PortRole::Destination);
            if (port->getPortStatus().isInputActive() != active && setInputActive(*port, active)) {
                changed.push_back(port);
            }
        }
    }
    // Reached with the lock released; a poll with no changes has already returned.
    onPortStatusRefreshed();
    const LayerType type = getType();
    for (PhysicalPort* port : changed) {
        for (LogicalPort* logical : port->getLogicalPorts()) {
            XpPropertyUpdateInterface* xp = logical->getOwner()->getPropertyUpdateInterface();
            if (xp == nullptr) {
                continue;
            }
            xp->updateSourcePortStatus(type);
            xp->updateDestinationPortStatus(type);
            // Each logical port gets its own source and destination update, closed by endUpdate.
            xp->endUpdate();
        }
    }
    return 0;
}
