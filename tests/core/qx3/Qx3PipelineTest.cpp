// QX3 through the dispatch core as the daemon wires it: client framer, coordinator thread,
// worker "QX3-0", notifications to subscribers.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "CoordinatorSupport.hpp"
#include "MonotonicTimer/MonotonicTimer.hpp"
#include "Qx3TestClient.hpp"
#include "Qx3TestTree.hpp"
#include "RecordingLog.hpp"
#include "protocols/dispatch/MessageCoordinator.hpp"
#include "protocols/dispatch/NotificationGenerator.hpp"
#include "protocols/qx3/QX3CommandProcessor.hpp"
#include "protocols/qx3/Qx3Notification.hpp"

namespace {

class Qx3PipelineTest : public testing::Test {
protected:
    Qx3PipelineTest()
    {
        static std::once_flag once;
        std::call_once(once, [] {
            NotificationGenerator::getInstance()->registerFormatter(ProtocolType::Qx3, formatQx3Notification);
        });
        coordinator_ = std::make_unique<MessageCoordinator>(&log_, MonotonicTimer::getInstance());
        coordinator_->addProcessor(new QX3CommandProcessor());
        bindCoordinator(coordinator_.get(), &log_);
        a_ = std::make_unique<RecordingClient>();
        b_ = std::make_unique<RecordingClient>();
    }

    void SetUp() override { ASSERT_EQ(coordinator_->start(), 0); }

    ~Qx3PipelineTest() override
    {
        for (RecordingClient* client : {a_.get(), b_.get()}) {
            const auto deadline = std::chrono::steady_clock::now() + kPatience;
            while (client->getPendingCount() > 0 && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        a_.reset();
        b_.reset();
        coordinator_->stop();
        unbindCoordinator();
    }

    RecordingLog log_;
    Qx3TestTree tree_;
    std::unique_ptr<MessageCoordinator> coordinator_;
    // Made once the coordinator is installed, so that they register with it.
    std::unique_ptr<RecordingClient> a_;
    std::unique_ptr<RecordingClient> b_;
};

TEST_F(Qx3PipelineTest, AnswersPipelinedRequestsInOrder)
{
    a_->receive("GET /A.B\r\n0001#GET /A.B\r\nGETX\r\nCALL /A:m(");
    a_->receive("7)\n");
    const std::string expected =
        "pw /A.B=1\r\n{0001\r\npw /A.B=1\r\n}\r\n-E GETX %E001: Syntax error\r\nmO /A:m=[7]\r\n";
    ASSERT_TRUE(a_->waitForEnding("mO /A:m=[7]\r\n")) << a_->written();
    EXPECT_EQ(a_->written(), expected);
}

TEST_F(Qx3PipelineTest, ChangeOfAnOpenedNodeReachesOnlyItsSubscriber)
{
    a_->receive("OPEN /A\r\n");
    ASSERT_TRUE(a_->waitForEnding("o- /A\r\n"));
    tree_.b().setValue("2");
    ASSERT_TRUE(a_->waitForEnding("CHG /A.B=2\r\n")) << a_->written();
    EXPECT_EQ(a_->written(), "o- /A\r\nCHG /A.B=2\r\n");

    b_->receive("GET /A.B\r\n");
    ASSERT_TRUE(b_->waitForEnding("pw /A.B=2\r\n"));
    EXPECT_EQ(b_->written(), "pw /A.B=2\r\n") << "no CHG for a client that did not open /A";
}

// The change is queued at once from the worker, so the client that set the property reads
// its CHG line before the answer of its SET.
TEST_F(Qx3PipelineTest, SetOfAnOpenedPropertyNotifiesBeforeItsAnswer)
{
    a_->receive("OPEN /A\r\nSET /A.B=3\r\n");
    ASSERT_TRUE(a_->waitForEnding("pw /A.B=3\r\n")) << a_->written();
    EXPECT_EQ(a_->written(), "o- /A\r\nCHG /A.B=3\r\npw /A.B=3\r\n");
}

TEST_F(Qx3PipelineTest, OverlongLineIsAnsweredAndTheConnectionGoesOn)
{
    const std::string overlong = "GET /A.B" + std::string(20000, 'x');
    a_->receive(overlong + "\nGET /A.B\r\n");
    ASSERT_TRUE(a_->waitForEnding("pw /A.B=1\r\n")) << a_->written().substr(0, 80);
    EXPECT_EQ(a_->written(), "-E " + overlong.substr(0, 8191) + " %E001: Syntax error\r\npw /A.B=1\r\n");
}

// A client that leaves the coordinator is forgotten by the processors; back again (a serial
// client switched off and on) it lists none of its old paths, and other clients keep theirs.
TEST_F(Qx3PipelineTest, ClientRegisteredAgainListsNoOldSubscriptions)
{
    a_->receive("OPEN /A\r\n");
    b_->receive("OPEN /MEDIA\r\n");
    ASSERT_TRUE(a_->waitForEnding("o- /A\r\n"));
    ASSERT_TRUE(b_->waitForEnding("o- /MEDIA\r\n"));
    coordinator_->unregisterClient(a_.get());
    coordinator_->registerClient(a_.get());
    a_->receive("OPEN\r\nGET /A.B\r\n");
    ASSERT_TRUE(a_->waitForEnding("pw /A.B=1\r\n")) << a_->written();
    EXPECT_EQ(a_->written(), "o- /A\r\npw /A.B=1\r\n");
    b_->receive("OPEN\r\nGET /A.B\r\n");
    ASSERT_TRUE(b_->waitForEnding("pw /A.B=1\r\n")) << b_->written();
    EXPECT_EQ(b_->written(), "o- /MEDIA\r\no- /MEDIA\r\npw /A.B=1\r\n");
}

TEST_F(Qx3PipelineTest, ShowHiddenOfOneConnectionLeavesTheOtherAlone)
{
    a_->receive("SERVICE ShowHidden=1\r\nGET /\r\n");
    b_->receive("GET /\r\nSERVICE ShowHidden\r\n");
    ASSERT_TRUE(a_->waitForEnding("n- /DEBUG\r\n")) << a_->written();
    ASSERT_TRUE(b_->waitForEnding("%E004: Invalid value\r\n")) << b_->written();
    EXPECT_EQ(b_->written(),
              "n- /A\r\nn- /MEDIA\r\nn- /TEXT\r\n-E SERVICE ShowHidden %E004: Invalid value\r\n");
}

} // namespace
