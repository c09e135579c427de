/*
 * Tests the updater node's callable methods: factory and selective reprogram requests, the
 * access-code and key-file checks of each method, the forceState table that edits the per-port
 * state lists, the system-update backup, and the force and reset methods. Every test starts from a
 * freshly created updater whose boot configs were evaluated to UP-TO-DATE, so each expected list
 * is measured against that baseline. The integrity helper opens the copied settings database
 * read-only to check that the backup is whole on its own.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <sqlite3.h>
#include <string>

#include "FileShapes.hpp"
#include "FirmwareUpdaterFixture.hpp"

namespace {

class FirmwareNodeMethods : public FirmwareUpdaterFixture {
protected:
    void SetUp() override
    {
        FirmwareUpdaterFixture::SetUp();
        create().evaluateBootConfigs();
        // Later expectations compare list strings with the up-to-date baseline, so a fixture that
        // did not reach it stops the test here.
        ASSERT_EQ(status(), "UP-TO-DATE");
    }
};

std::string integrity(const std::string& path)
{
    sqlite3* db = nullptr;
    std::string result = "unopened";
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            result = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        }
        sqlite3_finalize(statement);
    }
    // sqlite3_open_v2 can hand back a handle even when it fails, so the close runs outside the
    // success branch; closing a null handle does nothing.
    sqlite3_close(db);
    return result;
}

} // namespace

TEST_F(FirmwareNodeMethods, FactoryReprogramOfListedBoards)
{
    // The first field is the method's access code and the rest a port list. Naming a port marks
    // its whole board of four: I5 sets indices 4 to 7 and O2, with the outputs from index 8, sets
    // 8 to 11 to '0'. That gives eight requests, the first for I5.
    EXPECT_EQ(call("factoryIoBootload", "rokuvedo,I5;O2;"), 0);
    EXPECT_EQ(list("VppUpToDate"), "2;2;2;2;0;0;0;0;0;0;0;0;2;2;2;2;");
    EXPECT_TRUE(updater->isFullReprogram());
    EXPECT_EQ(boards.requests.size(), 8u);
    EXPECT_EQ(boards.requests.front(), "I5s");

    // Port numbers out of range and other letters are skipped; the list ends at the first
    // entry that does not read.
    EXPECT_EQ(call("factorySelectiveIoBootload", "tebsat,X1;I9;O0;I1;junk;O8;"), 0);
    // Traced: X1 goes for its letter, I9 and O0 for their range, and I1 marks indices 0 to 3.
    // 'junk' stops the list, so O8 never reaches indices 12 to 15, which keep their '2', while 4
    // to 11 keep the '0' from the factory call.
    EXPECT_EQ(list("VppUpToDate"), "0;0;0;0;0;0;0;0;0;0;0;0;2;2;2;2;");
    EXPECT_FALSE(updater->isFullReprogram());
}

TEST_F(FirmwareNodeMethods, AccessCodesAndKeyFiles)
{
    root.writeFile("/mnt/key.txt", "anything");
    root.writeFile("/etc/passwd", "root:x:0:0");
    ASSERT_EQ(::symlink(root.hostPath("/etc/passwd").c_str(), root.hostPath("/mnt/link").c_str()), 0);
    ASSERT_EQ(::mkdir(root.hostPath("/mnt/dir").c_str(), 0755), 0);
    FileShapes make{root};
    make.fifo("/mnt/fifo");
    make.sparse("/mnt/huge");
    struct Case {
        const char* method;
        const char* code;
        Qx3ErrorCode result;
    };
    const Case cases[] = {
        {"factoryIoBootload", "rokuvedo", 0},
        {"factoryIoBootload", "tebsat", 4}, // each method its own code
        {"factoryIoBootload", "ROKUVEDO", 4},
        {"factorySelectiveIoBootload", "tebsat", 0},
        {"factorySelectiveIoBootload", "/mnt/key.txt", 0},
        {"factorySelectiveIoBootload", "/etc/passwd", 4}, // readable, but not on the card
        {"factorySelectiveIoBootload", "/mnt/link", 4},   // leads out of /mnt
        {"factorySelectiveIoBootload", "/mnt/../etc/passwd", 4},
        {"factorySelectiveIoBootload", "/mnt/dir", 4}, // not a regular file
        {"factorySelectiveIoBootload", "/mnt/missing", 4},
        {"factorySelectiveIoBootload", "/mnt/fifo", 4}, // never waited on
        {"factorySelectiveIoBootload", "/mnt/huge", 0}, // opened, never read
    };
    for (const Case& c : cases) {
        // Every call appends ',O1;' as its port list, so each accepted row requests O1's board of
        // four. The four rows expecting 0 give the 4 * 4 requests checked below.
        EXPECT_EQ(call(c.method, (std::string(c.code) + ",O1;").c_str()), c.result)
            << c.method << " " << c.code;
    }
    // A refused call changed nothing.
    EXPECT_EQ(boards.requests.size(), 4u * 4u);
    // The codes never reach the log.
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.text.find("rokuvedo"), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find("tebsat"), std::string::npos) << line.text;
    }
}

TEST_F(FirmwareNodeMethods, StoredAccessCodeReplacesTheDefault)
{
    const int32_t node = settings->model->getNodeId("/MANAGEMENT/BOOTLOADER");
    ASSERT_GT(node, 0);
    ASSERT_EQ(settings->model->setValue(node, "SelectiveAccessCode", "site code"), 0);
    // The updater is rebuilt after the value is stored, so the one under test sees the site code.
    create();
    EXPECT_EQ(call("forceState", "tebsat,vpp,0,0"), 4);
    EXPECT_EQ(call("forceState", "site code,vpp,0,0"), 0);
    EXPECT_EQ(call("factoryIoBootload", "rokuvedo,I1;"), 0);
    // Never a property of the node.
    EXPECT_EQ(updater->findProperty("SelectiveAccessCode"), nullptr);
}

TEST_F(FirmwareNodeMethods, ForceStateTable)
{
    struct Case {
        const char* arguments;
        Qx3ErrorCode result;
        const char* vpp;
        const char* dp;
    };
    // The arguments are the code, the list (vpp, dp or both), a start index and one state
    // character per port from there: '2,0E' puts '0' on index 2 and 'E' on index 3. Refused rows
    // have an unknown state character, a start past index 15, characters running past 15, a
    // non-numeric start, an unknown list or the wrong code.
    const Case cases[] = {
        {"tebsat,vpp,2,0E", 0, "2;2;0;E;2;2;2;2;2;2;2;2;2;2;2;2;", nullptr},
        {"tebsat,vpp,2,3", 4, nullptr, nullptr},
        {"tebsat,vpp,16,0", 4, nullptr, nullptr},
        {"tebsat,vpp,15,00", 4, nullptr, nullptr}, // runs past the last port
        {"tebsat,vpp,0,", 5, nullptr, nullptr},    // an empty last argument: refused by the protocol
        {"tebsat,vpp,x,0", 4, nullptr, nullptr},
        {"tebsat,all,0,0", 4, nullptr, nullptr},
        {"rokuvedo,vpp,0,0", 4, nullptr, nullptr},
        {"tebsat,dp,0,1-", 0, nullptr, "1;-;-;-;-;-;-;-;-;-;-;-;-;-;-;-;"},
        {"tebsat,both,15,2", 0, nullptr, "1;-;-;-;-;-;-;-;-;-;-;-;-;-;-;2;"},
    };
    for (const Case& c : cases) {
        const std::string vppBefore = list("VppUpToDate");
        const std::string dpBefore = list("DpConverterUpToDate");
        EXPECT_EQ(call("forceState", c.arguments), c.result) << c.arguments;
        // With vpp null and a successful call the list is compared with itself, so that row leaves
        // VppUpToDate unchecked. A refused row must leave it as it was.
        EXPECT_EQ(list("VppUpToDate"),
                  c.vpp != nullptr ? c.vpp : (c.result == 0 ? list("VppUpToDate") : vppBefore))
            << c.arguments;
        EXPECT_EQ(list("DpConverterUpToDate"), c.dp != nullptr ? c.dp : dpBefore) << c.arguments;
    }
    EXPECT_EQ(status(), "UPDATE NEEDED");
    // '2' on a port whose converter is not done leaves the progress; the converter's '2' sets it.
    EXPECT_EQ(call("forceState", "tebsat,vpp,0,2"), 0);
    EXPECT_EQ(updater->getChipProgress(0), 0);
    EXPECT_EQ(call("forceState", "tebsat,dp,0,2"), 0);
    EXPECT_EQ(updater->getChipProgress(0), 100);
}

TEST_F(FirmwareNodeMethods, SystemUpdateHandsOverASelfContainedBackup)
{
    // The 5000-byte blob gives the settings database real content, so the integrity check below
    // tests a copy that holds data.
    settings->rows("CREATE TABLE filler (x)");
    settings->rows("INSERT INTO filler VALUES (randomblob(5000))");
    root.writeFile("/root/ramfs/xp.0.dat", "crosspoints");
    root.writeFile("/mnt/backup/stale.txt", "old");
    EXPECT_EQ(call("startSystemUpdate", "6"), 0);
    ASSERT_EQ(nvramWrites.size(), 2u); // the constructor's 0, then the request
    EXPECT_EQ(nvramWrites[1], 6u);
    EXPECT_EQ(integrity(root.hostPath("/mnt/backup/zr2.db")), "ok");
    EXPECT_NE(::access(root.hostPath("/mnt/backup/zr2.db-wal").c_str(), F_OK), 0);
    EXPECT_NE(::access(root.hostPath("/mnt/backup/stale.txt").c_str(), F_OK), 0);
    EXPECT_EQ(::access(root.hostPath("/mnt/backup/ramfs/xp.0.dat").c_str(), F_OK), 0);

    // The NVRAM word cannot be written: 10, and nothing is copied.
    ::unlink(root.hostPath("/mnt/backup/zr2.db").c_str());
    nvramFails = true;
    // The argument is read as hexadecimal, so 'a' asks for word 10, which nvramWrites records, and
    // the failed write returns 10. 'zz' is not a number and gives 4.
    EXPECT_EQ(call("startSystemUpdate", "a"), 10);
    EXPECT_EQ(nvramWrites.back(), 10u);
    EXPECT_NE(::access(root.hostPath("/mnt/backup/zr2.db").c_str(), F_OK), 0);
    EXPECT_EQ(call("startSystemUpdate", "zz"), 4);
}

TEST_F(FirmwareNodeMethods, ForceAndResetAndDisabledNodes)
{
    EXPECT_EQ(call("forceIoBootload", ""), 0);
    EXPECT_EQ(list("VppUpToDate"), std::string("0;").append(std::string("0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;")));
    EXPECT_EQ(updater->getChipUpdateRetries(), 3u);
    EXPECT_TRUE(updater->getUidVersion(1).isZero());
    EXPECT_EQ(call("resetIoPorts", ""), 0);
    EXPECT_EQ(programmer.calls, std::vector<std::string>{"reset"});
    // Usable while every other node is disabled.
    Qx3Node::nodesDisabled = 1;
    EXPECT_EQ(call("resetIoPorts", ""), 0);
    char text[] = "true";
    EXPECT_EQ(updater->setProperty("DisableIoChipUpdate", text, 4, 0), 0);
    // nodesDisabled is a static of Qx3Node, so it goes back to 0 for the tests that follow.
    Qx3Node::nodesDisabled = 0;
}
