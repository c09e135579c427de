/*
 * Tests the log channel of a board port. A LogNode under /SYS/IB1/PORT1 keeps two minimum levels
 * in a settings store and sends each level to the board as a LogSettings message through a
 * capturing output. It also takes board log entries from a PbLogReceiver into its LastMessage
 * properties, and copies entries at or above the system level to the port's recording log. Tests
 * that need stored levels call loadSettings first, and a restart is simulated by restarting the
 * store and rebuilding the tree.
 */
#include "boardlink/LogNode.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ChannelFixtures.hpp"
#include "PbLog/LogMessage.pb.h"
#include "PbLog/LogSettingsMessage.pb.h"
#include "RecordingLog.hpp"
#include "SettingsStore.hpp"
#include "TempRoot.hpp"
#include "boardlink/QxPbMessageType.hpp"

namespace {

// Builds a board log entry. The level is cast straight to the enum, so tests use numbers 0 to 4,
// read as DEBUG to FATAL by the names table below.
LogMessage entry(int level, const std::string& tag, const std::string& text, int32_t parameter = 7)
{
    LogMessage message;
    message.set_level(static_cast<LogMessage::Level>(level));
    message.set_tag(tag);
    message.set_message(text);
    message.set_parameter(parameter);
    return message;
}

// /SYS/IB1/PORT1/LOG over a fresh settings store.
class LogChannel : public ::testing::Test {
protected:
    void SetUp() override { build(); }
    // Called from SetUp and again after a simulated restart. It hangs the node under PORT1 and
    // registers it as the receiver's updater, so delivered Log messages reach it.
    void build()
    {
        root = std::make_shared<Qx3Node>("");
        auto sys = std::make_shared<Qx3Node>("SYS");
        auto board = std::make_shared<Qx3Node>("IB1");
        port = std::make_shared<Qx3Node>("PORT1");
        node = std::make_shared<LogNode>("LOG", "PORT_I1", &output, &portLog);
        root->addChild(sys);
        sys->addChild(board);
        board->addChild(port);
        port->addChild(node);
        receiver = std::make_unique<PbLogReceiver>();
        receiver->addUpdater(node.get());
    }
    // Reads a property through its toString into a zeroed 256-byte buffer.
    std::string text(const char* property)
    {
        char buffer[256] = {};
        node->findProperty(property)->toString(buffer, sizeof buffer);
        return buffer;
    }
    // Fails the test if anything other than LogSettings was sent, then lists each message's
    // minlevel in sending order.
    std::vector<uint32_t> minLevelsSent()
    {
        std::vector<uint32_t> levels;
        for (size_t i = 0; i < output.sent().size(); ++i) {
            EXPECT_EQ(output.sent()[i].type, QxPbMessageType::LogSettings);
            levels.push_back(output.at<LogSettingsMessage>(i).minlevel());
        }
        return levels;
    }

