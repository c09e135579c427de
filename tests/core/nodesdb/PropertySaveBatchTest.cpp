/*
 * Checks that a PropertySaveBatch alive on the calling thread holds back the database saves made
 * by property loads and sets, and writes them in one SQLite transaction when it commits or its
 * scope ends. Each test builds two ports' VIDEOSETTINGS nodes under /SYS/IB1 over a fresh
 * SettingsStore. A commit hook counts transactions, so a test can tell batched saves from
 * unbatched ones. storedOf reads back one port's rows, either to compare the two ports or to
 * compare against the expected texts. The tests cover defaults set by a load, saves from another
 * thread, loads of pending values, detached nodes, nesting, and a failed commit that rolls back.
 */
#include "nodes/PropertySaveBatch.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <sqlite3.h>
#include <string>
#include <thread>
#include <vector>

#include "SettingsStore.hpp"
#include "TempRoot.hpp"
#include "nodes/PropertyDatabaseContainer.hpp"
#include "nodes/PropertyInteger.hpp"
#include "nodes/PropertyText.hpp"
#include "nodes/Qx3Node.hpp"

namespace {

using Rows = std::vector<std::string>;

// A settings node as a port has them: what is stored is loaded, the rest gets its default.
class SettingsNode : public Qx3Node {
public:
    // The enum's entries: numeric 1 reads back as ON and 0 as OFF, which is why a default of 1 is
    // stored as Mode=ON.
    static constexpr PropertyEnum::Entry modes[] = {{0, "OFF"}, {1, "ON"}};

    // Level gets 0 and 100 as its limits, and the default of 50 lies between them. Mode gets the
    // two-entry table above.
    explicit SettingsNode(const char* name) : Qx3Node(name), level("Level", 0, 100), mode("Mode", modes, 2)
    {
        addProperty(&level);
        addProperty(&mode);
    }
    // Removes the properties in reverse order of adding, before the member properties themselves
    // are destroyed.
    ~SettingsNode() override
    {
        removeProperty(&mode);
        removeProperty(&level);
    }

    // Only a property whose load reports notExists gets its default. The set then saves that
    // default, and this is the save a batch holds back. A load that fails any other way, as on a
    // node outside the tree, leaves the property untouched and saves nothing.
    void loadSettings()
    {
        if (level.load() == Qx3Error::notExists) {
            level.setValue(50);
        }
        if (mode.load() == Qx3Error::notExists) {
            mode.setNumericValue(1);
        }
    }

    PropertyDatabaseContainer<PropertyLimitedInteger> level;
    PropertyDatabaseContainer<PropertyEnum> mode;
};

// Two ports' settings nodes, /SYS/IB1/PORT1/VIDEOSETTINGS and .../PORT2/VIDEOSETTINGS.
struct Ports {
    // Links root, SYS, IB1, PORTn and VIDEOSETTINGS, so each settings node's parent path is
    // /SYS/IB1/PORTn/, the parent that storedOf queries. Both settings nodes share a name, so only
    // their parents tell them apart.
    Ports()
    {
        root->addChild(sys);
        sys->addChild(board);
        for (int i = 0; i < 2; ++i) {
            board->addChild(ports[i]);
            ports[i]->addChild(settings[i]);
        }
    }
    std::shared_ptr<Qx3Node> root = std::make_shared<Qx3Node>("");
    std::shared_ptr<Qx3Node> sys = std::make_shared<Qx3Node>("SYS");
    std::shared_ptr<Qx3Node> board = std::make_shared<Qx3Node>("IB1");
    std::shared_ptr<Qx3Node> ports[2] = {std::make_shared<Qx3Node>("PORT1"),
                                         std::make_shared<Qx3Node>("PORT2")};
    std::shared_ptr<SettingsNode> settings[2] = {std::make_shared<SettingsNode>("VIDEOSETTINGS"),
                                                 std::make_shared<SettingsNode>("VIDEOSETTINGS")};
};

class PropertySaveBatchTest : public ::testing::Test {
protected:
    // The hook runs on each commit of the store's SQLite connection, so commits counts
    // transactions.
    void SetUp() override { sqlite3_commit_hook(store.database->handle(), countCommit, &commits); }
    // Removes the hook while the store is still open, so the hook never holds a pointer to this
    // fixture's counter after the test.
    void TearDown() override { sqlite3_commit_hook(store.database->handle(), nullptr, nullptr); }

