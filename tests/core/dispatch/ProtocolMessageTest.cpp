/*
 * Checks the dispatch message types against a FakeClient. A TestMessage keeps a capped copy of its
 * request text and derives its request key the same way qx3RequestKey does. Both TestMessage and
 * ProtocolNotification report busy and done from one setBusy step plus setDone calls. The
 * single-client message runs setDone and release in both orders, and the notification is fed
 * duplicate, foreign and empty target lists.
 */
#include <gtest/gtest.h>

#include <string>

#include "DispatchTestSupport.hpp"
#include "protocols/dispatch/RequestKey.hpp"

namespace {

TEST(CommandTest, KeepsAtMost8191CharactersOfTheRequest)
{
    struct Case {
        size_t length;
        size_t kept;
    };
    // Each text is all 'x' with a final 'y', so a cut shows: 8192 characters keep 8191 and lose
    // the 'y', 8191 keeps it, and 0 stays empty.
    for (const Case& c :
         {Case{0, 0}, Case{8190, 8190}, Case{8191, 8191}, Case{8192, 8191}, Case{20000, 8191}}) {
        std::string text(c.length, 'x');
        if (c.length > 0) {
            text.back() = 'y'; // shows whether the last character survived
        }
        TestMessage message(text.c_str(), nullptr, ProtocolType::Qx3);
        // The qualified call reaches Command's own getText, so the check is on the stored text
        // rather than on anything TestMessage might answer instead.
        EXPECT_EQ(std::string(message.Command::getText()), text.substr(0, c.kept)) << "length " << c.length;
    }
}

struct KeyCase {
    const char* text;
    const char* key;
};

class RequestKeyTest : public testing::TestWithParam<KeyCase> {};

TEST_P(RequestKeyTest, IsThePathAndPropertyOfASet)
{
    const KeyCase& c = GetParam();
    // The free function and the message's own getRequestKey must give the same key for every
    // listed text.
    EXPECT_STREQ(qx3RequestKey(c.text).c_str(), c.key);
    TestMessage message(c.text, nullptr, ProtocolType::Qx3);
    EXPECT_STREQ(message.getRequestKey().c_str(), c.key);
}

// The cases show a key only for texts that begin with the exact upper-case "SET /" and have a '.'
// and then a '=' after the path. The key runs from the '/' up to the first '=', so "SET
// /A/B.C=x=y" yields "/A/B.C" and "SET /A.B=1/2" yields "/A.B".
INSTANTIATE_TEST_SUITE_P(Texts, RequestKeyTest,
                         testing::Values(KeyCase{"SET /A/B.C=1\r\n", "/A/B.C"},
                                         KeyCase{"SET /A/B.C=1", "/A/B.C"},
                                         KeyCase{"SET /A/B.C=x=y", "/A/B.C"}, KeyCase{"SET /A.B=1/2", "/A.B"},
                                         KeyCase{"0001#SET /A/B.C=1", ""}, KeyCase{"GET /A/B.C", ""},
                                         KeyCase{"SET /A/B=1", ""}, // no '.'
                                         KeyCase{"SET A.B=/x", ""}, // '=' before the first '/'
                                         KeyCase{"SET /A.B", ""},   // no '='
                                         KeyCase{"SET/", ""},       // shorter than 5
                                         KeyCase{"set /A.B=1", ""}, KeyCase{"", ""}));

// The order in which the processor (setBusy, release) and the coordinator (setDone) get there
// does not matter: only both together free the message.
TEST(ProtocolMessageTest, IsDoneOnlyWhenWrittenAndReleased)
{
    FakeClient client(ProtocolType::Qx3);
    for (bool writtenFirst : {true, false}) {
        client.updatePendingCount(false);
        TestMessage message("GET /A", &client, ProtocolType::Qx3);
        // Before setBusy the message is not busy, even for its own client.
        EXPECT_FALSE(message.isBusy(&client));
        message.setBusy();
        EXPECT_TRUE(message.isBusy(nullptr)) << "one client only: the argument is not consulted";
        // Whichever of setDone and release comes first, isDone stays false until the other one has
        // also happened.
        if (writtenFirst) {
            message.setDone(&client);
            EXPECT_FALSE(message.isDone()) << "written but still held by the processor";
            message.release();
        } else {
            message.release();
            EXPECT_FALSE(message.isDone()) << "released but not written yet";
            message.setDone(&client);
        }
        EXPECT_TRUE(message.isDone());
        EXPECT_FALSE(message.isBusy(&client));
        EXPECT_EQ(client.getPendingCount(), 1u) << "the coordinator counts it down once the answer is out";
        client.updatePendingCount(true);
    }
}

TEST(ProtocolNotificationTest, IsBusyOnlyForItsTargetsOnceReleased)
{
    FakeClient a(ProtocolType::Qx3);
    FakeClient b(ProtocolType::Qx3);
    FakeClient stranger(ProtocolType::Qx3);
    ProtocolNotification notification("/A");
    // a is listed twice, yet the final check shows the notification is done after one setDone each
    // from a and b.
    notification.addTargets({&a, &b, &a});
    EXPECT_FALSE(notification.isBusy(&a)) << "not released by the generator yet";
    notification.setBusy();
    EXPECT_TRUE(notification.isBusy(&a));
    EXPECT_FALSE(notification.isBusy(&stranger));

    notification.setDone(&stranger);
    EXPECT_TRUE(notification.isBusy(&b)) << "a client that is no target changes nothing";
    // After its own setDone, a no longer sees the notification as busy, but it is not done while b
    // still has to write it.
    notification.setDone(&a);
    EXPECT_FALSE(notification.isBusy(&a));
    EXPECT_FALSE(notification.isDone());
    notification.setDone(&b);
    EXPECT_TRUE(notification.isDone()) << "duplicates collapsed: two targets, two writes";
}

TEST(ProtocolNotificationTest, WithoutTargetsIsDoneAtOnceAndNeverWritten)
{
    FakeClient a(ProtocolType::Qx3);
    ProtocolNotification notification("/A");
    // With no targets, setBusy alone makes the notification done, and no client, listed or not,
    // sees it as busy.
    notification.addTargets({});
    notification.setBusy();
    EXPECT_TRUE(notification.isDone());
    EXPECT_FALSE(notification.hasTargets());
    EXPECT_FALSE(notification.isBusy(&a));
}

} // namespace
