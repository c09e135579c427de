/*
 * Runs requests through QX3CommandProcessor against a small tree and feeds the answer text into
 * Qx3ResponseBuffer, so the client's block cutting and Qx3ResponseParser are checked against what
 * the server really writes. Each request carries the signature BEEF. The buffer reports the answer
 * block to the Collector with that signature, AnswerLines splits the block into lines, and the
 * parser reads those lines. SetUp installs a new tree as the NodeStructure root before each test,
 * and TearDown resets the root again.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "nodes/NodeStructure.hpp"
#include "nodes/PropertyInteger.hpp"
#include "nodes/PropertyText.hpp"
#include "nodes/Qx3Node.hpp"
#include "protocols/dispatch/ChangeEvent.hpp"
#include "protocols/dispatch/NotificationGenerator.hpp"
#include "protocols/dispatch/ProtocolClient.hpp"
#include "protocols/dispatch/ProtocolNotification.hpp"
#include "protocols/qx3/QX3CommandProcessor.hpp"
#include "protocols/qx3/Qx3Notification.hpp"
#include "protocols/qx3/Qx3ProtocolMessage.hpp"
#include "protocols/qx3client/BoardCommand.hpp"
#include "protocols/qx3client/Qx3ResponseBuffer.hpp"
#include "protocols/qx3client/Qx3ResponseParser.hpp"

// The client side reading what our own QX3 engine answers: requests are run through the
// engine against a small tree and the answer text is cut and parsed as if it came off the wire.
namespace {

// Discards every response handed to it, since the tests read the answer from the message instead.
// On destruction it removes itself from the NotificationGenerator singleton, so no notification is
// sent to it afterwards.
class SilentClient : public ProtocolClient {
public:
    SilentClient() : ProtocolClient(ProtocolType::Qx3) {}
    ~SilentClient() override { NotificationGenerator::getInstance()->removeClient(this); }
    void sendResponse() override { getResponse().clear(); }
};

// Keeps each block with its signature, and each notification as "kind path property=value".
// Returning 1 takes the notification, so it is not left inside the block text.
class Collector : public Qx3ResponseListenerInterface {
public:
    void onAnswerBlock(const String& text, uint16_t signature) override
    {
        blocks.emplace_back(text.c_str());
        signatures.push_back(signature);
    }
    int onNotification(uint32_t kind, const String& path, const String& property, const String& value,
                       bool) override
    {
        changes.push_back(std::to_string(kind) + " " + path.c_str() + " " + property.c_str() + "=" +
                          value.c_str());
        return 1;
    }

    std::vector<std::string> blocks;
    std::vector<uint16_t> signatures;
    std::vector<std::string> changes;
};

// Uses BoardCommand only for its setResponse() line splitting. complete() does nothing because
// there is no owner to report to.
class AnswerLines : public BoardCommand {
public:
    explicit AnswerLines(const std::string& block) : BoardCommand(nullptr, nullptr, 0, 0, nullptr, "", "")
    {
        setResponse(block.c_str());
    }
    void complete() override {}
};

class EngineAnswersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The root is installed before children are added. Tree: /A with children B and C, and
        // properties Level 3, Name "x{}#y" and a read-only Serial 42.
        root = std::make_shared<Qx3Node>("");
        NodeStructure::getInstance().setRootNode(root.get());
        auto a = std::make_shared<Qx3Node>("A");
        root->addChild(a);
        a->addChild(std::make_shared<Qx3Node>("B"));
        a->addChild(std::make_shared<Qx3Node>("C"));
        level = std::make_shared<PropertyInteger>("Level", 3);
        // The braces and '#' in this value must travel escaped inside the answer block, or the
        // buffer would read them as block text. Reading back "x{}#y" proves they were escaped and
        // then unescaped.
        auto name = std::make_shared<PropertyText>("Name", "x{}#y", 64);
        auto serial = std::make_shared<PropertyInteger>("Serial", 42);
        serial->setReadOnly(true);
        a->addProperty(level);
        a->addProperty(name);
        a->addProperty(serial);
    }
    void TearDown() override { NodeStructure::getInstance().resetRoot(); }

    // The answer block of one signed request, as the client's response buffer delivers it.
    Qx3ResponseParser::Lines ask(const std::string& request)
    {
        // "BEEF#" signs the request, and the engine's answer block has to come back with signature
        // 0xbeef.
        Qx3ProtocolMessage message(("BEEF#" + request + "\r\n").c_str(), &client);
        engine.executeMessage(&message);
        const size_t before = collector.blocks.size();
        // One request must yield exactly one block. Otherwise empty lines are returned, so the
        // parse that follows fails with a wrong line count instead of reading a stale block.
        buffer.append(message.Response::getText());
        EXPECT_EQ(collector.blocks.size(), before + 1) << request;
        if (collector.blocks.size() != before + 1) {
            return {};
        }
        EXPECT_EQ(collector.signatures.back(), 0xbeef);
        return AnswerLines(collector.blocks.back()).getResponseLines();
    }

    std::shared_ptr<Qx3Node> root;
    std::shared_ptr<PropertyInteger> level;
    SilentClient client;
    QX3CommandProcessor engine;
    Collector collector;
    Qx3ResponseBuffer buffer{&collector};
    Qx3ResponseParser parser;
};

TEST_F(EngineAnswersTest, ListingsOfGetAndGetAll)
{
    NameList children;
    // Children are listed in the order they were added: B, then C.
    ASSERT_EQ(parser.parseChildNodeList(ask("GET /A"), children), 0u);
    ASSERT_EQ(children.count(), 2u);
    EXPECT_STREQ(children.at(0), "B");
    EXPECT_STREQ(children.at(1), "C");

    NameList names;
    PropertySnapshotList properties;
    MethodNameList methods;
    ASSERT_EQ(parser.parseNodeListing(ask("GETALL /A"), names, properties, methods), 0u);
    EXPECT_EQ(names.count(), 2u);
    // GETALL lists the properties in the order they were added (Level, Name, Serial), so index 1
    // is Name and index 2 is Serial.
    ASSERT_EQ(properties.count(), 3u);
    EXPECT_STREQ(properties.at(1)->name, "Name");
    EXPECT_STREQ(properties.at(1)->value, "x{}#y");
    EXPECT_EQ(properties.at(1)->readOnly, 0);
    EXPECT_STREQ(properties.at(2)->name, "Serial");
    EXPECT_EQ(properties.at(2)->readOnly, 1);

    String value;
    ASSERT_EQ(parser.parseGetResponse(ask("GET /A.Name"), value), 0u);
    EXPECT_STREQ(value.c_str(), "x{}#y");
}

TEST_F(EngineAnswersTest, SingleLineAnswersAndErrors)
{
    // Writing the read-only Serial gives 7, a missing node or member gives 2, and "GET A" without
    // a leading '/' gives 1.
    EXPECT_EQ(parser.parseSetResponse(ask("SET /A.Level=5"), nullptr, 0), 0u);
    EXPECT_EQ(parser.parseSetResponse(ask("SET /A.Serial=5"), nullptr, 0), 7u);
    EXPECT_EQ(parser.parseOpenResponse(ask("OPEN /A")), 0u);
    EXPECT_EQ(parser.parseOpenResponse(ask("OPEN /Z")), 2u);
    EXPECT_EQ(parser.parseCloseResponse(ask("CLOSE /A")), 0u);
    String value;
    EXPECT_EQ(parser.parseGetResponse(ask("GET /A.Missing"), value), 2u);
    String method;
    String result;
    EXPECT_EQ(parser.parseCallResponse(ask("CALL /A:missing()"), method, result), 2u);
    NameList names;
    EXPECT_EQ(parser.parseChildNodeList(ask("GET /A/Z"), names), 2u);
    EXPECT_EQ(parser.parseChildNodeList(ask("GET A"), names), 1u);
}

TEST_F(EngineAnswersTest, ChangeLinesInsideAndOutsideBlocks)
{
    // Formats the line the server would send when Level changes, and takes its text to feed to the
    // buffer by hand.
    ChangeEvent event(ChangeKind::Changed, level->getOwner(), level.get());
    ProtocolNotification change("");
    formatQx3Notification(event, change);
    const std::string line = change.getText();

    // The line is fed once on its own and once more inside an answer block. Both copies reach the
    // listener as "1 /A Level=3", and the block keeps only the Serial line.
    buffer.append(line.c_str());
    Qx3ProtocolMessage message("BEEF#GET /A.Serial\r\n", &client);
    engine.executeMessage(&message);
    std::string answer = message.Response::getText();
    // A notification written between the lines of an answer block.
    answer.insert(answer.find("\r\n") + 2, line);
    buffer.append(answer.c_str());

    EXPECT_EQ(collector.changes, (std::vector<std::string>{"1 /A Level=3", "1 /A Level=3"}));
    ASSERT_EQ(collector.blocks.size(), 1u);
    EXPECT_EQ(collector.blocks[0], "pr /A.Serial=42\r\n");
}

} // namespace
