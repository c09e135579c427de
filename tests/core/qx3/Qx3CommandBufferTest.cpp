// Cutting a client's byte stream into request lines, and the bound on a line without end.
#include "protocols/qx3/Qx3CommandBuffer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class RecordingHandler : public CommandHandlerInterface {
public:
    // Keeps a copy of every line handed on, in order.
    void handleCommand(const String& command) override { lines.emplace_back(command.c_str()); }
    std::vector<std::string> lines;
};

using Lines = std::vector<std::string>;

// The chunks are appended in order. lines is what the handler must receive; pending is what the
// buffer must still hold afterwards.
struct FramingCase {
    const char* name;
    std::vector<std::string> chunks;
    Lines lines;
    std::string pending;
};

class Framing : public testing::TestWithParam<FramingCase> {};

TEST_P(Framing, HandsOnEachCompleteLineWithItsLineEnd)
{
    RecordingHandler handler;
    Qx3CommandBuffer framer(&handler);
    for (const std::string& chunk : GetParam().chunks) {
        framer.append(chunk.c_str());
    }
    EXPECT_EQ(handler.lines, GetParam().lines);
    // pending() holds the text after the last LF, waiting for the rest of its line.
    EXPECT_STREQ(framer.pending().c_str(), GetParam().pending.c_str());
}

// A line ends only at LF. A CR at the end of a chunk stays pending until the LF arrives, and empty
// lines are handed on too.
INSTANTIATE_TEST_SUITE_P(
    Qx3, Framing,
    testing::Values(FramingCase{"TwoInOneChunk", {"GET /A\nGET /B\n"}, {"GET /A\n", "GET /B\n"}, ""},
                    FramingCase{"CompletedByLaterLf", {"GET /A", "\n"}, {"GET /A\n"}, ""},
                    FramingCase{"CrKept", {"GET /A\r\n"}, {"GET /A\r\n"}, ""},
                    FramingCase{"SplitBetweenCrAndLf", {"GET /A\r", "\nGET"}, {"GET /A\r\n"}, "GET"},
                    FramingCase{"ByteByByte", {"G", "E", "T", " ", "/", "\n"}, {"GET /\n"}, ""},
                    FramingCase{"EmptyLinesToo", {"\n\r\n"}, {"\n", "\r\n"}, ""},
                    FramingCase{"TailStaysPending", {"GET /A\nGET /"}, {"GET /A\n"}, "GET /"},
                    FramingCase{"NothingYet", {"GET /A"}, {}, "GET /A"},
                    FramingCase{"EmptyChunk", {"", "GET /A\n", ""}, {"GET /A\n"}, ""}),
    [](const testing::TestParamInfo<FramingCase>& testInfo) { return std::string(testInfo.param.name); });

TEST(Qx3CommandBuffer, NullChunkChangesNothing)
{
    RecordingHandler handler;
    Qx3CommandBuffer framer(&handler);
    framer.append("GET");
    // A null chunk neither adds text nor drops it.
    framer.append(nullptr);
    EXPECT_TRUE(handler.lines.empty());
    EXPECT_STREQ(framer.pending().c_str(), "GET");
}

TEST(Qx3CommandBuffer, LineOfTheLongestAcceptedLengthPassesWhole)
{
    RecordingHandler handler;
    Qx3CommandBuffer framer(&handler);
    // 8190 characters plus LF, 8191 in all, are handed on whole.
    const std::string line = std::string(8190, 'x') + "\n";
    framer.append(line.c_str());
    ASSERT_EQ(handler.lines.size(), 1u);
    EXPECT_EQ(handler.lines[0], line);
}

// A peer that never ends its line must not grow the buffer without bound.
TEST(Qx3CommandBuffer, PendingTextIsBoundedWhileNoLfArrives)
{
    RecordingHandler handler;
    Qx3CommandBuffer framer(&handler);
    // 64 chunks of 65536 characters make 4 MiB, with no LF anywhere.
    const std::string chunk(65536, 'x');
    for (int i = 0; i < 64; ++i) {
        framer.append(chunk.c_str());
    }
    EXPECT_TRUE(handler.lines.empty());
    // Pending text stops at the limit, and its storage stays below twice the limit as well.
    EXPECT_EQ(framer.pending().length(), Qx3CommandBuffer::lineLimit);
    EXPECT_LT(framer.pending().getCapacity(), 2 * Qx3CommandBuffer::lineLimit);
}

// The overlong line goes on cut, longer than a message keeps (so it is answered "Command too
// long"); the lines after it in the same chunk are intact, even far beyond 64 KiB.
TEST(Qx3CommandBuffer, OverlongLineIsCutAndTheNextLinesSurvive)
{
    RecordingHandler handler;
    Qx3CommandBuffer framer(&handler);
    // 9 + 70000 = 70009 characters before the LF.
    const std::string overlong = "SET /A.B=" + std::string(70000, 'v');
    framer.append((overlong + "\nGET /A.B\r\n").c_str());
    framer.append("GET /C\n");
    ASSERT_EQ(handler.lines.size(), 3u);
    // The cut line is the first lineLimit characters, without its LF. The rest, up to the LF, is
    // dropped.
    EXPECT_EQ(handler.lines[0], overlong.substr(0, Qx3CommandBuffer::lineLimit));
    EXPECT_GT(handler.lines[0].size(), Command::maxLength);
    EXPECT_EQ(handler.lines[1], "GET /A.B\r\n");
    EXPECT_EQ(handler.lines[2], "GET /C\n");
    // Nothing is left pending, since the last chunk ended with LF.
    EXPECT_STREQ(framer.pending().c_str(), "");
}

TEST(Qx3CommandBuffer, OverlongLineOverManyChunksIsOneLine)
{
    RecordingHandler handler;
    Qx3CommandBuffer framer(&handler);
    for (int i = 0; i < 10; ++i) {
        // Ten chunks of 1000 characters, plus "tail", give 10004 characters before the LF.
        framer.append(std::string(1000, 'a').c_str());
    }
    framer.append("tail\nGET /\n");
    ASSERT_EQ(handler.lines.size(), 2u);
    // These pieces come out as one line of exactly the limit, not as one line per chunk.
    EXPECT_EQ(handler.lines[0].size(), Qx3CommandBuffer::lineLimit);
    EXPECT_EQ(handler.lines[1], "GET /\n");
}

TEST(Qx3CommandBuffer, LineOneLongerThanAcceptedKeepsItsLfButIsTooLongForAMessage)
{
    RecordingHandler handler;
    Qx3CommandBuffer framer(&handler);
    // 8191 characters plus LF make 8192.
    const std::string line = std::string(8191, 'x') + "\n";
    framer.append(line.c_str());
    ASSERT_EQ(handler.lines.size(), 1u);
    // The line is handed on whole, with its LF, even though it is longer than Command::maxLength.
    EXPECT_EQ(handler.lines[0], line);
    EXPECT_GT(handler.lines[0].size(), Command::maxLength);
}

} // namespace
