/*
 * Exercises Mcu::Node: the fallback names and statuses of a bare node, reads by descriptor on
 * TableNode, change reports, and the static tree operations. McuNodeReports places a
 * Qx3TranslatorNode for a TableNode under a protocol root and subscribes it. Each report raised on
 * the Mcu side then reaches the RecordingNotificationGenerator as a "changed /path.Property=value"
 * event. McuTree installs a small NamedNode tree as the Mcu root for each test and restores the
 * previous root afterwards. Path lookup, links, depth limits, kinds, indexes, path building and
 * path hashes are all checked against that tree.
 */
#include "nodes/McuNode.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../nodes/RecordingNotificationGenerator.hpp"
#include "TestMcuNodes.hpp"
#include "nodes/McuNodeEventListener.hpp"
#include "nodes/Qx3TranslatorNode.hpp"

namespace {

using Events = std::vector<std::string>;

// A plain node with a name of its own, for the tree operations.
class NamedNode : public Mcu::Node {
public:
    // The name is copied into a std::string, so the text passed in need not outlive the node; kind
    // defaults to 0.
    explicit NamedNode(const char* name, uint32_t kind = 0) : name_(name), kind_(kind) {}
    const char* getName() override { return name_.c_str(); }
    uint32_t kind() override { return kind_; }

private:
    std::string name_;
    uint32_t kind_;
};

TEST(McuNode, namesOfTheRootAndOfUnnamedNodes)
{
    Mcu::Node plain;
    // nameOf accepts null, and each of the three cases has its own fixed text.
    EXPECT_STREQ(Mcu::Node::nameOf(nullptr), "WAT");
    EXPECT_STREQ(Mcu::Node::nameOf(Mcu::Node::getRoot()), "");
    EXPECT_STREQ(Mcu::Node::nameOf(&plain), "UNDEFINED");
    EXPECT_STREQ(plain.getDescription(), "");
    // The base get and set answer 2 for any name, even with a null buffer and a size of 0.
    EXPECT_EQ(plain.get("x", nullptr, 0), 2);
    EXPECT_EQ(plain.set("x", nullptr, 0), 2);
}

TEST(McuNode, onlyReadWriteDescriptorsAreReadByDescriptor)
{
    TableNode node;
    int32_t value = 0;
    EXPECT_EQ(node.getByDescriptor(&TableNode::name, &value, sizeof value), 2);
    EXPECT_EQ(node.gets, 0) << "a read-only descriptor does not reach get";
    // Reset is refused with the same 2, while Level is read and yields 3.
    EXPECT_EQ(node.getByDescriptor(&TableNode::reset, &value, sizeof value), 2);
    EXPECT_EQ(node.getByDescriptor(&TableNode::level, &value, sizeof value), 0);
    EXPECT_EQ(value, 3);
    node.setRefuseByDescriptor(true);
    // Once the node itself refuses, even the readable Level descriptor answers 2.
    EXPECT_EQ(node.getByDescriptor(&TableNode::level, &value, sizeof value), 2);
}

// Members are destroyed in reverse order: the translator, which holds node's address, goes before
// node, and recorder outlives both.
class McuNodeReports : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The translator is added before it subscribes, and TearDown undoes the two steps in the
        // opposite order, so it is subscribed only while it sits in the tree.
        root->addChild(translator);
        translator->subscribe();
    }
    void TearDown() override
    {
        translator->unsubscribe();
        root->removeChild(translator);
    }

    RecordingNotificationGenerator recorder;
    TableNode node;
    std::shared_ptr<Qx3Node> root = std::make_shared<Qx3Node>("");
    std::shared_ptr<Qx3TranslatorNode> translator = std::make_shared<Qx3TranslatorNode>(&node);
};

TEST_F(McuNodeReports, reportAllNotifiesEveryPropertyButNoMethod)
{
    // The properties are reported in table order, Name then Level; method entries add no event.
    Mcu::Node::reportAllChanged(&node, 0);
    EXPECT_EQ(recorder.events(), (Events{"changed /TABLE.Name=ZR2S", "changed /TABLE.Level=3"}));
}

TEST_F(McuNodeReports, reportsWithoutAMatchingPropertyOrTranslatorAreIgnored)
{
    // None of these four reports reaches the recorder. They are a descriptor with no matching
    // property, a null descriptor, index 1, and a TableNode that has no translator.
    Mcu::Node::reportChanged(&node, &TableNode::skipped, 0);
    Mcu::Node::reportChanged(&node, nullptr, 0);
    Mcu::Node::reportChangedByIndex(&node, 1, 0);
    TableNode stranger;
    Mcu::Node::reportAllChanged(&stranger, 0);
    EXPECT_TRUE(recorder.events().empty());
    // A report by name on the subscribed node still gets through, which shows the recorder was
    // listening all along.
    Mcu::Node::reportChangedByName(&node, "Level", 0);
    EXPECT_EQ(recorder.events(), Events{"changed /TABLE.Level=3"});
}

