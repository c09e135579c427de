/*
 * Tests a tree of Qx3Node objects built by the fixture as an unnamed root holding MEDIA, which
 * holds VIDEO. VIDEO's observer writes into the same recorder that the tests read, so each
 * expectation compares one ordered list of event texts from every source. The helpers turn name
 * lists and paths into standard strings so that EXPECT_EQ checks both the names and their order.
 * The tests cover child order and lookup, paths, naming, subscription reports, the order of
 * property-change delivery, descriptions, ownership of children, teardown and path resolution.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "RecordingNotificationGenerator.hpp"
#include "TestNodes.hpp"
#include "nodes/Qx3Node.hpp"
#include "nodes/SymlinkProperty.hpp"

namespace {

// Copies the entries through count() and at() in index order, so a comparison with a vector also
// checks the order.
std::vector<std::string> namesOf(const StringList& list)
{
    std::vector<std::string> names;
    for (uint32_t i = 0; i < list.count(); ++i) {
        names.emplace_back(list.at(i));
    }
    return names;
}

// Hidden children are left out unless includeHidden is passed as true.
std::vector<std::string> childrenOf(Qx3Node& node, bool includeHidden = false)
{
    NameList names;
    node.listChildren(names, includeHidden);
    return namesOf(names);
}

std::string pathText(const Qx3Node& node)
{
    // Builds a std::string from c_str(), so comparisons against literals compare the text rather
    // than pointers.
    return node.getPath().toPathString().c_str();
}

class NodeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Linking in SetUp gives every test the same paths: the root's empty name turns MEDIA's
        // path into "/MEDIA".
        root->addChild(media);
        media->addChild(video);
        // Hook calls on VIDEO are recorded as text such as "hook VIDEO.Brightness", which lets
        // tests check where the hook falls among the generator's events.
        video->observer = [this](const std::string& event) { recorder.record(event); };
    }

    RecordingNotificationGenerator recorder;
    std::shared_ptr<Qx3Node> root = std::make_shared<Qx3Node>("");
    std::shared_ptr<Qx3Node> media = std::make_shared<Qx3Node>("MEDIA");
    // Members are destroyed in reverse order of declaration, so VIDEO goes first, then MEDIA, the
    // root and finally the recorder. The symlink test depends on this order.
    std::shared_ptr<VideoNode> video = std::make_shared<VideoNode>();
};

TEST_F(NodeTest, listingsFollowAdditionWhileLookupsAreExactAndCaseSensitive)
{
    auto parent = std::make_shared<Qx3Node>("P");
    for (const char* name : {"ZETA", "ALPHA", "MID"}) {
        parent->addChild(std::make_shared<Qx3Node>(name));
    }
    // Listing keeps insertion order; it does not sort by name.
    EXPECT_EQ(childrenOf(*parent), (std::vector<std::string>{"ZETA", "ALPHA", "MID"}));
    ASSERT_TRUE(parent->getChild("ALPHA"));
    EXPECT_STREQ(parent->getChild("ALPHA")->getName(), "ALPHA");
    // Lookup is case-sensitive, so "alpha" finds nothing even though "ALPHA" exists.
    EXPECT_FALSE(parent->getChild("alpha"));

    PropertySnapshotList properties;
    MethodNameList methods;
    video->listPropertiesAndMethods(properties, methods);
    std::vector<std::string> propertyNames;
    for (uint32_t i = 0; i < properties.count(); ++i) {
        propertyNames.emplace_back(properties.at(i)->name);
    }
    // Properties and methods are listed in the order VideoNode declares them.
    EXPECT_EQ(propertyNames, (std::vector<std::string>{"Brightness", "Status", "Mode", "Gain", "Password"}));
    EXPECT_EQ(namesOf(methods), (std::vector<std::string>{"connect", "reset", "rename", "fail"}));
}

TEST_F(NodeTest, aSecondChildOfOneNameIsListedButNeverFound)
{
    auto first = std::make_shared<Qx3Node>("A");
    auto second = std::make_shared<Qx3Node>("A");
    media->addChild(first);
    media->addChild(second);
    // When two children share a name, lookup returns the one added first.
    EXPECT_EQ(media->getChild("A"), first);
    EXPECT_EQ(childrenOf(*media), (std::vector<std::string>{"VIDEO", "A", "A"}));

    // Removing by that name takes the first one out of both containers.
    media->removeChild(second);
    EXPECT_FALSE(media->getChild("A"));
    // The entry left in the listing is `second`, which can no longer be found by name.
    EXPECT_EQ(childrenOf(*media), (std::vector<std::string>{"VIDEO", "A"}));
    EXPECT_EQ(first->getParent(), nullptr);
}

TEST_F(NodeTest, pathsAreBuiltFromTheAncestorsNames)
{
    // The root's path holds one element, its own empty name, and that element prints as an empty
    // string.
    EXPECT_EQ(root->getPath().count(), 1u);
    EXPECT_EQ(pathText(*root), "");
    EXPECT_EQ(pathText(*media), "/MEDIA");
    EXPECT_EQ(pathText(*video), "/MEDIA/VIDEO");
    auto detached = std::make_shared<Qx3Node>("LOOSE");
    // A node with no parent has a one-element path, so it prints without a leading slash.
    EXPECT_EQ(pathText(*detached), "LOOSE");
}

TEST_F(NodeTest, namesAreFixedOnceANodeIsAdded)
{
    auto node = std::make_shared<Qx3Node>("OLD");
    // Renaming works before the node is added. The later call at the next step is ignored, so
    // lookup by "NEW" keeps working.
    node->setName("NEW");
    media->addChild(node);
    node->setName("OTHER");
    EXPECT_STREQ(node->getName(), "NEW");
    EXPECT_TRUE(media->getChild("NEW"));
}

TEST_F(NodeTest, subscribersSeeChildAdditionsAndRemovalsButNotHiddenOnes)
{
    media->subscribe();
    auto room = std::make_shared<Qx3Node>("ROOM1");
    auto hidden = std::make_shared<Qx3Node>("SECRET");
    hidden->setHidden(true);
    media->addChild(room);
    media->addChild(hidden);
    media->removeChild(hidden);
    media->removeChild(room);
    // The hidden child produces no added or removed event, but its removal still produces a
    // "forget". A visible child produces "removed" followed by "forget".
    EXPECT_EQ(recorder.events(), (std::vector<std::string>{"added /MEDIA/ROOM1", "forget /MEDIA/SECRET",
                                                           "removed /MEDIA/ROOM1", "forget /MEDIA/ROOM1"}));
    EXPECT_EQ(room->getParent(), nullptr);

    // Without subscribers only the subscription records are cleaned up.
    recorder.clear();
    media->unsubscribe();
    media->addChild(room);
    media->removeChild(room);
    // Once no one is subscribed, add and remove produce no events, and only the forget record
    // remains.
    EXPECT_EQ(recorder.events(), (std::vector<std::string>{"forget /MEDIA/ROOM1"}));
}

TEST_F(NodeTest, propertyChangesGoToGeneratorThenWatchersThenTheHook)
{
    auto mirror = std::make_shared<VideoNode>("MIRROR");
    mirror->observer = [this](const std::string& event) { recorder.record("watcher " + event); };
    video->addWatcher(mirror.get());
    video->subscribe();

    video->brightness().setValue(5);
    // The delivery order is generator, then each watcher's own hook, then the node's hook.
    EXPECT_EQ(recorder.events(),
              (std::vector<std::string>{"changed /MEDIA/VIDEO.Brightness=5", "watcher hook MIRROR.Brightness",
                                        "hook VIDEO.Brightness"}));

    // Without subscribers the watchers and the hook still run, the generator hears nothing.
    recorder.clear();
    video->unsubscribe();
    video->brightness().setValue(6);
    EXPECT_EQ(recorder.events(),
              (std::vector<std::string>{"watcher hook MIRROR.Brightness", "hook VIDEO.Brightness"}));

    recorder.clear();
    // Adding and then removing the same watcher leaves no watcher behind, so only VIDEO's own hook
    // runs.
    video->addWatcher(mirror.get());
    video->removeWatcher(mirror.get());
    video->brightness().setValue(7);
    EXPECT_EQ(recorder.events(), (std::vector<std::string>{"hook VIDEO.Brightness"}));
}

TEST_F(NodeTest, addedAndRemovedPropertiesAreReportedWhileSubscribed)
{
    auto extra = std::make_shared<PropertyInteger>("Extra", 3);
    // Extra is added before subscribing, so it produces no report; only Later appears below.
    media->addProperty(extra);
    media->subscribe();
    auto later = std::make_shared<PropertyInteger>("Later", 4);
    media->addProperty(later);
    media->removeProperty(later);
    EXPECT_EQ(recorder.events(),
              (std::vector<std::string>{"property added /MEDIA.Later=4", "property removed /MEDIA.Later=4"}));
    EXPECT_EQ(later->getOwner(), nullptr);
    // Removal clears only the removed property's owner.
    EXPECT_EQ(extra->getOwner(), media.get());
}

TEST_F(NodeTest, symlinkPropertyReportsTheTargetsChangeUnderItsOwnNode)
{
    auto alias = std::make_shared<Qx3Node>("ALIAS");
    root->addChild(alias);
    std::shared_ptr<Property> target = video->getProperty("Brightness");
    alias->addProperty(std::make_shared<SymlinkProperty>("Level", target));
    alias->subscribe();

    video->brightness().setValue(4);
    // VIDEO is not subscribed, so its hook is its only event. The change is then reported a second
    // time under the alias path and the symlink's own name.
    EXPECT_EQ(recorder.events(),
              (std::vector<std::string>{"hook VIDEO.Brightness", "changed /ALIAS.Level=4"}));

    // The target is a member of VIDEO, which the fixture destroys first: the symlink goes now.
    root->removeChild(alias);
    alias.reset();
}

TEST_F(NodeTest, onlyTheFirstSubscriberAndTheLastToLeaveReachTheProperties)
{
    auto hooked = std::make_shared<HookedProperty>("Hooked");
    media->addProperty(hooked);
    media->subscribe();
    media->subscribe();
    media->unsubscribe();
    EXPECT_EQ(media->getSubscriberCount(), 1u);
    // Two subscribes reach the property only once, and the first unsubscribe leaves one subscriber
    // without reaching it.
    EXPECT_EQ(hooked->subscribed, 1);
    EXPECT_EQ(hooked->unsubscribed, 0);
    media->unsubscribe();
    // A third unsubscribe, made when the count is already zero, still succeeds and does not reach
    // the property again.
    EXPECT_EQ(media->unsubscribe(), Qx3Error::success);
    EXPECT_EQ(media->getSubscriberCount(), 0u);
    EXPECT_EQ(hooked->unsubscribed, 1);
}

TEST_F(NodeTest, describeAnswersDescriptionsOrTheCodes)
{
    String out;
    // The first argument selects the kind of description: 0 for the node itself, 1 for a property
    // and 2 for a method. A known property without a description succeeds with an empty text,
    // unknown names give notExists, and an unknown kind gives internalError.
    EXPECT_EQ(video->describe(0, nullptr, out), Qx3Error::success);
    EXPECT_STREQ(out.c_str(), "Video layer");
    EXPECT_EQ(video->describe(1, "Brightness", out), Qx3Error::success);
    EXPECT_STREQ(out.c_str(), "[<0-10>] Brightness.");
    EXPECT_EQ(video->describe(1, "Mode", out), Qx3Error::success);
    EXPECT_STREQ(out.c_str(), "");
    EXPECT_EQ(video->describe(2, "connect", out), Qx3Error::success);
    EXPECT_STREQ(out.c_str(), "[<input>,<output>] Connects.");
    EXPECT_EQ(video->describe(1, "Nope", out), Qx3Error::notExists);
    EXPECT_EQ(video->describe(2, "nope", out), Qx3Error::notExists);
    EXPECT_EQ(video->describe(3, "connect", out), Qx3Error::internalError);
    EXPECT_STREQ(media->getDescription(), "");
}

// Sets the caller's flag in its destructor, so the test can see whether the tree deleted the node.
struct Tracked : public Qx3Node {
    explicit Tracked(bool* destroyed) : Qx3Node("TRACKED"), destroyed_(destroyed) {}
    ~Tracked() override { *destroyed_ = true; }
    bool* destroyed_;
};

TEST_F(NodeTest, rawFormChildrenAreNeverDeletedByTheTree)
{
    bool destroyed = false;
    auto* child = new Tracked(&destroyed);
    // The raw-pointer form is found by path like any other child, but removing it leaves deletion
    // to the caller.
    media->addChild(child);
    NodePath path("/MEDIA/TRACKED");
    EXPECT_EQ(root->getNode(path).get(), child);
    media->removeChild(child);
    EXPECT_FALSE(destroyed);
    delete child;
    EXPECT_TRUE(destroyed);

    bool sharedDestroyed = false;
    media->addChild(std::make_shared<Tracked>(&sharedDestroyed));
    // The shared form is held only by the tree and the temporary that getChild returns, so removal
    // destroys it once that statement ends.
    media->removeChild(media->getChild("TRACKED"));
    EXPECT_TRUE(sharedDestroyed);
}

TEST_F(NodeTest, survivorsOfADestroyedNodeNoLongerPointBackToIt)
{
    auto room = std::make_shared<Qx3Node>("ROOM");
    auto layer = std::make_shared<Qx3Node>("LAYER");
    auto level = std::make_shared<PropertyInteger>("Level", 0);
    room->addChild(layer);
    room->addProperty(level);
    root->addChild(room);
    root->removeChild(room);
    // Dropping the last reference destroys ROOM while the test still holds its child and its
    // property.
    room.reset();

    EXPECT_EQ(layer->getParent(), nullptr);
    EXPECT_EQ(pathText(*layer), "LAYER");
    EXPECT_EQ(level->getOwner(), nullptr);
    level->setValue(3); // reports to nobody rather than to freed memory
}

TEST_F(NodeTest, getNodeResolvesBelowTheNodeAndLeavesTheCursorAtZero)
{
    NodePath path("/MEDIA/VIDEO");
    // getNode matches the elements after element 0 against the names of children, one level per
    // element.
    EXPECT_EQ(root->getNode(path), video);
    EXPECT_EQ(path.getCursor(), 0u);
    NodePath missing("/MEDIA/NOPE/DEEPER");
    EXPECT_FALSE(root->getNode(missing));
    // The cursor is back at 0 whether the lookup succeeded or failed, so the same path object can
    // be used again.
    EXPECT_EQ(missing.getCursor(), 0u);
    // Element 0 stands for the node itself and is not compared.
    NodePath other("ANYTHING/VIDEO");
    EXPECT_EQ(media->getNode(other), video);
    // findNode resolves the same path but returns a plain pointer.
    EXPECT_EQ(root->findNode(path), video.get());
}

} // namespace
