/*
 * Tests how a SymlinkNode presents another subtree: /A/LINK stands for /B, and each path below it
 * resolves to a sub-symlink. A sub-symlink's name is the whole remaining path, and its parent is
 * the symlink. The fixture registers the tree with the NodeStructure singleton, so resolve, open
 * and close go through its path lookup, and a RecordingNotificationGenerator captures change
 * events as text. The tests cover listing and lookup through aliases, the weak cache of
 * sub-symlinks, notifications under the alias path, read-only aliases, disabled nodes,
 * sub-symlinks that outlive their symlink, and concurrent use. TearDown resets the singleton root
 * and the global nodesDisabled flag, so no test leaks state into the next.
 */
#include "nodes/SymlinkNode.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../nodes/PropertyTestSupport.hpp"
#include "../nodes/RecordingNotificationGenerator.hpp"
#include "../nodes/TestNodes.hpp"
#include "nodes/NodeStructure.hpp"
#include "nodes/PropertyText.hpp"

namespace {

using Events = std::vector<std::string>;

// Copies the entries out by index, so a test can compare them with a plain vector.
std::vector<std::string> namesOf(const StringList& list)
{
    std::vector<std::string> names;
    for (uint32_t i = 0; i < list.count(); ++i) {
        names.emplace_back(list.at(i));
    }
    return names;
}

// name=value, with "(ro)" for read-only records.
std::vector<std::string> recordsOf(const PropertySnapshotList& list)
{
    // One text per record, in listed order, so both the order and the read-only flags are
    // compared.
    std::vector<std::string> records;
    for (uint32_t i = 0; i < list.count(); ++i) {
        const PropertySnapshot* record = list.at(i);
        records.push_back(std::string(record->name) + "=" + record->value + (record->readOnly ? "(ro)" : ""));
    }
    return records;
}

// For a node with no parent, the path is only its own name, as the test after the symlink is gone
// shows.
std::string pathOf(const Qx3Node& node)
{
    return node.getPath().toPathString().c_str();
}

// /B/X/Y is a video node; /A/LINK presents /B and has one property of its own, Alias.
class SymlinkNodeTest : public ::testing::Test {
protected:
    // Builds root, A, LINK and root, B, X, Y. Alias is LINK's own property, not one of its target
    // B.
    void SetUp() override
    {
        root->addChild(a);
        root->addChild(b);
        b->addChild(x);
        x->addChild(y);
        alias.setDescription("[text] Own property");
        link->addProperty(&alias);
        a->addChild(link);
        // Registers the root with the singleton only once every node is linked.
        NodeStructure::getInstance().setRootNode(root.get());
    }
    void TearDown() override
    {
        // Clears the singleton's root, so later tests never reach this fixture's nodes.
        NodeStructure::getInstance().resetRoot();
        // nodesDisabled is global, so a test that sets it must not leave it set.
        Qx3Node::nodesDisabled = 0;
        // link is null after the test that destroys the symlink on purpose.
        if (link) {
            link->removeProperty(&alias);
        }
    }

    std::shared_ptr<Qx3Node> resolve(const char* path)
    {
        NodePath nodePath(path);
        return NodeStructure::getInstance().getNode(nodePath);
    }
    Qx3ErrorCode open(const char* path)
    {
        NodePath nodePath(path);
        return NodeStructure::getInstance().open(nodePath);
    }
    Qx3ErrorCode close(const char* path)
    {
        NodePath nodePath(path);
        return NodeStructure::getInstance().close(nodePath);
    }

