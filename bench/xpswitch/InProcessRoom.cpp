/*
 * Builds a router room in-process and serves QX3 over a loopback TCP port. `start` goes in order:
 * it makes the settings directory and opens the database and property model. It then builds the
 * crosspoint management over `IdleChips`, enables and loads the video layer's startup state, and
 * sets the room as the node tree root. Next it wires the QX3 processor and notification formatter
 * to the coordinator and maps the port. Last come the coordinator, listener and server thread.
 * `stop` takes these down in reverse and clears the process-wide singletons `start` set, with
 * `running_` and `listening_` recording how far `start` got.
 */
#include "InProcessRoom.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "MonotonicTimer/MonotonicTimer.hpp"
#include "System/RootPath.hpp"
#include "crosspoint/PhysicalCrosspoint.hpp"
#include "crosspoint/PhysicalCrosspointManager.hpp"
#include "nodes/NodeStructure.hpp"
#include "protocols/dispatch/NotificationGenerator.hpp"
#include "protocols/dispatch/ProtocolClient.hpp"
#include "protocols/qx3/QX3CommandProcessor.hpp"
#include "protocols/qx3/Qx3Notification.hpp"
#include "protocols/qx3/Qx3ProtocolSupport.hpp"
#include "protocols/tcp/ProtocolPortMap.hpp"
#include "rooms/CrosspointManagement.hpp"
#include "rooms/XPLayerNode.hpp"

InProcessRoom::InProcessRoom(uint16_t inputs, uint16_t outputs)
    : inputs_(inputs), outputs_(outputs), chips_(inputs, outputs), acceptor_(&log_), server_(&log_),
      coordinator_(&log_, MonotonicTimer::getInstance())
{
}

InProcessRoom::~InProcessRoom()
{
    // `stop` returns at once unless `start` got as far as starting the coordinator, so destroying
    // a room that never started touches nothing.
    stop();
}

std::string InProcessRoom::start(uint16_t port, uint32_t maxClients)
{
    const std::string directory = resolvePath("/root");
    // An existing directory is accepted, so repeated runs share one settings root; any other mkdir
    // failure ends `start` with the path in the message.
    if (::mkdir(directory.c_str(), 0755) != 0 && errno != EEXIST) {
        return "cannot make " + directory;
    }
    if (database_.open(Database::settingsFile, false, nullptr, false) != 0 || model_.init(database_) != 0) {
        return "the settings database did not open";
    }
    // The model is made global only after both the database and the model opened.
    PropertyDatabaseModel::setGlobal(&model_);

    // The boot's two crosspoint steps.
    XPLayerNode::guiStatusEnabled = true;
    management_ = std::make_unique<CrosspointManagement>(&database_, nullptr);
    management_->init(inputs_, outputs_, nullptr, std::make_unique<NoHdcpManager>(), &log_);
    management_->setVideoHardware(&chips_);
    management_->enableLayer(LayerType_video);
    management_->initLayers(false);
    // The layer is looked up from the manager after `initLayers`, and a null result ends `start`.
    PhysicalCrosspoint* video = PhysicalCrosspointManager::instance().getPhysicalCrosspoint(LayerType_video);
    if (video == nullptr) {
        return "no video layer";
    }
    video->loadStartupState(PhysicalCrosspoint::StartupFirstSource);
    if (!management_->createRoomNodeStructure(&root_)) {
        return "the room was not built";
    }
    NodeStructure::getInstance().setRootNode(&root_);

    Qx3ProtocolSupport::install();
    NotificationGenerator* generator = NotificationGenerator::getInstance();
    generator->registerFormatter(ProtocolType::Qx3, formatQx3Notification);
    coordinator_.addProcessor(new QX3CommandProcessor());
    ProtocolClient::setMessageCoordinator(&coordinator_);
    ProtocolClient::setLog(&log_);
    generator->setMessageCoordinator(&coordinator_);
    generator->enableNotifications();
    ProtocolPortTable table;
    table.qx3Port = port;
    ProtocolPortMap::getInstance().setPortTable(table);
    ProtocolPortMap::getInstance().rebuildFromTable();
    // `running_` is set only once the coordinator is up, so a failure before this point leaves
    // `stop` with nothing to do.
    if (coordinator_.start() != 0) {
        return "the coordinator did not start";
    }
    running_ = true;
    if (acceptor_.listen(port, nullptr) != 0 || server_.addListener(&acceptor_, maxClients) != 0) {
        return "no listener on the QX3 port";
    }
    // Set only after both `listen` and `addListener` succeed, so `stop` removes the listener only
    // when it was really added.
    listening_ = true;
    // An empty string means the room is serving; anything else names the failing step.
    return server_.start() == 0 ? "" : "the server thread did not start";
}

void InProcessRoom::stop()
{
    if (!running_) {
        return;
    }
    running_ = false;
    // Teardown runs opposite to `start`: server and listener first, then the coordinator, the
    // globals, the room and finally the video layer.
    server_.stop();
    if (listening_) {
        server_.removeListener(&acceptor_);
        listening_ = false;
    }
    coordinator_.stop();
    NotificationGenerator::getInstance()->setMessageCoordinator(nullptr);
    ProtocolClient::setMessageCoordinator(nullptr);
    NodeStructure::getInstance().setRootNode(nullptr);
    management_.reset();
    PhysicalCrosspointManager& manager = PhysicalCrosspointManager::instance();
    manager.destroyLayer(LayerType_video);
    PhysicalCrosspointManager::setLayerEnabled(LayerType_video, false);
    PropertyDatabaseModel::setGlobal(nullptr);
}