    TempRoot tempRoot;
    SettingsStore store{tempRoot};
    CapturingOutput output;
    RecordingLog portLog;
    std::shared_ptr<Qx3Node> root;
    std::shared_ptr<Qx3Node> port;
    std::shared_ptr<LogNode> node;
    std::unique_ptr<PbLogReceiver> receiver;
};

TEST_F(LogChannel, AFreshDatabaseGivesErrorAndTheBoardLevel3)
{
    node->loadSettings();
    EXPECT_EQ(text("LogMinimumLevel"), "ERROR");
    EXPECT_EQ(text("SystemLogMinimumLevel"), "ERROR");
    // Both levels default to ERROR, which goes out as 3, once per level.
    EXPECT_EQ(minLevelsSent(), (std::vector<uint32_t>{3, 3}));
    EXPECT_EQ(store.rows("SELECT prop, value FROM props ORDER BY prop"),
              (std::vector<std::string>{"LogMinimumLevel|ERROR", "SystemLogMinimumLevel|ERROR"}));
}

TEST_F(LogChannel, ASetReachesTheBoardOnceAndSurvivesARestart)
{
    node->loadSettings();
    output.clear();
    char level[] = "notice";
    // The length 6 covers "notice" without its terminator; the lowercase name is accepted and sent
    // as 1.
    ASSERT_EQ(node->setProperty("LogMinimumLevel", level, 6, 0), 0u);
    EXPECT_EQ(minLevelsSent(), (std::vector<uint32_t>{1}));
    // Setting the value already held sends nothing further.
    ASSERT_EQ(node->setProperty("LogMinimumLevel", level, 6, 0), 0u);
    EXPECT_EQ(minLevelsSent(), (std::vector<uint32_t>{1}));

    node->setLogMinimumLevel(2);
    // A direct set of 2 sends two messages, and repeating it sends one more.
    EXPECT_EQ(minLevelsSent(), (std::vector<uint32_t>{1, 2, 2}));
    node->setLogMinimumLevel(2);
    EXPECT_EQ(minLevelsSent(), (std::vector<uint32_t>{1, 2, 2, 2}));

    // The store restarts and the node is dropped before build, so the level read back can only
    // come from the database.
    store.restart();
    node.reset();
    output.clear();
    build();
    node->loadSettings();
    EXPECT_EQ(text("LogMinimumLevel"), "WARNING");
    EXPECT_EQ(minLevelsSent(), (std::vector<uint32_t>{2, 2}));
}

TEST_F(LogChannel, EntriesFromTheSystemLevelOnAreCopiedOnOneLine)
{
    node->loadSettings();
    struct Case {
        int level;
        bool copied;
    };
    for (const Case& c : {Case{0, false}, Case{2, false}, Case{3, true}, Case{4, true}}) {
        SCOPED_TRACE(c.level);
        const size_t before = portLog.lines().size();
        ASSERT_TRUE(deliver(*receiver, QxPbMessageType::Log, entry(c.level, "TAG", "text")));
        const char* const names[] = {"DEBUG", "NOTICE", "WARNING", "ERROR", "FATAL"};
        EXPECT_EQ(text("LastMessageLevel"), names[c.level]);
        EXPECT_EQ(portLog.lines().size(), before + (c.copied ? 1 : 0));
    }

    const std::string tag(40, 'T');
    ASSERT_TRUE(deliver(*receiver, QxPbMessageType::Log, entry(3, tag, "50% done\r\nforged line", -2)));
    // The property keeps only the first 32 characters, while the copied line keeps the whole tag.
    EXPECT_EQ(text("LastMessageTag"), tag.substr(0, 32));
    EXPECT_EQ(text("LastMessageParameter"), "-2");
    const RecordingLog::Line line = portLog.lines().back();
    EXPECT_EQ(line.level, 3);
    EXPECT_EQ(line.source, tag);
    // -2 read as a 32-bit unsigned code is 0xFFFFFFFE.
    EXPECT_EQ(line.code, 0xFFFFFFFEu);
    // CR and LF each become a space, so the text stays on one log line.
    EXPECT_EQ(line.text, "50% done  forged line");

    // Lowering the system level to 0 lets a DEBUG entry through.
    node->setSystemLogMinimumLevel(0);
    const size_t before = portLog.lines().size();
    ASSERT_TRUE(deliver(*receiver, QxPbMessageType::Log, entry(0, "T", "debug")));
    EXPECT_EQ(portLog.lines().size(), before + 1);
}

TEST_F(LogChannel, UnparsedEntriesAndSetsOfTheLastValuesChangeNothing)
{
    // The last argument false marks the message as failing to parse, so no property or log line
    // changes.
    ASSERT_TRUE(deliver(*receiver, QxPbMessageType::Log, entry(3, "TAG", "text"), false));
    EXPECT_EQ(text("LastMessageTag"), "");
    EXPECT_TRUE(portLog.lines().empty());
    char value[] = "x";
    for (const char* name :
         {"LastMessageLevel", "LastMessageTag", "LastMessageText", "LastMessageParameter"}) {
        // The LastMessage properties take no sets; each answers 7.
        EXPECT_EQ(node->setProperty(name, value, 1, 0), 7u) << name;
    }
}

} // namespace
