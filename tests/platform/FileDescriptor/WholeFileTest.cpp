#include "FileDescriptor/WholeFile.hpp"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>

#include "TempRoot.hpp"

namespace {

struct WholeFileTest : testing::Test {
    TempRoot root;

    std::string read(const std::string& path)
    {
        std::ifstream in(root.hostPath(path), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    mode_t modeOf(const std::string& path)
    {
        struct stat status {};
        EXPECT_EQ(stat(root.hostPath(path).c_str(), &status), 0);
        return status.st_mode & 07777;
    }
    // Names in the directory of a daemon path, "." and ".." left out.
    size_t entriesIn(const std::string& directory)
    {
        size_t count = 0;
        DIR* dir = opendir(root.hostPath(directory).c_str());
        if (dir == nullptr) {
            return 0;
        }
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            count += (name != "." && name != "..") ? 1 : 0;
        }
        closedir(dir);
        return count;
    }
};

TEST_F(WholeFileTest, ANewFileGetsTheGivenModeAndAnExistingOneKeepsItsOwn)
{
    root.makeParent("/etc/x");
    ASSERT_EQ(writeWholeFile("/etc/secret.conf", "password=\"p\"\n", 0600), 0);
    EXPECT_EQ(read("/etc/secret.conf"), "password=\"p\"\n");
    EXPECT_EQ(modeOf("/etc/secret.conf"), 0600u);

    root.writeFile("/etc/motd", "a much longer old text\nsecond line\n");
    ASSERT_EQ(chmod(root.hostPath("/etc/motd").c_str(), 0640), 0);
    ASSERT_EQ(writeWholeFile("/etc/motd", std::string("new\n"), 0644), 0);
    EXPECT_EQ(read("/etc/motd"), "new\n");
    EXPECT_EQ(modeOf("/etc/motd"), 0640u);
    // A key file is 0600 after every write, even when it was loosened meanwhile.
    root.writeFile("/etc/key.pem", "old key\n");
    ASSERT_EQ(chmod(root.hostPath("/etc/key.pem").c_str(), 0644), 0);
    ASSERT_EQ(writeWholeFileWithMode("/etc/key.pem", "new key\n", 8, 0600), 0);
    EXPECT_EQ(read("/etc/key.pem"), "new key\n");
    EXPECT_EQ(modeOf("/etc/key.pem"), 0600u);
    // No temporary file stays beside them.
    EXPECT_EQ(entriesIn("/etc"), 3u);
}

TEST_F(WholeFileTest, AFailureLeavesTheOldContentAndNoTemporaryFile)
{
    root.writeFile("/etc/keep/file", "old\n");
    // A directory where the file should be cannot be replaced.
    root.makeParent("/etc/keep/dir/x");
    EXPECT_EQ(writeWholeFile("/etc/keep/dir", std::string("new\n"), 0644), -1);
    // A missing directory: nothing to write into.
    EXPECT_EQ(writeWholeFile("/etc/none/file", std::string("new\n"), 0644), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(read("/etc/keep/file"), "old\n");
    EXPECT_EQ(entriesIn("/etc/keep"), 2u);
}

TEST_F(WholeFileTest, AFileHoldsATextOnlyWhenItIsExactlyThatText)
{
    root.writeFile("/etc/same", "IPADDR=\n");
    root.writeFile("/etc/longer", "IPADDR=\nNETMASK=255.0.0.0\n");
    root.writeFile("/etc/shorter", "IPADDR=");
    root.writeFile("/etc/other", "IPADDR=\r");
    root.writeFile("/etc/empty", "");
    root.makeParent("/etc/directory/x");
    std::string big(5000, 'a');
    root.writeFile("/etc/big", big);
    EXPECT_TRUE(wholeFileHolds("/etc/same", "IPADDR=\n", 8));
    EXPECT_TRUE(wholeFileHolds("/etc/empty", "", 0));
    EXPECT_TRUE(wholeFileHolds("/etc/big", big.data(), big.size()));
    EXPECT_FALSE(wholeFileHolds("/etc/longer", "IPADDR=\n", 8));
    EXPECT_FALSE(wholeFileHolds("/etc/shorter", "IPADDR=\n", 8));
    EXPECT_FALSE(wholeFileHolds("/etc/other", "IPADDR=\n", 8));
    EXPECT_FALSE(wholeFileHolds("/etc/missing", "", 0));
    EXPECT_FALSE(wholeFileHolds("/etc/directory", "", 0));
    big.back() = 'b';
    EXPECT_FALSE(wholeFileHolds("/etc/big", big.data(), big.size()));
}

} // namespace
