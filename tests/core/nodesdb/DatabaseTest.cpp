#include "nodes/Database.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "PeerProgram.hpp"
#include "SettingsStore.hpp"
#include "TempRoot.hpp"
#include "nodes/NodeDatabaseModel.hpp"
#include "nodes/PropertyDatabaseModel.hpp"

namespace {

using Rows = std::vector<std::string>;

class DatabaseTest : public ::testing::Test {
protected:
    std::string value(int32_t node, const char* prop)
    {
        char buffer[64] = {};
        const int found = store.model->getValue(node, prop, buffer, sizeof buffer);
        return found == 1 ? buffer : found == 0 ? "<none>" : "<error>";
    }

    TempRoot root;
    SettingsStore store{root};
};

TEST_F(DatabaseTest, theSettingsFileLiesBelowTheRootAndEveryWriteIsDurable)
{
    // hostFile is the settings file as seen from the host, below the temporary root.
    EXPECT_EQ(access(store.hostFile().c_str(), F_OK), 0) << store.hostFile();
    EXPECT_EQ(store.rows("PRAGMA synchronous;"), Rows{"2"}); // FULL
    EXPECT_EQ(store.rows("PRAGMA foreign_keys;"), Rows{"1"});
    // Another Database object may open the same file, but the store's own object, already open,
    // answers -1.
    Database second;
    EXPECT_EQ(second.open(Database::settingsFile, true, nullptr, true), 0);
    EXPECT_EQ(store.database->open(Database::settingsFile, false, nullptr, false), -1) << "already open";
}

TEST_F(DatabaseTest, aPathIsLookedUpBeforeItsRowIsInserted)
{
    // The first lookup inserts the row and returns its id, 1. The second finds that row instead of
    // inserting another, and a different path gets the next id.
    EXPECT_EQ(store.model->getNodeId("/MEDIA/XP/VIDEO"), 1);
    EXPECT_EQ(store.model->getNodeId("/MEDIA/XP/VIDEO"), 1);
    EXPECT_EQ(store.model->getNodeId("/MEDIA/XP/AUDIO"), 2);
    EXPECT_EQ(store.rows("SELECT id, parent, name FROM nodes ORDER BY id;"),
              (Rows{"1|/MEDIA/XP/|VIDEO", "2|/MEDIA/XP/|AUDIO"}));
}

struct NodePathCase {
    std::string path;
    bool stored;
    std::string row; // parent|name when stored
};

class NodePathSplit : public DatabaseTest, public ::testing::WithParamInterface<NodePathCase> {};

// 257 characters: the longest parent part that is stored.
const std::string longParent = "/" + std::string(255, 'P') + "/";

TEST_P(NodePathSplit, splitsAtTheLastSlash)
{
    // Parent keeps everything up to and including the last slash, and name keeps the rest, so
    // "/A/" gives parent "/A/" and an empty name. A path without a slash, or an empty one, gives
    // id 0 and no row.
    const NodePathCase& c = GetParam();
    const int32_t id = store.model->getNodeId(c.path.c_str());
    EXPECT_EQ(id != 0, c.stored);
    const Rows rows = store.rows("SELECT parent || '|' || name FROM nodes;");
    if (c.stored) {
        EXPECT_EQ(rows, Rows{c.row});
    } else {
        EXPECT_TRUE(rows.empty());
    }
}

// The last case puts "/P" before the 257-character parent, making it 259 characters, so nothing is
// written.
INSTANTIATE_TEST_SUITE_P(Paths, NodePathSplit,
                         ::testing::Values(NodePathCase{"/", true, "/|"},
                                           NodePathCase{"/MEDIA", true, "/|MEDIA"},
                                           NodePathCase{"/A/", true, "/A/|"},
                                           NodePathCase{"NOSLASH", false, ""}, NodePathCase{"", false, ""},
                                           NodePathCase{longParent + "N", true, longParent + "|N"},
                                           NodePathCase{"/P" + longParent + "N", false, ""}),
                         [](const auto& testInfo) { return std::to_string(testInfo.index); });

TEST_F(DatabaseTest, aValueRowIsReplacedAndReadBackCutToTheBuffer)
{
    const int32_t id = store.model->getNodeId("/MEDIA/XP/VIDEO");
    EXPECT_EQ(value(id, "Mode"), "<none>");
    // Writing Mode twice leaves one row with the later value: setValue replaces rather than adds.
    ASSERT_EQ(store.model->setValue(id, "Mode", "Off"), 0);
    ASSERT_EQ(store.model->setValue(id, "Mode", "On"), 0);
    EXPECT_EQ(store.rows("SELECT nodeid, prop, value FROM props;"), Rows{"1|Mode|On"});
    EXPECT_EQ(value(id, "Mode"), "On");

    ASSERT_EQ(store.model->setValue(id, "Label", "abcdefgh"), 0);
    char buffer[6];
    std::memset(buffer, 'x', sizeof buffer);
    // A 6-byte buffer gets five characters and the terminator.
    EXPECT_EQ(store.model->getValue(id, "Label", buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "abcde");

    char untouched[8];
    std::memset(untouched, 'x', sizeof untouched);
    // A missing value answers 0 and leaves an empty string, not the buffer's old content.
    EXPECT_EQ(store.model->getValue(id, "Missing", untouched, sizeof untouched), 0);
    EXPECT_STREQ(untouched, "");

    ASSERT_EQ(store.model->deleteValue(id, "Mode"), 0);
    EXPECT_EQ(store.model->deleteValue(id, "Mode"), 0) << "deleting what is not there succeeds";
    EXPECT_EQ(value(id, "Mode"), "<none>");
}

TEST_F(DatabaseTest, namesAndValuesAreDataNeverSql)
{
    const char* hostile = "x'); DROP TABLE props; --";
    // Quotes and SQL text in the path, name and value are stored as given. The row reads back
    // unchanged, and the nodes table still holds exactly one row.
    const int32_t id = store.model->getNodeId("/R'; DELETE FROM nodes; --/N\"");
    ASSERT_NE(id, 0);
    ASSERT_EQ(store.model->setValue(id, hostile, hostile), 0);
    EXPECT_EQ(value(id, hostile), hostile);
    EXPECT_EQ(store.rows("SELECT count(*) FROM nodes;"), Rows{"1"});
    EXPECT_EQ(store.rows("SELECT parent || name FROM nodes;"), Rows{"/R'; DELETE FROM nodes; --/N\""});

    NodeDatabaseModel nodes;
    ASSERT_EQ(nodes.init(*store.database), 0);
    StringList names;
    // NodeDatabaseModel reads the same rows: listing the properties of the quoted path finds the
    // one odd name.
    ASSERT_EQ(nodes.listPropertyNames("/R'; DELETE FROM nodes; --/N\"", names), 0);
    ASSERT_EQ(names.count(), 1u);
    EXPECT_STREQ(names.at(0), hostile);
}

TEST_F(DatabaseTest, removingANodeTakesItsValuesButNotItsChildren)
{
    NodeDatabaseModel nodes;
    ASSERT_EQ(nodes.init(*store.database), 0);
    // addNode stores parent "/ROOMS/" and name "R1", which getNodeId then finds for "/ROOMS/R1" as
    // id 1. "/ROOMS/R1/XP" gets its own row.
    ASSERT_EQ(nodes.addNode("/ROOMS/", "R1"), 0);
    const int32_t room = store.model->getNodeId("/ROOMS/R1");
    const int32_t child = store.model->getNodeId("/ROOMS/R1/XP");
    ASSERT_EQ(room, 1) << "the row the rooms added is found, not inserted again";
    ASSERT_EQ(store.model->setValue(room, "Name", "Hall"), 0);
    ASSERT_EQ(store.model->setValue(room, "Size", "3"), 0);
    ASSERT_EQ(store.model->setValue(child, "Layer", "1"), 0);

    NameList children;
    ASSERT_EQ(nodes.listChildNames("/ROOMS/", children), 0);
    ASSERT_EQ(children.count(), 1u);
    EXPECT_STREQ(children.at(0), "R1");
    StringList props;
    ASSERT_EQ(nodes.listPropertyNames("/ROOMS/R1", props), 0);
    EXPECT_EQ(props.count(), 2u);

    // Removing R1 deletes its row and, through the cascade, its two values. XP is a separate row
    // matched by its own path, so it and its Layer value remain.
    ASSERT_EQ(nodes.removeNode("/ROOMS/", "R1"), 0);
    EXPECT_EQ(store.rows("SELECT parent || name FROM nodes;"), Rows{"/ROOMS/R1/XP"});
    EXPECT_EQ(store.rows("SELECT prop FROM props;"), Rows{"Layer"});
}

TEST_F(DatabaseTest, aTransactionRollsBackUnlessCommittedOnce)
{
    const int32_t id = store.model->getNodeId("/A/B");
    {
        // A transaction destroyed without commit rolls back, so Dropped never lands. Below, commit
        // succeeds once and a second commit answers -1.
        Database::Transaction transaction(*store.database);
        ASSERT_TRUE(transaction.isActive());
        ASSERT_EQ(store.model->setValue(id, "Dropped", "1"), 0);
    }
    {
        Database::Transaction transaction(*store.database);
        ASSERT_EQ(store.model->setValue(id, "Kept", "1"), 0);
        EXPECT_EQ(transaction.commit(), 0);
        EXPECT_EQ(transaction.commit(), -1);
    }
    EXPECT_EQ(store.rows("SELECT prop FROM props;"), Rows{"Kept"});
}

TEST_F(DatabaseTest, aNestedTransactionIsASavepointOfTheOuterOne)
{
    const int32_t id = store.model->getNodeId("/A/B");
    {
        Database::Transaction outer(*store.database);
        ASSERT_EQ(store.model->setValue(id, "Outer", "1"), 0);
        {
            // A transaction opened while another is active becomes a savepoint. Dropping it
            // uncommitted undoes only its own writes, while a committed inner one still depends on
            // the outer commit.
            Database::Transaction inner(*store.database);
            ASSERT_TRUE(inner.isActive()) << "a nested begin must not fail unnoticed";
            ASSERT_EQ(store.model->setValue(id, "InnerDropped", "1"), 0);
        }
        {
            Database::Transaction inner(*store.database);
            ASSERT_EQ(store.model->setValue(id, "InnerKept", "1"), 0);
            EXPECT_EQ(inner.commit(), 0);
        }
        EXPECT_EQ(outer.commit(), 0);
    }
    EXPECT_EQ(store.rows("SELECT prop FROM props ORDER BY prop;"), (Rows{"InnerKept", "Outer"}));

    {
        Database::Transaction outer(*store.database);
        Database::Transaction inner(*store.database);
        ASSERT_EQ(store.model->setValue(id, "Late", "1"), 0);
        // The inner commit succeeds, but the outer transaction is rolled back, so Late is gone
        // too.
        EXPECT_EQ(inner.commit(), 0);
        // outer is destroyed without commit: the inner writes go with it.
    }
    EXPECT_EQ(store.rows("SELECT count(*) FROM props WHERE prop='Late';"), Rows{"0"});
}

// Another thread's save made while a transaction is open must not join it: a rollback would
// silently discard a save that had already been acknowledged.
TEST_F(DatabaseTest, anotherThreadsSaveSurvivesARollback)
{
    const int32_t id = store.model->getNodeId("/A/B");
    std::atomic<bool> begun{false};
    std::atomic<bool> saved{false};
    std::thread saver;
    {
        Database::Transaction transaction(*store.database);
        ASSERT_EQ(store.model->setValue(id, "Discarded", "1"), 0);
        // The saver waits until the transaction is open. Its setValue must then block until the
        // transaction ends rather than run inside it.
        saver = std::thread([&] {
            while (!begun) {
                std::this_thread::yield();
            }
            EXPECT_EQ(store.model->setValue(id, "Acknowledged", "1"), 0);
            saved = true;
        });
        begun = true;
        // Gives the saver every chance to run inside the transaction if it could.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(saved) << "the save must wait for the transaction";
    }
    // Leaving the block rolled back Discarded and let the saver go on, so only Acknowledged
    // remains.
    saver.join();
    EXPECT_EQ(store.rows("SELECT prop FROM props;"), Rows{"Acknowledged"});
}

TEST_F(DatabaseTest, aBackupCopiesTheWholeStore)
{
    const int32_t id = store.model->getNodeId("/A/B");
    ASSERT_EQ(store.model->setValue(id, "Name", "copy me"), 0);
    // backupTo takes a path as seen inside the root; hostPath maps it to the real file checked
    // below.
    EXPECT_EQ(store.database->backupTo("/root/backup.db"), 0);

    EXPECT_EQ(access(root.hostPath("/root/backup.db").c_str(), F_OK), 0);
    Database copy;
    PropertyDatabaseModel model;
    // Reopening the copy with fresh objects shows that node ids and values travelled with it.
    ASSERT_EQ(copy.open("/root/backup.db", false, nullptr, false), 0);
    ASSERT_EQ(model.init(copy), 0);
    char text[16] = {};
    EXPECT_EQ(model.getValue(model.getNodeId("/A/B"), "Name", text, sizeof text), 1);
    EXPECT_STREQ(text, "copy me");
}

// Runs a program without a shell; its standard output, or "<failed>".
std::string runProgram(const std::vector<std::string>& arguments)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return "<failed>";
    }
    const pid_t child = fork();
    // A failed fork closes both pipe ends before answering "<failed>".
    if (child < 0) {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        return "<failed>";
    }
    if (child == 0) {
        // The child points its standard output at the pipe and closes both original ends before
        // exec.
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        std::vector<char*> argv;
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        // execv uses no shell and takes arguments[0] as the program path. If exec fails, 127 makes
        // the parent see a failed exit.
        execv(argv[0], argv.data());
        _exit(127);
    }
    // The parent closes its write end so that read sees end of file once the child exits; without
    // that, the loop would never end.
    close(pipeEnds[1]);
    std::string output;
    char chunk[512];
    ssize_t n = 0;
    while ((n = read(pipeEnds[0], chunk, sizeof chunk)) > 0) {
        output.append(chunk, static_cast<size_t>(n));
    }
    close(pipeEnds[0]);
    int status = 0;
    // The output counts only when the child exited normally with status 0.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return "<failed>";
    }
    return output;
}