    RecordingNotificationGenerator recorder;
    PropertyText alias{"Alias", "mine", 16};
    std::shared_ptr<Qx3Node> root = std::make_shared<Qx3Node>("");
    std::shared_ptr<Qx3Node> a = std::make_shared<Qx3Node>("A");
    std::shared_ptr<Qx3Node> b = std::make_shared<Qx3Node>("B");
    std::shared_ptr<Qx3Node> x = std::make_shared<Qx3Node>("X");
    std::shared_ptr<VideoNode> y = std::make_shared<VideoNode>("Y");
    // LINK's target is B itself, so /A/LINK/X resolves through B's children.
    std::shared_ptr<SymlinkNode> link = std::make_shared<SymlinkNode>("LINK", b);
};

TEST_F(SymlinkNodeTest, pathsBelowTheSymlinkBecomeOneSubSymlinkEach)
{
    // The symlink itself is returned as is, not wrapped.
    EXPECT_EQ(resolve("/A/LINK"), link);

    const std::shared_ptr<Qx3Node> subX = resolve("/A/LINK/X");
    ASSERT_TRUE(subX);
    EXPECT_EQ(pathOf(*subX), "/A/LINK/X");
    NameList names;
    // A sub-symlink lists its target's children, here X's only child Y.
    subX->listChildren(names, false);
    EXPECT_EQ(namesOf(names), std::vector<std::string>{"Y"});

    const std::shared_ptr<Qx3Node> subY = resolve("/A/LINK/X/Y");
    ASSERT_TRUE(subY);
    EXPECT_STREQ(subY->getName(), "X/Y") << "a whole remaining path is one sub-symlink";
    // Its parent is therefore the symlink itself, not the sub-symlink for X, yet its path still
    // reads /A/LINK/X/Y.
    EXPECT_EQ(subY->getParent(), link.get());
    EXPECT_EQ(pathOf(*subY), "/A/LINK/X/Y");
    PropertySnapshotList viaAlias;
    PropertySnapshotList direct;
    subY->listProperties(viaAlias);
    y->listProperties(direct);
    // The alias lists exactly the records of Y itself.
    EXPECT_EQ(recordsOf(viaAlias), recordsOf(direct));

    // A name B lacks, or a trailing slash, resolves to nothing.
    EXPECT_FALSE(resolve("/A/LINK/NOPE"));
    EXPECT_FALSE(resolve("/A/LINK/X/"));
}

TEST_F(SymlinkNodeTest, aSubSymlinkIsSharedWhileHeldAndMadeAgainAfterwards)
{
    std::shared_ptr<Qx3Node> first = resolve("/A/LINK/X/Y");
    // While first is held, a second resolve returns the same object.
    EXPECT_EQ(resolve("/A/LINK/X/Y"), first);
    const std::weak_ptr<Qx3Node> watch = first;
    first.reset();
    EXPECT_TRUE(watch.expired()) << "the cache holds sub-symlinks weakly";
    // Once the first is gone, a later resolve builds a new sub-symlink with the same path.
    const std::shared_ptr<Qx3Node> second = resolve("/A/LINK/X/Y");
    ASSERT_TRUE(second);
    EXPECT_EQ(pathOf(*second), "/A/LINK/X/Y");
}

TEST_F(SymlinkNodeTest, anOpenedAliasReportsTheTargetsChangesUnderItsOwnPath)
{
    ASSERT_EQ(open("/A/LINK/X/Y"), Qx3Error::success);
    EXPECT_EQ(y->getSubscriberCount(), 1u) << "the subscription reaches the target";
    y->brightness().setValue(5);
    // One event per path: Y's own first, then the alias's under /A/LINK/X/Y.
    EXPECT_EQ(recorder.events(), (Events{"changed /B/X/Y.Brightness=5", "changed /A/LINK/X/Y.Brightness=5"}));

    recorder.clear();
    ASSERT_EQ(close("/A/LINK/X/Y"), Qx3Error::success);
    // Closing removes the subscription from the target, so the next change is not reported at all.
    EXPECT_EQ(y->getSubscriberCount(), 0u);
    y->brightness().setValue(6);
    EXPECT_TRUE(recorder.events().empty());

    // The symlink itself: its target's own properties, reported under /A/LINK.
    ASSERT_EQ(open("/A/LINK"), Qx3Error::success);
    char text[8] = "3";
    ASSERT_EQ(link->setProperty("Alias", text, 1, sizeof text), Qx3Error::success);
    // Only /A/LINK is reported, because Alias belongs to the symlink and not to B.
    EXPECT_EQ(recorder.events(), Events{"changed /A/LINK.Alias=3"});
    ASSERT_EQ(close("/A/LINK"), Qx3Error::success);
}

TEST_F(SymlinkNodeTest, ownPropertiesComeAfterTheTargetsAndGiveWayToThem)
{
    // shadow has the same name as one of Y's properties.
    auto shadow = std::make_shared<PropertyText>("Brightness", "shadow", 16);
    auto subY = std::static_pointer_cast<SymlinkNode>(resolve("/A/LINK/X/Y"));
    subY->addProperty(shadow);
    auto own = std::make_shared<PropertyText>("Note", "n", 16);
    subY->addProperty(own);

    PropertySnapshotList records;
    subY->listProperties(records);
    // Y's properties come first, in Y's order, and the own Note comes last. shadow is not listed,
    // because Y already has a Brightness.
    EXPECT_EQ(recordsOf(records), (std::vector<std::string>{"Brightness=0", "Status=idle(ro)", "Mode=Off",
                                                            "Gain=0.00", "Password=*******", "Note=n"}));
    // Lookup by name also finds Y's property, not shadow.
    EXPECT_EQ(subY->getProperty("Brightness"), y->getProperty("Brightness"));

    char value[16] = "x";
    // Setting an own property reaches it directly.
    EXPECT_EQ(subY->setProperty("Note", value, 1, sizeof value), Qx3Error::success);
    EXPECT_EQ(textOf(*own), "x");
    String description;
    EXPECT_EQ(subY->describe(1, "Note", description), Qx3Error::notExists) << "describing goes to the target";
    // Methods go to Y, whose reset writes "reset" into the buffer.
    EXPECT_EQ(subY->callMethod("reset", "", value, sizeof value), Qx3Error::success);
    EXPECT_STREQ(value, "reset");
}

TEST_F(SymlinkNodeTest, theTargetDecidesWhetherASetIsAllowed)
{
    // With nodes disabled, both the symlink's own Alias and a set through a sub-symlink are
    // refused with nodeDisabled.
    Qx3Node::nodesDisabled = 1;
    char value[8] = "4";
    EXPECT_EQ(link->setProperty("Alias", value, 1, sizeof value), Qx3Error::nodeDisabled);
    auto subY = resolve("/A/LINK/X/Y");
    EXPECT_EQ(subY->setProperty("Brightness", value, 1, sizeof value), Qx3Error::nodeDisabled);
    Qx3Node::nodesDisabled = 0;
    // Status is read-only on Y, so the alias refuses it. Unknown names give notExists, for
    // properties and methods alike.
    EXPECT_EQ(subY->setProperty("Status", value, 1, sizeof value), Qx3Error::accessDenied);
    EXPECT_EQ(subY->setProperty("Missing", value, 1, sizeof value), Qx3Error::notExists);
    EXPECT_EQ(subY->callMethod("missing", "", value, sizeof value), Qx3Error::notExists);
}

TEST_F(SymlinkNodeTest, aReadOnlyAliasShowsNoWayToChangeTheTarget)
{
    auto subY = std::static_pointer_cast<SymlinkNode>(resolve("/A/LINK/X/Y"));
    // A read-only sub-symlink lists every record as read-only and lists no method.
    subY->setReadOnlyAlias(true);
    NameList names;
    PropertySnapshotList records;
    MethodNameList methods;
    subY->list(names, records, methods, false);
    for (uint32_t i = 0; i < records.count(); ++i) {
        EXPECT_EQ(records.at(i)->readOnly, 1) << records.at(i)->name;
    }
    EXPECT_EQ(methods.count(), 0u);
    char value[16] = "4";
    // Sets and method calls are refused, and Y's Brightness stays 0.
    EXPECT_EQ(subY->setProperty("Brightness", value, 1, sizeof value), Qx3Error::accessDenied);
    EXPECT_EQ(subY->callMethod("reset", "", value, sizeof value), Qx3Error::accessDenied);
    EXPECT_EQ(y->brightness().value(), 0);
}

// The symlink goes (a room is rebuilt) while a request still holds one of its sub-symlinks
// and another is pinned by a subscription.
TEST_F(SymlinkNodeTest, subSymlinksOutlivingTheirSymlinkStaySound)
{
    // Opening /A/LINK/X subscribes through a sub-symlink that stays alive while open: that is the
    // pinned one.
    ASSERT_EQ(open("/A/LINK/X"), Qx3Error::success);
    std::shared_ptr<Qx3Node> held = resolve("/A/LINK/X/Y");
    std::weak_ptr<Qx3Node> pinned = resolve("/A/LINK/X");
    ASSERT_FALSE(pinned.expired());

    // Order matters: clear the singleton, unlink the symlink, then drop the fixture's reference to
    // it.
    NodeStructure::getInstance().resetRoot();
    a->removeChild(link);
    link.reset();
    EXPECT_TRUE(pinned.expired()) << "pins die with their symlink";
    // The held sub-symlink survives but has no parent, so its path is only its own name.
    EXPECT_EQ(held->getParent(), nullptr);
    EXPECT_EQ(pathOf(*held), "X/Y");
    // Y can still change while the orphaned sub-symlink exists, and the sub-symlink can then be
    // released.
    y->brightness().setValue(7);
    held.reset();
}

// Protocol workers resolve, open and close paths through one symlink while the target
// changes. Run under ThreadSanitizer as well (CTest label "tsan"): the cache and the pins are
// shared.
TEST_F(SymlinkNodeTest, concurrentResolutionAndSubscriptionStaySound)
{
    // 4 workers each run 300 rounds of open, resolve and close, alternating between the two paths.
    constexpr int workers = 4;
    constexpr int rounds = 300;
    const char* paths[] = {"/A/LINK/X", "/A/LINK/X/Y"};
    std::atomic<int> failures{0};
    std::atomic<bool> stop{false};
    // Keeps Y changing, which notifies whatever is subscribed at that moment, and clears the
    // recorder so it does not grow.
    std::thread changer([&] {
        int value = 0;
        while (!stop) {
            y->brightness().setValue(value++ % 10);
            recorder.clear();
            std::this_thread::yield();
        }
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < workers; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < rounds; ++i) {
                // (t + i) % 2 alternates the paths and starts workers on different ones: in round
                // 0, worker 0 takes X and worker 1 takes X/Y.
                const char* path = paths[(t + i) % 2];
                if (open(path) != Qx3Error::success) {
                    ++failures;
                }
                const std::shared_ptr<Qx3Node> node = resolve(path);
                // A node resolved through the symlink must report the path it was asked for.
                if (!node || pathOf(*node) != path) {
                    ++failures;
                }
                if (close(path) != Qx3Error::success) {
                    ++failures;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // The changer stops only after every worker is done, so changes overlap all rounds.
    stop = true;
    changer.join();
    EXPECT_EQ(failures, 0);
    // Every open was matched by a close, so no subscription is left on X or Y.
    EXPECT_EQ(y->getSubscriberCount(), 0u);
    EXPECT_EQ(x->getSubscriberCount(), 0u);
}

} // namespace
