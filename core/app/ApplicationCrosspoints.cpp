// The crosspoint steps of the software phase: the chip adapter, the video layer and the
// crosspoint management, then the start-up state and the router room; and their teardown.
#include "Bus/LinuxSpiBus.hpp"
#include "Gpio/GpioBusPin.hpp"
#include "Lock/ScopedLock.hpp"
#include "Log/Log.hpp"
#include "Log/LogPool.hpp"
#include "app/Application.hpp"
#include "app/BootConsoleLog.hpp"
#include "app/SpiMultiplexerDevice.hpp"
#include "crosspoint/CpuRedundancyHandlerInterface.hpp"
#include "crosspoint/CrosspointHardwareInterface.hpp"
#include "crosspoint/LogicalCrosspoint.hpp"
#include "crosspoint/LogicalPort.hpp"
#include "crosspoint/PhysicalCrosspoint.hpp"
#include "crosspoint/PhysicalCrosspointManager.hpp"
#include "crosspoint/PhysicalPort.hpp"
#include "crosspoint/adapters/EzrCrosspointAdn4612.hpp"
#include "crosspoint/adapters/EzrCrosspointM21x48.hpp"
#include "hardware/FrameDescriptor.hpp"
#include "io/EzrIoManager.hpp"
#include "nodes/Qx3Node.hpp"
#include "rooms/AutoselectEngine.hpp"
#include "rooms/CrosspointManagement.hpp"
#include "rooms/EzrPresetNode.hpp"
#include "rooms/EzrRoomPortsBuilder.hpp"
#include "rooms/RoomNameNode.hpp"
#include "rooms/XPLayerNode.hpp"

using bootConsole::done;
using bootConsole::title;

// Boots after the hardware phase and the database step, since it reads spi0_, spi1_,
// spiMultiplexer_, updateLine_, hsmb_ and database_. It builds the chip adapter, then the
// management on the database, then the video layer on the adapter's hardware interface. It always
// returns 0.
int Application::initPhysicalCrosspoints()
{
    title("Init Physical Crosspoints..", false);
    XPLayerNode::guiStatusEnabled = true;
    const FrameDescriptor* frame = currentFrameDescriptor();
    // Chip type 1 selects the M21x48 adapter, which takes both SPI buses. Any other value selects
    // the ADN4612 adapter, which uses spi0_ only.
    if (frame->crosspointChipType() == 1) {
        crosspointChips_ = std::make_unique<EzrCrosspointM21x48>(
            spi0_.get(), spi1_.get(), spiMultiplexer_.get(), updateLine_.get(), hsmb_.get());
    } else {
        crosspointChips_ = std::make_unique<EzrCrosspointAdn4612>(spi0_.get(), spiMultiplexer_.get(),
                                                                  updateLine_.get(), hsmb_.get());
    }
    // A frame whose chips cannot be set up still boots: the layer runs as a model and the
    // adapter has logged why.
    crosspointChips_->configure();
    // Only a raw pointer goes to the management, so this hook must outlive it; shutdownCrosspoints
    // resets crosspointManagement_ before xpRedundancy_.
    xpRedundancy_ = std::make_unique<CpuRedundancyHandlerInterface>();
    crosspointManagement_ = std::make_unique<CrosspointManagement>(database_.get());
    // The frame's port counts are narrowed to 16 bits for the management.
    crosspointManagement_->init(static_cast<uint16_t>(frame->inputCount()),
                                static_cast<uint16_t>(frame->outputCount()), xpRedundancy_.get(),
                                std::make_unique<NoHdcpManager>(), getCoreLog());
    // The layer drives hardware owned by crosspointChips_, so the layer has to be destroyed before
    // the adapter is reset.
    crosspointManagement_->setVideoHardware(crosspointChips_->getHardwareInterface());
    crosspointManagement_->enableLayer(LayerType_video);
    roomPortsBuilder_ = std::make_unique<EzrRoomPortsBuilder>(root_.get());
    RoomConfig::setRoomPortsBuilder(roomPortsBuilder_.get());
    // Runs last, once the video hardware, the enabled video layer and the published room ports
    // builder are all in place.
    crosspointManagement_->initLayers(false);
    done();
    return 0;
}

