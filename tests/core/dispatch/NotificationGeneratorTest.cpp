/*
 * These tests exercise NotificationGenerator, which turns node and property change reports into
 * per-protocol notifications for clients subscribed by path. The fixture builds a tree of nodes,
 * registers one text formatter per protocol and switches notifications on. Each test subscribes
 * fake clients, reports a change by hand, and inspects what the recording coordinator was given.
 * Together the tests cover one-level "*" wildcards, sharing one notification object among clients
 * of a protocol, forgetting subscriptions on node or client removal, holding notifications back
 * during a client's request, and making removeClient wait for a running dispatch.
 */
#include "protocols/dispatch/NotificationGenerator.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <string>

#include "DispatchTestSupport.hpp"
#include "nodes/PropertyInteger.hpp"
#include "nodes/StringList.hpp"

namespace {

// A generator of its own with the test formats, a small tree /A/B (property P) and /X, and
// clients of QX3 and QX2; the node reports are made by hand, as the tree would make them.
class NotificationGeneratorTest : public testing::Test {
public:
    // Notifications are switched on last, after the coordinator and formatters are set. A change
    // reported while they are off is lost, as ChangesWhileSwitchedOffAreLost shows.
    NotificationGeneratorTest()
        : root_(std::make_shared<Qx3Node>("")), a_(std::make_shared<Qx3Node>("A")),
          b_(std::make_shared<Qx3Node>("B")), c_(std::make_shared<Qx3Node>("C")),
          x_(std::make_shared<Qx3Node>("X")), p_(std::make_shared<PropertyInteger>("P", 5))
    {
        root_->addChild(a_);
        root_->addChild(x_);
        a_->addChild(b_);
        a_->addChild(c_);
        b_->addProperty(p_);
        generator_.setMessageCoordinator(&coordinator_);
        // The text is "QX3 <kind as int> <path>", plus ".<property>=<value>" for a property. A
        // Changed report of P (value 5) on /A/B gives "QX3 1 /A/B.P=5". Added and Removed show as
        // 2 and 3.
        generator_.registerFormatter(ProtocolType::Qx3, [](const ChangeEvent& event,
                                                           ProtocolNotification& n) {
            char value[64] = {};
            event.getValue(value, sizeof value);
            const std::string path = event.getNodePath().c_str();
            n.setText(("QX3 " + std::to_string(static_cast<int>(event.getKind())) + " " + path +
                       (event.hasProperty() ? std::string(".") + event.getPropertyName() + "=" + value : ""))
                          .c_str());
        });
        generator_.registerFormatter(
            ProtocolType::Qx2, [](const ChangeEvent& event, ProtocolNotification& n) {
                // The QX2 text carries only the path, so it differs from the QX3 one, and a test
                // can tell which protocol's object a client received.
                n.setText((std::string("QX2 ") + event.getNodePath().c_str()).c_str());
            });
        generator_.enableNotifications();
    }

    // Reports a Changed event on P, the property of /A/B, as the tree would when its value is set.
    void changeP() { generator_.notifyProperty(ChangeKind::Changed, p_.get()); }

