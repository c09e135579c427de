/*
 * Runs the QX2, SIS and debug servers inside the test process for the system tests.
 * installProtocols is registered to run once at start. SetUp builds the media room, points the
 * process-wide executor, log, record and board singletons at fixture members, and then starts the
 * coordinator and one acceptor per port. TearDown undoes this in reverse order. made_,
 * coordinatorStarted_ and listening_ record how far setup got, so teardown undoes only what
 * exists.
 */
#include "LegacyServers.hpp"

#include <chrono>
#include <cstring>
#include <thread>

#include "CoordinatorSupport.hpp"
#include "TestMain.hpp"
#include "hardware/FrameDescriptor.hpp"
#include "nodes/NodeStructure.hpp"
#include "protocols/debug/DebugProtocolSupport.hpp"
#include "protocols/dispatch/NotificationGenerator.hpp"
#include "protocols/dispatch/ProtocolClient.hpp"
#include "protocols/qx2/Qx2CommandExecutorInterface.hpp"
#include "protocols/qx2/Qx2Notification.hpp"
#include "protocols/qx2/Qx2ProtocolClientData.hpp"
#include "protocols/qx2/Qx2ProtocolSupport.hpp"
#include "protocols/sis/ExtronCommandProcessor.hpp"
#include "protocols/sis/ExtronProtocolSupport.hpp"
#include "protocols/tcp/ProtocolPortMap.hpp"
#include "rooms/XPNode.hpp"

namespace {

// Fixed ports 10001, 23 and 6666 are ours alone in a namespace of our own.
[[maybe_unused]] const bool isolated = TestMain::useNetworkNamespace();
// The call is made while this variable is initialized, so the protocols are registered before any
// test fixture is set up.
[[maybe_unused]] const bool installed = TestMain::atStart(&LegacyServers::installProtocols);

NotificationGenerator* generator()
{
    return NotificationGenerator::getInstance();
}

} // namespace

void LegacyServers::installProtocols()
{
    // These are function-local statics, so the pointers handed to install stay valid for every
    // test that follows.
    static Qx2ProtocolSupport qx2;
    static ExtronProtocolSupport sis;
    static DebugProtocolSupport debug;
    ProtocolSupportInterface::install(ProtocolType::Qx2, &qx2);
    ProtocolSupportInterface::install(ProtocolType::Extron, &sis);
    ProtocolSupportInterface::install(ProtocolType::Debug, &debug);
    generator()->registerFormatter(ProtocolType::Qx2, formatQx2Notification);
    generator()->registerFormatter(ProtocolType::Extron, formatExtronNotification);
}

void LegacyServers::SetUp()
{
    // Without a namespace of its own, the fixed ports could collide with the host's, so every test
    // of this family is skipped.
    if (!TestMain::networkError().empty()) {
        GTEST_SKIP() << "needs a network namespace of its own: " << TestMain::networkError();
    }
    MediaRoomHarness::SetUp();
    if (HasFatalFailure()) {
        return;
    }
    // This is set only once the harness succeeded; TearDown takes a false value to mean there is
    // nothing but the harness to undo.
    made_ = true;
    NodeStructure::getInstance().setRootNode(&tree_);
    // The front-panel program keeps the node open in the device; a node reports changes only
    // while it has a subscriber, whatever the QX2 and SIS subscriptions say.
    videoNode_ = roomNode_->getXpNode()->getLayerNode(LayerType_video);
    videoNode_->subscribe();
    recordMorningPreset(*roomNode_, *room);

    // Each singleton set here is cleared again in TearDown, before the fixture members it points
    // to are destroyed.
    Qx2CommandExecutorInterface::setInstance(&qx2Executor_);
    Qx2CommandExecutorInterface::setLog(&protocolLog_);
    Qx2ProtocolClientData::setControlInterface(&qx2Control_);
    sisExecutor_.setRoom(roomNode_);
    ExtronCommandExecutorInterface::setInstance(&sisExecutor_);
    ExtronCommandExecutorInterface::setLog(&protocolLog_);
    UidRecord::setInstance(&record_.record);
    selectFrameDescriptor(frame8x8PartNumber);
    DebugProtocolBoard::setBoard(&board_);

    ASSERT_EQ(startServers(), 0) << "the servers did not start";
}

