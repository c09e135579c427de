#include "FileDescriptor/WholeFile.hpp"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FileDescriptor/RegularFile.hpp"
#include "FileShapes.hpp"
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
    // Writes 4096 bytes of fill to path with mode in a child that the kernel stops in the middle
    // of the write (past the file size limit of 16 bytes it raises SIGXFSZ), between the
    // temporary file and the rename.
    void killWriteHalfWay(const std::string& path, char fill = 't', mode_t mode = 0644)
    {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::signal(SIGXFSZ, [](int) { _exit(0); });
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = 16;
            setrlimit(RLIMIT_FSIZE, &limit);
            const std::string text(4096, fill);
            writeWholeFileWithMode(path.c_str(), text.data(), text.size(), mode);
            _exit(1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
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

// A write cut short (kill -9 between the temporary file and the rename) leaves a temporary file,
// a whole copy of a key among them, and nothing ever removed it. The clean-up took every
// <file>.XXXXXX, an administrator's rsa.pem.backup too: it removes only the writer's own
// hidden, marked names.
TEST_F(WholeFileTest,
       LeftoversOfAnInterruptedWriteAreRemovedMendsCopiesPilingUpAndAdministratorsCopiesDeleted)
{
    const std::vector<std::string> leftovers = {".rsa.pem.zr2s-tmp.AbC123", ".rsa.pem.zr2s-tmp.000000",
                                                ".rsa.pem.zr2s-tmp.zzzzzz"};
    const std::vector<std::string> others = {
        // Names an administrator gives copies; the first four were deleted (mend).
        "rsa.pem.backup", "rsa.pem.before", "rsa.pem.old123", "rsa.pem.ORIG01", "crt.pem.backup",
        "rsa.pem.bak", "rsa.pem.AbC123",
        // Near misses of the writer's shape.
        ".other.pem.zr2s-tmp.abc123", ".rsa.pem.zr2s-tmp.abc12", ".rsa.pem.zr2s-tmp.abc1234",
        ".rsa.pem.zr2s-tmp.abc-12", ".rsa.pem.zr2s-tmp.abc12.", ".rsa.pem.zr2s-tmp.abc123.x",
        ".rsa.pem.zr2s-tmpXabc123", ".rsa.pem.zr2s-tmp.abc12\xc3\xa9", "rsa.pem.zr2s-tmp.abc123",
        "..rsa.pem.zr2s-tmp.abc123", ".xrsa.pem.zr2s-tmp.abc123", ".rsa.pem.zr2s-tmp.", ".zr2s-tmp.abc123"};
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
        // Not a file the writer made: a directory and a link of the shape stay, and the write
        // still succeeds.
        root.makeParent("/etc/ssl/.rsa.pem.zr2s-tmp.Dir000/x");
        ASSERT_EQ(symlink("rsa.pem.bak", root.hostPath("/etc/ssl/.rsa.pem.zr2s-tmp.Link00").c_str()), 0);

        way.run();

        std::vector<std::string> expected = others;
        expected.push_back(".rsa.pem.zr2s-tmp.Dir000");
        expected.push_back(".rsa.pem.zr2s-tmp.Link00");
        expected.push_back("rsa.pem");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(namesIn("/etc/ssl"), expected);
        EXPECT_EQ(read("/etc/ssl/rsa.pem.bak"), "keep\n");
        ASSERT_EQ(unlink(root.hostPath("/etc/ssl/.rsa.pem.zr2s-tmp.Link00").c_str()), 0);
    }
    EXPECT_EQ(read("/etc/ssl/rsa.pem"), "key\n"); // the clean-up alone left the file as it was
    removeWholeFileLeftovers("/etc/none/file");   // a missing directory: nothing to do
    removeWholeFileLeftovers(nullptr);
    root.writeFile("/etc/ssl/..zr2s-tmp.abc123", "keep\n");
    removeWholeFileLeftovers("/etc/ssl/"); // no file name: nothing is its leftover
    EXPECT_EQ(read("/etc/ssl/..zr2s-tmp.abc123"), "keep\n");
}

// A directory whose files may never be written again (a certificate directory) is swept of
// every file name of the writer's shape, and of nothing else.
TEST_F(WholeFileTest, ADirectorysLeftoversOfEveryFileAreRemovedAndNothingElse)
{
    const std::vector<std::string> leftovers = {".key.pem.zr2s-tmp.q7Lx2Z", ".csr.pem.zr2s-tmp.000000",
                                                ".crt.pem.zr2s-tmp.AbCdEf", "..zr2s-tmp.zr2s-tmp.abc123"};
    const std::vector<std::string> others = {"key.pem",
                                             "csr.pem",
                                             "crt.pem",
                                             "crt.pem.backup",
                                             "key.pem.q7Lx2Z",
                                             "info.html",
                                             ".key.pem.zr2s-tmp.abc12",
                                             "..zr2s-tmp.abc123",
                                             "key.pem.zr2s-tmp.abc123"};
    const std::string directory = "/etc/ssl/certificates/R40X1_LAN";
    for (const std::string& name : leftovers) {
        root.writeFile(directory + "/" + name, "-----BEGIN PRIVATE KEY-----\n");
    }
    for (const std::string& name : others) {
        root.writeFile(directory + "/" + name, "keep\n");
    }
    root.makeParent(directory + "/.sub.zr2s-tmp.Dir000/.key.pem.zr2s-tmp.inside");
    root.writeFile(directory + "/.sub.zr2s-tmp.Dir000/.key.pem.zr2s-tmp.inside", "keep\n");
    ASSERT_EQ(symlink("crt.pem", root.hostPath(directory + "/.crt.pem.zr2s-tmp.Link00").c_str()), 0);

    removeWholeFileLeftoversIn(directory.c_str());

    std::vector<std::string> expected = others;
    expected.push_back(".sub.zr2s-tmp.Dir000");
    expected.push_back(".crt.pem.zr2s-tmp.Link00");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(directory), expected);
    EXPECT_EQ(read(directory + "/.sub.zr2s-tmp.Dir000/.key.pem.zr2s-tmp.inside"), "keep\n"); // not recursive
    EXPECT_EQ(read(directory + "/crt.pem"), "keep\n");
    removeWholeFileLeftoversIn("/etc/none");
    removeWholeFileLeftoversIn(nullptr);
}