TEST_F(McuNodeReports, aDestroyedTranslatorIsNoLongerReached)
{
    // A second translator takes the node over; the first one's end must not drop it.
    auto second = std::make_shared<Qx3TranslatorNode>("SECOND", nullptr);
    // SECOND is built with no node and attached afterwards, taking over node's reports.
    second->attach(&node);
    root->addChild(second);
    second->subscribe();
    translator->unsubscribe();
    root->removeChild(translator);
    // After the first translator is destroyed, reports must reach SECOND alone.
    translator.reset();
    recorder.clear();
    Mcu::Node::reportChangedByName(&node, "Level", 0);
    EXPECT_EQ(recorder.events(), Events{"changed /SECOND.Level=3"});
    second->unsubscribe();
    root->removeChild(second);
    second.reset();
    recorder.clear();
    Mcu::Node::reportChangedByName(&node, "Level", 0);
    // With no translator left for node, the same report produces no event.
    EXPECT_TRUE(recorder.events().empty());
    // A new translator is set up so that TearDown has one to unsubscribe and remove.
    translator = std::make_shared<Qx3TranslatorNode>(&node);
    root->addChild(translator);
    translator->subscribe();
}

// A tree of its own installed as the root: A (with a link L holding C), B under A.
class McuTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The previous root is saved so TearDown can restore it for the other suites.
        previousRoot = Mcu::Node::getRoot();
        Mcu::Node::setRoot(root);
        ASSERT_TRUE(Mcu::Node::addChild(root, a));
        ASSERT_TRUE(Mcu::Node::addChild(a, b));
        // C is added below the link, so it is reached only through the link and not through A's
        // children.
        Mcu::Node::insertLink(a, link);
        ASSERT_TRUE(Mcu::Node::addChild(link, c));
    }
    void TearDown() override
    {
        // The old root is restored before the tree is deleted, so the Mcu root never points at
        // freed nodes.
        Mcu::Node::setRoot(previousRoot);
        delete root; // owns the rest
    }

    Mcu::Node* previousRoot = nullptr;
    NamedNode* root = new NamedNode("");
    NamedNode* a = new NamedNode("A", 1);
    NamedNode* b = new NamedNode("B", 1);
    // The link bears A's name, so a path through "/A" can continue into the link's children; that
    // is how "/A/C" finds C.
    NamedNode* link = new NamedNode("A", 1);
    NamedNode* c = new NamedNode("C", 2);
};

struct PathCase {
    const char* path;
    // Only this many characters of path are read: "/A/B/NOPE" with 4 stops at "/A/B".
    uint16_t length;
    const char* found; // name path of the result, or null
};

class McuPaths : public McuTree, public ::testing::WithParamInterface<PathCase> {};

TEST_P(McuPaths, findByPathWalksNamesAndLinks)
{
    const PathCase& pathCase = GetParam();
    Mcu::Node* found = Mcu::Node::findByPath(pathCase.path, pathCase.length);
    if (pathCase.found == nullptr) {
        EXPECT_EQ(found, nullptr);
        return;
    }
    ASSERT_NE(found, nullptr);
    char text[64];
    // The path is built relative to the installed root, so the expected texts start at "/".
    Mcu::Node::buildPath(found, text, sizeof text, root);
    EXPECT_STREQ(text, pathCase.found);
}

// Per these cases, a path must start with '/' and a backslash also separates names. A lone "/"
// gives the root, while an unknown name, a null path or a 20-character single name gives null.
INSTANTIATE_TEST_SUITE_P(Cases, McuPaths,
                         ::testing::Values(PathCase{"/A/B", 4, "/A/B"}, PathCase{"A/B", 4, nullptr},
                                           PathCase{"/", 1, "/"}, PathCase{"/A\\B", 4, "/A/B"},
                                           PathCase{"/A/B/NOPE", 4, "/A/B"}, PathCase{"/A/C", 4, "/A/C"},
                                           PathCase{"/A/X", 4, nullptr}, PathCase{nullptr, 4, nullptr},
                                           PathCase{"/AAAAAAAAAAAAAAAAAAA", 20, nullptr}),
                         [](const auto& testInfo) { return std::to_string(testInfo.index); });

