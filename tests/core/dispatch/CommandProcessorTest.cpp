/*
 * Checks a single command processor against a recording coordinator, then the registry that
 * starts, binds and finds processors. The processor tests use ExecutionControl to hold a request
 * mid-execution, and they read the coordinator's record of queued answers and done reports. The
 * registry tests check the start order by protocol type and the rule for finding an idle
 * processor. threadBlocked lets the stop test wait until the worker thread really sleeps before
 * stopping it.
 */
#include <dirent.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "DispatchTestSupport.hpp"
#include "protocols/dispatch/CommandProcessorRegistry.hpp"

namespace {

// Whether the thread of this process named name is blocked, as a worker is in its wait for the
// next message: a stop then finds it waiting, not on its way there.
bool threadBlocked(const std::string& name)
{
    // If /proc cannot be read, the function reports not blocked, so the stop test fails rather
    // than passing on a guess.
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) {
        return false;
    }
    bool blocked = false;
    while (const dirent* task = readdir(tasks)) {
        const std::string dir = std::string("/proc/self/task/") + task->d_name;
        std::string comm;
        // The kernel keeps at most 15 characters of a thread name here, so only short names such
        // as "QX3-0" can match.
        std::getline(std::ifstream(dir + "/comm"), comm);
        if (comm != name) {
            continue;
        }
        std::string stat;
        std::getline(std::ifstream(dir + "/stat"), stat);
        // The stat line reads "pid (comm) state ...", and since comm may itself contain ") ", the
        // last one is taken. For "1234 (QX3-0) S 1", state is 11 and the character at 13 is 'S'.
        const size_t state = stat.rfind(") ");
        // 'S' is interruptible sleep, where a thread waiting on a condition or a descriptor sits;
        // a running thread shows 'R' and counts as not yet waiting.
        blocked = state != std::string::npos && state + 2 < stat.size() && stat[state + 2] == 'S';
        // The first thread with the name decides; any later one of the same name is not looked at.
        break;
    }
    closedir(tasks);
    return blocked;
}

// A processor on its own, reporting to a recording coordinator.
class CommandProcessorTest : public testing::Test {
protected:
    CommandProcessorTest() : processor_("QX3-0", ProtocolType::Qx3, &control_)
    {
        processor_.setMessageCoordinator(&coordinator_);
    }
    // Held texts are released first; otherwise a worker waiting inside ExecutionControl::execute
    // could not finish and the stop would not return.
    ~CommandProcessorTest() override
    {
        control_.releaseAll();
        processor_.stop();
    }

    // Each message is counted as pending on client_ before it is pushed. Nothing here lowers the
    // count, which is why the first test ends with 3.
    TestMessage* message(const char* text, ProtocolType type = ProtocolType::Qx3)
    {
        client_.updatePendingCount(false);
        messages_.push_back(std::make_unique<TestMessage>(text, &client_, type));
        return messages_.back().get();
    }

    ExecutionControl control_;
    RecordingCoordinator coordinator_;
    FakeClient client_{ProtocolType::Qx3};
    TestProcessor processor_;
    std::vector<std::unique_ptr<TestMessage>> messages_; // the coordinator's part: they own them
};

