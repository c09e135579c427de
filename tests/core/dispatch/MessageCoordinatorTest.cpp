#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <future>
#include <new>
#include <string>
#include <vector>

#include "CoordinatorFixture.hpp"

namespace {

using Texts = std::vector<std::string>;

TEST_F(CoordinatorTest, EachProtocolIsAnsweredByItsProcessor)
{
    FakeClient& qx3 = client(ProtocolType::Qx3);
    FakeClient& qx2 = client(ProtocolType::Qx2);
    FakeClient& sis = client(ProtocolType::Extron);
    post(qx3, "GET /A");
    post(qx2, "{STATUS}");
    post(sis, "1*2!");
    ASSERT_TRUE(qx3.waitForWrites(1));
    ASSERT_TRUE(qx2.waitForWrites(1));
    ASSERT_TRUE(sis.waitForWrites(1));
    EXPECT_EQ(qx3.written(), Texts{"QX3-0:GET /A"});
    EXPECT_EQ(qx2.written(), Texts{"QX2-0:{STATUS}"});
    EXPECT_EQ(sis.written(), Texts{"EXTRONP2-0:1*2!"});
    EXPECT_TRUE(eventually([&] { return coordinator_->pendingResponseCount() == 0; }))
        << "every message freed";
}

TEST_F(CoordinatorTest, AClientsRequestsFollowItsBusyProcessorInOrder)
{
    FakeClient& a = client(ProtocolType::Qx3);
    control_.hold("one");
    post(a, "one");
    ASSERT_TRUE(control_.waitForStart("one"));
    post(a, "two");
    post(a, "three");
    EXPECT_TRUE(eventually([&] { return coordinator_->queuedRequestCount() == 0; }))
        << "handed to the busy QX3-0, not left waiting";
    control_.release("one");
    ASSERT_TRUE(a.waitForWrites(3));
    EXPECT_EQ(a.written(), (Texts{"QX3-0:one", "QX3-0:two", "QX3-0:three"}));
}

// The queue is one FIFO: a head that waits for its protocol's processor holds up every
// request behind it, of any protocol.
TEST_F(CoordinatorTest, AWaitingHeadHoldsUpEveryRequestBehindIt)
{
    FakeClient& a = client(ProtocolType::Qx3);
    FakeClient& b = client(ProtocolType::Qx3);
    FakeClient& c = client(ProtocolType::Qx2);
    control_.hold("A1");
    post(a, "A1");
    ASSERT_TRUE(control_.waitForStart("A1"));
    post(b, "B1");
    ASSERT_TRUE(eventually([&] { return coordinator_->isWaitingForProcessor(); }));
    post(c, "{C1}");
    ASSERT_TRUE(eventually([&] { return coordinator_->queuedRequestCount() == 2; }));
    EXPECT_TRUE(control_.startedOn("QX2-0").empty()) << "QX2-0 is idle, but C1 stands behind B1";

    control_.release("A1");
    ASSERT_TRUE(b.waitForWrites(1));
    ASSERT_TRUE(c.waitForWrites(1));
    EXPECT_EQ(control_.startedOn("QX3-0"), (Texts{"A1", "B1"}));
    EXPECT_EQ(c.written(), Texts{"QX2-0:{C1}"});
    EXPECT_FALSE(coordinator_->isWaitingForProcessor());
}

TEST_F(CoordinatorTest, AnotherProtocolsProcessorDoesNotTakeTheWaitingHead)
{
    FakeClient& a = client(ProtocolType::Qx3);
    FakeClient& b = client(ProtocolType::Qx3);
    FakeClient& c = client(ProtocolType::Qx2);
    control_.hold("A1");
    control_.hold("{C1}");
    post(a, "A1");
    post(c, "{C1}");
    ASSERT_TRUE(control_.waitForStart("A1"));
    ASSERT_TRUE(control_.waitForStart("{C1}")) << "two protocols are served at the same time";
    post(b, "B1");
    ASSERT_TRUE(eventually([&] { return coordinator_->isWaitingForProcessor(); }));

    control_.release("{C1}"); // QX2-0 reports done while B1 waits
    ASSERT_TRUE(c.waitForWrites(1));
    EXPECT_TRUE(eventually([&] {
        return coordinator_->queuedRequestCount() == 1 && coordinator_->isWaitingForProcessor();
    })) << "B1 is still waiting for QX3-0";
    EXPECT_EQ(control_.startedOn("QX2-0"), Texts{"{C1}"});

    control_.release("A1");
    ASSERT_TRUE(b.waitForWrites(1));
    EXPECT_EQ(b.written(), Texts{"QX3-0:B1"});
}

TEST_F(CoordinatorTest, NotificationIsWrittenOncePerClientAndFreedOnce)
{
    FakeClient& first = subscriber();
    FakeClient& second = subscriber();
    FakeClient& third = subscriber();
    FakeClient& qx2 = client(ProtocolType::Qx2); // subscribed to the room by its creation
    rooms_.source().setValue(4);
    for (FakeClient* target : {&first, &second, &third}) {
        ASSERT_TRUE(target->waitForWrites(1));
        EXPECT_EQ(target->written(), Texts{"CHG /MEDIA/XP/VIDEO.Source=4\r\n"});
    }
    ASSERT_TRUE(qx2.waitForWrites(1));
    EXPECT_EQ(qx2.written(), Texts{"(QX2 /MEDIA/XP/VIDEO)\r\n"});
    EXPECT_TRUE(eventually([&] { return coordinator_->pendingResponseCount() == 0; }));
}

TEST_F(CoordinatorTest, TwoMatchingSubscriptionsOfOneClientGiveOneLine)
{
    FakeClient& both = subscriber("/MEDIA/XP/VIDEO");
    FakeClient& between = subscriber("/MEDIA/XP/VIDEO");
    generator()->subscribe(&both, "/MEDIA/XP/*"); // not adjacent to its first one
    rooms_.source().setValue(9);
    ASSERT_TRUE(between.waitForWrites(1));
    ASSERT_TRUE(eventually([&] { return coordinator_->pendingResponseCount() == 0; }));
    EXPECT_EQ(both.written(), Texts{"CHG /MEDIA/XP/VIDEO.Source=9\r\n"});
}

// A serial client switched from QX3 to QX2 while its QX3 request still runs: its binding to
// "QX3-0" does not take its QX2 requests there.
TEST_F(CoordinatorTest, BindingToAnotherProtocolsProcessorIsNotFollowed)
{
    FakeClient& serial = client(ProtocolType::Qx3);
    control_.hold("SET /MANAGEMENT/SERIAL.Protocol=2");
    post(serial, "SET /MANAGEMENT/SERIAL.Protocol=2");
    ASSERT_TRUE(control_.waitForStart("SET /MANAGEMENT/SERIAL.Protocol=2"));
    serial.setUpProtocol(ProtocolType::Qx2);
    post(serial, "{STATUS}");
    ASSERT_TRUE(control_.waitForStart("{STATUS}")) << "runs on QX2-0 while QX3-0 is busy";
    EXPECT_EQ(control_.startedOn("QX2-0"), Texts{"{STATUS}"});
    control_.release("SET /MANAGEMENT/SERIAL.Protocol=2");
    ASSERT_TRUE(serial.waitForWrites(2));
}

// A QX2 client is subscribed to its room while it is being built; nothing is written to it
// until its transport has registered it, whole.
TEST_F(CoordinatorTest, ClientIsWrittenToOnlyOnceItsTransportRegisteredIt)
{
    FakeClient qx2(ProtocolType::Qx2, nullptr, false);
    rooms_.video().subscribe();
    rooms_.source().setValue(21);
    EXPECT_TRUE(eventually([&] { return coordinator_->pendingResponseCount() == 0; })) << "dropped and freed";
    qx2.registerWithCoordinator();
    rooms_.source().setValue(22);
    ASSERT_TRUE(qx2.waitForWrites(1));
    EXPECT_EQ(qx2.written(), Texts{"(QX2 /MEDIA/XP/VIDEO)\r\n"});
}

// A client that sets a property it subscribed to gets the change before the answer.
TEST_F(CoordinatorTest, ChangeMadeByARequestIsWrittenBeforeItsAnswer)
{
    FakeClient& a = subscriber();
    control_.hold("SET /MEDIA/XP/VIDEO.Source=3");
    post(a, "SET /MEDIA/XP/VIDEO.Source=3");
    ASSERT_TRUE(control_.waitForStart("SET /MEDIA/XP/VIDEO.Source=3"));
    rooms_.source().setValue(3); // the change the request makes, on another thread here
    control_.release("SET /MEDIA/XP/VIDEO.Source=3");
    ASSERT_TRUE(a.waitForWrites(2));
    EXPECT_EQ(a.written(), (Texts{"CHG /MEDIA/XP/VIDEO.Source=3\r\n", "QX3-0:SET /MEDIA/XP/VIDEO.Source=3"}));
}

// A serial client disabled while its request runs: the answer is never written, yet freed.
TEST_F(CoordinatorTest, AnswerOfAClientUnregisteredMeanwhileIsDroppedAndFreed)
{
    FakeClient& serial = client(ProtocolType::Qx3);
    control_.hold("GET /");
    post(serial, "GET /");
    ASSERT_TRUE(control_.waitForStart("GET /"));
    coordinator_->unregisterClient(&serial);
    EXPECT_EQ(serial.getPendingCount(), 0u) << "nothing is owed to it any more";
    control_.release("GET /");
    FakeClient& other = client(ProtocolType::Qx3);
    post(other, "after"); // answered behind the dropped one
    ASSERT_TRUE(other.waitForWrites(1));
    EXPECT_TRUE(eventually([&] { return coordinator_->pendingResponseCount() == 0; }));
    EXPECT_TRUE(serial.written().empty());

    coordinator_->registerClient(&serial); // enabled again
    post(serial, "GET /A");
    ASSERT_TRUE(serial.waitForWrites(1));
    EXPECT_EQ(serial.written(), Texts{"QX3-0:GET /A"});
}

TEST_F(CoordinatorTest, SlowTransportDoesNotHoldUpQueueingNorOtherClientsOrder)
{
    std::promise<void> unblock;
    std::shared_future<void> unblocked = unblock.get_future().share();
    FakeClient& slow = client(ProtocolType::Qx3);
    // By value: the client (and the coordinator thread in its write) outlives this body.
    slow.stallWritesWith([unblocked, stalls = std::make_shared<std::atomic<int>>(0)] {
        if ((*stalls)++ == 0) {
            unblocked.wait(); // the first write hangs, as on a stuck serial line
        }
    });
    FakeClient& watcher = subscriber();
    post(slow, "first");
    ASSERT_TRUE(slow.waitForWrites(1)); // the coordinator thread now hangs in it
    post(slow, "second");

    // A property change on another thread (the I/O thread, say) queues at once.
    auto change = std::async(std::launch::async, [&] { rooms_.source().setValue(11); });
    EXPECT_EQ(change.wait_for(kPatience), std::future_status::ready);
    EXPECT_TRUE(watcher.written().empty()) << "written once the coordinator is free again";

    unblock.set_value();
    ASSERT_TRUE(watcher.waitForWrites(1));
    ASSERT_TRUE(slow.waitForWrites(2));
    EXPECT_EQ(slow.written(), (Texts{"QX3-0:first", "QX3-0:second"}));
}

// A client that pipelines has at most its bound of requests with the coordinator; the rest
// wait in the client, so another client's request waits behind that bound only, and every
// answer still comes in order.
TEST_F(CoordinatorTest, APipeliningClientHasABoundedShareOfTheQueue)
{
    constexpr int kSent = 200;
    const int bound = static_cast<int>(ProtocolClient::maxRequestsInFlight);
    FakeClient& pipelining = client(ProtocolType::Qx3);
    FakeClient& other = client(ProtocolType::Qx3);
    control_.hold("R0");
    Texts expected;
    for (int i = 0; i < kSent; ++i) {
        char text[16];
        std::snprintf(text, sizeof text, "R%d", i);
        post(pipelining, text);
        expected.push_back(std::string("QX3-0:") + text);
    }
    ASSERT_TRUE(control_.waitForStart("R0"));
    EXPECT_EQ(pipelining.getPendingCount(), static_cast<uint32_t>(kSent));
    EXPECT_FALSE(pipelining.isAcceptingRequests());
    EXPECT_TRUE(other.isAcceptingRequests());
    post(other, "other");
    control_.release("R0");
    ASSERT_TRUE(other.waitForWrites(1));
    ASSERT_TRUE(pipelining.waitForWrites(kSent));
    EXPECT_EQ(pipelining.written(), expected);

    const Texts order = [&] {
        Texts texts;
        for (const auto& [processor, text] : control_.started()) {
            texts.push_back(text);
        }
        return texts;
    }();
    const auto at = std::find(order.begin(), order.end(), "other") - order.begin();
    EXPECT_LE(at, bound + 1) << "behind no more than the bound of the pipelining client's requests";
    EXPECT_TRUE(
        eventually([&] { return pipelining.getPendingCount() == 0 && pipelining.isAcceptingRequests(); }));
}

// A client whose transport could not take all of an answer has it continued once its
// descriptor can take output; meanwhile the others are answered.
TEST_F(CoordinatorTest, OutputLeftUnsentIsContinuedOnceTheDescriptorIsWritable)
{
    PipeClient& stuck = *new PipeClient();
    clients_.emplace_back(&stuck);
    FakeClient& other = client(ProtocolType::Qx3);
    post(stuck, "GET /A");
    ASSERT_TRUE(stuck.waitForWrites(1));
    ASSERT_TRUE(eventually([&] { return coordinator_->watchedOutputCount() == 1; }));
    post(other, "GET /B");
    ASSERT_TRUE(other.waitForWrites(1)) << "not held up by the stuck client";
    EXPECT_EQ(stuck.continued(), 0);

    stuck.drain();
    EXPECT_TRUE(eventually([&] { return stuck.continued() > 0 && coordinator_->watchedOutputCount() == 0; }));
}

// The signal carries the whole client address: a client above 4 GiB is found.
TEST_F(CoordinatorTest, ClientAboveFourGibIsAnswered)
{
    if (sizeof(void*) < 8) {
        GTEST_SKIP() << "addresses are 32 bits here";
    }
    void* memory =
        mmap(nullptr, sizeof(FakeClient), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    if (reinterpret_cast<uintptr_t>(memory) <= uintptr_t{UINT32_MAX}) {
        munmap(memory, sizeof(FakeClient));
        GTEST_SKIP() << "no mapping above 4 GiB";
    }
    auto* high = new (memory) FakeClient(ProtocolType::Qx3);
    post(*high, "GET /HIGH");
    EXPECT_TRUE(high->waitForWrites(1));
    EXPECT_EQ(high->written(), Texts{"QX3-0:GET /HIGH"});
    EXPECT_TRUE(eventually([&] { return high->getPendingCount() == 0; }));
    high->~FakeClient();
    munmap(memory, sizeof(FakeClient));
}

// Clients of all three protocols come, post, get notifications and go on several threads
// while the tree keeps changing: every answer arrives, in each client's order.
TEST_F(CoordinatorTest, ClientsComingAndGoingUnderLoadGetAllTheirAnswersInOrder)
{
    constexpr int kThreads = 6;
    constexpr int kRounds = 4;
    constexpr int kRequests = 25;
    std::atomic<bool> changing{true};
    rooms_.video().subscribe();
    std::thread changer([&] {
        for (int value = 0; changing; ++value) {
            rooms_.source().setValue(value);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    const ProtocolType types[] = {ProtocolType::Qx3, ProtocolType::Qx2, ProtocolType::Extron};
    const char* processors[] = {"QX3-0", "QX2-0", "EXTRONP2-0"};
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                FakeClient mine(types[t % 3]);
                generator()->subscribe(&mine, "/MEDIA/XP/VIDEO");
                Texts expected;
                for (int n = 0; n < kRequests; ++n) {
                    char text[32];
                    std::snprintf(text, sizeof text, "T%dR%dN%d", t, round, n);
                    mine.handleCommand(String(text));
                    char answer[48];
                    std::snprintf(answer, sizeof answer, "%s:%s", processors[t % 3], text);
                    expected.emplace_back(answer);
                }
                if (!eventually([&] { return mine.getPendingCount() == 0; })) {
                    ++failures;
                }
                Texts answers;
                eventually([&] {
                    answers.clear();
                    for (const std::string& line : mine.written()) {
                        if (line.rfind(processors[t % 3], 0) == 0) {
                            answers.push_back(line);
                        }
                    }
                    return answers.size() >= expected.size();
                });
                if (answers != expected) {
                    ++failures;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    changing = false;
    changer.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_TRUE(eventually([&] { return coordinator_->pendingResponseCount() == 0; }));
}

// With the debug protocol's worker as the daemon has it: a path of its own beside the queue.
class CoordinatorWithDebugTest : public CoordinatorTest {
protected:
    CoordinatorWithDebugTest()
    {
        coordinator_->addProcessor(new TestProcessor("DEBUG-0", ProtocolType::Debug, &control_));
    }
};

// The debug port is the tool for a device whose control path is stuck: its commands never
// stand in the one queue, behind a head that waits for a busy processor of another protocol.
TEST_F(CoordinatorWithDebugTest, ADebugRequestIsServedWhileTheHeadWaitsMendsDebugBehindOtherProtocols)
{
    FakeClient& a = client(ProtocolType::Qx3);
    FakeClient& b = client(ProtocolType::Qx3);
    FakeClient& c = client(ProtocolType::Qx2);
    FakeClient& debug = client(ProtocolType::Debug);
    control_.hold("A1");
    post(a, "A1");
    ASSERT_TRUE(control_.waitForStart("A1"));
    post(b, "B1");
    post(c, "C1");
    ASSERT_TRUE(eventually([&] { return coordinator_->isWaitingForProcessor(); }));

    post(debug, "{PING}");
    post(debug, "{I}");
    post(debug, "{IS}");
    ASSERT_TRUE(debug.waitForWrites(3));
    EXPECT_EQ(debug.written(), (Texts{"DEBUG-0:{PING}", "DEBUG-0:{I}", "DEBUG-0:{IS}"}));
    EXPECT_TRUE(coordinator_->isWaitingForProcessor()) << "the queue's order is left as it is";
    EXPECT_TRUE(b.written().empty());
    EXPECT_TRUE(c.written().empty());
    EXPECT_EQ(coordinator_->queuedRequestCount(), 2u);

    control_.release("A1");
    ASSERT_TRUE(b.waitForWrites(1));
    ASSERT_TRUE(c.waitForWrites(1));
    EXPECT_EQ(control_.startedOn("QX3-0"), (Texts{"A1", "B1"}));
    EXPECT_TRUE(eventually([&] { return coordinator_->pendingResponseCount() == 0; }));
}

// Delivery on its own: the coordinator's thread is not started, so the test plays it and
// decides when the answers of a client are sent.
class CoordinatorDeliveryTest : public testing::Test {
protected:
    CoordinatorDeliveryTest() : coordinator_(&log_, MonotonicTimer::getInstance())
    {
        ProtocolClient::setMessageCoordinator(&coordinator_);
    }
    ~CoordinatorDeliveryTest() override { ProtocolClient::setMessageCoordinator(nullptr); }

    // An executed and released request of the client, as a processor hands it back.
    TestMessage* answered(FakeClient& client, const char* answer)
    {
        client.updatePendingCount(false);
        auto* message = new TestMessage("request", &client, ProtocolType::Qx3);
        message->setText(answer);
        message->setBusy();
        coordinator_.queueResponse(&client, message);
        message->release();
        return message;
    }

    RecordingLog log_;
    MessageCoordinator coordinator_;
};

TEST_F(CoordinatorDeliveryTest, OneSendWritesEveryReadyAnswerInQueueOrder)
{
    FakeClient client(ProtocolType::Qx3);
    answered(client, "one");
    auto* notification = new ProtocolNotification("/A");
    notification->setText("two");
    notification->addTargets({&client});
    notification->setBusy();
    coordinator_.queueResponse(&client, notification);
    coordinator_.queueResponse(&client, notification); // matched by two subscriptions
    answered(client, "three");

    coordinator_.sendPendingResponses(&client); // two signals were sent for the client...
    coordinator_.sendPendingResponses(&client); // ...the second finds nothing ready
    EXPECT_EQ(client.written(), (Texts{"one", "two", "three"}));
    EXPECT_EQ(coordinator_.pendingResponseCount(), 3u) << "freed by the thread's next clean-up";
}

// The answer is out before the client counts the request done: a transport that keeps a
// client while requests are in flight keeps it until then, even once the processor let go.
TEST_F(CoordinatorDeliveryTest, ARequestIsInFlightUntilItsAnswerIsWritten)
{
    FakeClient client(ProtocolType::Qx3);
    answered(client, "one"); // executed and released
    EXPECT_EQ(client.getPendingCount(), 1u);
    coordinator_.sendPendingResponses(&client);
    EXPECT_EQ(client.written(), Texts{"one"});
    EXPECT_EQ(client.getPendingCount(), 0u);
}

// A processor may let go of a message after its answer went out; nothing would wake the
// coordinator's thread for it, which would hold it until its select times out.
TEST_F(CoordinatorDeliveryTest,
       AMessageReleasedAfterItsAnswerWasWrittenIsFreedAtOnceMendsFreedOnlyAtTheNextWake)
{
    FakeClient client(ProtocolType::Qx3);
    client.updatePendingCount(false);
    auto* message = new TestMessage("request", &client, ProtocolType::Qx3);
    message->setText("one");
    message->setBusy();
    coordinator_.queueResponse(&client, message);
    coordinator_.sendPendingResponses(&client);
    ASSERT_EQ(client.written(), Texts{"one"});
    EXPECT_EQ(coordinator_.pendingResponseCount(), 1u) << "still held by its processor";

    coordinator_.releaseMessage(message);
    EXPECT_EQ(coordinator_.pendingResponseCount(), 0u);
}

TEST_F(CoordinatorDeliveryTest, AnswersOfAGoneClientNeverReachANewClientAtItsAddress)
{
    alignas(FakeClient) static unsigned char storage[sizeof(FakeClient)];
    auto* old = new (storage) FakeClient(ProtocolType::Qx3);
    answered(*old, "stale");
    old->~FakeClient(); // unregistered before its signal was handled

    auto* fresh = new (storage) FakeClient(ProtocolType::Qx3);
    answered(*fresh, "fresh");
    coordinator_.sendPendingResponses(fresh); // the old client's signal
    coordinator_.sendPendingResponses(fresh);
    EXPECT_EQ(fresh->written(), Texts{"fresh"});
    fresh->~FakeClient();
}

TEST_F(CoordinatorDeliveryTest, NothingIsWrittenToAnUnregisteredClient)
{
    FakeClient client(ProtocolType::Qx3);
    answered(client, "before");
    coordinator_.unregisterClient(&client);
    answered(client, "after");
    coordinator_.sendPendingResponses(&client);
    EXPECT_TRUE(client.written().empty());
}

class CoordinatorWithoutSisTest : public CoordinatorTest {
protected:
    CoordinatorWithoutSisTest() : CoordinatorTest(false) {}
};

TEST_F(CoordinatorWithoutSisTest, RequestOfAProtocolWithoutProcessorIsFreedUnanswered)
{
    FakeClient& sis = client(ProtocolType::Extron);
    FakeClient& qx3 = client(ProtocolType::Qx3);
    post(sis, "1*2!");
    post(qx3, "GET /");
    ASSERT_TRUE(qx3.waitForWrites(1)) << "the queue went on past it";
    EXPECT_TRUE(eventually([&] { return sis.getPendingCount() == 0; }));
    EXPECT_TRUE(sis.written().empty());
}

// Set-up that never ends: the start gives up after 30 tries of one second.
class StallingStartProcessor : public TestProcessor {
public:
    explicit StallingStartProcessor(std::shared_future<void> go)
        : TestProcessor("QX3-0", ProtocolType::Qx3, nullptr), go_(std::move(go))
    {
    }
    int start() override
    {
        go_.wait();
        return TestProcessor::start();
    }

private:
    std::shared_future<void> go_;
};

class CountingClock : public Timer {
public:
    int getClockId() const override { return CLOCK_MONOTONIC; }
    uint32_t getSeconds() const override { return 0; }
    uint32_t getMilliseconds() const override { return 0; }
    void sleep(uint32_t) const override {}
    // A deadline long past: every try times out at once.
    timespec getDeadline(uint32_t ms) const override
    {
        ++tries;
        lastTryMs = ms;
        return {};
    }

    mutable std::atomic<int> tries{0};
    mutable std::atomic<uint32_t> lastTryMs{0};
};

TEST(MessageCoordinatorStartTest, SetUpNotDoneWithinThirtyTriesIsLogged)
{
    RecordingLog log;
    CountingClock clock;
    std::promise<void> go;
    MessageCoordinator coordinator(&log, &clock);
    coordinator.addProcessor(new StallingStartProcessor(go.get_future().share()));
    EXPECT_EQ(coordinator.start(), -1);
    EXPECT_EQ(clock.tries.load(), 30);
    EXPECT_EQ(clock.lastTryMs.load(), 1000u);
    EXPECT_EQ(log.lines(), (std::vector<RecordingLog::Line>{
                               {3, "MC", 0, "MessageCoordinator failed to init in 30 seconds!"}}));
    go.set_value();
    EXPECT_TRUE(eventually([&] { return coordinator.isReady(); }));
    coordinator.stop();
}

TEST(MessageCoordinatorStartTest, WakeBeforeSetUpIsLoggedAndTheRequestStillRuns)
{
    ExecutionControl control;
    InstalledTestProtocols protocols(&control);
    RecordingLog log;
    MessageCoordinator coordinator(&log, MonotonicTimer::getInstance());
    coordinator.addProcessor(new TestProcessor("QX3-0", ProtocolType::Qx3, &control));
    ProtocolClient::setMessageCoordinator(&coordinator);
    {
        FakeClient early(ProtocolType::Qx3);
        early.handleCommand(String("GET /EARLY"));
        EXPECT_EQ(log.lines(), (std::vector<RecordingLog::Line>{
                                   {3, "MC", 0, "MessageCoordinator is not initiated yet!"}}));
        ASSERT_EQ(coordinator.start(), 0);
        EXPECT_TRUE(early.waitForWrites(1)) << "dispatched by the first pass, without a signal";
        EXPECT_TRUE(eventually([&] { return early.getPendingCount() == 0; }));
    }
    ProtocolClient::setMessageCoordinator(nullptr);
    coordinator.stop();
}

// A worker whose request runs until the worker is stopped, as the daemon's stop ends a key
// generation: its answer comes while the coordinator stops its workers, after its last pass.
class EndedByItsStopProcessor : public TestProcessor {
public:
    explicit EndedByItsStopProcessor(ExecutionControl* control)
        : TestProcessor("QX3-0", ProtocolType::Qx3, control), control_(control)
    {
    }

protected:
    void onStopRequested() override
    {
        control_->releaseAll();
        TestProcessor::onStopRequested();
    }

private:
    ExecutionControl* control_;
};

TEST(MessageCoordinatorStopTest, AnswerGivenWhileTheWorkersStopIsWrittenMendsAnswerLostInTheStop)
{
    ExecutionControl control;
    InstalledTestProtocols protocols(&control);
    RecordingLog log;
    MessageCoordinator coordinator(&log, MonotonicTimer::getInstance());
    coordinator.addProcessor(new EndedByItsStopProcessor(&control));
    ProtocolClient::setMessageCoordinator(&coordinator);
    {
        FakeClient caller(ProtocolType::Qx3);
        ASSERT_EQ(coordinator.start(), 0);
        control.hold("CALL /KEY:regenerate");
        caller.handleCommand(String("CALL /KEY:regenerate"));
        ASSERT_TRUE(control.waitForStart("CALL /KEY:regenerate"));
        coordinator.stop();
        EXPECT_EQ(caller.written(), Texts{"QX3-0:CALL /KEY:regenerate"});
        EXPECT_EQ(caller.getPendingCount(), 0u) << "nothing is owed to it any more";
    }
    ProtocolClient::setMessageCoordinator(nullptr);
}

// The daemon's coordinator, made as the boot makes it, with the test protocols' processors.
TEST(MessageCoordinatorInstanceTest, MadeWithAProcessorPerProtocolStartedFirstByType)
{
    ExecutionControl control;
    InstalledTestProtocols protocols(&control);
    MessageCoordinator* coordinator = MessageCoordinator::getInstance();
    EXPECT_EQ(MessageCoordinator::getInstance(), coordinator);
    std::vector<std::string> names;
    for (CommandProcessor* processor : coordinator->getProcessors()) {
        char name[Thread::kNameSize] = {};
        processor->getName(name, sizeof name);
        names.emplace_back(name);
    }
    EXPECT_EQ(names, (Texts{"QX2-0", "QX3-0", "EXTRONP2-0"}));
    ASSERT_EQ(coordinator->start(), 0);
    for (CommandProcessor* processor : coordinator->getProcessors()) {
        EXPECT_TRUE(processor->isRunning());
    }
    coordinator->stop();
    for (CommandProcessor* processor : coordinator->getProcessors()) {
        EXPECT_FALSE(processor->isRunning()) << "stopped by the end of the coordinator's loop";
    }
    MessageCoordinator::destroyInstance();
}

} // namespace
