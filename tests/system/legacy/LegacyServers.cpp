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

namespace {

// Fixed ports 10001, 23 and 6666 are ours alone in a namespace of our own.
[[maybe_unused]] const bool isolated = TestMain::useNetworkNamespace();
[[maybe_unused]] const bool installed = TestMain::atStart(&LegacyServers::installProtocols);

NotificationGenerator* generator()
{
    return NotificationGenerator::getInstance();
}

} // namespace

Qx3Node* MediaRoom::getRoomNode(const char* name)
{
    return name == nullptr || name[0] == '\0' || std::strcmp(name, "MEDIA") == 0 ? room_ : nullptr;
}

void LegacyServers::installProtocols()
{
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
    if (!TestMain::networkError().empty()) {
        GTEST_SKIP() << "needs a network namespace of its own: " << TestMain::networkError();
    }
    RoomHarness::SetUp();
    root_ = std::make_shared<Qx3Node>("");
    roomNode_ = std::make_shared<RoomNameNode>("MEDIA");
    root_->addChild(roomNode_);
    auto xpNode = std::make_shared<Qx3Node>("XP");
    roomNode_->addChild(xpNode);
    videoNode_ = std::make_shared<VideoXpNode>();
    xpNode->addChild(videoNode_);
    NodeStructure::getInstance().setRootNode(root_.get());
    // The front-panel program keeps the node open in the device; a node reports changes only
    // while it has a subscriber, whatever the QX2 and SIS subscriptions say.
    videoNode_->subscribe();

    room->setPropertyUpdateInterface(videoNode_.get());
    videoNode_->setCrosspoint(room.get());
    roomNode_->setLogicalCrosspoint(0, room.get());
    audio_ = makeRoom(LayerType_fwdAudio, kInputs, kOutputs);
    roomNode_->setLogicalCrosspoint(1, audio_.get());
    preset_ = std::make_shared<CountingPreset>("Morning");
    roomNode_->addPreset(preset_);

    management_ = std::make_unique<MediaRoom>(roomNode_.get());
    CrosspointManagementInterface::install(management_.get());
    Qx2CommandExecutorInterface::setInstance(&qx2Executor_);
    Qx2CommandExecutorInterface::setLog(&protocolLog_);
    Qx2ProtocolClientData::setControlInterface(&qx2Control_);
    sisExecutor_.setRoom(roomNode_.get());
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
    for (ProtocolType type : {ProtocolType::Qx2, ProtocolType::Extron}) {
        coordinator_->addProcessor(ProtocolSupportInterface::find(type)->createProcessor());
    }
    bindCoordinator(coordinator_.get(), &serverLog_);
    ProtocolPortMap& ports = ProtocolPortMap::getInstance();
    ports.setPortTable(ProtocolPortTable());
    ports.clear();
    ports.rebuildFromTable();

    if (coordinator_->start() != 0) {
        return -1;
    }
    coordinatorStarted_ = true;
    server_ = std::make_unique<TcpProtocolClientServerThread>(&serverLog_);
    const struct {
        uint16_t port;
        uint32_t maxClients;
    } listeners[] = {{qx2Port, 16}, {sisPort, 16}, {debugPort, 1}};
    for (const auto& listener : listeners) {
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
    if (!root_) {
        return; // skipped before anything was made
    }
    stopServers();
    DebugProtocolBoard::setBoard(nullptr);
    UidRecord::setInstance(nullptr);
    ExtronCommandExecutorInterface::setLog(nullptr);
    ExtronCommandExecutorInterface::setInstance(nullptr);
    Qx2ProtocolClientData::setControlInterface(nullptr);
    Qx2CommandExecutorInterface::setLog(nullptr);
    Qx2CommandExecutorInterface::setInstance(nullptr);
    CrosspointManagementInterface::install(nullptr);
    videoNode_->setCrosspoint(nullptr);
    room->setPropertyUpdateInterface(&xp);
    NodeStructure::getInstance().resetRoot();
    roomNode_.reset();
    audio_.reset();
    RoomHarness::TearDown();
}

void LegacyServers::stopServers()
{
    if (coordinatorStarted_) {
        // A release must still find its client: every request answered before the clients go.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while ((coordinator_->queuedRequestCount() > 0 || coordinator_->pendingResponseCount() > 0) &&
               std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    if (server_) {
        server_->stop();
        for (int i = 0; i < listening_; ++i) {
            server_->removeListener(acceptors_[i].get());
        }
        server_.reset();
    }
    if (coordinatorStarted_) {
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
    return text.c_str();
}
