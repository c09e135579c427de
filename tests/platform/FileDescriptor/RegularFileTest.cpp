#include "FileDescriptor/RegularFile.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "ChildProcess.hpp"
#include "FileDescriptor/File.hpp"
#include "FileDescriptor/WholeFile.hpp"
#include "FileShapes.hpp"
#include "TempRoot.hpp"

namespace {

constexpr int kChildMs = 10000;
const std::string kPath = "/etc/file";

std::string hostText(const std::string& hostPath)
{
    std::ifstream in(hostPath, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string errorName(int error)
{
    switch (error) {
    case ENOENT:
        return "ENOENT";
    case EISDIR:
        return "EISDIR";
    case ENODEV:
        return "ENODEV";
    case EFBIG:
        return "EFBIG";
    default:
        return std::to_string(error);
    }
}

// The text itself when short, else its length.
std::string summary(const std::string& text)
{
    return text.size() <= 32 ? "\"" + text + "\"" : std::to_string(text.size()) + " bytes";
}

struct RegularFileTest : testing::Test {
    TempRoot root;
    FileShapes make{root};

    // Clears the path for the next row.
    void clear()
    {
        ::unlink(root.hostPath(kPath).c_str());
        ::rmdir(root.hostPath(kPath).c_str());
    }

    // readRegularFile of kPath, in a child that is killed when the read blocks.
    std::string read(size_t maximum = maximumReadFileSize)
    {
        return answerInChildProcess(
            [maximum] {
                std::string text = "left over";
                if (readRegularFile(kPath.c_str(), text, maximum) != 0) {
                    const int error = errno;
                    return "-1 " + errorName(error) + (text.empty() ? "" : " with text left");
                }
                return "0 " + summary(text);
            },
            kChildMs);
    }
};

// A FIFO at a file's path held the reader in open() until some writer came (for good at start); a
// huge sparse file was read whole into memory. The reader takes regular files of at most the
// bound only, refusing the rest at once with a reason of its own.
TEST_F(RegularFileTest, OnlyRegularFilesWithinTheBoundAreReadMendsHangsAndHugeReads)
{
    const std::string bound(maximumReadFileSize, 'x');
    const std::string mountinfo = hostText("/proc/self/mountinfo");
    const struct {
        const char* name;
        std::function<void()> make;
        size_t maximum;
        std::string expected;
    } cases[] = {
        {"a text", [&] { make.text(kPath, "uri ldap://x\n"); }, maximumReadFileSize, "0 \"uri ldap://x\n\""},
        {"an empty file", [&] { make.text(kPath, ""); }, maximumReadFileSize, "0 \"\""},
        {"a file of the bound", [&] { make.text(kPath, bound); }, maximumReadFileSize, "0 1048576 bytes"},
        {"a file one byte above the bound", [&] { make.text(kPath, bound + "x"); }, maximumReadFileSize,
         "-1 EFBIG"},
        {"a 1 GiB sparse file", [&] { make.sparse(kPath); }, maximumReadFileSize, "-1 EFBIG"},
        {"a smaller bound", [&] { make.text(kPath, "0123456789"); }, 9, "-1 EFBIG"},
        {"a smaller bound it meets", [&] { make.text(kPath, "0123456789"); }, 10, "0 \"0123456789\""},
        {"missing", [] {}, maximumReadFileSize, "-1 ENOENT"},
        {"a FIFO without a writer (mend: hang)", [&] { make.fifo(kPath); }, maximumReadFileSize, "-1 ENODEV"},
        {"a directory", [&] { make.directory(kPath); }, maximumReadFileSize, "-1 EISDIR"},
        {"a link to a device", [&] { make.link(kPath, "/dev/null"); }, maximumReadFileSize, "-1 ENODEV"},
        {"a socket", [&] { make.socket(kPath); }, maximumReadFileSize, "-1 ENODEV"},
        {"a link to a text", [&] { make.text("/etc/real", "abc"), make.link(kPath, "real"); },
         maximumReadFileSize, "0 \"abc\""},
        // Proc files claim no size: read to their end, past the first page.
        {"a file that claims no size", [&] { make.link(kPath, "/proc/self/mountinfo"); }, maximumReadFileSize,
         "0 " + summary(mountinfo)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        c.make();
        EXPECT_EQ(read(c.maximum), c.expected);
    }
}

// The readers built on it: a file opened for streaming (a firmware image) and the check whether a
// file already holds a text (network.conf at start) took a FIFO's open as everyone did.
TEST_F(RegularFileTest, OpeningForStreamingAndComparingRefuseWhatTheReaderRefusesMendsHangs)
{
    const auto stream = [] {
        File file;
        if (file.openRegular(kPath.c_str()) != 0) {
            return "refused " + errorName(errno);
        }
        char bytes[8] = {};
        const int n = file.readAll(bytes, sizeof bytes);
        return "read " + std::string(bytes, n > 0 ? static_cast<size_t>(n) : 0);
    };
    const auto holds = [] { return wholeFileHolds(kPath.c_str(), "IPADDR=\n", 8) ? "holds" : "differs"; };
    const struct {
        const char* name;
        std::function<void()> make;
        std::string streamed;
        std::string compared;
    } cases[] = {
        {"the text", [&] { make.text(kPath, "IPADDR=\n"); }, "read IPADDR=\n", "holds"},
        {"a FIFO", [&] { make.fifo(kPath); }, "refused ENODEV", "differs"},
        {"a directory", [&] { make.directory(kPath); }, "refused EISDIR", "differs"},
        {"a 1 GiB sparse file", [&] { make.sparse(kPath); }, "refused EFBIG", "differs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        c.make();
        EXPECT_EQ(answerInChildProcess(stream, kChildMs), c.streamed);
        EXPECT_EQ(answerInChildProcess(holds, kChildMs), c.compared);
    }
}

} // namespace