// Needs initPhysicalCrosspoints first, because crosspointManagement_ is used without a check.
// autoselect_ must also already exist, because bindAutoselect dereferences it. Returns -1 only
// when the room node structure cannot be built.
int Application::loadCrosspointState()
{
    title("Loading crosspoint state..");
    presetNodeGenerator_ = std::make_unique<EzrPresetNodeGeneratorInterface>();
    RoomNameNode::setPresetNodeGenerator(presetNodeGenerator_.get());
    PhysicalCrosspoint* video = PhysicalCrosspointManager::instance().getPhysicalCrosspoint(LayerType_video);
    // Tries the saved start-up state first; if that fails, it falls back to StartupFirstSource,
    // whose result is not checked. Without a video layer, both loads are skipped.
    if (video != nullptr && !video->loadStartupState(PhysicalCrosspoint::StartupStateFile)) {
        log()->log(1, "SW", 0, "Falling back to default crosspoint state.");
        video->loadStartupState(PhysicalCrosspoint::StartupFirstSource);
    }
    // On failure the preset generator stays published until shutdownCrosspoints clears it.
    if (!crosspointManagement_->createRoomNodeStructure(root_.get())) {
        log()->log(4, "SW", 0, "BOOT: Failed to init LogicalCrosspointManagement");
        return -1;
    }
    // Both calls look up the room root node that createRoomNodeStructure has just built, so they
    // must come after it.
    bindAutoselect();
    refreshPortNames();
    done();
    return 0;
}

// Does nothing without an I/O manager or a room video crosspoint. For each port the I/O manager
// asks about, the callback builds a port ID with sub-index 0 and returns the physical port's
// display name. If no logical or physical port matches, it returns an empty string.
void Application::refreshPortNames()
{
    RoomNameNode* room = CrosspointManagement::getRoomRootNodeInstance();
    LogicalCrosspoint* video = room != nullptr ? room->getLogicalCrosspoint(LayerType_video) : nullptr;
    if (!ioManager_ || video == nullptr) {
        return;
    }
    ioManager_->refreshPortNames([video](bool isOutput, uint32_t number) -> std::string {
        LogicalPort* port = video->findPortByPhysicalId(makePortId(
            isOutput ? PortDirection::Output : PortDirection::Input, static_cast<uint16_t>(number), 0));
        PhysicalPort* physical = port != nullptr ? port->getPhysicalPort() : nullptr;
        return physical != nullptr ? physical->getDisplayName() : std::string();
    });
}

// With no room root node, autoselect is given a null crosspoint. If MEDIA, XP or VIDEO is missing
// anywhere on the path, buildNodeTree is given a null parent.
void Application::bindAutoselect()
{
    RoomNameNode* room = CrosspointManagement::getRoomRootNodeInstance();
    autoselect_->setLogicalCrosspoint(room != nullptr ? room->getLogicalCrosspoint(LayerType_video)
                                                      : nullptr);
    std::shared_ptr<Qx3Node> media = root_->getChild("MEDIA");
    std::shared_ptr<Qx3Node> xp = media ? media->getChild("XP") : nullptr;
    std::shared_ptr<Qx3Node> video = xp ? xp->getChild("VIDEO") : nullptr;
    autoselect_->buildNodeTree(video.get());
}

// Also runs after a boot that stopped early: autoselect_ is checked, resetting an empty pointer
// does nothing, and a missing video layer skips the save.
void Application::shutdownCrosspoints()
{
    if (autoselect_) {
        autoselect_->removeNodeTree();
    }
    // The management takes the room out of the tree; the layer goes before the chips it
    // drives, which go before the HSMB node that holds their nodes.
    crosspointManagement_.reset();
    {
        // The crosspoint lock is held across the final save and the layer's removal, so no other
        // holder of the lock reaches the layer between the two.
        ScopedLock guard(PhysicalCrosspointManager::crosspointLock);
        PhysicalCrosspointManager& manager = PhysicalCrosspointManager::instance();
        // A change of the last second is not lost to the next start.
        if (PhysicalCrosspoint* video = manager.getPhysicalCrosspoint(LayerType_video)) {
            video->saveState();
        }
        manager.destroyLayer(LayerType_video);
        // Undoes the boot step's enableLayer for the video layer type.
        PhysicalCrosspointManager::setLayerEnabled(LayerType_video, false);
    }
    crosspointChips_.reset();
    xpRedundancy_.reset();
    // Each published static pointer is cleared before its object is deleted, so neither
    // RoomNameNode nor RoomConfig is left holding a freed object.
    RoomNameNode::setPresetNodeGenerator(nullptr);
    presetNodeGenerator_.reset();
    RoomConfig::setRoomPortsBuilder(nullptr);
    roomPortsBuilder_.reset();
    // Deleted last; its node tree was already removed at the top.
    autoselect_.reset();
}
