#include "FileDescriptor/File.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "TempRoot.hpp"

namespace {

std::string readHostFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

struct ModeCase {
    const char* name;
    int mode;
    bool existing; // file holds "0123456789" before the open
    bool opens;
    const char* written;  // written at the start after opening, when it opens writable
    const char* expected; // the file's contents afterwards ("" also when missing)
};

class FileOpenMode : public ::testing::TestWithParam<ModeCase> {};

TEST_P(FileOpenMode, AppliesTheModeFlags)
{
    const ModeCase& c = GetParam();
    TempRoot root;
    if (c.existing) {
        root.writeFile("/root/data.bin", "0123456789");
    } else {
        root.makeParent("/root/data.bin");
    }
    File file;
    const int result = file.open("/root/data.bin", c.mode);
    ASSERT_EQ(result, c.opens ? 0 : -1);
    if (c.opens && c.written[0] != '\0') {
        const std::string text = c.written;
        ASSERT_EQ(file.writeAll(text.data(), text.size()), static_cast<int>(text.size()));
    }
    file.close();
    EXPECT_EQ(readHostFile(root.hostPath("/root/data.bin")), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileOpenMode,
    ::testing::Values(ModeCase{"ReadMissingFails", File::ReadOnly, false, false, "", ""},
                      ModeCase{"ReadExisting", File::ReadOnly, true, true, "", "0123456789"},
                      ModeCase{"ReadWriteCreates", File::ReadWrite, false, true, "ab", "ab"},
                      ModeCase{"ReadWriteOverwritesFromStart", File::ReadWrite, true, true, "ab",
                               "ab23456789"},
                      ModeCase{"WriteKeepsContents", File::WriteOnly, true, true, "xyz", "xyz3456789"},
                      ModeCase{"WriteTruncateEmpties", File::WriteTruncate, true, true, "", ""},
                      ModeCase{"WriteTruncateReplaces", File::WriteTruncate, true, true, "new", "new"},
                      ModeCase{"ModeOutOfRangeFails", 4, true, false, "", "0123456789"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(File, NewFilesGetMode0644AndReportPermissionBitsOnly)
{
    TempRoot root;
    root.makeParent("/root/new.txt");
    const mode_t oldMask = umask(0);
    File file;
    ASSERT_EQ(file.open("/root/new.txt", File::WriteTruncate), 0);
    umask(oldMask);

    struct stat status {};
    ASSERT_EQ(stat(root.hostPath("/root/new.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode, static_cast<mode_t>(0100644));
    mode_t mode = 0;
    ASSERT_EQ(file.getPermissions(mode), 0);
    EXPECT_EQ(mode, 0644u);

    ASSERT_EQ(file.setPermissions(0600), 0);
    ASSERT_EQ(file.getPermissions(mode), 0);
    EXPECT_EQ(mode, 0600u);
}

TEST(File, SeekSizeTruncateAndSync)
{
    TempRoot root;
    root.writeFile("/root/f", "hello world");
    File file;
    ASSERT_EQ(file.open("/root/f", File::ReadWrite), 0);
    EXPECT_EQ(file.getSize(), 11);
    EXPECT_EQ(file.seek(6), 6);
    char buffer[5] = {};
    ASSERT_EQ(file.readAll(buffer, sizeof buffer), 5);
    EXPECT_EQ(std::string(buffer, 5), "world");
    EXPECT_EQ(file.truncate(5), 0);
    EXPECT_EQ(file.getSize(), 5);
    EXPECT_EQ(file.sync(), 0);
}

TEST(File, OpeningAnOpenFileKeepsTheDescriptor)
{
    TempRoot root;
    root.writeFile("/root/a", "a");
    root.writeFile("/root/b", "b");
    File file;
    ASSERT_EQ(file.open("/root/a", File::ReadOnly), 0);
    const int fd = file.getFd();
    EXPECT_EQ(file.open("/root/b", File::WriteTruncate), 0);
    EXPECT_EQ(file.getFd(), fd);
    EXPECT_EQ(readHostFile(root.hostPath("/root/b")), "b") << "the second mode must not apply";
}

TEST(File, ReadAllStopsAtEndOfFileWithTheShortCount)
{
    TempRoot root;
    root.writeFile("/root/short", "abc");
    File file;
    ASSERT_EQ(file.open("/root/short", File::ReadOnly), 0);
    char buffer[10] = {};
    EXPECT_EQ(file.readAll(buffer, sizeof buffer), 3);
    EXPECT_EQ(file.readAll(buffer, sizeof buffer), 0);
}

TEST(File, FailedStatCallsLeaveTheOutputUntouched)
{
    File closed;
    mode_t mode = 0123;
    EXPECT_EQ(closed.getPermissions(mode), -1);
    EXPECT_EQ(mode, 0123u);
    EXPECT_EQ(closed.getSize(), -1);
}

} // namespace
