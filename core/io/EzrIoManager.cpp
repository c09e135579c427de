/*
 * Builds and runs the I/O side. The constructor resolves the frame and the link thread, reads each
 * board's add-on version, and creates one module per input slot and then one per output slot; each
 * module is registered with the I/O thread and added under the parent node. Ports are addressed by
 * a 0-based flat index that portsPerBoard splits into a module and a port on that module, while
 * the crosspoint methods take 1-based numbers and reject 0. Threads start I/O first and then link,
 * and stop link first and then I/O. The broadcast methods walk the inputs and then the outputs,
 * port by port.
 */
#include "io/EzrIoManager.hpp"

#include <cstdio>

#include "Log/Log.hpp"
#include "Log/LogPool.hpp"
#include "boardlink/LogNode.hpp"
#include "boardlink/QxPbSpiCommThread.hpp"
#include "edid/EdidManagement.hpp"
#include "hardware/FrameDescriptor.hpp"
#include "hardware/UidRecord.hpp"

namespace {

// Unpacks the word into four bytes, low byte first, and combines UidRecord's major and minor as
// major * 10 + minor, so major 1 and minor 3 give 13.
uint32_t versionNumber(uint32_t word)
{
    const uint8_t bytes[4] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                              static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24)};
    return UidRecord::hwVersionMajor(bytes) * 10u + UidRecord::hwVersionMinor(bytes);
}

} // namespace

// Forwards a display's EDID to the EDID management as the dynamic EDID of output index. Without a
// management it fails with ErrorCode(1) and logs only the first failure for each index.
ErrorCode EzrIoManager::DynamicEdidHandler::write(uint32_t index, const EdidHandle& edid)
{
    if (management_ == nullptr) {
        // Logged once per output: a display that keeps sending would flood the log.
        if (index >= logged_.size()) {
            // logged_ grows on demand to cover index, with new entries false, so any index is
            // accepted.
            logged_.resize(index + 1, false);
        }
        if (!logged_[index]) {
            logged_[index] = true;
            log_->log(2, "EDID", 1, "No EDID management for the display EDID of output %u", index + 1);
        }
        return ErrorCode(1);
    }
    return management_->writeDynamicEdid(index, edid);
}

// log_ falls back to the core log, but setup_.log is passed on as given to the I/O thread and to
// the modules.
EzrIoManager::EzrIoManager(const Setup& setup)
    : setup_(setup), log_(setup.log != nullptr ? setup.log : getCoreLog()), linkThread_(setup.linkThread),
      dynamicEdid_(setup.edidManagement, log_)
{
    // A null frame means the current frame descriptor, and the modules receive the resolved
    // pointer.
    if (setup_.frame == nullptr) {
        setup_.frame = currentFrameDescriptor();
    }
    // When no link thread is supplied, the manager builds its own over bus and multiplexer and
    // owns it in ownLinkThread_. Either way, linkThread_ is the thread every module and port uses.
    if (linkThread_ == nullptr) {
        ownLinkThread_ = std::make_unique<QxPbSpiCommThread>(setup_.bus, setup_.multiplexer);
        linkThread_ = ownLinkThread_.get();
    }
    ioThread_ = std::make_unique<EzrIoThread>(linkThread_, setup_.clock, setup_.log);
    // The repeater logic covers outputs.size() * portsPerBoard ports, counted from the slots and
    // not from the ports the frame actually has.
    repeaterLogic_ = std::make_unique<HdcpRepeaterLogic>(
        this, static_cast<uint32_t>(setup_.outputs.size() * EzrIoPort::portsPerBoard));
    std::vector<uint32_t> inputVersions;
    std::vector<uint32_t> outputVersions;
    // Stays a default ErrorCode when no identity is given. It is used only as the value logged
    // with an invalid version.
    ErrorCode versions;
    if (setup_.identity != nullptr) {
        versions = setup_.frame->readCardTypes(*setup_.identity, inputVersions, outputVersions);
        if (versions.failed()) {
            log_->log(4, "SW", versions.getValue(), "Could not retrieve AddonHardwareVersions");
        }
    }
    // Inputs are built before outputs, so input modules come first in every walk over both lists.
    addModules(false, setup_.inputs, inputVersions, versions);
    addModules(true, setup_.outputs, outputVersions, versions);
}