// What a write killed between its temporary file and the rename really leaves has the shape the
// clean-up removes: the writer's names and the clean-up's agree.
TEST_F(WholeFileTest, AWriteKilledHalfWayLeavesAHiddenMarkedNameThatTheNextWriteRemoves)
{
    root.writeFile("/etc/ssl/rsa.pem", "old key\n");
    root.writeFile("/etc/ssl/rsa.pem.backup", "copy\n");
    killWriteHalfWay("/etc/ssl/rsa.pem", 'k', 0600);

    const std::vector<std::string> names = namesIn("/etc/ssl");
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[1], "rsa.pem");
    EXPECT_EQ(names[2], "rsa.pem.backup");
    EXPECT_TRUE(std::regex_match(names[0], std::regex(R"(\.rsa\.pem\.zr2s-tmp\.[A-Za-z0-9]{6})")))
        << names[0];
    EXPECT_EQ(read("/etc/ssl/" + names[0]), std::string(16, 'k'));
    EXPECT_EQ(modeOf("/etc/ssl/" + names[0]), 0600u);
    EXPECT_EQ(read("/etc/ssl/rsa.pem"), "old key\n");

    ASSERT_EQ(writeWholeFileWithMode("/etc/ssl/rsa.pem", "new key\n", 8, 0600), 0);
    EXPECT_EQ(namesIn("/etc/ssl"), (std::vector<std::string>{"rsa.pem", "rsa.pem.backup"}));
    EXPECT_EQ(read("/etc/ssl/rsa.pem.backup"), "copy\n");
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

