// What the QX3 worker does beside the answer text: the tree and client state it changes, the
// subscriptions, the redundancy hook, the login gate and the limits of requests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Qx3TestClient.hpp"
#include "Qx3TestTree.hpp"
#include "crosspoint/CpuRedundancyHandlerInterface.hpp"
#include "nodes/PropertyString.hpp"
#include "protocols/dispatch/NotificationGenerator.hpp"

namespace {

std::string lineOf(const std::string& request)
{
    return request + "\r\n";
}

std::string repeat(const std::string& piece, size_t times)
{
    std::string text;
    for (size_t i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

class Qx3ProcessorTest : public testing::Test {
protected:
    std::string run(const std::string& request, ProtocolClient* client = nullptr)
    {
        return runner_.run(client != nullptr ? client : &client_, lineOf(request));
    }
    std::string longText()
    {
        std::string value;
        tree_.longText().getValue(value);
        return value;
    }

    Qx3TestTree tree_;
    RecordingClient client_;
    DirectRunner runner_;
};

TEST_F(Qx3ProcessorTest, SetStoresTheUnescapedText)
{
    run("SET /A.B=x\\\\y");
    char value[64];
    tree_.b().getValue(value, sizeof value);
    EXPECT_STREQ(value, "x\\y");
    run("SET /A.B=\\x\\n");
    tree_.b().getValue(value, sizeof value);
    EXPECT_STREQ(value, "\\x\n") << "an unknown escape stays as written";
}

TEST_F(Qx3ProcessorTest, CallOfOneParameterMethodWithEmptyParenthesesPassesOneEmptyArgument)
{
    run("CALL /A:m()");
    EXPECT_EQ(tree_.callsOfM(), 1);
    EXPECT_EQ(tree_.lastArgument(), "");
}

TEST_F(Qx3ProcessorTest, OpenTwiceCountsTwoSubscribersOfTheNodeButOneSubscription)
{
    run("OPEN /A");
    run("OPEN /A");
    EXPECT_EQ(tree_.a().getSubscriberCount(), 2u);
    NameList paths;
    NotificationGenerator::getInstance()->listSubscriptions(&client_, paths);
    EXPECT_EQ(paths.count(), 1u);

    run("CLOSE /A");
    EXPECT_EQ(tree_.a().getSubscriberCount(), 1u);
    NameList after;
    NotificationGenerator::getInstance()->listSubscriptions(&client_, after);
    EXPECT_EQ(after.count(), 0u);
}

TEST_F(Qx3ProcessorTest, OpenOfWildcardSubscribesEachVisibleChild)
{
    EXPECT_EQ(run("OPEN /MEDIA/*"), "o- /MEDIA/*\r\n");
    EXPECT_EQ(tree_.xp().getSubscriberCount(), 1u);
    EXPECT_EQ(tree_.preset().getSubscriberCount(), 1u);
}

// A bare OPEN lists the processor's own record, which only CLOSE and the client's
// unregistering change: removing a node drops its subscriptions from the process-wide record
// alone.
TEST_F(Qx3ProcessorTest, BareOpenListsAPathWhoseNodeWasRemoved)
{
    EXPECT_EQ(run("OPEN /A/C"), "o- /A/C\r\n");
    run("OPEN /MEDIA");
    tree_.removeC();
    NameList shared;
    NotificationGenerator::getInstance()->listSubscriptions(&client_, shared);
    ASSERT_EQ(shared.count(), 1u) << "the removal reached the process-wide record";
    EXPECT_EQ(run("OPEN"), "o- /A/C\r\no- /MEDIA\r\n");

    NotificationGenerator::getInstance()->removeClient(&client_);
    EXPECT_EQ(run("OPEN"), "o- /A/C\r\no- /MEDIA\r\n") << "nor does the process-wide removeClient";
}

TEST_F(Qx3ProcessorTest, ShowHiddenBelongsToTheConnectionThatAskedForIt)
{
    RecordingClient other;
    EXPECT_EQ(run("SERVICE ShowHidden=1"), "");
    EXPECT_TRUE(client_.isShowHidden());
    EXPECT_EQ(run("GET /", &other), "n- /A\r\nn- /MEDIA\r\nn- /TEXT\r\n");

    // Without '=' there is no value: it is never taken from an earlier request of anyone.
    EXPECT_EQ(run("SERVICE ShowHidden", &other), "-E SERVICE ShowHidden %E004: Invalid value\r\n");
    EXPECT_FALSE(other.isShowHidden());
    EXPECT_TRUE(client_.isShowHidden());
}

struct ValueSizeCase {
    const char* name;
    std::string value; // as sent, escaped
    bool accepted;
};

class SetValueSize : public testing::TestWithParam<ValueSizeCase> {
protected:
    Qx3TestTree tree_;
    RecordingClient client_;
    DirectRunner runner_;
};

// The unescaped value must fit the 4096-byte buffer: what counts is its length after
// unescaping, not as sent.
TEST_P(SetValueSize, IsRefusedWhenItsUnescapedTextDoesNotFit)
{
    const std::string answer = runner_.run(&client_, lineOf("SET /TEXT.Long=" + GetParam().value));
    std::string stored;
    tree_.longText().getValue(stored);
    if (GetParam().accepted) {
        EXPECT_EQ(answer.compare(0, 14, "pw /TEXT.Long="), 0) << answer.substr(0, 40);
        EXPECT_FALSE(stored.empty());
    } else {
        EXPECT_EQ(answer, "pE /TEXT.Long %E004: Invalid value\r\n");
        EXPECT_EQ(stored, "") << "left unchanged";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Qx3, SetValueSize,
    testing::Values(ValueSizeCase{"Plain4095", std::string(4095, 'x'), true},
                    ValueSizeCase{"Plain4096", std::string(4096, 'x'), false},
                    ValueSizeCase{"Plain8000", std::string(8000, 'x'), false},
                    ValueSizeCase{"Escaped4000Is4000", repeat("\\(", 4000), true},
                    ValueSizeCase{"MixedOver4095", repeat("\\(", 2100) + std::string(2000, 'y'), false},
                    ValueSizeCase{"UnknownEscapesCountTwice", repeat("\\x", 2048), false}),
    [](const testing::TestParamInfo<ValueSizeCase>& testInfo) { return std::string(testInfo.param.name); });

TEST_F(Qx3ProcessorTest, LongestAcceptedLineIs8191CharactersWithItsLf)
{
    // "SET /TEXT.Long=" is 15 characters; 4087 escaped '(' and one 'a' make 8190 with the LF.
    const std::string value = repeat("\\(", 4087) + "a";
    const std::string line = "SET /TEXT.Long=" + value + "\n";
    ASSERT_EQ(line.size(), 8191u);
    const std::string answer = runner_.run(&client_, line);
    EXPECT_EQ(answer, "pw /TEXT.Long=" + repeat("\\(", 2047) + "\r\n") << "listed as a snapshot of 2047";
    EXPECT_EQ(longText(), std::string(4087, '(') + "a");
}

struct OverlongCase {
    const char* name;
    std::string line; // as the framer hands it on
};

class OverlongLine : public testing::TestWithParam<OverlongCase> {
protected:
    Qx3TestTree tree_;
    RecordingClient client_;
    DirectRunner runner_;
};

// A line longer than a message keeps has lost its line end: "Syntax error" with the kept
// characters, never code 9 (drivers match on the code), outside any signature block since
// the line was never parsed, and nothing of it runs.
TEST_P(OverlongLine, IsASyntaxErrorShowingWhatWasKept)
{
    const std::string& line = GetParam().line;
    const std::string answer = runner_.run(&client_, line);
    EXPECT_EQ(answer, "-E " + line.substr(0, 8191) + " %E001: Syntax error\r\n");
    std::string stored;
    tree_.longText().getValue(stored);
    EXPECT_EQ(stored, "") << "nothing of it runs";
}

INSTANTIATE_TEST_SUITE_P(
    Qx3, OverlongLine,
    testing::Values(OverlongCase{"SetOf8192WithLf", "SET /TEXT.Long=" + std::string(8176, 'z') + "\n"},
                    OverlongCase{"CrCutOffBeforeItsLf", "SET /TEXT.Long=" + std::string(8175, 'z') + "\r\n"},
                    OverlongCase{"WithSignature", "0001#GET /A.B" + std::string(9000, ' ') + "\r\n"},
                    OverlongCase{"HeldByTheFramer", "SET /TEXT.Long=" + std::string(8177, 'z')}),
    [](const testing::TestParamInfo<OverlongCase>& testInfo) { return std::string(testInfo.param.name); });

class RecordingRedundancy : public CpuRedundancyHandlerInterface {
public:
    void forwardQx3Command(const char* line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
};

struct ForwardCase {
    const char* name;
    std::string request;
    std::vector<std::string> forwarded;
};

class RedundancyForwarding : public testing::TestWithParam<ForwardCase> {
protected:
    void SetUp() override { CommandProcessor::setRedundancyHandler(&redundancy_); }
    void TearDown() override { CommandProcessor::setRedundancyHandler(nullptr); }

    Qx3TestTree tree_;
    RecordingClient client_;
    DirectRunner runner_;
    RecordingRedundancy redundancy_;
};

// SET and CALL reach the hook as sent, before they run and whatever their outcome; nothing
// else does.
TEST_P(RedundancyForwarding, ForwardsStateChangingCommandsOnly)
{
    runner_.run(&client_, lineOf(GetParam().request));
    EXPECT_EQ(redundancy_.lines, GetParam().forwarded);
}

INSTANTIATE_TEST_SUITE_P(
    Qx3, RedundancyForwarding,
    testing::Values(ForwardCase{"Set", "SET /A.B=2", {"SET /A.B=2\r\n"}},
                    ForwardCase{"FailingSet", "SET /A.RO=2", {"SET /A.RO=2\r\n"}},
                    ForwardCase{"Call", "CALL /A:m(1)", {"CALL /A:m(1)\r\n"}},
                    ForwardCase{"FailingCall", "CALL /NOSUCH:m()", {"CALL /NOSUCH:m()\r\n"}},
                    ForwardCase{"SignedSet", "00F1#SET /A.B=2", {"00F1#SET /A.B=2\r\n"}},
                    ForwardCase{"Get", "GET /A.B", {}}, ForwardCase{"Open", "OPEN /A", {}},
                    ForwardCase{"Service", "SERVICE ShowHidden=1", {}},
                    ForwardCase{"RefusedLine", "SET /A.*=2", {}}),
    [](const testing::TestParamInfo<ForwardCase>& testInfo) { return std::string(testInfo.param.name); });

struct GateCase {
    const char* request;
    bool allowedWithoutLogin;
};

// Every client is logged in, so the gate refuses nothing in the daemon; its rule for a client
// that is not stays as it is.
TEST(Qx3LoginGate, LetsAClientThatIsNotLoggedInReadOnlyTheRootLoginAndDeviceInfo)
{
    const std::vector<GateCase> cases = {
        {"GET /", true},
        {"GET /LOGIN", true},
        {"CALL /LOGIN:login(x)", true},
        {"GETALL /DEVICEINFO", true},
        {"GET /MEDIA", false},
        {"CALL /MEDIA/XP/VIDEO:switch(1,2)", false},
        {"SET /LOGIN.User=x", false},
        {"SERVICE", false},
        {"OPEN", false},
    };
    Qx3CommandParser parser;
    for (const GateCase& c : cases) {
        Qx3ProtocolMessage message(lineOf(c.request).c_str(), nullptr);
        ASSERT_EQ(parser.parse(&message), 0u) << c.request;
        EXPECT_EQ(QX3CommandProcessor::isCommandAllowed(false, message), c.allowedWithoutLogin) << c.request;
        EXPECT_TRUE(QX3CommandProcessor::isCommandAllowed(true, message)) << c.request;
    }
}

TEST_F(Qx3ProcessorTest, EveryClientIsLoggedIn)
{
    EXPECT_TRUE(client_.isLoggedIn());
    EXPECT_EQ(run("SET /A.B=5"), "pw /A.B=5\r\n");
}

TEST_F(Qx3ProcessorTest, MessageOfAnotherProtocolIsLeftAlone)
{
    class OtherMessage : public ProtocolMessage {
    public:
        OtherMessage() : ProtocolMessage("GET /A.B\r\n", nullptr) {}
        uint32_t execute() override { return 0; }
    } other;
    QX3CommandProcessor processor;
    processor.executeMessage(&other);
    EXPECT_STREQ(other.Response::getText(), "");
}

} // namespace
