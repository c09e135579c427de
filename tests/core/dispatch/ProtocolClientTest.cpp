#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "CoordinatorSupport.hpp"
#include "DispatchTestSupport.hpp"
#include "Eventually.hpp"
#include "RecordingLog.hpp"
#include "nodes/StringList.hpp"
#include "protocols/dispatch/MessageCoordinatorInterface.hpp"
#include "protocols/dispatch/NotificationGenerator.hpp"

namespace {

// The protocol whose test support made the client's data; None without data.
ProtocolType dataOf(ProtocolClient& client)
{
    auto* data = dynamic_cast<TestClientData*>(client.getClientData());
    return data != nullptr ? data->type : ProtocolType::None;
}

// Clients of the four test protocols, posting to a recording coordinator, in the router room.
class ProtocolClientTest : public testing::Test {
protected:
    ProtocolClientTest() : protocols_(&control_)
    {
        ProtocolClient::setMessageCoordinator(&coordinator_);
        ProtocolClient::setLog(&log_);
    }
    ~ProtocolClientTest() override
    {
        ProtocolClient::setLog(nullptr);
        ProtocolClient::setMessageCoordinator(nullptr);
    }

    ExecutionControl control_;
    InstalledTestProtocols protocols_;
    RecordingCoordinator coordinator_;
    RecordingLog log_;
    TestRoomTree rooms_;
};

TEST_F(ProtocolClientTest, UnnamedClientsAreNumberedInCreationOrder)
{
    FakeClient first(ProtocolType::Qx3);
    FakeClient named(ProtocolType::Qx2, "front panel");
    FakeClient second(ProtocolType::Debug);
    const int number =
        std::stoi(std::string(first.getName().c_str()).substr(std::string("ProtocolClient_").size()));
    EXPECT_EQ(std::string(first.getName().c_str()), "ProtocolClient_" + std::to_string(number));
    EXPECT_STREQ(named.getName().c_str(), "front panel");
    EXPECT_EQ(std::string(second.getName().c_str()), "ProtocolClient_" + std::to_string(number + 1))
        << "a named client takes no number, whatever the protocol";
    EXPECT_TRUE(first.isLoggedIn());
    EXPECT_EQ(first.getConnectionType(), ClientConnectionType::NotSet);
}

TEST_F(ProtocolClientTest, FramedCommandsArePostedInOrderAndCountedInFlight)
{
    FakeClient client(ProtocolType::Qx3);
    ASSERT_NE(client.getCommandBuffer(), nullptr);
    client.getCommandBuffer()->append("GET /A\nSET /A.B=1\nGET /");
    EXPECT_EQ(coordinator_.posted(), (std::vector<std::string>{"GET /A", "SET /A.B=1"}));
    EXPECT_EQ(client.getPendingCount(), 2u) << "until the messages are released";
    client.getCommandBuffer()->append("B\n");
    EXPECT_EQ(coordinator_.posted().back(), "GET /B");
    EXPECT_TRUE(client.written().empty());
}

// Debug commands are posted like any other, never answered on the reading thread, which would
// then wait for the board a register access waits for; fewer are in flight.
TEST_F(ProtocolClientTest, DebugCommandsArePostedWithinTheirProtocolsBoundMendsReaderWaitingOnABoard)
{
    FakeClient client(ProtocolType::Debug);
    client.getCommandBuffer()->append("{PING}\n{!RD(2,0,0,0,1)}\n{I}\n{IS}\n");
    EXPECT_TRUE(client.written().empty()) << "nothing answered on the reading thread";
    EXPECT_EQ(coordinator_.posted(), (std::vector<std::string>{"{PING}"}));
    EXPECT_FALSE(client.isAcceptingRequests()) << "the reader pauses while its fill is in flight";
    EXPECT_EQ(client.getPendingCount(), 4u);
}

// A transport whose peer turns out to have gone when asked, as a TCP peer that closed whole
// does once the answer written to it brings back a reset; it drops what waits, as they do.
class PeerGoneClient : public FakeClient {
public:
    using FakeClient::FakeClient;
    std::atomic<bool> gone{false};

protected:
    bool hasPeerGone() override
    {
        if (!gone.load()) {
            return false;
        }
        dropHeldRequests();
        return true;
    }
};

// A FIN reads as a half-close, so the client is still owed answers; once its first answer shows
// the peer gone, nothing that waits is run for nobody (a debug read would hold the port's one
// place for another board time-out). A peer still there gets its next command posted.
TEST_F(ProtocolClientTest, NothingWaitingIsPostedForAPeerFoundGoneMendsReadsRunForAGonePeer)
{
    for (const bool gone : {false, true}) {
        SCOPED_TRACE(gone ? "gone" : "still there");
        PeerGoneClient client(ProtocolType::Debug);
        const size_t before = coordinator_.posted().size();
        client.getCommandBuffer()->append("{PING}\n{!RD(2,0,0,0,1)}\n{I}\n");
        ASSERT_EQ(coordinator_.posted().size(), before + 1);
        client.gone = gone;
        client.updatePendingCount(true); // the first answer went out
        client.postHeldRequests();
        EXPECT_EQ(coordinator_.posted().size(), before + (gone ? 1 : 2));
        EXPECT_EQ(client.getPendingCount(), gone ? 0u : 2u);
    }
}

TEST_F(ProtocolClientTest, WithoutCoordinatorACommandIsDroppedAndNotLeftInFlight)
{
    ProtocolClient::setMessageCoordinator(nullptr);
    FakeClient client(ProtocolType::Qx3);
    client.handleCommand(String("GET /A"));
    EXPECT_EQ(client.getPendingCount(), 0u);
}

TEST_F(ProtocolClientTest, PendingCountNeverGoesBelowZero)
{
    FakeClient client(ProtocolType::Qx3);
    client.updatePendingCount(true);
    EXPECT_EQ(client.getPendingCount(), 0u);
    client.updatePendingCount(false);
    client.updatePendingCount(true);
    client.updatePendingCount(true);
    EXPECT_EQ(client.getPendingCount(), 0u);
}

namespace {

// Answers every posted request on a thread of its own, as the coordinator's thread does: the
// answer goes out, then the client posts what it holds.
class AnsweringCoordinator : public MessageCoordinatorInterface {
public:
    ~AnsweringCoordinator() override { stopAnswering(); }

