#include "FileDescriptor/WholeFile.hpp"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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
    // Names in the directory of a daemon path, "." and ".." left out, sorted.
    std::vector<std::string> namesIn(const std::string& directory)
    {
        std::vector<std::string> names;
        DIR* dir = opendir(root.hostPath(directory).c_str());
        if (dir == nullptr) {
            return names;
        }
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(dir);
        std::sort(names.begin(), names.end());
        return names;
    }
    size_t entriesIn(const std::string& directory) { return namesIn(directory).size(); }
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

// A write cut short (kill -9 between the temporary file and the rename) left <file>.XXXXXX, a
// whole copy of a key among them, and nothing ever removed it.
TEST_F(WholeFileTest, LeftoversOfAnInterruptedWriteAreRemovedMendsCopiesPilingUp)
{
    const std::vector<std::string> leftovers = {"rsa.pem.AbC123", "rsa.pem.000000", "rsa.pem.zzzzzz"};
    // Only mkostemp's own names for this file: six of [A-Za-z0-9] after "rsa.pem.".
    const std::vector<std::string> others = {
        "other.pem.abc123", "rsa.pem.abc-12", "rsa.pem.abc12",  "rsa.pem.abc12.",  "rsa.pem.abc123.x",
        "rsa.pem.abcdefg",  "rsa.pem.bak",    "rsa.pemXabc123", "xrsa.pem.abc123", "rsa.pem.abc12\xc3\xa9"};
    const struct {
        const char* name;
        std::function<void()> run;
    } ways[] = {
        {"the next write",
         [] { ASSERT_EQ(writeWholeFileWithMode("/etc/ssl/rsa.pem", "key\n", 4, 0600), 0); }},
        {"the clean-up alone", [] { removeWholeFileLeftovers("/etc/ssl/rsa.pem"); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        for (const std::string& name : others) {
            root.writeFile("/etc/ssl/" + name, "keep\n");
        }
        for (const std::string& name : leftovers) {
            root.writeFile("/etc/ssl/" + name, "-----BEGIN PRIVATE KEY-----\n");
            ASSERT_EQ(chmod(root.hostPath("/etc/ssl/" + name).c_str(), 0600), 0);
        }
        // Not a file the writer made: a directory and a link of the pattern stay, and the write
        // still succeeds.
        root.makeParent("/etc/ssl/rsa.pem.Dir000/x");
        ASSERT_EQ(symlink("rsa.pem.bak", root.hostPath("/etc/ssl/rsa.pem.Link00").c_str()), 0);

        way.run();

        std::vector<std::string> expected = others;
        expected.push_back("rsa.pem.Dir000");
        expected.push_back("rsa.pem.Link00");
        expected.push_back("rsa.pem");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(namesIn("/etc/ssl"), expected);
        EXPECT_EQ(read("/etc/ssl/rsa.pem.bak"), "keep\n");
        ASSERT_EQ(unlink(root.hostPath("/etc/ssl/rsa.pem.Link00").c_str()), 0);
    }
    EXPECT_EQ(read("/etc/ssl/rsa.pem"), "key\n"); // the clean-up alone left the file as it was
    removeWholeFileLeftovers("/etc/none/file");   // a missing directory: nothing to do
    removeWholeFileLeftovers(nullptr);
    root.writeFile("/etc/ssl/.abc123", "keep\n");
    removeWholeFileLeftovers("/etc/ssl/"); // no file name: nothing is its leftover
    EXPECT_EQ(read("/etc/ssl/.abc123"), "keep\n");
}

// Threads writing one file, and a clean-up beside them, never remove each other's temporary
// file: every write succeeds and no temporary file stays.
TEST_F(WholeFileTest, ConcurrentWritesOfOneFileAllSucceed)
{
    root.makeParent("/etc/x");
    constexpr int kWrites = 50;
    std::atomic<int> failures{0};
    std::atomic<bool> writing{true};
    const auto writer = [&](const std::string& text) {
        for (int i = 0; i < kWrites; ++i) {
            if (writeWholeFile("/etc/network.conf", text, 0644) != 0) {
                ++failures;
            }
        }
    };
    std::thread cleaner([&] {
        while (writing) {
            removeWholeFileLeftovers("/etc/network.conf");
        }
    });
    std::thread first(writer, std::string("IPADDR=\n"));
    std::thread second(writer, std::string("IPADDR=10.0.0.9\n"));
    first.join();
    second.join();
    writing = false;
    cleaner.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(namesIn("/etc"), std::vector<std::string>{"network.conf"});
    const std::string last = read("/etc/network.conf");
    EXPECT_TRUE(last == "IPADDR=\n" || last == "IPADDR=10.0.0.9\n") << last;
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
