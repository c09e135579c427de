// The boot's I/O board step: the I/O manager with one module per board slot of the frame, and
// its start, stop and teardown.
#include <cstdio>

#include "Bus/LinuxSpiBus.hpp"
#include "Gpio/GpioBusPin.hpp"
#include "Log/Log.hpp"
#include "app/Application.hpp"
#include "app/BootConsoleLog.hpp"
#include "app/SpiMultiplexerDevice.hpp"
#include "crosspoint/VideoLayer.hpp"
#include "edid/EdidManagement.hpp"
#include "hardware/EzrUidNode.hpp"
#include "hardware/FrameDescriptor.hpp"
#include "io/EzrIoLogSettingsNode.hpp"
#include "io/EzrIoManager.hpp"
#include "io/EzrTcpUartServer.hpp"
#include "nodes/Qx3Node.hpp"
#include "rooms/AutoselectEngine.hpp"
#include "rooms/CrosspointManagement.hpp"

namespace {

// Builds one slot per SPI multiplexer address. pins[i] is an index into the flat list of
// card-present pins, four per expander. For example, with pins {0, 5} and four present pins, slot
// 0 gets pin 0. Slot 1's index 5 is out of range, so it gets no line.
std::vector<EzrIoManager::Slot> slotsOf(const std::vector<uint8_t>& addresses,
                                        const std::vector<uint8_t>& pins,
                                        const std::vector<std::unique_ptr<GpioBusPin>>& presentPins)
{
    // Sized by the addresses. A shorter pin list leaves the trailing slots without a present line.
    std::vector<EzrIoManager::Slot> slots(addresses.size());
    for (size_t i = 0; i < slots.size(); ++i) {
        slots[i].spiAddress = addresses[i];
        // A frame whose expander did not come up has no line: the board reads as absent.
        if (i < pins.size() && pins[i] < presentPins.size()) {
            slots[i].presentLine = presentPins[pins[i]].get();
        }
    }
    return slots;
}

} // namespace

int Application::initIoBoards()
{
    bootConsole::title("Init Io Boards..");
    const FrameDescriptor* frame = currentFrameDescriptor();
    // The input ports attach their video status receivers to it; the room binds it later.
    autoselect_ = std::make_unique<EzrAutoselect::AutoselectEngine>();
    std::vector<uint8_t> inputAddresses;
    std::vector<uint8_t> outputAddresses;
    std::vector<uint8_t> inputPins;
    std::vector<uint8_t> outputPins;
    frame->getInputSpiMuxAddresses(inputAddresses);
    frame->getOutputSpiMuxAddresses(outputAddresses);
    frame->getInputCardPresentPins(inputPins);
    frame->getOutputCardPresentPins(outputPins);
    EzrIoManager::Setup setup;
    // Inputs and outputs index into the same card-present pin list.
    setup.inputs = slotsOf(inputAddresses, inputPins, cardPresentPins_);
    setup.outputs = slotsOf(outputAddresses, outputPins, cardPresentPins_);
    setup.parent = sys_.get();
    setup.bus = spi0_.get();
    setup.multiplexer = spiMultiplexer_.get();
    setup.edidManagement = edidManagement_.get();
    setup.identity = uidNode_ ? uidNode_->getUidRecord() : nullptr;
    setup.frame = frame;
    setup.autoselect = autoselect_.get();
    setup.images = &firmwareImages_;
    std::printf("\n");
    // The raw pointer is handed to the port lookup, the room builder, VideoLayer and crosspoint
    // management. shutdownIoBoards clears each of them before resetting the manager.
    ioManager_ = std::make_unique<EzrIoManager>(setup);
    portLookup_ = ioManager_.get();
    if (roomPortsBuilder_) {
        roomPortsBuilder_->setIoManager(ioManager_.get());
    }
    // A static member, so every VideoLayer sees this manager until shutdown sets it back to null.
    VideoLayer::portConfigInterface = ioManager_.get();
    if (crosspointManagement_) {
        crosspointManagement_->setPortMuteInterface(LayerType_video, ioManager_.get());
    }
    bootConsole::done();
    return 0;
}

void Application::startIoBoards()
{
    // A failed start is only logged; boot goes on.
    if (ioManager_ && ioManager_->startThreads() != 0) {
        log()->log(4, "SW", 0, "BOOT: The I/O threads did not start");
    }
}

void Application::startBoardHandshake()
{
    if (!ioManager_) {
        return;
    }
    if (edidManagement_) {
        // The EDID write interface is set before the boot configs go out. A failure is logged, and
        // the configs are still sent.
        const ErrorCode result = edidManagement_->setInputPortWriteInterface(*ioManager_);
        if (result.failed()) {
            log()->log(3, "SW", 0, "BOOT: Failed to assign EdidManagement's InputPortWriteInterface");
        }
    }
    ioManager_->sendBootConfigToAllBoards();
}

void Application::initIoLogSettings()
{
    // The node needs both the I/O manager and a parent to hang under; otherwise it is simply not
    // created.
    if (!ioManager_ || !management_) {
        return;
    }
    ioLogSettings_ = std::make_shared<EzrIoLogSettingsNode>(ioManager_.get());
    management_->addChild(ioLogSettings_);
    // A new firmware package starts the boards' log levels over.
    ioLogSettings_->applyLevels(isPackageVersionChanged());
}

void Application::stopIoBoards()
{
    if (ioManager_) {
        ioManager_->stopThreads();
    }
}

int Application::initTcpUartServer()
{
    // Listens at once; a port it cannot take is only reported on standard output.
    tcpUartServer_ = std::make_unique<EzrTcpUartServer>(EzrTcpUartServer::defaultPort);
    return 0;
}

void Application::startTcpUartServer()
{
    // A failed thread start is only logged.
    if (tcpUartServer_ && tcpUartServer_->start() != 0) {
        log()->log(3, "SW", 0, "The TCP-to-UART bridge thread did not start");
    }
}

void Application::stopTcpUartServer()
{
    // Printed even without a server, as one entry of the console's list of threads being stopped.
    bootConsole::print("\tTcpUart\n");
    if (tcpUartServer_) {
        tcpUartServer_->stop();
    }
}

void Application::shutdownIoBoards()
{
    if (ioLogSettings_) {
        // Removed from management before reset, so the tree keeps no reference to a node that
        // points into the I/O manager.
        management_->removeChild(ioLogSettings_);
        ioLogSettings_.reset();
    }
    // The bridge's client leaves the UART nodes before they go.
    tcpUartServer_.reset();
    // Every holder of the manager's raw pointer is cleared before the manager itself is destroyed.
    portLookup_ = nullptr;
    VideoLayer::portConfigInterface = nullptr;
    if (crosspointManagement_) {
        crosspointManagement_->setPortMuteInterface(LayerType_video, nullptr);
    }
    if (roomPortsBuilder_) {
        roomPortsBuilder_->setIoManager(nullptr);
    }
    ioManager_.reset();
}

void Application::setBoardsStandby(bool standby)
{
    // Does nothing when there is no I/O manager.
    if (!ioManager_) {
        return;
    }
    if (standby) {
        ioManager_->enterStandby();
    } else {
        ioManager_->leaveStandby();
    }
}