// Creates one module per slot for one direction. A version of 9 or less is logged as invalid, but
// the module is still created with it. Slots past the end of the version list, as with no
// identity, read as version 0 and are logged too.
void EzrIoManager::addModules(bool isOutput, const std::vector<Slot>& slots,
                              const std::vector<uint32_t>& versions, ErrorCode versionsResult)
{
    auto& modules = isOutput ? outputs_ : inputs_;
    for (size_t i = 0; i < slots.size(); ++i) {
        // A slot the identity record has no entry for counts as version 0.
        const uint32_t version = i < versions.size() ? versionNumber(versions[i]) : 0;
        // Example: a word giving major 0 and minor 9 yields 9 and is logged; major 1 and minor 0
        // yields 10 and is not.
        if (version <= 9) {
            log_->log(4, "SW", versionsResult.getValue(),
                      "Invalid addon hardware version for %s%d card (AddonHwVersion%d)",
                      isOutput ? "OB" : "IB", static_cast<int>(i + 1), static_cast<int>(version));
        }
        EzrIoModule::Setup module;
        module.presentLine = slots[i].presentLine;
        module.spiAddress = slots[i].spiAddress;
        module.isOutput = isOutput;
        module.boardIndex = static_cast<uint32_t>(i);
        module.addonVersion = version;
        module.linkThread = linkThread_;
        module.frame = setup_.frame;
        module.hdcpLogic = repeaterLogic_.get();
        module.images = setup_.images;
        module.autoselect = setup_.autoselect;
        module.log = setup_.log;
        // init needs the module's own shared_ptr so the parent node can hold it. The I/O thread
        // gets only a raw pointer, which stays valid because the modules are cleared in the
        // destructor only after the threads have stopped.
        auto created = std::make_shared<EzrIoModule>(module);
        created->init(created, setup_.parent);
        ioThread_->addModule(created.get());
        if (isOutput) {
            for (uint32_t p = 0; p < created->getPortCount(); ++p) {
                // Every output port hands the EDID it reads from its display to dynamicEdid_,
                // which lives as long as the manager.
                created->getPort(p)->channels().setEdidWriter(&dynamicEdid_);
            }
        }
        modules.push_back(std::move(created));
    }
}

// Threads are stopped before any module is removed, so the I/O thread never ticks a module that is
// being taken apart. The own link thread is destroyed last because the ports were attached to it.
EzrIoManager::~EzrIoManager()
{
    stopThreads();
    for (auto* modules : {&inputs_, &outputs_}) {
        for (const auto& module : *modules) {
            if (setup_.parent != nullptr) {
                setup_.parent->removeChild(module);
            }
        }
        modules->clear();
    }
    ioThread_.reset();
    ownLinkThread_.reset();
}

// Returns 0 when already running. If the link thread fails to start, the I/O thread that started
// just before is stopped again, so a failure leaves neither thread running and running_ false.
int EzrIoManager::startThreads()
{
    if (running_) {
        return 0;
    }
    if (ioThread_->start() != 0) {
        return -1;
    }
    if (linkThread_->start() != 0) {
        log_->log(4, "SW", 0, "The board link thread did not start");
        ioThread_->stop();
        return -1;
    }
    running_ = true;
    return 0;
}

void EzrIoManager::stopThreads()
{
    // Does nothing unless startThreads succeeded.
    if (!running_) {
        return;
    }
    // The link thread first: it must not signal an I/O thread that is gone.
    linkThread_->stop();
    ioThread_->stop();
    running_ = false;
}

// Sends a standby request to every port. A port's operation mode property changes only when its
// board answers with port settings.
void EzrIoManager::enterStandby()
{
    for (auto* modules : {&inputs_, &outputs_}) {
        for (const auto& module : *modules) {
            for (uint32_t p = 0; p < module->getPortCount(); ++p) {
                module->getPort(p)->setStandby(true);
            }
        }
    }
}

void EzrIoManager::leaveStandby()
{
    for (auto* modules : {&inputs_, &outputs_}) {
        for (const auto& module : *modules) {
            for (uint32_t p = 0; p < module->getPortCount(); ++p) {
                module->getPort(p)->setStandby(false);
            }
        }
    }
}

