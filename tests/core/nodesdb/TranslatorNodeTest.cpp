/*
 * Tests Qx3TranslatorNode, which shows a board-side Mcu::Node as a Qx3Node: its descriptors become
 * properties or methods, and values are read from and set in the board node on each access.
 * TableNode and Mcu::DemoNode serve as board nodes, and the helpers turn listed properties and
 * methods into name vectors for comparison. The tests cover table order and skipped kinds, a
 * node's refusals, buffer limits on text, binary and method answers, and notifications on accepted
 * sets.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../nodes/PropertyTestSupport.hpp"
#include "../nodes/RecordingNotificationGenerator.hpp"
#include "TestMcuNodes.hpp"
#include "nodes/McuDemoNode.hpp"
#include "nodes/Qx3TranslatorNode.hpp"
#include "nodes/Qx3TranslatorProperties.hpp"

namespace {

using Events = std::vector<std::string>;

// Names in listed order, with "(ro)" on read-only ones.
std::vector<std::string> propertyNames(Qx3Node& node)
{
    PropertySnapshotList records;
    node.listProperties(records);
    std::vector<std::string> names;
    for (uint32_t i = 0; i < records.count(); ++i) {
        names.push_back(std::string(records.at(i)->name) + (records.at(i)->readOnly ? "(ro)" : ""));
    }
    return names;
}

std::vector<std::string> methodNames(Qx3Node& node)
{
    MethodNameList methods;
    node.listMethods(methods);
    std::vector<std::string> names;
    for (uint32_t i = 0; i < methods.count(); ++i) {
        names.emplace_back(methods.at(i));
    }
    return names;
}

TEST(TranslatorNode, everyDescriptorBecomesAPropertyOrAMethodInTableOrder)
{
    TableNode node;
    Qx3TranslatorNode translator(&node);
    EXPECT_STREQ(translator.getName(), "TABLE");
    // Skipped is shown as neither a property nor a method, and reset becomes a method.
    EXPECT_EQ(propertyNames(translator), (std::vector<std::string>{"Name(ro)", "Level"}));
    EXPECT_EQ(methodNames(translator), std::vector<std::string>{"reset"});
    String text;
    ASSERT_EQ(translator.describe(1, "Name", text), Qx3Error::success);
    EXPECT_STREQ(text.c_str(), "[text] Name of the product");
    ASSERT_EQ(translator.describe(2, "reset", text), Qx3Error::success);
    EXPECT_STREQ(text.c_str(), "[text] Resets");
    // reset takes one parameter.
    EXPECT_EQ(translator.findMethod("reset")->getParameterCount(), 1u);

    TableNode other;
    translator.attach(&other);
    EXPECT_EQ(translator.getMcuNode(), &node) << "an attached translator keeps its node";
    // The property list also stays at two entries.
    EXPECT_EQ(propertyNames(translator).size(), 2u);
}

TEST(TranslatorNode, valuesLiveInTheBoardSideNode)
{
    TableNode node;
    Qx3TranslatorNode translator(&node);
    char value[Property::textBufferSize] = "42";
    // The set goes straight to the board node's levelValue, and the caller's text is left as it
    // was.
    ASSERT_EQ(translator.setProperty("Level", value, 2, sizeof value), Qx3Error::success);
    EXPECT_EQ(node.levelValue, 42);
    EXPECT_STREQ(value, "42");
    node.levelValue = 7;
    // A change made on the board side is seen at the next read, so the value is not kept in the
    // translator.
    EXPECT_EQ(textOf(*translator.findProperty("Level")), "7");

    std::strcpy(value, "-1");
    // TableNode answers 10 for a negative level. The translator reports this as internalError, and
    // levelValue keeps its 7.
    EXPECT_EQ(translator.setProperty("Level", value, 2, sizeof value), Qx3Error::internalError)
        << "the node's refusal is the answer";
    EXPECT_EQ(node.levelValue, 7);
}

// The board-side node is told the caller's buffer size: a long text never runs past it.
TEST(TranslatorNode, aTextIsCutToTheCallersBuffer)
{
    TableNode node;
    node.text = std::string(300, 'n');
    Qx3TranslatorNode translator(&node);
    char buffer[40];
    std::memset(buffer, '#', sizeof buffer);
    // Passes 16 as the size of a 40-byte buffer: the result is 15 'n' and a terminator, and byte
    // 16 keeps its '#'.
    ASSERT_EQ(translator.findProperty("Name")->toString(buffer, 16), Qx3Error::success);
    EXPECT_EQ(std::string(buffer), std::string(15, 'n'));
    EXPECT_EQ(buffer[16], '#');
}

TEST(TranslatorNode, anAcceptedSetNotifiesEvenWithoutAChange)
{
    RecordingNotificationGenerator recorder;
    Mcu::DemoNode demo;
    auto root = std::make_shared<Qx3Node>("");
    auto translator = std::make_shared<Qx3TranslatorNode>(&demo);
    root->addChild(translator);
    // Subscribing makes the translator report changes, and anything recorded before is cleared.
    translator->subscribe();
    recorder.clear();
    char value[Property::textBufferSize] = "true";
    ASSERT_EQ(translator->setProperty("Bool", value, 4, sizeof value), Qx3Error::success);
    std::strcpy(value, "1");
    // Setting "1" on a Bool that is already true is still reported, and the value reads as true.
    ASSERT_EQ(translator->setProperty("Bool", value, 1, sizeof value), Qx3Error::success);
    EXPECT_EQ(recorder.events(), (Events{"changed /DEMONODE.Bool=true", "changed /DEMONODE.Bool=true"}));
    translator->unsubscribe();
}

TEST(TranslatorNode, binaryLengthsAreCheckedAgainstTheArea)
{
    Mcu::DemoNode demo;
    Qx3TranslatorNode translator(&demo);
    EXPECT_EQ(textOf(*translator.findProperty("Binary")), "0001020304050607");

    Qx3TranslatorNode::PropertyBinaryTranslator binary("Blob", &demo);
    std::vector<uint8_t> big(Mcu::Node::maxBinaryLength + 1, 0xAB);
    // One byte over maxBinaryLength is refused with invalidValue.
    EXPECT_EQ(binary.setValue(big.data(), static_cast<uint32_t>(big.size())), Qx3Error::invalidValue);

    // A node claiming more bytes than its area holds.
    class Liar : public Mcu::Node {
    public:
        int32_t get(const char*, void* value, uint32_t) override
        {
            static_cast<uint8_t*>(value)[0] = 0xFF;
            static_cast<uint8_t*>(value)[1] = 0xFF;
            return 0;
        }
    } liar;
    Qx3TranslatorNode::PropertyBinaryTranslator lying("Blob", &liar);
    uint8_t out[16];
    uint32_t length = sizeof out;
    // The overlong claim is refused with internalError, and length comes back as 0, so no bytes
    // are reported.
    EXPECT_EQ(lying.getValue(out, length), Qx3Error::internalError);
    EXPECT_EQ(length, 0u);
}

TEST(TranslatorNode, aMethodAnswersInTheNodesAreaAlwaysTerminated)
{
    TableNode node;
    Qx3TranslatorNode translator(&node);
    char result[32] = {};
    // TableNode's reset writes its answer into the caller's area.
    ASSERT_EQ(translator.callMethod("reset", "now", result, sizeof result), Qx3Error::success);
    EXPECT_STREQ(result, "reset now");

    char small[8];
    std::memset(small, '#', sizeof small);
    // flood fills all 8 bytes, yet the result still ends in a terminator, leaving 7 'f'.
    ASSERT_EQ(translator.callMethod("reset", "flood", small, sizeof small), Qx3Error::success);
    EXPECT_EQ(std::string(small), "fffffff");

    Mcu::DemoNode demo;
    Qx3TranslatorNode demoTranslator(&demo);
    ASSERT_EQ(demoTranslator.callMethod("method", "hello", result, sizeof result), Qx3Error::success);
    EXPECT_STREQ(result, "Hello");
    EXPECT_EQ(demoTranslator.callMethod("method", "a,b", result, sizeof result), Qx3Error::success)
        << "one parameter: the whole text";
}

} // namespace