    // Returning 0 lets every commit go through. A nonzero return would turn the commit into a
    // rollback.
    static int countCommit(void* counter)
    {
        ++*static_cast<int*>(counter);
        return 0;
    }

    // port: 1-based; every stored row of that port's node.
    Rows storedOf(int port)
    {
        // Joins each property row to its node row and keeps the node whose parent is the port's
        // path. ORDER BY prop gives a stable order, so Level always comes before Mode.
        const std::string sql =
            "SELECT prop || '=' || value FROM props JOIN nodes ON nodes.id = props.nodeid "
            "WHERE nodes.parent = '/SYS/IB1/PORT" +
            std::to_string(port) + "/' ORDER BY prop;";
        return store.rows(sql.c_str());
    }

    TempRoot root;
    SettingsStore store{root};
    Ports ports;
    int commits = 0;
};

TEST_F(PropertySaveBatchTest, theSameRowsAsUnbatchedSavesInOneTransaction)
{
    // With no batch, port 1 is the reference that the batched port 2 must match.
    ports.settings[0]->loadSettings();
    const int unbatched = commits;
    EXPECT_GE(unbatched, 3) << "the node row and each default alone";

    commits = 0;
    {
        // While batch lives, port 2's two default saves wait in it: nothing is committed yet.
        PropertySaveBatch batch;
        ports.settings[1]->loadSettings();
        EXPECT_EQ(batch.pending(), 2u);
        EXPECT_EQ(commits, 0);
        EXPECT_EQ(store.rows("SELECT count(*) FROM nodes WHERE parent = '/SYS/IB1/PORT2/';"), Rows{"0"})
            << "a load inside a batch makes no node row";
    }
    // Ending the scope commits the whole batch as exactly one transaction, including the node row.
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(storedOf(2), storedOf(1));
    EXPECT_EQ(storedOf(2), (Rows{"Level=50", "Mode=ON"}));
    EXPECT_NE(ports.settings[1]->level.getNodeId(), 0) << "the committed node row is kept";
    EXPECT_TRUE(store.log.lines().empty());

    // A second start finds everything stored: the loads rewrite their canonical texts in one go.
    ASSERT_EQ(store.model->setValue(ports.settings[1]->mode.getNodeId(), "Mode", "off"), 0);
    // The stored text is now lowercase "off". The batched reload must read it back and store
    // "Mode=OFF", still in a single commit, even though no default was missing.
    commits = 0;
    {
        PropertySaveBatch batch;
        ports.settings[1]->loadSettings();
    }
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(storedOf(2), (Rows{"Level=50", "Mode=OFF"}));
}

TEST_F(PropertySaveBatchTest, aLaterSaveOnAnotherThreadKeepsItsRow)
{
    SettingsNode& node = *ports.settings[0];
    {
        PropertySaveBatch batch;
        node.loadSettings(); // Level 50 waits in the batch
        // The batch belongs to this thread only, so the client's setValue writes at once, as the
        // check inside the scope shows.
        std::thread client([&node] { node.level.setValue(77); });
        client.join();
        EXPECT_EQ(storedOf(1), Rows{"Level=77"}) << "the other thread's save is not batched";
    }
    // When the batch commits, the pending Level of 50 must not overwrite the later 77, neither in
    // memory nor in the table.
    EXPECT_EQ(node.level.value(), 77);
    EXPECT_EQ(storedOf(1), (Rows{"Level=77", "Mode=ON"}));
}

TEST_F(PropertySaveBatchTest, aLoadInsideTheBatchReadsWhatTheBatchHolds)
{
    SettingsNode& node = *ports.settings[0];
    node.loadSettings();
    // No inner scope: this batch stays pending until the explicit commit below.
    PropertySaveBatch batch;
    node.level.setValue(70);
    node.mode.setNumericValue(0);
    // As unbatched: the rows just saved are what a load finds.
    EXPECT_EQ(node.level.load(), Qx3Error::success);
    EXPECT_EQ(node.mode.load(), Qx3Error::success);
    EXPECT_EQ(node.level.value(), 70);
    EXPECT_EQ(node.mode.getNumericValue(), 0);
    // The table still holds the first values, so the loads above were answered from the batch's
    // pending values.
    EXPECT_EQ(storedOf(1), (Rows{"Level=50", "Mode=ON"}));
    // A commit returns 0 on success, and only then do the pending values reach the table.
    EXPECT_EQ(batch.commit(), 0);
    EXPECT_EQ(storedOf(1), (Rows{"Level=70", "Mode=OFF"}));
}

// A settings node its port leaves out of the tree (an audio-only output's VIDEOSETTINGS) has no
// key: inside a batch its loads answer 10 as they do outside one, so no default is set and no
// save is tried for it, while the attached node beside it gets its defaults.
TEST_F(PropertySaveBatchTest, aNodeOutsideTheTreeLoadsNothingAndSavesNothing)
{
    // Never added to any tree, so its properties have no node to save under.
    SettingsNode detached("VIDEOSETTINGS");
    for (const bool batched : {true, false}) {
        // Runs the same steps with and without a batch, so both paths must behave alike.
        std::unique_ptr<PropertySaveBatch> batch = batched ? std::make_unique<PropertySaveBatch>() : nullptr;
        EXPECT_EQ(detached.level.load(), Qx3Error::internalError) << "batched " << batched;
        EXPECT_EQ(detached.mode.load(), Qx3Error::internalError) << "batched " << batched;
        detached.loadSettings();
        ports.settings[0]->loadSettings();
        if (batch) {
            EXPECT_EQ(batch->pending(), 2u) << "the attached node's two defaults only";
            EXPECT_EQ(batch->commit(), 0);
        }
        // Both stay at their constructed value of 0, because the failed load did not report
        // notExists.
        EXPECT_EQ(detached.level.value(), 0);
        EXPECT_EQ(detached.mode.getNumericValue(), 0);
    }
    EXPECT_EQ(storedOf(1), (Rows{"Level=50", "Mode=ON"}));
    EXPECT_TRUE(store.log.lines().empty());
}

TEST_F(PropertySaveBatchTest, nestedBatchesWriteOnceAtTheOutermost)
{
    PropertySaveBatch outer;
    {
        // A batch made while another exists hands its saves to the outermost one: inner holds
        // none, and its commit writes nothing.
        PropertySaveBatch inner;
        ports.settings[0]->loadSettings();
        EXPECT_EQ(inner.pending(), 0u);
        EXPECT_EQ(inner.commit(), 0);
    }
    // Destroying inner leaves outer as the thread's current batch.
    EXPECT_EQ(PropertySaveBatch::current(), &outer);
    EXPECT_EQ(outer.pending(), 2u);
    EXPECT_TRUE(storedOf(1).empty());
    EXPECT_EQ(outer.commit(), 0);
    EXPECT_EQ(storedOf(1), (Rows{"Level=50", "Mode=ON"}));
    // The outermost commit wrote everything in one transaction.
    EXPECT_EQ(commits, 1);
}

TEST_F(PropertySaveBatchTest, aFailedCommitWritesNothingAndLogsEveryProperty)
{
    // Saving before any batch exists writes PORT1's node row now, leaving only PORT2's node row to
    // the batch.
    ports.settings[0]->level.setValue(10); // makes the node row outside the batch
    PropertySaveBatch batch;
    ports.settings[0]->loadSettings();
    ports.settings[1]->loadSettings();
    // Dropping props makes every pending save fail inside the commit's transaction.
    ASSERT_EQ(store.database->exec("DROP TABLE props;", nullptr, nullptr, nullptr), 0);
    // -1 reports the failure, and the batch is left empty all the same.
    EXPECT_EQ(batch.commit(), -1);
    EXPECT_EQ(batch.pending(), 0u);
    const auto lines = store.log.lines();
    // Three pending saves, one line each: port 1's Mode (its Level was stored before the batch),
    // then port 2's Level and Mode.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "Failed to save property to database: /SYS/IB1/PORT1/VIDEOSETTINGS 1 Mode");
    EXPECT_EQ(lines[1].text, "Failed to save property to database: /SYS/IB1/PORT2/VIDEOSETTINGS 0 Level");
    EXPECT_EQ(lines[2].level, 3);
    // The only node row left is PORT1's, written before the batch.
    EXPECT_EQ(store.rows("SELECT count(*) FROM nodes;"), Rows{"1"}) << "the new node row was rolled back";
    // The node keeps no id from the rolled-back row.
    EXPECT_EQ(ports.settings[1]->level.getNodeId(), 0);
}

} // namespace