// Sets the level on each port's LOG node directly. A single port can still be given its own level
// afterwards.
void EzrIoManager::setLogMinimumLevel(int32_t level)
{
    for (auto* modules : {&inputs_, &outputs_}) {
        for (const auto& module : *modules) {
            for (uint32_t p = 0; p < module->getPortCount(); ++p) {
                module->getPort(p)->channels().logNode().setLogMinimumLevel(level);
            }
        }
    }
}

void EzrIoManager::setSystemLogMinimumLevel(int32_t level)
{
    for (auto* modules : {&inputs_, &outputs_}) {
        for (const auto& module : *modules) {
            for (uint32_t p = 0; p < module->getPortCount(); ++p) {
                module->getPort(p)->channels().logNode().setSystemLogMinimumLevel(level);
            }
        }
    }
}

EzrIoModule* EzrIoManager::getInputModule(uint32_t i) const
{
    return i < inputs_.size() ? inputs_[i].get() : nullptr;
}

EzrIoModule* EzrIoManager::getOutputModule(uint32_t i) const
{
    return i < outputs_.size() ? outputs_[i].get() : nullptr;
}

// k is a 0-based port index over all modules of one direction: k / portsPerBoard picks the module
// and k % portsPerBoard picks the port on it. A module past the list gives null, and so does a
// port that the module did not create because the frame has fewer ports.
EzrIoPort* EzrIoManager::lookup(const std::vector<std::shared_ptr<EzrIoModule>>& modules, uint32_t k)
{
    const uint32_t module = k / EzrIoPort::portsPerBoard;
    return module < modules.size() ? modules[module]->getPort(k % EzrIoPort::portsPerBoard) : nullptr;
}

EzrIoPort* EzrIoManager::getInputPort(uint32_t k) const
{
    return lookup(inputs_, k);
}

EzrIoPort* EzrIoManager::getOutputPort(uint32_t k) const
{
    return lookup(outputs_, k);
}

// Counts the ports actually created, which can be fewer than modules * portsPerBoard on the last
// board.
uint32_t EzrIoManager::getInputPortCount() const
{
    uint32_t count = 0;
    for (const auto& module : inputs_) {
        count += module->getPortCount();
    }
    return count;
}

uint32_t EzrIoManager::getOutputPortCount() const
{
    uint32_t count = 0;
    for (const auto& module : outputs_) {
        count += module->getPortCount();
    }
    return count;
}

float EzrIoManager::getMaxTemperature()
{
    // -274 lies below absolute zero, so any real reading replaces it, and a frame with no ports
    // returns it unchanged.
    float hottest = -274.0f;
    for (auto* modules : {&inputs_, &outputs_}) {
        for (const auto& module : *modules) {
            for (uint32_t p = 0; p < module->getPortCount(); ++p) {
                const float value = module->getPort(p)->getTemperature();
                if (value > hottest) {
                    hottest = value;
                }
            }
        }
    }
    return hottest;
}

float EzrIoManager::getAverageTemperature()
{
    float sum = 0.0f;
    uint32_t count = 0;
    for (auto* modules : {&inputs_, &outputs_}) {
        for (const auto& module : *modules) {
            for (uint32_t p = 0; p < module->getPortCount(); ++p) {
                sum += module->getPort(p)->getTemperature();
                ++count;
            }
        }
    }
    // No port, no reading: the same "below absolute zero" as the maximum, not 0/0.
    return count == 0 ? -274.0f : sum / static_cast<float>(count);
}

// From now on each port answers its board's boot configuration requests, and it also sends one
// right away; inputs go before outputs.
void EzrIoManager::sendBootConfigToAllBoards()
{
    for (const auto& module : inputs_) {
        module->sendBootConfigToPorts();
    }
    for (const auto& module : outputs_) {
        module->sendBootConfigToPorts();
    }
}

// number is the port's 1-based index. An empty name leaves the port's CEC OSD name as it is.
void EzrIoManager::refreshPortNames(
    const std::function<std::string(bool isOutput, uint32_t number)>& displayName)
{
    for (auto* modules : {&inputs_, &outputs_}) {
        for (const auto& module : *modules) {
            for (uint32_t p = 0; p < module->getPortCount(); ++p) {
                EzrIoPort* port = module->getPort(p);
                const std::string name = displayName(port->isOutput(), port->getPortIndex() + 1);
                if (!name.empty()) {
                    port->refreshCecOsdName(name.c_str());
                }
            }
        }
    }
}

