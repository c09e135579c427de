#include "app/DatabaseSetAside.hpp"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "ChildProcess.hpp"
#include "FileShapes.hpp"
#include "TempRoot.hpp"
#include "TestTerminal.hpp"

namespace {

bool exists(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

std::string contents(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Entries of a host directory besides "." and "..".
size_t entriesIn(const std::string& directory)
{
    size_t count = 0;
    DIR* listing = opendir(directory.c_str());
    if (listing == nullptr) {
        return count;
    }
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        count += name != "." && name != ".." ? 1 : 0;
    }
    closedir(listing);
    return count;
}

class DatabaseSetAside : public testing::Test {
protected:
    std::string host(const std::string& path) const { return root.hostPath(path); }

    TempRoot root;
    // Bigger than one copy buffer, so the copy loops.
    const std::string database = std::string(200000, 'd') + "end";
};

TEST_F(DatabaseSetAside, CopiesTheFilesThatExistThenDeletesThem)
{
    root.writeFile("/root/zr2.db", database);
    root.writeFile("/root/zr2.db-wal", "wal");
    ASSERT_EQ(setAsideDatabaseFiles("/root/zr2.db", "/mnt/dbfault"), 0);
    EXPECT_EQ(contents(host("/mnt/dbfault/zr2.db")), database);
    EXPECT_EQ(contents(host("/mnt/dbfault/zr2.db-wal")), "wal");
    EXPECT_FALSE(exists(host("/mnt/dbfault/zr2.db-shm"))) << "a file that was not there is not made up";
    EXPECT_FALSE(exists(host("/root/zr2.db")));
    EXPECT_FALSE(exists(host("/root/zr2.db-wal")));
}

TEST_F(DatabaseSetAside, RenamesInPlaceWhenTheCopyCannotBeMade)
{
    root.writeFile("/root/zr2.db", database);
    root.writeFile("/root/zr2.db-shm", "shm");
    root.writeFile("/mnt", "a file where the directory should be");
    ASSERT_EQ(setAsideDatabaseFiles("/root/zr2.db", "/mnt/dbfault"), 0);
    EXPECT_EQ(contents(host("/root/zr2.db.fault")), database) << "nothing is lost";
    EXPECT_EQ(contents(host("/root/zr2.db-shm.fault")), "shm");
    EXPECT_FALSE(exists(host("/root/zr2.db")));
}

// A FIFO in a database file's place held the boot in the copy's open() until some writer came.
// Such a file cannot be copied: every file is renamed in place, as when a copy fails.
TEST_F(DatabaseSetAside, AFifoInAFilesPlaceIsRenamedLikeAFileThatCannotBeCopiedMendsHangAtStart)
{
    root.writeFile("/root/zr2.db", database);
    FileShapes{root}.fifo("/root/zr2.db-wal");
    const std::string answer = answerInChildProcess(
        [] { return "set aside " + std::to_string(setAsideDatabaseFiles("/root/zr2.db", "/mnt/dbfault")); },
        10000);
    EXPECT_EQ(answer, "set aside 0");
    EXPECT_EQ(contents(host("/root/zr2.db.fault")), database);
    EXPECT_EQ(FileShapes{root}.shapeOf("/root/zr2.db-wal.fault"), "FIFO");
    EXPECT_FALSE(exists(host("/root/zr2.db")));
}

enum class Place { fifo, socket, directory, device };

// What may stand where the fault copy goes, and what becomes of it.
struct FaultCopyPlace {
    const char* name;
    Place place;
    // The database was copied there (and deleted), rather than renamed beside itself.
    bool copied;
    std::string after; // what stands there afterwards, as FileShapes tells it
};

const FaultCopyPlace faultCopyPlaces[] = {
    {"FifoIsReplacedMendsHangAtStart", Place::fifo, true, "file of 200003 bytes"},
    {"SocketIsReplacedMendsCopyRefused", Place::socket, true, "file of 200003 bytes"},
    {"DirectoryIsRefusedAndLeftAlone", Place::directory, false, "directory"},
    {"LinkToADeviceIsRefusedMendsWritingIntoADevice", Place::device, false, "device"},
};

class FaultCopyPlaceTest : public DatabaseSetAside, public testing::WithParamInterface<FaultCopyPlace> {};

// The copy opened its target as a plain file, blocking: a FIFO there held the start for good
// ('q' too), a socket refused the copy, and through a link to a device the database was written
// into the device. The copy now takes the place as every whole-file write does: a FIFO or socket
// is replaced, a directory or device refused before a byte is written, and a refused copy leaves
// the files renamed beside themselves. The device is a pseudo-terminal of the test's own. Run in
// a child process killed after a while, so a copy that blocks again fails its row instead of
// hanging the test.
TEST_P(FaultCopyPlaceTest, AFifoOrSocketIsReplacedAndADirectoryOrDeviceRefused)
{
    const FaultCopyPlace& row = GetParam();
    const FileShapes shapes{root};
    const TestTerminal terminal;
    const std::string copy = "/mnt/dbfault/zr2.db";
    root.writeFile("/root/zr2.db", database);
    switch (row.place) {
    case Place::fifo:
        shapes.fifo(copy);
        break;
    case Place::socket:
        shapes.socket(copy);
        break;
    case Place::directory:
        shapes.directory(copy);
        break;
    case Place::device:
        if (terminal.devicePath().empty()) {
            GTEST_SKIP() << "no pseudo-terminal to stand for a device";
        }
        shapes.link(copy, terminal.devicePath());
        break;
    }
    const std::string answer = answerInChildProcess(
        [] { return "set aside " + std::to_string(setAsideDatabaseFiles("/root/zr2.db", "/mnt/dbfault")); },
        10000);
    EXPECT_EQ(answer, "set aside 0");
    EXPECT_EQ(shapes.shapeOf(copy), row.after);
    EXPECT_EQ(shapes.shapeOf("/root/zr2.db"), "missing");
    // Read without waiting: a FIFO left in place must not hold up the test.
    const std::string kept = row.copied ? copy : "/root/zr2.db.fault";
    EXPECT_TRUE(shapes.readText(kept) == database)
        << "nothing is lost: " << kept << " is " << shapes.shapeOf(kept);
    EXPECT_EQ(exists(host("/root/zr2.db.fault")), !row.copied);
    EXPECT_EQ(entriesIn(host("/mnt/dbfault")), 1u) << "no temporary file is left";
    if (row.place == Place::directory) {
        EXPECT_EQ(entriesIn(host(copy)), 0u) << "the directory is left as it was";
    }
    if (row.place == Place::device) {
        EXPECT_EQ(terminal.written().size(), 0u) << "bytes written into the device";
    }
}

INSTANTIATE_TEST_SUITE_P(WhatStandsThere, FaultCopyPlaceTest, testing::ValuesIn(faultCopyPlaces),
                         [](const testing::TestParamInfo<FaultCopyPlace>& row) { return row.param.name; });

TEST_F(DatabaseSetAside, OverwritesAnEarlierFaultCopy)
{
    root.writeFile("/mnt/dbfault/zr2.db", "older and longer than the new one");
    root.writeFile("/root/zr2.db", "new");
    ASSERT_EQ(setAsideDatabaseFiles("/root/zr2.db", "/mnt/dbfault"), 0);
    EXPECT_EQ(contents(host("/mnt/dbfault/zr2.db")), "new");
}

TEST_F(DatabaseSetAside, ReportsAFileThatStaysInPlace)
{
    root.writeFile("/root/zr2.db", database);
    root.writeFile("/mnt", "no directory");
    ASSERT_EQ(chmod(host("/root").c_str(), 0555), 0);
    const bool privileged = access(host("/root").c_str(), W_OK) == 0;
    const int result = setAsideDatabaseFiles("/root/zr2.db", "/mnt/dbfault");
    chmod(host("/root").c_str(), 0755);
    if (privileged) {
        GTEST_SKIP() << "running with the right to write anywhere";
    }
    EXPECT_EQ(result, -1);
    EXPECT_EQ(contents(host("/root/zr2.db")), database);
}

} // namespace