// The command-line tool of SQLite, an independent reader, sees what the daemon wrote.
TEST_F(DatabaseTest, theSqliteToolReadsTheTablesAsWritten)
{
    const std::string tool = findPeerProgram("sqlite3");
    if (tool.empty()) {
        GTEST_SKIP() << peerMissing("sqlite3", "sqlite3");
    }
    const int32_t id = store.model->getNodeId("/MEDIA/XP/VIDEO");
    ASSERT_EQ(store.model->setValue(id, "Mode", "On"), 0);
    const std::string file = store.hostFile();
    // -readonly opens the file without write access, and each query's rows come back as
    // '|'-separated columns, one line per row.
    auto query = [&](const char* sql) { return runProgram({tool, "-batch", "-readonly", file, sql}); };

    EXPECT_EQ(query("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name;"), "nodes\nprops\n");
    // Neither parent nor name has a declared type, and id alone is the primary key.
    EXPECT_EQ(query("SELECT name || ':' || type || ':' || pk FROM pragma_table_info('nodes');"),
              "id:INTEGER:1\nparent::0\nname::0\n");
    // props has the composite primary key (nodeid, prop), which are columns 1 and 2 of that key.
    EXPECT_EQ(query("SELECT name || ':' || type || ':' || pk FROM pragma_table_info('props');"),
              "nodeid:INTEGER:1\nprop::2\nvalue::0\n");
    // This cascade on node deletion is what removed R1's values in
    // removingANodeTakesItsValuesButNotItsChildren.
    EXPECT_EQ(
        query("SELECT \"table\" || '.' || \"to\" || ':' || on_delete FROM pragma_foreign_key_list('props');"),
        "nodes.id:CASCADE\n");
    EXPECT_EQ(query("SELECT n.parent, n.name, p.prop, p.value FROM props p JOIN nodes n ON n.id = p.nodeid;"),
              "/MEDIA/XP/|VIDEO|Mode|On\n");
}

} // namespace
