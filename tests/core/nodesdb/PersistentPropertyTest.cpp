/*
 * Tests PropertyDatabaseContainer, which keeps a property's value in the settings store under the
 * path of the node that owns it. Each test gets a fresh TempRoot, a SettingsStore and a Tree,
 * /MEDIA/XP/VIDEO, whose StoredNode loads its values in start() and falls back to defaults for
 * what is missing. A change is saved first and reported afterwards. A restart is modelled by
 * destroying the tree, calling store.restart() and building a new tree that loads again. Further
 * tests cover enum case, cut texts, secrets, erase, failing saves logged through store.log, each
 * property kind, and saves from several threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../nodes/PropertyTestSupport.hpp"
#include "../nodes/RecordingNotificationGenerator.hpp"
#include "SettingsStore.hpp"
#include "TempRoot.hpp"
#include "nodes/PropertyBinary.hpp"
#include "nodes/PropertyBool.hpp"
#include "nodes/PropertyDatabaseContainer.hpp"
#include "nodes/PropertyFloat.hpp"
#include "nodes/PropertyInteger.hpp"
#include "nodes/PropertyList.hpp"
#include "nodes/PropertyString.hpp"
#include "nodes/PropertyText.hpp"
#include "nodes/Qx3Node.hpp"

namespace {

using Rows = std::vector<std::string>;

// A node with stored settings, written as node classes of the daemon are: members added in
// the raw form, loaded by start() with the defaults for what is not stored yet.
class StoredNode : public Qx3Node {
public:
    static constexpr PropertyEnum::Entry modes[] = {{0, "Off"}, {1, "On"}};

    // Properties are added so the node can find them by name, and the destructor removes them in
    // reverse order before the members themselves are destroyed.
    explicit StoredNode(const char* name)
        : Qx3Node(name), level("Level", 0, 100), label("Label", "", 3000), mode("Mode", modes, 2),
          key("Key", "")
    {
        addProperty(&level);
        addProperty(&label);
        addProperty(&mode);
        addProperty(&key);
    }
    ~StoredNode() override
    {
        removeProperty(&key);
        removeProperty(&mode);
        removeProperty(&label);
        removeProperty(&level);
    }

    // What the node's constructor does once the properties are in place.
    void start()
    {
        // Only a missing row brings in the default, and setValue then saves it. That is why a
        // fresh store ends up with Level=50 and Label=Main hall rows.
        if (level.load() == Qx3Error::notExists) {
            level.setValue(50);
        }
        if (label.load() == Qx3Error::notExists) {
            label.setValue("Main hall");
        }
        // Mode and Key have no default besides their start value, so their load results are
        // ignored.
        mode.load();
        key.load();
    }

    // Each property change reaches the node here; the observer lets a test inspect the store at
    // that moment.
    void handlePropertyChange(Property* property) override
    {
        if (observer) {
            observer(property);
        }
    }

    PropertyDatabaseContainer<PropertyLimitedInteger> level;
    PropertyDatabaseContainer<PropertyText> label;
    PropertyDatabaseContainer<PropertyEnum> mode;
    PropertyDatabaseContainer<PropertySecretText> key;
    std::function<void(Property*)> observer;
};

// /MEDIA/XP/VIDEO, as one daemon run builds it.
struct Tree {
    Tree()
    {
        // Each node is added under its parent, so VIDEO's full path is known before start() loads
        // anything.
        root->addChild(media);
        media->addChild(xp);
        xp->addChild(video);
    }
    std::shared_ptr<Qx3Node> root = std::make_shared<Qx3Node>("");
    std::shared_ptr<Qx3Node> media = std::make_shared<Qx3Node>("MEDIA");
    std::shared_ptr<Qx3Node> xp = std::make_shared<Qx3Node>("XP");
    std::shared_ptr<StoredNode> video = std::make_shared<StoredNode>("VIDEO");
};

class PersistentPropertyTest : public ::testing::Test {
protected:
    // Lists every stored property as "name=value", sorted by name.
    Rows storedValues() { return store.rows("SELECT prop || '=' || value FROM props ORDER BY prop;"); }

    // Declared in this order so the tree is destroyed first, then the store, then the temporary
    // directory it uses.
    TempRoot root;
    SettingsStore store{root};
    std::unique_ptr<Tree> tree = std::make_unique<Tree>();
};

TEST_F(PersistentPropertyTest, aFreshStoreGetsTheDefaultsUnderTheOwnersRow)
{
    // Nothing is stored yet, so the first load answers notExists.
    EXPECT_EQ(tree->video->level.load(), Qx3Error::notExists);
    tree->video->start();
    // start() created the owner's row: id 1, a parent path with a trailing slash, and the node's
    // own name.
    EXPECT_EQ(store.rows("SELECT id, parent, name FROM nodes;"), Rows{"1|/MEDIA/XP/|VIDEO"});
    // The mode's default equals its start value, so nothing is stored until it changes.
    EXPECT_EQ(storedValues(), (Rows{"Label=Main hall", "Level=50"}));
    EXPECT_EQ(tree->video->level.getNodeId(), 1);
}

TEST_F(PersistentPropertyTest, aChangeIsStoredBeforeItIsReportedAndSurvivesARestart)
{
    RecordingNotificationGenerator recorder;
    tree->video->start();
    tree->video->subscribe();
    std::string storedWhenReported;
    // The observer runs when the change is reported; reading the store at that point shows the
    // value is already saved.
    tree->video->observer = [&](Property* property) {
        char text[64] = {};
        store.model->getValue(1, property->getName(), text, sizeof text);
        storedWhenReported = text;
    };

    char value[Property::textBufferSize] = "0077";
    // "0077" with length 4 is taken as 77.
    ASSERT_EQ(tree->video->setProperty("Level", value, 4, sizeof value), Qx3Error::success);
    EXPECT_STREQ(value, "77") << "the canonical text is written back";
    EXPECT_EQ(storedWhenReported, "77");
    EXPECT_EQ(recorder.events(), Rows{"changed /MEDIA/XP/VIDEO.Level=77"});
    // Mode is set before the restart so its stored "On" can be checked afterwards.
    tree->video->mode.setValue("On");
    tree->video->unsubscribe();

    // The old tree goes first, then the store restarts, and only then does a new tree load, as in
    // a fresh daemon run.
    tree.reset();
    store.restart();
    tree = std::make_unique<Tree>();
    tree->video->start();
    EXPECT_EQ(tree->video->level.value(), 77);
    EXPECT_EQ(textOf(tree->video->mode), "On");
    // Label still holds the default that start() saved in the first run.
    EXPECT_EQ(textOf(tree->video->label), "Main hall");
}

TEST_F(PersistentPropertyTest, aStoredEnumTextIsLoadedInTheTablesCaseAndRewritten)
{
    const int32_t id = store.model->getNodeId("/MEDIA/XP/VIDEO");
    // The row is planted directly in the store under the owner's id.
    ASSERT_EQ(store.model->setValue(id, "Mode", "on"), 0);
    // The lowercase "on" matches the entry "On"; load takes the table's case and saves it back
    // over the row.
    ASSERT_EQ(tree->video->mode.load(), Qx3Error::success);
    EXPECT_EQ(textOf(tree->video->mode), "On");
    EXPECT_EQ(storedValues(), Rows{"Mode=On"});

    ASSERT_EQ(store.model->setValue(id, "Mode", "Sideways"), 0);
    // A text that is not in the table is refused with invalidValue.
    EXPECT_EQ(tree->video->mode.load(), Qx3Error::invalidValue);
    EXPECT_EQ(textOf(tree->video->mode), "On") << "a refused text leaves the value";
}

TEST_F(PersistentPropertyTest, aPropertyWithoutOwnerLogsEveryFailedSaveAndStillNotifies)
{
    // orphan belongs to no node, so it has no path to save under.
    PropertyDatabaseContainer<PropertyInteger> orphan("Orphan", 0);
    CountingListener listener;
    orphan.addListener(&listener);
    // Each setValue tries to save, fails and logs one line, yet the listener is still told both
    // times.
    orphan.setValue(1);
    orphan.setValue(2);
    orphan.removeListener(&listener);

    EXPECT_EQ(listener.count, 2);
    EXPECT_EQ(orphan.value(), 2);
    const RecordingLog::Line expected{3, "DB", Qx3Error::internalError,
                                      "Failed to save property to database: INVALID_NODE_PATH 0 Orphan"};
    EXPECT_EQ(store.log.lines(), (std::vector<RecordingLog::Line>{expected, expected}));
    // Without an owner, load and erase also fail with internalError.
    EXPECT_EQ(orphan.load(), Qx3Error::internalError);
    EXPECT_EQ(orphan.erase(), Qx3Error::internalError);
}

TEST_F(PersistentPropertyTest, aFailingStoreIsLoggedWithTheOwnersPath)
{
    tree->video->start();
    store.restart(); // the properties keep their node id, the new store finds the same rows
    // Without the props table, every save fails.
    ASSERT_EQ(store.database->exec("DROP TABLE props;", nullptr, nullptr, nullptr), 0);
    tree->video->level.setValue(9);
    // The value is still taken in memory; the failure is only logged, together with the owner's
    // path and node id 1.
    EXPECT_EQ(tree->video->level.value(), 9);
    EXPECT_EQ(store.log.lines(), (std::vector<RecordingLog::Line>{
                                     {3, "DB", Qx3Error::internalError,
                                      "Failed to save property to database: /MEDIA/XP/VIDEO 1 Level"}}));
}

TEST_F(PersistentPropertyTest, eraseRemovesOnlyTheRow)
{
    tree->video->start();
    // erase deletes only Level's row: the value stays 50, the next load finds nothing, and Label's
    // row remains.
    EXPECT_EQ(tree->video->level.erase(), Qx3Error::success);
    EXPECT_EQ(tree->video->level.value(), 50);
    EXPECT_EQ(tree->video->level.load(), Qx3Error::notExists);
    EXPECT_EQ(storedValues(), Rows{"Label=Main hall"});
}

TEST_F(PersistentPropertyTest, aStoredTextIsReadBackCutToTheProtocolBuffer)
{
    const int32_t id = store.model->getNodeId("/MEDIA/XP/VIDEO");
    // A 2500-character label is planted directly in the store.
    ASSERT_EQ(store.model->setValue(id, "Label", std::string(2500, 'a').c_str()), 0);
    ASSERT_EQ(tree->video->label.load(), Qx3Error::success);
    char text[2600] = {};
    tree->video->label.getValue(text, sizeof text);
    // The loaded text comes back cut to 2047 characters, even though the caller's buffer is
    // larger.
    EXPECT_EQ(std::string(text), std::string(2047, 'a'));
}

// A secret's text form is asterisks; storing that would lose the secret at the next start.
TEST_F(PersistentPropertyTest, aSecretIsStoredAsItsValueAndNeverShown)
{
    // save() writes the real value, while the text form shows one asterisk per character.
    tree->video->key.setValue("s3cr3t");
    ASSERT_EQ(tree->video->key.save(), Qx3Error::success);
    EXPECT_EQ(storedValues(), Rows{"Key=s3cr3t"});
    EXPECT_EQ(textOf(tree->video->key), "******");

    tree.reset();
    store.restart();
    tree = std::make_unique<Tree>();
    tree->video->start();
    std::string key;
    // After the restart, the string form of getValue gives the secret itself.
    tree->video->key.getValue(key);
    EXPECT_EQ(key, "s3cr3t");

    // An ownerless secret fails to save when notified, and the single logged line must not contain
    // its value.
    PropertyDatabaseContainer<PropertySecretText> orphan("Secret", "hunter2");
    orphan.notify();
    ASSERT_EQ(store.log.lines().size(), 1u);
    EXPECT_EQ(store.log.lines()[0].text.find("hunter2"), std::string::npos);
}

// One stored property of each further kind, round trip through a restart.
class KindsNode : public Qx3Node {
public:
    KindsNode()
        : Qx3Node("KINDS"), flag("Flag"), list("List", 3, 8), blob("Blob"), gain("Gain"), note("Note", "")
    {
        addProperty(&flag);
        addProperty(&list);
        addProperty(&blob);
        addProperty(&gain);
        addProperty(&note);
    }
    ~KindsNode() override
    {
        removeProperty(&note);
        removeProperty(&gain);
        removeProperty(&blob);
        removeProperty(&list);
        removeProperty(&flag);
    }
    // Both lists name the same members in the same order, so index i picks one property in each,
    // matching texts[i].
    std::vector<PropertyLoadSaveInteface*> stores() { return {&flag, &list, &blob, &gain, &note}; }
    std::vector<Property*> properties() { return {&flag, &list, &blob, &gain, &note}; }

    PropertyDatabaseContainer<PropertyBool> flag;
    PropertyDatabaseContainer<PropertyList> list;
    PropertyDatabaseContainer<PropertyBinary> blob;
    PropertyDatabaseContainer<PropertyFloat> gain;
    PropertyDatabaseContainer<PropertyString> note;
};

TEST_F(PersistentPropertyTest, everyKindIsReadBackAsItWasWritten)
{
    // One text per member, in list order. Each must come back unchanged, for example the float as
    // "-3.50" and the list with its empty items.
    const std::vector<std::string> texts{"true", "a;;b;", "00FF10", "-3.50", "free text"};
    {
        // The first node lives only in this block, so it is removed and destroyed before the store
        // restarts.
        auto kinds = std::make_shared<KindsNode>();
        tree->root->addChild(kinds);
        for (size_t i = 0; i < texts.size(); ++i) {
            Property* property = kinds->properties()[i];
            ASSERT_EQ(property->setFromString(texts[i].c_str(), static_cast<uint32_t>(texts[i].size())),
                      Qx3Error::success);
            ASSERT_EQ(kinds->stores()[i]->save(), Qx3Error::success) << property->getName();
        }
        tree->root->removeChild(kinds);
    }
    store.restart();
    // A new KindsNode at the same path loads what the first one saved.
    auto kinds = std::make_shared<KindsNode>();
    tree->root->addChild(kinds);
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(kinds->stores()[i]->load(), Qx3Error::success) << texts[i];
        EXPECT_EQ(textOf(*kinds->properties()[i]), texts[i]);
    }
    tree->root->removeChild(kinds);
}

// Protocol workers save while the rooms run transactions that roll back: every save that
// returned must be in the store afterwards.
TEST_F(PersistentPropertyTest, concurrentSavesSurviveOtherThreadsRollbacks)
{
    // Four nodes, N0 to N3, sit under XP, and each worker sets its node's Level from 1 to 40, so
    // 40 is the last value saved for every node.
    constexpr int savers = 4;
    constexpr int savesEach = 40;
    std::vector<std::unique_ptr<StoredNode>> nodes;
    for (int i = 0; i < savers; ++i) {
        std::string name = "N";
        name += std::to_string(i);
        nodes.push_back(std::make_unique<StoredNode>(name.c_str()));
        // XP receives plain pointers; the vector keeps ownership, and the nodes are removed from
        // XP at the end before the vector destroys them.
        tree->xp->addChild(nodes.back().get());
    }
    std::atomic<bool> stop{false};
    // This thread keeps writing a Pending row inside a transaction that is dropped at the end of
    // each pass, until the workers are done.
    std::thread rooms([&] {
        const int32_t scratch = store.model->getNodeId("/SCRATCH/ROOM");
        while (!stop) {
            Database::Transaction transaction(*store.database);
            store.model->setValue(scratch, "Pending", "1");
        }
    });
    std::vector<std::thread> workers;
    for (int i = 0; i < savers; ++i) {
        workers.emplace_back([&, i] {
            for (int n = 1; n <= savesEach; ++n) {
                nodes[i]->level.setValue(n);
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    stop = true;
    rooms.join();

    // No save failed, all four Level rows read 40, and no Pending row remains, so the rollbacks
    // removed none of the workers' saves.
    EXPECT_TRUE(store.log.lines().empty());
    EXPECT_EQ(store.rows("SELECT count(*) FROM props WHERE prop='Level' AND value='40';"), Rows{"4"});
    EXPECT_EQ(store.rows("SELECT count(*) FROM props WHERE prop='Pending';"), Rows{"0"});
    for (auto& node : nodes) {
        tree->xp->removeChild(node.get());
    }
}

} // namespace