void EzrIoManager::setSiiFirmwareUpdateNeeded(bool isOutput, uint32_t portIndex)
{
    // The flag lives in the module's shared result, so it applies to the whole board of that port.
    // An index with no port is ignored.
    if (EzrIoPort* port = isOutput ? getOutputPort(portIndex) : getInputPort(portIndex); port != nullptr) {
        port->setFirmwareUpdateNeeded(true, false);
    }
}

void EzrIoManager::setDpFirmwareUpdateNeeded(bool isOutput, uint32_t portIndex)
{
    if (EzrIoPort* port = isOutput ? getOutputPort(portIndex) : getInputPort(portIndex); port != nullptr) {
        port->setFirmwareUpdateNeeded(false, true);
    }
}

// Stores an emulated EDID on input port index (0-based) through its EDID transmitter. Fails with
// ErrorCode(1) when there is no such port or the port has no transmitter.
ErrorCode EzrIoManager::write(uint32_t index, const EdidHandle& edid)
{
    EzrIoPort* port = getInputPort(index);
    if (port == nullptr || port->channels().edidTransmitter() == nullptr) {
        return ErrorCode(1);
    }
    port->channels().edidTransmitter()->setEdid(edid);
    return ErrorCode();
}

// Only input ports with a 1-based number answer. Anything else prints the 0-based index and
// returns a default config held in a function static, so the returned reference stays valid. A
// port's config comes back as a per-thread copy that the same thread's next call overwrites.
const PortConfig& EzrIoManager::getPortConfig(PortDirection direction, uint16_t number)
{
    static const PortConfig initial;
    if (direction == PortDirection::Input && number >= 1) {
        if (EzrIoPort* port = getInputPort(number - 1u); port != nullptr) {
            return port->getPortConfig();
        }
    }
    std::printf("GetPortConfig INVALID%d\n", static_cast<int>(number) - 1);
    std::fflush(stdout);
    return initial;
}

void EzrIoManager::setPortConfig(PortDirection direction, uint16_t number, const PortConfig* config)
{
    // Outputs only. number is 1-based, and 0 is rejected before number - 1 would wrap.
    if (direction != PortDirection::Output || number < 1) {
        return;
    }
    if (EzrIoPort* port = getOutputPort(number - 1u); port != nullptr) {
        port->setPortConfig(config);
    }
}

void EzrIoManager::prepareSwitch(PortDirection direction, uint16_t number)
{
    if (direction != PortDirection::Output || number < 1) {
        return;
    }
    if (EzrIoPort* port = getOutputPort(number - 1u); port != nullptr) {
        port->prepareSwitch();
    }
}

void EzrIoManager::muteSource(PortDirection direction, uint16_t number, bool on)
{
    // Inputs only. The port remembers the mute and sends it once it is initialized.
    if (direction != PortDirection::Input || number < 1) {
        return;
    }
    if (EzrIoPort* port = getInputPort(number - 1u); port != nullptr) {
        port->setMute(on);
    }
}

void EzrIoManager::muteDestination(PortDirection direction, uint16_t number, bool on)
{
    if (direction != PortDirection::Output || number < 1) {
        return;
    }
    if (EzrIoPort* port = getOutputPort(number - 1u); port != nullptr) {
        port->setMute(on);
    }
}

// Marks every input port for a repeater resend when the HDCP repeater logic reports a change.
void EzrIoManager::onRepeaterChanged()
{
    for (uint32_t k = 0, count = getInputPortCount(); k < count; ++k) {
        if (EzrIoPort* port = getInputPort(k); port != nullptr) {
            port->channels().markRepeaterResend();
        }
    }
}

BoardPortChannels* EzrIoManager::findPortChannels(bool isOutput, uint32_t index)
{
    // index is 0-based; the result is null when there is no such port.
    EzrIoPort* port = isOutput ? getOutputPort(index) : getInputPort(index);
    return port != nullptr ? &port->channels() : nullptr;
}

bool EzrIoManager::getAddonHardwareVersion(bool output, uint32_t boardIndex, uint32_t& version)
{
    EzrIoModule* module = output ? getOutputModule(boardIndex) : getInputModule(boardIndex);
    // version is left unchanged when no module exists at boardIndex.
    if (module == nullptr) {
        return false;
    }
    version = module->getAddonHardwareVersion();
    return true;
}