int LegacyServers::startServers()
{
    coordinator_ = std::make_unique<TestCoordinator>(&serverLog_);
    for (ProtocolType type : {ProtocolType::Qx2, ProtocolType::Extron, ProtocolType::Debug}) {
        // Each processor is added before the coordinator starts and before any client can connect.
        coordinator_->addProcessor(ProtocolSupportInterface::find(type)->createProcessor());
    }
    bindCoordinator(coordinator_.get(), &serverLog_);
    ProtocolPortMap& ports = ProtocolPortMap::getInstance();
    // The port map is reset from a fresh table for each test, so no mapping carries over from an
    // earlier one.
    ports.setPortTable(ProtocolPortTable());
    ports.clear();
    ports.rebuildFromTable();

    if (coordinator_->start() != 0) {
        // coordinatorStarted_ stays false, so stopServers will not wait on or stop a coordinator
        // that never ran.
        return -1;
    }
    coordinatorStarted_ = true;
    server_ = std::make_unique<TcpProtocolClientServerThread>(&serverLog_);
    const struct {
        uint16_t port;
        uint32_t maxClients;
    } listeners[] = {{qx2Port, 16}, {sisPort, 16}, {debugPort, 1}};
    for (const auto& listener : listeners) {
        // listening_ counts only listeners that were fully added, so it is both the next free slot
        // and the number stopServers removes; the three slots match the three listeners.
        auto& acceptor = acceptors_[listening_];
        acceptor = std::make_unique<TcpProtocolClientAcceptor>(&serverLog_);
        if (acceptor->listen(listener.port, nullptr) != 0 ||
            server_->addListener(acceptor.get(), listener.maxClients) != 0) {
            return -1;
        }
        ++listening_;
    }
    return server_->start();
}

void LegacyServers::TearDown()
{
    if (!made_) {
        MediaRoomHarness::TearDown();
        return; // skipped or failed before anything was made
    }
    // The servers stop first, so no worker thread still uses the executors and board that are
    // unset below.
    stopServers();
    DebugProtocolBoard::setBoard(nullptr);
    UidRecord::setInstance(nullptr);
    ExtronCommandExecutorInterface::setLog(nullptr);
    ExtronCommandExecutorInterface::setInstance(nullptr);
    Qx2ProtocolClientData::setControlInterface(nullptr);
    Qx2CommandExecutorInterface::setLog(nullptr);
    Qx2CommandExecutorInterface::setInstance(nullptr);
    videoNode_->unsubscribe();
    NodeStructure::getInstance().resetRoot();
    MediaRoomHarness::TearDown();
}

void LegacyServers::stopServers()
{
    if (coordinatorStarted_) {
        // A release must still find its client: every request answered before the clients go.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The wait ends when both counts reach zero or after 10 s, whichever comes first.
        while ((coordinator_->queuedRequestCount() > 0 || coordinator_->pendingResponseCount() > 0) &&
               std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    if (server_) {
        // The server thread is stopped before its listeners are removed, and only the first
        // listening_ acceptors were ever added.
        server_->stop();
        for (int i = 0; i < listening_; ++i) {
            server_->removeListener(acceptors_[i].get());
        }
        server_.reset();
    }
    if (coordinatorStarted_) {
        // The coordinator outlives the client server and is stopped only after it.
        coordinator_->stop();
        coordinatorStarted_ = false;
    }
    unbindCoordinator();
    coordinator_.reset();
}

std::string LegacyServers::videoList() const
{
    String text;
    room->getConnectionListText(-1, text);
    // The text is copied through c_str, so it ends at the first NUL.
    return text.c_str();
}
