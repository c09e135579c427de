/*
 * Exercises Qx3Manager from both sides. Offline tests push raw server bytes straight into
 * processData and read what RecordingSink recorded. Connected tests run a socket peer whose server
 * records the lines the client writes and replies with scripted bytes. Requests carry a four-digit
 * signature that counts from 0000 and wraps after 9999, and answers come as "{nnnn" … "}" blocks
 * that prune a table of pending requests by send order. Subscriptions are tracked per node and per
 * sink, with a pending state between each OPEN line and its "o-" answer, so most Connected checks
 * wait with pumpUntil for replies to arrive through the event loop.
 */
#include "core/Qx3Manager.hpp"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <memory>
#include <string>
#include <vector>

#include "MenuTestSupport.hpp"
#include "QtEventLoop.hpp"

namespace {

// Hands the whole array to processData in one call, so each test decides exactly where a read
// ends.
void feed(Qx3Manager& client, const QByteArray& bytes)
{
    client.processData(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// Used as a base so that, by C++ initialisation order, ensureQtApplication runs before members
// such as the client are built.
struct WithQt {
    WithQt() { ensureQtApplication(); }
};

// A client that never connects: requests are recorded but not written.
struct OfflineClient : testing::Test, WithQt {
    Qx3Manager client{quickSettings(1)};
};

TEST_F(OfflineClient, ABlockRemovesTheRequestsSentBeforeItAndAnswersItsOwn)
{
    MessageLog log;
    RecordingSink sink(&client);
    // The 44 gets take signatures 0000 to 0043.
    for (int i = 0; i < 44; ++i) {
        sink.get(QStringLiteral("/A.b"));
    }
    // Block 0042 first drops every entry sent before it, 0000 to 0041, logging each with the
    // signature written without leading zeros. Its pr, pw and n- lines then reach the sink of
    // 0042.
    feed(client, "{0042\r\npr /A.b=42\r\npw /A.c=x\r\nn- /A/B\r\n}\r\n");
    EXPECT_EQ(sink.calls, (QStringList{"value /A.b=42", "value /A.c=x", "node /A/B"}));
    EXPECT_EQ(client.pendingRequestCount(), 1u) << "0043 stays";
    EXPECT_EQ(log.count(QStringLiteral("REMOVED unanswered signature: 0")), 1);
    EXPECT_EQ(log.count(QStringLiteral("REMOVED unanswered signature: 41")), 1);
    // 42 removals: 0000 through 0041, all logged at the 'D' level.
    EXPECT_EQ(log.of('D').filter(QStringLiteral("REMOVED")).size(), 42);
    // The block of 0043 still finds its sink; a block nobody waits for is read and dropped.
    feed(client, "{0043\r\npr /A.b=43\r\n}\r\n{0100\r\npr /A.b=100\r\n}\r\n");
    EXPECT_EQ(sink.calls.last(), "value /A.b=43");
    // Block 0100 matched no entry, and with 0043 answered the table is empty.
    EXPECT_EQ(client.pendingRequestCount(), 0u);
}

TEST_F(OfflineClient, SendOrderDecidesWhatIsUnansweredAcrossTheWrap)
{
    RecordingSink sink(&client);
    // 10001 requests: 0000 to 9999, then the counter wraps and the last one reuses 0000,
    // overwriting the first request's entry.
    for (int i = 0; i < 10001; ++i) {
        sink.get(QStringLiteral("/A.b"));
    }
    // 9999 and then 0000 (which replaced the first request's entry) wait.
    feed(client, "{9998\r\n}\r\n");
    // Block 9998 removes what was sent before it, 0001 to 9997. Order is by sending, not by
    // number, so 9999 and the newer 0000 both remain.
    EXPECT_EQ(client.pendingRequestCount(), 2u);
    feed(client, "{9999\r\n}\r\n");
    EXPECT_EQ(client.pendingRequestCount(), 1u) << "0000 was sent after 9999";
    feed(client, "{0000\r\npr /A.b=new\r\n}\r\n");
    // Only the wrapped request was left, so its block reaches the sink once.
    EXPECT_EQ(sink.calls, QStringList{"value /A.b=new"});
}

TEST_F(OfflineClient, MalformedLinesLeaveTheTablesConsistent)
{
    MessageLog log;
    RecordingSink sink(&client);
    sink.get(QStringLiteral("/A.b")); // 0000
    sink.get(QStringLiteral("/A.c")); // 0001
    sink.get(QStringLiteral("/A.d")); // 0002
    struct Case {
        QByteArray bytes;
        QStringList calls;
    };
    // The cases run in order on one client, so blocks a case opens or leaves unclosed carry over
    // into the next case.
    const std::vector<Case> cases{
        {"{\r\npr /A.b=1\r\n", {"value /A.b=1"}},  // no digits: signature 0
        {"}\r\n}\r\n", {}},                        // lone closing braces
        {"{0001\r\npr /A.c\r\n", {"value /A.c="}}, // no "="
        {"pr /NoDot=1\r\n", {"value /NoDot=1.="}}, // no "."
        {"pr\r\nCHG\r\nNEW\r\nDEL\r\nn-\r\n", {"value .=", "node "}},
        {"{0002\r\npr /A.d=\xff\xfe\\\r\n",
         {QStringLiteral("value /A.d=") + QChar(0xFFFD) + QChar(0xFFFD) + "\\"}},
        {"{12ab\r\npr /A.d=1\r\n", {}},
        {"o- /Never/Opened\r\n", {}},
    };
    // The \xff\xfe bytes are not valid UTF-8 and each comes out as U+FFFD, while the lone trailing
    // backslash is kept. A signature with letters delivers nothing, and neither does an o- for a
    // node nobody opened.
    for (const Case& testCase : cases) {
        sink.calls.clear();
        feed(client, testCase.bytes);
        EXPECT_EQ(sink.calls, testCase.calls) << testCase.bytes.toStdString();
    }
    // Only the o- case logs this critical line, and it must not subscribe anything.
    EXPECT_EQ(log.count(QStringLiteral(
                  "Expected observerOpenAttempts to contain \"/Never/Opened\" but it did not.")),
              1);
    EXPECT_FALSE(client.isSubscribed(QStringLiteral("/Never/Opened"), &sink));
}

TEST(Qx3Unescape, TheTenEscapesAreDecodedAndOthersKept)
{
    struct Case {
        QByteArray escaped;
        QByteArray plain;
    };
    // "\\\\n" is backslash, backslash, n: the first pair decodes to one backslash and the n is
    // then plain, so no newline appears.
    const std::vector<Case> cases{
        {"a\\=b\\(c\\)", "a\\=b(c)"}, {"\\#\\%\\(\\)\\\\\\{\\}\\n\\r\\t", "#%()\\{}\n\r\t"},
        {"end\\", "end\\"},           {"\\\\n", "\\n"},
        {"\\x\\", "\\x\\"},           {"", ""},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(Qx3Manager::unescape(testCase.escaped), testCase.plain) << testCase.escaped.toStdString();
    }
    // Long values are not cut: the buffer grows with the value.
    const QByteArray longValue = QByteArray(3000, 'v') + "\\}";
    EXPECT_EQ(Qx3Manager::unescape(longValue), QByteArray(3000, 'v') + "}");
}

TEST_F(OfflineClient, ValuesAreUnescapedAsBytesThenDecodedFromUtf8)
{
    RecordingSink sink(&client);
    sink.get(QStringLiteral("/SYS/CECU/LCD.Message"));
    // The ü arrives as two UTF-8 bytes. Unescaping the bytes before decoding keeps them together,
    // and \n, \( and \) become a newline and plain parentheses.
    feed(client, "{0000\r\npr /SYS/CECU/LCD.Message=B\xc3\xbchne\\n\\(1\\)\r\n}\r\n");
    EXPECT_EQ(sink.calls, QStringList{QStringLiteral("value /SYS/CECU/LCD.Message=B\u00fchne\n(1)")});
}

TEST_F(OfflineClient, ADisconnectionForgetsTheHalfLine)
{
    RecordingSink sink(&client);
    // With no line end this stays buffered. disconnected() must drop it, or it would prefix the
    // next "{0000" and that answer would miss the sink.
    feed(client, "pr /A.b=cut off");
    client.disconnected();
    sink.get(QStringLiteral("/A.b"));
    feed(client, "{0000\r\npr /A.b=1\r\n}\r\n");
    EXPECT_EQ(sink.calls, QStringList{"value /A.b=1"});
}

TEST_F(OfflineClient, TheTimeOutFiresOnceAfterTheStart)
{
    Qx3ClientSettings settings = quickSettings(1); // nothing listens on port 1
    // The timer is 60 ms, so the later 200 ms pump covers more than three periods in which a
    // second firing would be counted.
    settings.connectionTimeoutMs = 60;
    Qx3Manager unreachable(settings);
    QSignalSpy expired(&unreachable, &Qx3Manager::connectionTimeoutExpired);
    unreachable.connectToServer();
    EXPECT_TRUE(pumpUntil([&] { return expired.count() == 1; }));
    pumpFor(200);
    EXPECT_EQ(expired.count(), 1);
}

struct Connected : testing::Test {
    // openRetryMs goes to the peer's client; QuickRetries passes 5 to make retries fast.
    explicit Connected(int openRetryMs = 500) : peer(openRetryMs) {}
    void SetUp() override { ASSERT_TRUE(peer.connect()); }
    // Waits until skip + count lines have reached the server, then returns only the last count of
    // them.
    QList<QByteArray> sentAfter(int skip, int count) { return peer.receivedLines(skip + count).mid(skip); }
    ConnectedClient peer;
    Qx3Manager& client() { return *peer.client; }
};

TEST_F(Connected, RequestLinesCarryFourDecimalDigitsAndUnescapedTexts)
{
    RecordingSink sink(&client());
    // The 9999 gets take 0000 to 9998, the SET takes 9999 and the CALL wraps to 0000.
    for (int i = 0; i < 9999; ++i) {
        client().get(&sink, QStringLiteral("/A.b"));
    }
    // Texts go out as given: the parentheses, hash and backslash in the SET value and CALL
    // argument are not escaped.
    client().set(&sink, QStringLiteral("/A.c"), QStringLiteral("(x)#"));
    client().call(&sink, QStringLiteral("/A:m"), QStringLiteral("a\\b"));
    const QList<QByteArray> lines = peer.receivedLines(10001);
    ASSERT_EQ(lines.size(), 10001);
    EXPECT_EQ(lines[0], "0000#GET /A.b");
    EXPECT_EQ(lines[9998], "9998#GET /A.b");
    EXPECT_EQ(lines[9999], "9999#SET /A.c=(x)#");
    EXPECT_EQ(lines[10000], "0000#CALL /A:m(a\\b)");
}

TEST_F(Connected, NoLineWithALineBreakIsWrittenOrRecorded)
{
    MessageLog log;
    RecordingSink sink(&client());
    // Baseline, so only the one accepted request is counted.
    const size_t pending = client().pendingRequestCount();
    // Each of these four puts a CR or LF in a path or text. None is written or recorded, and each
    // logs one warning. None uses up a signature, so the good request after them still gets 0000.
    sink.get(QStringLiteral("/A.b\r\n0000#SET /SYS:factoryDefaults"));
    sink.set(QStringLiteral("/A.b"), QStringLiteral("1\n2"));
    sink.call(QStringLiteral("/A:m"), QStringLiteral("\r"));
    EXPECT_EQ(client().open(&sink, QStringLiteral("/A\n")), QX3_OPEN_RESULT_WRITE_ERROR);
    sink.get(QStringLiteral("/A.ok"));
    EXPECT_EQ(sentAfter(0, 1), QList<QByteArray>{"0000#GET /A.ok"});
    EXPECT_EQ(client().pendingRequestCount(), pending + 1);
    EXPECT_EQ(log.of('W').size(), 4);
}

// The answers to the OPEN lines written again before the first answer are expected: only an
// answer beyond the lines written logs the critical line (mends a critical line logged at every
// connection, where managers open one node twice).
TEST_F(Connected, OpenSubscribesEverySinkThatAskedBeforeTheAnswer)
{
    MessageLog log;
    RecordingSink first(&client());
    RecordingSink second(&client());
    // Three opens before any answer each write an OPEN line, even the repeat by the same sink, and
    // each adds one expected answer.
    EXPECT_EQ(client().open(&first, "/SYS/CECU/LCD"), QX3_OPEN_RESULT_OK);
    EXPECT_EQ(client().open(&first, "/SYS/CECU/LCD"), QX3_OPEN_RESULT_OK);
    EXPECT_EQ(client().open(&second, "/SYS/CECU/LCD"), QX3_OPEN_RESULT_OK);
    EXPECT_EQ(sentAfter(0, 3), QList<QByteArray>(3, "OPEN /SYS/CECU/LCD"));
    EXPECT_TRUE(client().isOpenPending("/SYS/CECU/LCD"));
    // Four o- answers come for three OPEN lines, split over two reads. Only the fourth, beyond the
    // lines written, logs the critical line.
    peer.server.send(
        {"o- /SYS/CECU/LCD\r\n", "o- /SYS/CECU/LCD\r\no- /SYS/CECU/LCD\r\no- /SYS/CECU/LCD\r\n"});
    ASSERT_TRUE(pumpUntil([&] { return log.of('C').size() == 1; }));
    // Leaves time for a stray second critical line to show.
    pumpFor(30);
    EXPECT_EQ(log.of('C'),
              QStringList{"Expected observerOpenAttempts to contain \"/SYS/CECU/LCD\" but it did not."});
    EXPECT_TRUE(client().isSubscribed("/SYS/CECU/LCD", &first));
    EXPECT_TRUE(client().isSubscribed("/SYS/CECU/LCD", &second));
    EXPECT_FALSE(client().isOpenPending("/SYS/CECU/LCD"));
    // Subscribed: a further open sends nothing.
    EXPECT_EQ(client().open(&second, "/SYS/CECU/LCD"), QX3_OPEN_RESULT_OK);
    // The change for /Other.x reaches no sink, while each LCD sink gets the LCD change once.
    peer.server.send({"CHG /SYS/CECU/LCD.ControlLock=true\r\nCHG /Other.x=1\r\n"});
    ASSERT_TRUE(pumpUntil([&] { return first.calls.size() == 1 && second.calls.size() == 1; }));
    EXPECT_EQ(first.calls, QStringList{"change /SYS/CECU/LCD.ControlLock=true"});
    // Still three lines: the open on a subscribed node wrote nothing.
    EXPECT_EQ(peer.server.received.size(), 3);
}

TEST_F(Connected, CloseSendsCloseWhenTheLastSinkLeavesOrTheNodeWasNeverOpen)
{
    RecordingSink first(&client());
    RecordingSink second(&client());
    peer.server.expectOpen("/N");
    client().open(&first, "/N");
    // Waits for the subscription so the open by second finds /N subscribed and writes nothing.
    ASSERT_TRUE(pumpUntil([&] { return client().isSubscribed("/N", &first); }));
    client().open(&second, "/N");
    // Closing first leaves second, so no line is written. Closing second, the last sink, writes
    // CLOSE /N. CLOSE /Never is written too, though /Never was never opened.
    client().close(&first, "/N");
    client().close(&second, "/N");
    client().close(&second, "/Never");
    // Skips the first OPEN; the open by second wrote nothing.
    EXPECT_EQ(sentAfter(1, 2), (QList<QByteArray>{"CLOSE /N", "CLOSE /Never"}));
    // A notification for a node nobody has does not make it look subscribed.
    peer.server.send({"CHG /N.x=1\r\n"});
    pumpFor(30);
    // After the last close /N is unsubscribed, so this open writes OPEN again, and the CHG before
    // it reached no sink.
    EXPECT_EQ(client().open(&first, "/N"), QX3_OPEN_RESULT_OK);
    EXPECT_EQ(sentAfter(3, 1), QList<QByteArray>{"OPEN /N"});
    EXPECT_TRUE(first.calls.isEmpty());
}

TEST_F(Connected, ASinkThatClosesOrGoesBeforeTheOpenAnswerIsNotSubscribedByIt)
{
    MessageLog log;
    RecordingSink closer(&client());
    RecordingSink stayer(&client());
    auto leaver = std::make_unique<RecordingSink>(&client());
    // closer's close writes CLOSE /N at once, though stayer still waits. Destroying leaver writes
    // CLOSE /M.
    closer.sendOpen("/N");
    stayer.sendOpen("/N");
    closer.close("/N");
    leaver->sendOpen("/M");
    leaver.reset();
    EXPECT_EQ(sentAfter(0, 5), (QList<QByteArray>{"OPEN /N", "OPEN /N", "CLOSE /N", "OPEN /M", "CLOSE /M"}));
    // The two /N answers subscribe only stayer. The /M answer subscribes nobody, so CHG /M.x goes
    // nowhere.
    peer.server.send({"o- /N\r\no- /N\r\no- /M\r\nCHG /N.x=1\r\nCHG /M.x=1\r\n"});
    ASSERT_TRUE(pumpUntil([&] { return stayer.calls.size() == 1; }));
    EXPECT_TRUE(client().isSubscribed("/N", &stayer));
    EXPECT_FALSE(client().isSubscribed("/N", &closer));
    EXPECT_TRUE(closer.calls.isEmpty());
    EXPECT_FALSE(client().isOpenPending("/M"));
    // Nothing is left to open again on the next connection.
    EXPECT_EQ(client().open(&closer, "/M"), QX3_OPEN_RESULT_OK);
    EXPECT_EQ(sentAfter(5, 1), QList<QByteArray>{"OPEN /M"});
}

struct QuickRetries : Connected {
    // A 5 ms retry interval lets the 32 attempts finish quickly.
    QuickRetries() : Connected(5) {}
};

TEST_F(QuickRetries, AnUnansweredOpenIsRetriedThenGivenUp)
{
    MessageLog log;
    RecordingSink sink(&client());
    sink.sendOpen("/Silent");
    ASSERT_TRUE(pumpUntil([&] { return !client().isOpenPending("/Silent"); }, 10000));
    // An OPEN written after giving up would show up in received.
    pumpFor(60);
    // 32 OPEN lines in all, the first one included.
    EXPECT_EQ(peer.server.received, QList<QByteArray>(32, "OPEN /Silent"));
    EXPECT_EQ(log.count(QStringLiteral("Failed to OPEN \"/Silent\" after 32 attempts")), 1);
}

TEST_F(QuickRetries, TheAnswerToAnOpenNobodyWaitsForAnyMoreIsStillExpected)
{
    MessageLog log;
    RecordingSink sink(&client());
    sink.sendOpen("/N");
    sink.close("/N");
    // The retry tick finds nobody waiting and drops the entry before the answer comes.
    ASSERT_TRUE(pumpUntil([&] { return !client().isOpenPending("/N"); }));
    // One OPEN line went out, so the first o- is still expected and only the second logs.
    peer.server.send({"o- /N\r\n", "o- /N\r\n"});
    ASSERT_TRUE(pumpUntil([&] { return !log.of('C').isEmpty(); }));
    pumpFor(30);
    EXPECT_EQ(log.of('C'), QStringList{"Expected observerOpenAttempts to contain \"/N\" but it did not."})
        << "one line out, one answer expected";
    EXPECT_FALSE(client().isSubscribed("/N", &sink));
}

TEST_F(Connected, TreeNotificationsReachTheParentsSinks)
{
    RecordingSink presets(&client());
    RecordingSink root(&client());
    peer.server.expectOpen("/MEDIA/PRESET");
    peer.server.expectOpen("/");
    presets.sendOpen("/MEDIA/PRESET");
    root.sendOpen("/");
    ASSERT_TRUE(pumpUntil([&] { return client().isSubscribed("/", &root); }));
    // NEW and DEL go to the sinks of the parent node with the last segment as the child.
    // /MEDIA/PRESET/Stage left gives parent /MEDIA/PRESET and child "Stage left", space kept. NEW
    // /TOP goes to the root sink, and so does NEW /, with "/" as the child.
    peer.server.send({"NEW /MEDIA/PRESET/Stage left\r\nDEL /MEDIA/PRESET/Old\r\nNEW /TOP\r\nNEW /\r\n"});
    ASSERT_TRUE(pumpUntil([&] { return root.calls.size() == 2; }));
    EXPECT_EQ(presets.calls, (QStringList{"added /MEDIA/PRESET Stage left", "removed /MEDIA/PRESET Old"}));
    // presets got neither /TOP nor /, since only notifications under its node reach it.
    EXPECT_EQ(root.calls, (QStringList{"added / TOP", "added / /"}));
}

TEST_F(Connected, SinksMayCloseAndDeleteFromInsideTheirCalls)
{
    RecordingSink first(&client());
    auto second = std::make_unique<RecordingSink>(&client());
    auto third = std::make_unique<RecordingSink>(&client());
    peer.server.expectOpen("/N");
    first.sendOpen("/N");
    second->sendOpen("/N");
    third->sendOpen("/N");
    ASSERT_TRUE(pumpUntil([&] { return client().isSubscribed("/N", third.get()); }));
    // On first's first call it deletes second, unsubscribes itself and sends a request, all while
    // the manager is still delivering to the sinks of /N.
    first.action = [&] {
        first.action = nullptr;
        second.reset();
        first.close("/N");
        first.get("/N.again");
    };
    peer.server.send({"CHG /N.x=1\r\nCHG /N.x=2\r\n"});
    // third still gets both changes, so deleting second and closing first inside the call did not
    // break delivery.
    ASSERT_TRUE(pumpUntil([&] { return third->calls.size() == 2; }));
    // first got only x=1, as it closed before x=2.
    EXPECT_EQ(first.calls, QStringList{"change /N.x=1"});
    // Three OPEN lines came first. first's close wrote no CLOSE because third still held /N.
    EXPECT_EQ(sentAfter(3, 1), QList<QByteArray>{"0000#GET /N.again"});
    // The sink that went is in no table: its pending answer and a last close do not reach it.
    third->get("/N.y");
    third.reset();
    // third was the last sink, so its destructor writes CLOSE /N after its own GET.
    EXPECT_EQ(sentAfter(4, 2), (QList<QByteArray>{"0001#GET /N.y", "CLOSE /N"}));
    peer.server.send({"{0001\r\npr /N.y=1\r\n}\r\nCHG /N.x=3\r\n"});
    pumpFor(30);
    // first keeps its single call: neither the 0001 answer nor the later change reaches anyone.
    EXPECT_EQ(first.calls.size(), 1);
}

// The receivers open their nodes again when told the connection is back; the client sends no
// OPEN of its own and logs nothing above debug.
TEST_F(Connected, AReconnectionLeavesTheOpeningToTheReceivers)
{
    MessageLog log;
    RecordingSink keeper(&client());
    RecordingSink stale(&client());
    peer.server.expectOpen("/SYS/CECU/LCD");
    peer.server.expectOpen("/OTHER");
    keeper.sendOpen("/SYS/CECU/LCD");
    keeper.sendOpen("/SYS/CECU/LCD");
    stale.sendOpen("/OTHER");
    ASSERT_TRUE(pumpUntil([&] { return client().isSubscribed("/OTHER", &stale); }));
    ASSERT_TRUE(pumpUntil([&] { return client().isSubscribed("/SYS/CECU/LCD", &keeper); }));
    // Only keeper reacts: coming up it reopens the LCD and asks for Brightness, going down it
    // closes the LCD. stale does nothing, so /OTHER is never reopened.
    QObject::connect(&client(), &Qx3Manager::connectionStateChanged, [&](bool up) {
        if (up) {
            keeper.sendOpen("/SYS/CECU/LCD");
            keeper.get("/SYS/CECU/LCD.Brightness");
        } else {
            keeper.close("/SYS/CECU/LCD");
        }
    });
    // A reconnect tick sees the connection before it goes.
    pumpFor(60);
    peer.server.received.clear();
    peer.server.expectOpen("/SYS/CECU/LCD");
    peer.server.dropClient();
    ASSERT_TRUE(pumpUntil([&] { return peer.server.received.size() == 2; }));
    pumpFor(30);
    // Exactly the two lines from the handler: the client itself reopened neither node.
    EXPECT_EQ(peer.server.received,
              (QList<QByteArray>{"OPEN /SYS/CECU/LCD", "0000#GET /SYS/CECU/LCD.Brightness"}));
    ASSERT_TRUE(pumpUntil([&] { return client().isSubscribed("/SYS/CECU/LCD", &keeper); }));
    peer.server.send({"CHG /SYS/CECU/LCD.Message=again\r\n"});
    ASSERT_TRUE(pumpUntil([&] { return keeper.calls.size() == 1; }));
    // One disconnect, reconnect and connect cycle, with no warning or critical line.
    EXPECT_EQ(log.count("Disonnected."), 1);
    EXPECT_EQ(log.count(QStringLiteral("Reconnecting to 127.0.0.1:%1 ...").arg(peer.server.port())), 1);
    EXPECT_EQ(log.count("Connected."), 1);
    EXPECT_TRUE(log.of('W').isEmpty()) << log.lines.join(" | ").toStdString();
    EXPECT_TRUE(log.of('C').isEmpty()) << log.lines.join(" | ").toStdString();
}

} // namespace

namespace {

TEST_F(Connected, ALongMessageWithEveryEscapeAndUmlautsArrivesExactInPieces)
{
    RecordingSink sink(&client());
    peer.server.expectOpen("/SYS/CECU/LCD");
    sink.sendOpen("/SYS/CECU/LCD");
    ASSERT_TRUE(pumpUntil([&] { return client().isSubscribed("/SYS/CECU/LCD", &sink); }));
    // Starts with the umlaut and every character that gets escaped, then pads to 3000 characters
    // with a to z.
    QString plain = QStringLiteral("B\u00fchne #%(){}\\\n\r\t ");
    while (plain.size() < 3000) {
        plain += QLatin1Char('a' + plain.size() % 26);
    }
    QByteArray escaped;
    // Escapes the UTF-8 bytes in the form unescape decodes, so the expected text is plain.
    for (const char c : plain.toUtf8()) {
        switch (c) {
        case '\n':
            escaped += "\\n";
            break;
        case '\r':
            escaped += "\\r";
            break;
        case '\t':
            escaped += "\\t";
            break;
        case '#':
        case '%':
        case '(':
        case ')':
        case '\\':
        case '{':
        case '}':
            escaped += '\\';
            escaped += c;
            break;
        default:
            escaped += c;
        }
    }
    // "CHG /SYS/CECU/LCD.Message=" is 26 bytes, so B is byte 26 and the ü takes bytes 27 and 28;
    // left(28) therefore ends between the ü's two bytes.
    const QByteArray line = "CHG /SYS/CECU/LCD.Message=" + escaped + "\r\n";
    // Cut inside the two-byte umlaut and between CR and LF.
    peer.server.send({line.left(28), line.mid(28, 1000), line.mid(1028, line.size() - 1029), line.right(1)});
    ASSERT_TRUE(pumpUntil([&] { return sink.calls.size() == 1; }));
    EXPECT_EQ(sink.calls[0], QStringLiteral("change /SYS/CECU/LCD.Message=") + plain);
}

} // namespace

namespace {

TEST_F(Connected, AConnectionLostMidAnswerLeavesNoHalfLineBehind)
{
    MessageLog log;
    RecordingSink sink(&client());
    peer.server.expect("0000#GET /A.b", {"{0000\r\npr /A.b=hal"}, true);
    peer.server.expectRequest("GET /A.c", {"pr /A.c=whole"});
    sink.get("/A.b");
    // The server gives only half an answer to 0000, and the test waits for the client to log the
    // disconnection.
    ASSERT_TRUE(pumpUntil([&] { return log.count("Disonnected.") == 1; }));
    // Waits until the client is back and the server holds the new connection before asking again.
    ASSERT_TRUE(pumpUntil([&] { return client().isConnected() && peer.server.hasClient(); }));
    sink.get("/A.c");
    ASSERT_TRUE(pumpUntil([&] { return sink.calls.size() == 1; }));
    // The half line "pr /A.b=hal" was dropped with the connection, so the unbracketed answer
    // arrives whole and alone.
    EXPECT_EQ(sink.calls, QStringList{"value /A.c=whole"});
    // The never-answered 0000 is logged as removed once, and nothing is left pending.
    EXPECT_EQ(log.count("REMOVED unanswered signature: 0"), 1);
    EXPECT_EQ(client().pendingRequestCount(), 0u);
}

} // namespace