// After a read refused a FIFO at a daemon path, the device writes the file (network.conf at start,
// a new device key): the writer refused every target that was no regular file, so such a path
// could never be written again. A FIFO or a socket, which no reader can take for the file, is
// replaced now as a missing file is made (the new file's mode, not the FIFO's 0666). A directory
// cannot be renamed over, and a device an administrator linked there (/dev/null) stays his choice.
TEST_F(WholeFileTest, AFifoOrSocketAtThePathIsReplacedLikeAMissingFileMendsPathsNeverWrittenAgain)
{
    FileShapes make{root};
    const std::string path = "/etc/ssl/rsa.pem";
    const struct {
        const char* name;
        std::function<void()> make;
        int result;
        std::string after;
    } cases[] = {
        {"a FIFO", [&] { make.fifo(path), chmod(root.hostPath(path).c_str(), 0666); }, 0, "file \"key\n\""},
        {"a socket", [&] { make.socket(path); }, 0, "file \"key\n\""},
        {"a directory", [&] { make.directory(path); }, -1, "directory"},
        {"a link to a device", [&] { make.link(path, "/dev/null"); }, -1, "device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(root.hostPath(path).c_str());
        ::rmdir(root.hostPath(path).c_str());
        c.make();
        errno = 0;
        EXPECT_EQ(writeWholeFile(path.c_str(), std::string("key\n"), 0600), c.result);
        if (c.result != 0) {
            EXPECT_EQ(errno, EISDIR);
        } else {
            EXPECT_EQ(modeOf(path), 0600u);
        }
        EXPECT_EQ(make.shapeOf(path), c.after);
        EXPECT_EQ(entriesIn("/etc/ssl"), 1u);
    }
}

// The temporary name adds 17 characters to the file's (".", ".zr2s-tmp.", six random): names of
// 239 to 255 characters, which the file system takes (up to 248 written before the mark came),
// failed with ENAMETOOLONG (a web-server snippet 10-<cn>.conf of a long common name). Only the
// start of such a name stands in its temporary name now; a killed write's leftover of it is still
// recognised as the file's and removed by the clean-up and the next write, and a file named that
// start is no leftover.
TEST_F(WholeFileTest, NamesUpToTheFileSystemsLimitAreWrittenMendsLongNamesRefused)
{
    const std::string directory = "/etc/lighttpd/configs";
    root.makeParent(directory + "/x");
    for (const size_t length : {238u, 239u, 250u, 255u}) {
        SCOPED_TRACE(length);
        const std::string name = "10-" + std::string(length - 8, 'h') + ".conf";
        ASSERT_EQ(name.size(), length);
        const std::string path = directory + "/" + name;
        const std::string start = name.substr(0, 238);
        // Files of the administrator's beside it: a copy, and a file named the start itself.
        root.writeFile(directory + "/" + name.substr(0, 250) + ".bak", "keep\n");
        if (start != name) {
            root.writeFile(directory + "/" + start, "keep\n");
        }

        killWriteHalfWay(path);
        std::vector<std::string> names = namesIn(directory);
        const auto leftover = std::find_if(names.begin(), names.end(), [](const std::string& n) {
            return n.find(".zr2s-tmp.") != std::string::npos;
        });
        ASSERT_NE(leftover, names.end());
        EXPECT_TRUE(std::regex_match(*leftover, std::regex("\\." + start + R"(\.zr2s-tmp\.[A-Za-z0-9]{6})")))
            << *leftover;
        EXPECT_LE(leftover->size(), 255u);
        const std::string leftoverName = *leftover;
        if (length % 2 == 1) {
            // The clean-up alone recognises it too (the next write does below).
            removeWholeFileLeftovers(path.c_str());
            names = namesIn(directory);
            EXPECT_EQ(std::count(names.begin(), names.end(), leftoverName), 0);
        }

        ASSERT_EQ(writeWholeFile(path.c_str(), std::string("server.name = \"x\"\n"), 0644), 0)
            << std::strerror(errno);
        EXPECT_EQ(read(path), "server.name = \"x\"\n");
        std::vector<std::string> expected = {name, name.substr(0, 250) + ".bak"};
        if (start != name) {
            expected.push_back(start);
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(namesIn(directory), expected);

        for (const std::string& each : namesIn(directory)) {
            ASSERT_EQ(::unlink(root.hostPath(directory + "/" + each).c_str()), 0);
        }
    }
}

// LDAP's and 802.1X's rewrite of a configuration file of 1 MiB came out a few bytes longer and was
// written: the next read refused the file, and after a restart its settings were gone. A text
// that the bounded reader would refuse is not written now, over an old file or as a new one; a
// text of exactly the bound is.
TEST_F(WholeFileTest, ATextPastTheReadersBoundIsNotWrittenMendsFilesTheDeviceCannotReadBack)
{
    const std::string path = "/etc/nslcd.conf";
    const std::string old = "uri ldap://\n";
    const struct {
        const char* name;
        size_t length;
        bool forceMode;
        int result;
    } cases[] = {
        {"the bound", maximumReadFileSize, false, 0},
        {"the bound, mode forced", maximumReadFileSize, true, 0},
        {"one byte past the bound", maximumReadFileSize + 1, false, -1},
        {"one byte past the bound, mode forced", maximumReadFileSize + 1, true, -1},
        {"twice the bound", 2 * maximumReadFileSize, false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        root.writeFile(path, old);
        const std::string text(c.length, 'p');
        errno = 0;
        const int result = c.forceMode ? writeWholeFileWithMode(path.c_str(), text.data(), text.size(), 0600)
                                       : writeWholeFile(path.c_str(), text, 0600);
        const int error = errno;
        EXPECT_EQ(result, c.result);
        std::string back;
        ASSERT_EQ(readRegularFile(path.c_str(), back), 0) << std::strerror(errno);
        if (c.result == 0) {
            EXPECT_TRUE(back == text) << back.size() << " bytes";
        } else {
            EXPECT_EQ(error, EFBIG);
            EXPECT_EQ(back, old);
        }
        EXPECT_EQ(entriesIn("/etc"), 1u);
    }
    EXPECT_EQ(writeWholeFile("/etc/new.conf", std::string(maximumReadFileSize + 1, 'p'), 0644), -1);
    EXPECT_EQ(namesIn("/etc"), std::vector<std::string>{"nslcd.conf"});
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