TEST_F(CommandProcessorTest, RunsItsQueueInOrderAnsweringAndReleasingEach)
{
    // Holding "first" keeps the worker inside it while "second" and "third" are queued, so the
    // test shows they wait their turn instead of overtaking.
    control_.hold("first");
    TestMessage* first = message("first");
    ASSERT_EQ(processor_.start(), 0);
    processor_.push(first);
    ASSERT_TRUE(control_.waitForStart("first"));
    processor_.push(message("second"));
    processor_.push(message("third"));
    EXPECT_FALSE(first->isReleased()) << "still executing";
    control_.release("first");

    // Each finished message reports done once, so three reports mean all three were answered.
    ASSERT_TRUE(coordinator_.waitForDone(3));
    EXPECT_EQ(control_.startedOn("QX3-0"), (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(coordinator_.textsFor(&client_),
              (std::vector<std::string>{"QX3-0:first", "QX3-0:second", "QX3-0:third"}));
    for (const auto& m : messages_) {
        EXPECT_EQ(m->getState(), ProtocolMessage::stateAnswerReady);
        EXPECT_TRUE(m->isReleased());
    }
    // RecordingCoordinator only stores the answers and never writes them, so the count stays at 3.
    EXPECT_EQ(client_.getPendingCount(), 3u) << "in flight until the coordinator has written the answers";
}

TEST_F(CommandProcessorTest, MessageOfAnotherProtocolIsAnsweredEmptyAndReleased)
{
    ASSERT_EQ(processor_.start(), 0);
    TestMessage* foreign = message("{STATUS}", ProtocolType::Qx2);
    processor_.push(foreign);
    ASSERT_TRUE(coordinator_.waitForDone(1));
    // TestProcessor::execute returns early for another protocol's message, so the answer text
    // stays empty, but it is still queued and the message released.
    EXPECT_EQ(coordinator_.textsFor(&client_), (std::vector<std::string>{""}));
    EXPECT_TRUE(foreign->isReleased());
    EXPECT_TRUE(control_.started().empty());
}

TEST_F(CommandProcessorTest, StopWhileWaitingReportsDoneOnceAndJoins)
{
    EXPECT_EQ(processor_.stop(), -1) << "not running";
    ASSERT_EQ(processor_.start(), 0);
    // Stopping before the worker reaches its wait would test a different path, so the test first
    // waits for the thread to sleep.
    ASSERT_TRUE(eventually([] { return threadBlocked("QX3-0"); })) << "the worker never waited";
    EXPECT_EQ(processor_.stop(), 0);
    EXPECT_FALSE(processor_.isRunning());
    // A stop reports done exactly once, even though no message ran.
    EXPECT_EQ(coordinator_.doneCount(), 1);
    EXPECT_EQ(processor_.stop(), -1);

    ASSERT_EQ(processor_.start(), 0) << "a stopped processor starts again";
    processor_.push(message("again"));
    // Two reports: one from the earlier stop and one for "again".
    ASSERT_TRUE(coordinator_.waitForDone(2));
    EXPECT_EQ(coordinator_.textsFor(&client_), (std::vector<std::string>{"QX3-0:again"}));
}

// Records the order in which the registry starts its processors.
class StartRecordingProcessor : public TestProcessor {
public:
    // No control is needed because no message is pushed to these processors.
    StartRecordingProcessor(const char* name, ProtocolType type, std::vector<std::string>* starts)
        : TestProcessor(name, type, nullptr), name_(name), starts_(starts)
    {
    }
    int start() override
    {
        starts_->push_back(name_);
        return TestProcessor::start();
    }

private:
    std::string name_;
    std::vector<std::string>* starts_;
};

TEST(CommandProcessorRegistryTest, StartsByProtocolTypeAndWiresTheCoordinator)
{
    RecordingCoordinator coordinator;
    std::vector<std::string> starts;
    CommandProcessorRegistry registry(&coordinator);
    auto* qx3 = new StartRecordingProcessor("QX3-0", ProtocolType::Qx3, &starts);
    registry.add(qx3);
    registry.add(new StartRecordingProcessor("QX2-0", ProtocolType::Qx2, &starts));
    registry.add(new StartRecordingProcessor("EXTRONP2-0", ProtocolType::Extron, &starts));
    registry.startAll();
    // They were added as QX3, QX2, Extron but started with QX2 first, so the registry orders them
    // by protocol type, not by insertion.
    EXPECT_EQ(starts, (std::vector<std::string>{"QX2-0", "QX3-0", "EXTRONP2-0"}));
    EXPECT_EQ(qx3->getMessageCoordinator(), &coordinator);
    EXPECT_TRUE(qx3->isRunning());
    registry.startAll();
    EXPECT_EQ(starts.size(), 3u) << "running processors are not started again";
    registry.stopAll();
    EXPECT_FALSE(qx3->isRunning());
    EXPECT_TRUE(registry.hasProtocol(ProtocolType::Extron));
    EXPECT_FALSE(registry.hasProtocol(ProtocolType::Debug));
}

// Bindings and idleness, with two QX3 processors and one QX2 processor.
TEST(CommandProcessorRegistryTest, IdleProcessorIsTheFirstUnboundOneWhileMoreRunThanAreBound)
{
    ExecutionControl control;
    RecordingCoordinator coordinator;
    CommandProcessorRegistry registry(&coordinator);
    auto* first = new TestProcessor("QX3-0", ProtocolType::Qx3, &control);
    auto* second = new TestProcessor("QX3-1", ProtocolType::Qx3, &control);
    auto* qx2 = new TestProcessor("QX2-0", ProtocolType::Qx2, &control);
    registry.add(first);
    registry.add(second);
    registry.add(qx2);
    FakeClient a(ProtocolType::Qx3);
    FakeClient b(ProtocolType::Qx3);
    CommandProcessor* found = nullptr;

    // Processors of the type exist but none runs yet, and only running ones count.
    EXPECT_FALSE(registry.idleProcessor(ProtocolType::Qx3, found)) << "none runs";
    EXPECT_FALSE(registry.idleProcessor(ProtocolType::Debug, found)) << "no processor of the type";
    registry.startAll();
    ASSERT_TRUE(registry.idleProcessor(ProtocolType::Qx3, found));
    EXPECT_EQ(found, first);

    registry.bind(&a, first);
    ASSERT_TRUE(registry.idleProcessor(ProtocolType::Qx3, found));
    EXPECT_EQ(found, second);
    ASSERT_TRUE(registry.boundProcessor(&a, found));
    EXPECT_EQ(found, first);
    EXPECT_FALSE(registry.boundProcessor(&b, found));

    registry.bind(&b, second);
    // Two QX3 processors run and two QX3 clients are bound, so none is idle; the QX2 processor is
    // not affected.
    EXPECT_FALSE(registry.idleProcessor(ProtocolType::Qx3, found)) << "every one bound";
    ASSERT_TRUE(registry.idleProcessor(ProtocolType::Qx2, found)) << "bindings of another type do not count";
    EXPECT_EQ(found, qx2);

    // Unbinding by processor ends the binding of the client bound to it, here a.
    registry.unbind(first); // first reported done: a's binding ends
    EXPECT_FALSE(registry.boundProcessor(&a, found));
    ASSERT_TRUE(registry.idleProcessor(ProtocolType::Qx3, found));
    EXPECT_EQ(found, first);

    registry.bind(&a, second);
    // Both a and b are now bound to second, and unbinding removes only one of them: the client
    // that comes first in pointer order. If &a < &b, aFirst is true, a loses its binding and b
    // keeps it.
    registry.unbind(second); // the first binding with it, in client order
    // std::less gives a total order even on unrelated pointers, which plain < does not guarantee.
    const bool aFirst = std::less<ProtocolClient*>()(&a, &b);
    EXPECT_EQ(registry.boundProcessor(&a, found), !aFirst);
    EXPECT_EQ(registry.boundProcessor(&b, found), aFirst);
    registry.stopAll();
}

} // namespace