    NotificationGenerator generator_;
    RecordingCoordinator coordinator_;
    std::shared_ptr<Qx3Node> root_, a_, b_, c_, x_;
    std::shared_ptr<PropertyInteger> p_;
    FakeClient qx3_{ProtocolType::Qx3};
    // other_ shares QX3 with qx3_, so the two can share one notification object. debug_ has a
    // protocol with no formatter.
    FakeClient other_{ProtocolType::Qx3};
    FakeClient qx2_{ProtocolType::Qx2};
    FakeClient debug_{ProtocolType::Debug};
};

// "*" stands for exactly one path level. A property change reaches subscribers of its node but not
// of the parent. An addition or removal reaches subscribers of the parent, not of the node itself.
TEST_F(NotificationGeneratorTest, ChangesReachTheSubscribersOfTheMatchingPath)
{
    struct Case {
        const char* subscription;
        std::function<void(NotificationGeneratorTest&)> change;
        const char* expected; // "" for nothing
    };
    const Case cases[] = {
        {"/A/B", [](auto& t) { t.changeP(); }, "QX3 1 /A/B.P=5"},
        {"/A/*", [](auto& t) { t.changeP(); }, "QX3 1 /A/B.P=5"},
        {"/*/B", [](auto& t) { t.changeP(); }, "QX3 1 /A/B.P=5"},
        {"/A", [](auto& t) { t.changeP(); }, ""},
        {"/A/B/*", [](auto& t) { t.changeP(); }, ""},
        {"/X", [](auto& t) { t.changeP(); }, ""},
        // Additions and removals go to the subscribers of the parent...
        {"/A", [](auto& t) { t.generator_.notifyNodeAdded(t.c_.get()); }, "QX3 2 /A/C"},
        {"/A", [](auto& t) { t.generator_.notifyNodeRemoved(t.c_.get()); }, "QX3 3 /A/C"},
        {"/A/C", [](auto& t) { t.generator_.notifyNodeRemoved(t.c_.get()); }, ""},
        // ...also for a property added to or removed from /A/B.
        {"/A", [](auto& t) { t.generator_.notifyProperty(ChangeKind::Added, t.p_.get()); }, "QX3 2 /A/B.P=5"},
        {"/A/B", [](auto& t) { t.generator_.notifyProperty(ChangeKind::Removed, t.p_.get()); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subscription);
        RecordingCoordinator recorder;
        generator_.setMessageCoordinator(&recorder);
        generator_.subscribe(&qx3_, c.subscription);
        c.change(*this);
        // Unsubscribing keeps this case's path from matching the change in later cases.
        generator_.unsubscribe(&qx3_, c.subscription);
        const std::vector<std::string> texts = recorder.textsFor(&qx3_);
        if (*c.expected == '\0') {
            EXPECT_TRUE(texts.empty()) << texts.front();
        } else {
            EXPECT_EQ(texts, (std::vector<std::string>{c.expected}));
        }
        generator_.setMessageCoordinator(&coordinator_);
    }
}

TEST_F(NotificationGeneratorTest, OneNotificationPerProtocolSharedByItsClients)
{
    generator_.subscribe(&qx3_, "/A/B");
    generator_.subscribe(&qx2_, "/A/B");
    generator_.subscribe(&other_, "/A/*");
    // Four clients are subscribed, but only three entries are expected. debug_ is skipped, and the
    // single QX3 object is queued once for each of its two clients.
    generator_.subscribe(&debug_, "/A/B"); // no formatter: nothing for it
    changeP();

    const auto queued = coordinator_.queued();
    ASSERT_EQ(queued.size(), 3u);
    // Protocols in ascending type order: QX2 (2), then QX3 (3).
    auto* forQx2 = dynamic_cast<ProtocolNotification*>(queued[0].second);
    auto* forQx3 = dynamic_cast<ProtocolNotification*>(queued[1].second);
    ASSERT_NE(forQx2, nullptr);
    ASSERT_NE(forQx3, nullptr);
    EXPECT_EQ(queued[0].first, &qx2_);
    EXPECT_EQ(queued[1].first, &qx3_);
    EXPECT_EQ(queued[2].first, &other_);
    EXPECT_EQ(queued[2].second, forQx3) << "one object for both QX3 clients";
    EXPECT_STREQ(forQx2->getText(), "QX2 /A/B");
    EXPECT_STREQ(forQx3->getText(), "QX3 1 /A/B.P=5");
    EXPECT_STREQ(forQx2->getKey().c_str(), "/A/B.P");
    EXPECT_EQ(forQx3->getProtocolType(), ProtocolType::Qx3);
    // The object counts as busy for each client it is queued to, and only for those.
    EXPECT_TRUE(forQx3->isBusy(&other_));
    EXPECT_FALSE(forQx3->isBusy(&qx2_));
}

TEST_F(NotificationGeneratorTest, ChangesWhileSwitchedOffAreLost)
{
    generator_.subscribe(&qx3_, "/A/B");
    generator_.disableNotifications();
    changeP();
    generator_.enableNotifications();
    // Neither a general flush nor a flush for the client brings back the change lost while
    // notifications were off.
    generator_.flush(nullptr);
    generator_.flush(&qx3_);
    EXPECT_TRUE(coordinator_.queued().empty());
}

TEST_F(NotificationGeneratorTest, RemovingANodeForgetsSubscriptionsAtAndBelowIt)
{
    generator_.subscribe(&qx3_, "/A");
    generator_.subscribe(&qx3_, "/A/B");
    generator_.subscribe(&qx3_, "/A/*");
    generator_.subscribe(&qx3_, "/AB");
    generator_.subscribe(&qx2_, "/X");
    generator_.subscribe(&qx3_, "/A/C");
    generator_.disableNotifications(); // removal forgets also while switched off

    // Removing /A/C forgets only the /A/C subscription, leaving four of qx3_'s five.
    generator_.removeNode(c_.get());
    NameList left;
    generator_.listSubscriptions(&qx3_, left);
    EXPECT_EQ(left.count(), 4u) << "/A/* survives the removal of /A/C";

    generator_.removeNode(a_.get());
    NameList qx3Left;
    generator_.listSubscriptions(&qx3_, qx3Left);
    ASSERT_EQ(qx3Left.count(), 1u);
    EXPECT_STREQ(qx3Left.at(0), "/AB");
    NameList qx2Left;
    generator_.listSubscriptions(&qx2_, qx2Left);
    EXPECT_EQ(qx2Left.count(), 1u);
}

TEST_F(NotificationGeneratorTest, SubscriptionsAreListedInOrderWithoutDuplicates)
{
    generator_.subscribe(&qx3_, "/A/B");
    generator_.subscribe(&qx2_, "/A");
    generator_.subscribe(&qx3_, "/X");
    // The repeated /A/B is not added again. Paths are listed in the order first subscribed.
    generator_.subscribe(&qx3_, "/A/B");
    generator_.subscribe(&qx3_, "/A/*");
    NameList paths;
    generator_.listSubscriptions(&qx3_, paths);
    ASSERT_EQ(paths.count(), 3u);
    EXPECT_STREQ(paths.at(0), "/A/B");
    EXPECT_STREQ(paths.at(1), "/X");
    EXPECT_STREQ(paths.at(2), "/A/*");

    generator_.removeClient(&qx3_);
    NameList none;
    generator_.listSubscriptions(&qx3_, none);
    EXPECT_EQ(none.count(), 0u);
    // Only qx2_'s /A remains after all of qx3_'s subscriptions are dropped.
    EXPECT_EQ(generator_.subscriptionCount(), 1u);
}

TEST_F(NotificationGeneratorTest, FirstFormatterOfATypeIsKept)
{
    // Registering a second QX3 formatter does not replace the first.
    generator_.registerFormatter(
        ProtocolType::Qx3, [](const ChangeEvent&, ProtocolNotification& n) { n.setText("replacement"); });
    generator_.subscribe(&qx3_, "/A/B");
    changeP();
    EXPECT_EQ(coordinator_.textsFor(&qx3_), (std::vector<std::string>{"QX3 1 /A/B.P=5"}));
}

// A notification about the property that a request of the client is setting waits for the
// end of that request; others go at once.
TEST_F(NotificationGeneratorTest, NotificationOfARequestInProgressWaitsForItsEnd)
{
    generator_.subscribe(&qx3_, "/A/B");
    generator_.subscribe(&other_, "/A/B");
    generator_.beginRequest(&qx3_, String("/A/B.P"));
    // The key "/A/B.P" matches this change, so qx3_'s copy is held while other_'s goes at once.
    changeP();
    EXPECT_TRUE(coordinator_.textsFor(&qx3_).empty());
    EXPECT_EQ(coordinator_.textsFor(&other_).size(), 1u);

    generator_.beginRequest(&other_, String("/A/B.Q"));
    changeP();
    EXPECT_EQ(coordinator_.textsFor(&other_).size(), 2u) << "another key does not wait";

    generator_.endRequest(&qx3_, String("/A/B.P"));
    generator_.flush(&qx3_);
    EXPECT_EQ(coordinator_.textsFor(&qx3_).size(), 2u);
    changeP();
    EXPECT_EQ(coordinator_.textsFor(&qx3_).size(), 3u);
}

TEST(NotificationGeneratorPrintTest, PrintsTheHeadingOnly)
{
    NotificationGenerator generator;
    FakeClient client(ProtocolType::Qx3);
    generator.subscribe(&client, "/A");
    testing::internal::CaptureStdout();
    // The output has the heading and blank lines but no entry for the subscription present.
    generator.printSubscriptions();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nActive subscriptions:\n\n");
}

// Once removeClient returns, no dispatch can still hold the client: a transport may free it,
// and a new client at its address must not receive the old one's notifications.
TEST_F(NotificationGeneratorTest, RemoveClientWaitsForADispatchInProgress)
{
    // `formatting` signals that the dispatch is inside the formatter and holds the client.
    // `finish` keeps it there until the main thread lets go.
    std::promise<void> formatting;
    std::promise<void> finish;
    std::shared_future<void> finishFuture = finish.get_future().share();
    // A separate generator keeps the blocking formatter away from the fixture's generator.
    NotificationGenerator slow;
    RecordingCoordinator recorder;
    slow.setMessageCoordinator(&recorder);
    slow.registerFormatter(ProtocolType::Qx3, [&](const ChangeEvent&, ProtocolNotification& n) {
        formatting.set_value();
        finishFuture.wait();
        n.setText("late");
    });
    slow.enableNotifications();
    slow.subscribe(&qx3_, "/A/B");

    std::thread changer([&] { slow.notifyProperty(ChangeKind::Changed, p_.get()); });
    formatting.get_future().wait();
    std::atomic<bool> removed{false};
    std::thread remover([&] {
        slow.removeClient(&qx3_);
        removed = true;
    });
    // This pause gives removeClient time to return if it did not wait. `removed` still being false
    // shows that it is blocked behind the dispatch.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(removed.load());
    finish.set_value();
    changer.join();
    remover.join();
    EXPECT_TRUE(removed.load());
    // The held dispatch completed and queued "late" before removeClient returned, giving exactly
    // one text.
    EXPECT_EQ(recorder.textsFor(&qx3_).size(), 1u) << "queued before removeClient returned";
}

} // namespace