TEST_F(McuTree, linksBelongToTheNodeBeforeThem)
{
    // The link is a child of root that follows A, resolves to A and is A's next link; C stays out
    // of A's own children.
    EXPECT_TRUE(link->isLink());
    EXPECT_EQ(Mcu::Node::resolve(link), a);
    EXPECT_EQ(Mcu::Node::nextLink(a), link);
    EXPECT_EQ(a->findChild("C"), nullptr);
    EXPECT_EQ(link->getParent(), root);
    // Inserting the same link again adds no second copy after it.
    Mcu::Node::insertLink(a, link);
    EXPECT_EQ(Mcu::Node::nextLink(link), nullptr) << "a link already in place is not inserted twice";
}

TEST_F(McuTree, addChildRefusesWhatWouldBreakTheTree)
{
    EXPECT_FALSE(Mcu::Node::addChild(root, b)) << "b has a parent";
    auto* twin = new NamedNode("B");
    EXPECT_FALSE(Mcu::Node::addChild(a, twin)) << "a child of that name is listed";
    EXPECT_EQ(twin->getParent(), a);
    delete twin;

    // Fifteen levels below the root: the deepest parent a child may get.
    Mcu::Node* deepest = b;
    for (int level = 3; level <= 15; ++level) {
        auto* next = new NamedNode("D");
        ASSERT_TRUE(Mcu::Node::addChild(deepest, next));
        deepest = next;
    }
    // A node at level 16, with 15 ancestors, is still accepted; its child at level 17 is refused
    // and deleted here.
    auto* tooDeep = new NamedNode("D");
    EXPECT_TRUE(Mcu::Node::addChild(deepest, tooDeep)) << "15 ancestors are allowed";
    auto* refused = new NamedNode("E");
    EXPECT_FALSE(Mcu::Node::addChild(tooDeep, refused));
    delete refused;
}

TEST_F(McuTree, kindWalksAndIndexes)
{
    // other becomes root's third child, after A and the link. C is also kind 2 but sits below the
    // link, so the search on root returns other.
    auto* other = new NamedNode("K", 2);
    ASSERT_TRUE(Mcu::Node::addChild(root, other));
    EXPECT_EQ(Mcu::Node::findChildOfKind(root, 2), other);
    EXPECT_EQ(Mcu::Node::nextOfKind(a), link);
    // Kind 1 counts A and the link among root's children; B lies one level lower.
    EXPECT_EQ(Mcu::Node::countOfKind(root, 1), 2);
    // Without the flag, other's index 2 counts all of root's children. With the flag it is 0. A
    // node that is not a child of root gives 255.
    EXPECT_EQ(Mcu::Node::indexOf(root, other, false), 2);
    EXPECT_EQ(Mcu::Node::indexOf(root, other, true), 0);
    EXPECT_EQ(Mcu::Node::indexOf(root, b, false), 255);
}

TEST_F(McuTree, pathsAreBuiltWithinTheBufferAndHashedBack)
{
    char text[5];
    // Five bytes hold "/A/B" plus its terminator, and the return is the 4 characters written.
    EXPECT_EQ(Mcu::Node::buildPath(b, text, sizeof text, root), 4);
    EXPECT_STREQ(text, "/A/B");
    char tiny[3];
    // In three bytes the path stops at "/A" and 2 is returned.
    EXPECT_EQ(Mcu::Node::buildPath(b, tiny, sizeof tiny, root), 2);
    EXPECT_STREQ(tiny, "/A");
    // A base that is not an ancestor of b, or no base at all, gives 0.
    EXPECT_EQ(Mcu::Node::buildPath(b, text, sizeof text, c), 0);
    EXPECT_EQ(Mcu::Node::buildPath(b, text, sizeof text, nullptr), 0);

    // A hash taken from null or from a given base finds the same node again when searched from
    // that base.
    EXPECT_EQ(Mcu::Node::findByHash(Mcu::Node::pathHash(b, nullptr), nullptr), b);
    EXPECT_EQ(Mcu::Node::findByHash(Mcu::Node::pathHash(b, a), a), b);
    EXPECT_NE(Mcu::Node::pathHash(link, nullptr), Mcu::Node::pathHash(a, nullptr)) << "a link hashes apart";
    // Appending b to A's chain works once; the repeat is refused, and b remains A's next.
    EXPECT_TRUE(Mcu::Node::appendToChain(a, b));
    EXPECT_FALSE(Mcu::Node::appendToChain(a, b));
    EXPECT_EQ(a->getChainNext(), b);
}

} // namespace
