#include "app/DatabaseSetAside.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "ChildProcess.hpp"
#include "FileShapes.hpp"
#include "TempRoot.hpp"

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