    void queueResponse(ProtocolClient*, Response*) override {}
    void processorDone(CommandProcessor*) override {}
    void registerClient(ProtocolClient*) override {}
    void unregisterClient(ProtocolClient*) override {}
    void postRequest(ProtocolClient* client, const char*) override
    {
        std::lock_guard hold(mutex_);
        posted_.push_back(client);
        changed_.notify_all();
    }
    void startAnswering()
    {
        answerer_ = std::thread([this] {
            std::unique_lock hold(mutex_);
            for (;;) {
                changed_.wait(hold, [this] { return stopping_ || !posted_.empty(); });
                if (posted_.empty()) {
                    return;
                }
                ProtocolClient* client = posted_.front();
                posted_.pop_front();
                hold.unlock();
                client->updatePendingCount(true);
                client->postHeldRequests();
                ++answered;
                hold.lock();
            }
        });
    }
    void stopAnswering()
    {
        {
            std::lock_guard hold(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        if (answerer_.joinable()) {
            answerer_.join();
        }
    }

    std::atomic<int> answered{0};

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<ProtocolClient*> posted_;
    bool stopping_ = false;
    std::thread answerer_;
};

} // namespace

// One request in flight at a time, as the debug protocol keeps it, while the reader frames a
// long read and the coordinator's thread answers: every request is posted in the end. Before, a
// command the reader had counted but not yet held looked in flight to the answering thread, which
// then posted nothing, and the reader held the command behind it: the client stalled for good.
TEST_F(ProtocolClientTest, OneInFlightNeverStallsWhileTheReaderFramesMendsAStalledDebugClient)
{
    AnsweringCoordinator answering;
    ProtocolClient::setMessageCoordinator(&answering);
    FakeClient client(ProtocolType::Debug);
    answering.startAnswering();
    constexpr int kCommands = 20000;
    for (int i = 0; i < kCommands; ++i) {
        client.handleCommand(String("{PING}"));
    }
    EXPECT_TRUE(eventually([&] { return answering.answered.load() == kCommands; }, 10000))
        << answering.answered.load() << " of " << kCommands << " answered";
    answering.stopAnswering();
    EXPECT_EQ(client.getPendingCount(), 0u);
}

// A client whose peer has gone: what waits is dropped and counted, what is in flight is still
// released as its answers go out, and nothing taken later is posted or counted.
TEST_F(ProtocolClientTest, DroppingWhatWaitsKeepsWhatIsInFlightAndTakesNoMore)
{
    FakeClient client(ProtocolType::Qx3);
    const uint32_t inFlight = ProtocolClient::maxRequestsInFlight;
    for (uint32_t i = 0; i < inFlight + 5; ++i) {
        client.handleCommand(String(("GET /" + std::to_string(i)).c_str()));
    }
    ASSERT_EQ(coordinator_.posted().size(), inFlight);
    ASSERT_EQ(client.getPendingCount(), inFlight + 5);

    EXPECT_EQ(client.dropHeldRequests(), 5u);
    EXPECT_EQ(client.getPendingCount(), inFlight);
    client.handleCommand(String("GET /late"));
    EXPECT_EQ(client.getPendingCount(), inFlight);
    for (uint32_t i = 0; i < inFlight; ++i) {
        client.updatePendingCount(true);
        client.postHeldRequests();
    }
    EXPECT_EQ(client.getPendingCount(), 0u);
    client.handleCommand(String("GET /later"));
    EXPECT_EQ(client.getPendingCount(), 0u);
    EXPECT_EQ(coordinator_.posted().size(), inFlight);
    EXPECT_EQ(client.dropHeldRequests(), 0u);
}

// What each protocol gives a client, at creation and after a switch.
TEST_F(ProtocolClientTest, ProtocolSetUpGivesFramerDataAndRoomSubscription)
{
    struct Case {
        ProtocolType from;
        ProtocolType to;
        bool framer;
        ProtocolType data;
        std::vector<std::string> subscriptions;
    };
    const std::vector<std::string> none;
    const std::vector<std::string> room{"/MEDIA/XP/VIDEO"};
    const Case cases[] = {
        {ProtocolType::Qx3, ProtocolType::Qx3, true, ProtocolType::None, none},
        {ProtocolType::Qx2, ProtocolType::Qx2, true, ProtocolType::Qx2, room},
        {ProtocolType::Extron, ProtocolType::Extron, true, ProtocolType::Extron, room},
        {ProtocolType::Qx2, ProtocolType::Qx3, true, ProtocolType::None, room}, // switching keeps it
        {ProtocolType::Qx3, ProtocolType::Extron, true, ProtocolType::Extron, room},
        {ProtocolType::Qx3, static_cast<ProtocolType>(7), false, ProtocolType::None, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.from) << " -> " << static_cast<int>(c.to));
        FakeClient client(c.from);
        if (c.to != c.from) {
            client.setUpProtocol(c.to);
        }
        EXPECT_EQ(client.getProtocolType(), c.to);
        EXPECT_EQ(client.getCommandBuffer() != nullptr, c.framer);
        EXPECT_EQ(dataOf(client), c.data);
        EXPECT_EQ(subscriptionsOf(client), c.subscriptions);
    }
}

// Without a QX3 OPEN on the node, only the room subscription makes it report its changes.
TEST_F(ProtocolClientTest, RoomSubscriptionMakesTheVideoNodeReportChanges)
{
    EXPECT_EQ(rooms_.video().getSubscriberCount(), 0u);
    FakeClient qx3(ProtocolType::Qx3);
    EXPECT_EQ(rooms_.video().getSubscriberCount(), 0u);
    FakeClient qx2(ProtocolType::Qx2);
    EXPECT_GE(rooms_.video().getSubscriberCount(), 1u);
}

TEST_F(ProtocolClientTest, DestructionForgetsTheSubscriptions)
{
    auto client = std::make_unique<FakeClient>(ProtocolType::Qx2);
    ProtocolClient* address = client.get();
    NotificationGenerator::getInstance()->subscribe(address, "/MEDIA/*");
    ASSERT_EQ(subscriptionsOf(*client).size(), 2u);
    client.reset();
    NameList paths;
    NotificationGenerator::getInstance()->listSubscriptions(address, paths);
    EXPECT_EQ(paths.count(), 0u);
}

TEST(ProtocolClientRoomTest, WithoutRoomTheClientIsLoggedAndWorksOn)
{
    ExecutionControl control;
    InstalledTestProtocols protocols(&control);
    RecordingCoordinator coordinator;
    RecordingLog log;
    ProtocolClient::setMessageCoordinator(&coordinator);
    ProtocolClient::setLog(&log);
    {
        FakeClient qx2(ProtocolType::Qx2);
        FakeClient extron(ProtocolType::Extron);
        EXPECT_TRUE(subscriptionsOf(qx2).empty());
        qx2.handleCommand(String("{X}"));
        EXPECT_EQ(coordinator.posted(), (std::vector<std::string>{"{X}"}));
    }
    ProtocolClient::setLog(nullptr);
    ProtocolClient::setMessageCoordinator(nullptr);
    EXPECT_EQ(log.lines(),
              (std::vector<RecordingLog::Line>{{3, "QX2", 0, "Specified room not found for client!"},
                                               {3, "EXTRON", 0, "Specified room not found for client!"}}));
}

// A switch while a request of the old protocol runs: the worker may still use the old data.
class TrackedData : public TestClientData {
public:
    explicit TrackedData(bool* destroyed) : TestClientData(ProtocolType::Qx2), destroyed_(destroyed) {}
    ~TrackedData() override { *destroyed_ = true; }

private:
    bool* destroyed_;
};

class TrackedQx2Support : public TestProtocolSupport {
public:
    TrackedQx2Support() : TestProtocolSupport(ProtocolType::Qx2, nullptr, nullptr) {}
    ProtocolClientData* createClientData(ProtocolClient* client) override
    {
        (void)client;
        return new TrackedData(&destroyed);
    }
    bool destroyed = false;
};

TEST_F(ProtocolClientTest, ProtocolSwitchKeepsOldDataUntilNothingIsInFlight)
{
    TrackedQx2Support tracked;
    ProtocolSupportInterface::install(ProtocolType::Qx2, &tracked);
    FakeClient client(ProtocolType::Qx2);
    ProtocolClientData* old = client.getClientData();
    client.handleCommand(String("{STATUS}"));

    client.setUpProtocol(ProtocolType::Qx3);
    EXPECT_EQ(client.getClientData(), nullptr);
    EXPECT_FALSE(tracked.destroyed) << "the QX2 request may still be using it";
    EXPECT_NE(tracked.getRoomNode(old), nullptr);

    client.updatePendingCount(true); // its message is released
    EXPECT_TRUE(tracked.destroyed);

    tracked.destroyed = false;
    client.setUpProtocol(ProtocolType::Qx2);
    client.setUpProtocol(ProtocolType::Qx3);
    EXPECT_TRUE(tracked.destroyed) << "nothing in flight: released at once";
    ProtocolSupportInterface::install(ProtocolType::Qx2, nullptr);
}

} // namespace
