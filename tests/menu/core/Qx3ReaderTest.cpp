/*
 * Qx3Reader buffers bytes across reads and returns the lines each append completes. Lines split
 * only at CR LF, and empty lines are dropped. pendingBytes counts what still waits for a line end,
 * and clear discards it.
 */
#include "core/Qx3Reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MenuTestSupport.hpp"
#include "QtEventLoop.hpp"

namespace {

// Converts to std::string so whole results compare with EXPECT_EQ.
std::vector<std::string> feed(Qx3Reader& reader, const std::string& bytes)
{
    std::vector<std::string> lines;
    for (const QByteArray& line : reader.append(bytes.data(), bytes.size())) {
        lines.push_back(line.toStdString());
    }
    return lines;
}

TEST(Qx3Reader, LinesCompleteOnlyWithTheirCrLf)
{
    struct Case {
        const char* what;
        std::vector<std::string> reads;
        std::vector<std::vector<std::string>> lines; // per read
        qsizetype pendingAfter;
    };
    // In the NUL case the bytes from the NUL to the end of that read are dropped, its CR LF
    // included, so "b" is returned only at the next read's CR LF. Pending counts: "pr /A.b=1" is 9
    // bytes, "{00" is 3.
    const std::vector<Case> cases{
        {"one read, no line end", {"pr /A.b=1"}, {{}}, 9},
        {"split across reads", {"pr /A.b", "=1\r", "\n"}, {{}, {}, {"pr /A.b=1"}}, 0},
        {"second line incomplete", {"}\r\n{00"}, {{"}"}}, 3},
        {"empty lines dropped", {"\r\n\r\na\r\n\r\n"}, {{"a"}}, 0},
        {"lone CR and LF stay in the line", {"a\rb\nc\r\n"}, {{"a\rb\nc"}}, 0},
        {"bytes after a NUL dropped", {std::string("a\r\nb\0c\r\n", 8), "\r\n"}, {{"a"}, {"b"}}, 0},
    };
    for (const Case& testCase : cases) {
        Qx3Reader reader;
        for (size_t i = 0; i < testCase.reads.size(); ++i) {
            EXPECT_EQ(feed(reader, testCase.reads[i]), testCase.lines[i]) << testCase.what << ", read " << i;
        }
        EXPECT_EQ(reader.pendingBytes(), testCase.pendingAfter) << testCase.what;
    }
}

TEST(Qx3Reader, AnOverlongLineIsDroppedUpToItsEndWithOneWarning)
{
    ensureQtApplication();
    MessageLog log;
    Qx3Reader reader;
    // Four 256 KiB chunks fill the 1 MiB the reader holds.
    const std::string chunk(256 * 1024, 'x');
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(feed(reader, chunk).empty());
    }
    EXPECT_EQ(reader.pendingBytes(), 4 * 256 * 1024) << "held up to the limit";
    // One byte past the limit discards what was held and drops the rest of the line up to its CR
    // LF, with a single warning.
    EXPECT_TRUE(feed(reader, "y").empty());
    EXPECT_EQ(reader.pendingBytes(), 0);
    // Still the same line: dropped, across reads, to its CR LF (split between two reads).
    EXPECT_TRUE(feed(reader, chunk + "\r").empty());
    // A CR ending one read and an LF starting the next still end the dropped line, so "next" comes
    // out whole.
    EXPECT_EQ(feed(reader, "\nnext\r\n"), std::vector<std::string>{"next"});
    EXPECT_EQ(log.of('W').size(), 1);
}

TEST(Qx3Reader, ClearForgetsTheIncompleteLine)
{
    Qx3Reader reader;
    feed(reader, "pr /A.b=half");
    reader.clear();
    EXPECT_EQ(feed(reader, "{0001\r\n"), std::vector<std::string>{"{0001"});
}

} // namespace
