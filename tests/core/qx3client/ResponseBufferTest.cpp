/*
 * Checks Qx3ResponseBuffer. It takes received bytes in pieces of any size, cuts them into CR LF
 * lines, and reports each answer block to its listener. A block runs from "{" plus four hex digits
 * to "}", and is reported with its signature and the lines in between. CHG, NEW and DEL lines are
 * offered to the listener as notifications, both outside and inside blocks. A block that ends with
 * "|}" is parked and later continued by the next block with the same signature. lineLimit and
 * answerLimit bound a line and an answer. Going past them, or ending a line with a bare LF, drops
 * the block and puts the buffer back outside any block.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocols/qx3client/Qx3ResponseBuffer.hpp"

namespace {

struct Notification {
    uint32_t kind;
    std::string path;
    std::string property;
    std::string value;
    bool readOnly;
};

class RecordingListener : public Qx3ResponseListenerInterface {
public:
    void onAnswerBlock(const String& text, uint16_t signature) override
    {
        blocks.push_back(text.c_str());
        signatures.push_back(signature);
    }
    int onNotification(uint32_t kind, const String& nodePath, const String& propertyName, const String& value,
                       bool readOnly) override
    {
        notifications.push_back({kind, nodePath.c_str(), propertyName.c_str(), value.c_str(), readOnly});
        // Returning 0 refuses the notification. A refused change inside a block then stays in the
        // block as plain text.
        return take ? 1 : 0;
    }

    bool take = true;
    std::vector<std::string> blocks;
    std::vector<uint16_t> signatures;
    std::vector<Notification> notifications;
};

class ResponseBufferTest : public ::testing::Test {
protected:
    RecordingListener listener;
    Qx3ResponseBuffer buffer{&listener};
};

TEST_F(ResponseBufferTest, SignedBlockReachesTheListenerWithItsHexSignature)
{
    // Signature "00ff" gives 255. The opening and closing lines are not part of the block text.
    buffer.append("{00ff\r\npw /A.B=1\r\n}\r\n");
    ASSERT_EQ(listener.blocks.size(), 1u);
    EXPECT_EQ(listener.blocks[0], "pw /A.B=1\r\n");
    EXPECT_EQ(listener.signatures[0], 255);
    EXPECT_FALSE(buffer.isInBlock());
}

TEST_F(ResponseBufferTest, BytesMayArriveInAnyPieces)
{
    const std::string answer = "{A0b1\r\nn- /A/B\r\nn- /A/C\r\n}\r\n";
    // Fed one byte at a time, the block still arrives whole. Mixed-case hex "A0b1" reads as
    // 0xa0b1.
    for (char c : answer) {
        const char piece[2] = {c, '\0'};
        buffer.append(piece);
    }
    ASSERT_EQ(listener.blocks.size(), 1u);
    EXPECT_EQ(listener.blocks[0], "n- /A/B\r\nn- /A/C\r\n");
    EXPECT_EQ(listener.signatures[0], 0xa0b1);
}

TEST_F(ResponseBufferTest, ParkedBlockIsContinuedByTheNextBlockOfItsSignature)
{
    // "|}" parks the block instead of reporting it. Block 0002 is reported in the meantime. When
    // 0001 returns, the parked text comes first.
    buffer.append("{0001\r\nn- /A/B\r\n|}\r\n");
    EXPECT_TRUE(listener.blocks.empty());
    buffer.append("{0002\r\nn- /X\r\n}\r\n");
    buffer.append("{0001\r\nn- /A/C\r\n}\r\n");
    ASSERT_EQ(listener.blocks.size(), 2u);
    EXPECT_EQ(listener.blocks[0], "n- /X\r\n");
    EXPECT_EQ(listener.blocks[1], "n- /A/B\r\nn- /A/C\r\n");
    EXPECT_EQ(listener.signatures[1], 1);
}

TEST_F(ResponseBufferTest, ChangeInsideABlockGoesToTheListenerNotTheBlock)
{
    // The change is reported with readOnly true and cut out of the block text, leaving only the
    // "pw" line.
    buffer.append("{0003\r\npw /A.X=1\r\nCHG /A/B.C=5\r\n}\r\n");
    ASSERT_EQ(listener.notifications.size(), 1u);
    const Notification& n = listener.notifications[0];
    EXPECT_EQ(n.kind, 1u);
    EXPECT_EQ(n.path, "/A/B");
    EXPECT_EQ(n.property, "C");
    EXPECT_EQ(n.value, "5");
    EXPECT_TRUE(n.readOnly);
    ASSERT_EQ(listener.blocks.size(), 1u);
    EXPECT_EQ(listener.blocks[0], "pw /A.X=1\r\n");
}

TEST_F(ResponseBufferTest, ChangeNotTakenStaysInTheBlock)
{
    listener.take = false;
    buffer.append("{0003\r\nCHG /A/B.C=5\r\n}\r\n");
    ASSERT_EQ(listener.blocks.size(), 1u);
    EXPECT_EQ(listener.blocks[0], "CHG /A/B.C=5\r\n");
}

TEST_F(ResponseBufferTest, NotificationFormsOutsideBlocks)
{
    // "NEW pw" gives kind 2, not read-only; "DEL pr" gives kind 3, read-only. The node lines "NEW
    // /A/Node" and "DEL /A/Gone", and "CHG noslash", produce no notification here.
    buffer.append("NEW pw /A.New=x\\#y\r\nDEL pr /A.Old\r\nNEW /A/Node\r\nDEL /A/Gone\r\nCHG noslash\r\n");
    ASSERT_EQ(listener.notifications.size(), 2u);
    EXPECT_EQ(listener.notifications[0].kind, 2u);
    EXPECT_EQ(listener.notifications[0].path, "/A");
    EXPECT_EQ(listener.notifications[0].property, "New");
    // Values arrive escaped and are handed on as the property holds them.
    EXPECT_EQ(listener.notifications[0].value, "x#y");
    EXPECT_FALSE(listener.notifications[0].readOnly);
    EXPECT_EQ(listener.notifications[1].kind, 3u);
    EXPECT_EQ(listener.notifications[1].property, "Old");
    EXPECT_TRUE(listener.notifications[1].readOnly);
    EXPECT_TRUE(listener.blocks.empty());
}

TEST_F(ResponseBufferTest, LineWithoutCarriageReturnEndsTheBlockUnreported)
{
    // The "pw /A.Y=2" line ends with a bare LF, so the block is dropped unreported.
    buffer.append("{0004\r\npw /A.X=1\r\npw /A.Y=2\n}\r\n");
    EXPECT_TRUE(listener.blocks.empty());
    EXPECT_FALSE(buffer.isInBlock());
    // The lost lines do not leak into the next answer.
    buffer.append("{0005\r\npw /A.Z=3\r\n}\r\n");
    ASSERT_EQ(listener.blocks.size(), 1u);
    EXPECT_EQ(listener.blocks[0], "pw /A.Z=3\r\n");
}

TEST_F(ResponseBufferTest, MalformedOpeningLinesLeaveTheBufferOutsideBlocks)
{
    // The opening must be exactly four hex digits followed directly by CR LF. Two digits, five
    // digits, letters that are not hex, or a trailing space are all refused. The lines and "}"
    // that follow such an opening then report nothing.
    for (const char* opening : {"{12\r\n", "{12345\r\n", "{xyzw\r\n", "{0001 \r\n"}) {
        buffer.append(opening);
        EXPECT_FALSE(buffer.isInBlock()) << opening;
        buffer.append("pw /A.X=1\r\n}\r\n");
    }
    EXPECT_TRUE(listener.blocks.empty());
    // Garbage before the last brace is dropped.
    buffer.append("junk{0009\r\n}\r\n");
    ASSERT_EQ(listener.blocks.size(), 1u);
    EXPECT_EQ(listener.signatures[0], 9);
}

TEST_F(ResponseBufferTest, EscapedBracesInValuesAreValueText)
{
    // Escaped braces neither open nor close a block, and they are kept escaped in the block text.
    buffer.append("{0006\r\npw /A.X=a\\{b\r\npw /A.Y=c\\}\r\n}\r\n");
    ASSERT_EQ(listener.blocks.size(), 1u);
    EXPECT_EQ(listener.blocks[0], "pw /A.X=a\\{b\r\npw /A.Y=c\\}\r\n");
}

TEST_F(ResponseBufferTest, TextBeforeTheClosingBraceBelongsToTheBlock)
{
    // Text on the closing line before "}" is kept, without any CR LF after it.
    buffer.append("{0007\r\nn- /A/B\r\nn- /A/C}\r\n");
    ASSERT_EQ(listener.blocks.size(), 1u);
    EXPECT_EQ(listener.blocks[0], "n- /A/B\r\nn- /A/C");
}

// A property line of exactly the given length, CR LF included.
std::string lineOfLength(size_t length)
{
    // The eight-character head plus CR LF takes ten bytes, so a length of 20 gives ten 'a's. A
    // length below 10 would underflow the size_t subtraction.
    const std::string head = "pw /A.X=";
    return head + std::string(length - head.size() - 2, 'a') + "\r\n";
}

TEST_F(ResponseBufferTest, LineUpToTheLimitIsKeptAndALongerOneDropsItsBlock)
{
    // A line of exactly lineLimit bytes is kept. One byte more drops the whole block, including
    // the valid line after it.
    const std::string longest = lineOfLength(Qx3ResponseBuffer::lineLimit);
    buffer.append(("{0001\r\n" + longest + "}\r\n").c_str());
    ASSERT_EQ(listener.blocks.size(), 1u);
    EXPECT_EQ(listener.blocks[0], longest);

    buffer.append(
        ("{0002\r\n" + lineOfLength(Qx3ResponseBuffer::lineLimit + 1) + "pw /A.Y=1\r\n}\r\n").c_str());
    EXPECT_EQ(listener.blocks.size(), 1u) << "the block lost a line's end and is not reported";
    EXPECT_FALSE(buffer.isInBlock());
    buffer.append("{0003\r\npw /A.Z=3\r\n}\r\n");
    ASSERT_EQ(listener.blocks.size(), 2u);
    EXPECT_EQ(listener.blocks[1], "pw /A.Z=3\r\n");
}

TEST_F(ResponseBufferTest, PeerThatNeverSendsLineFeedIsHeldToTheLimit)
{
    // 100 chunks of 1000 bytes with no line end; pending text never grows past lineLimit.
    const std::string chunk(1000, 'x');
    for (int i = 0; i < 100; ++i) {
        buffer.append(chunk.c_str());
        ASSERT_LE(buffer.pending().length(), Qx3ResponseBuffer::lineLimit);
    }
    // The cut line ends with CR LF but is still dropped, notification form or not.
    buffer.append("CHG /A/B.C=5\r\n");
    EXPECT_TRUE(listener.notifications.empty());
    buffer.append("CHG /A/B.C=6\r\n");
    ASSERT_EQ(listener.notifications.size(), 1u);
    EXPECT_EQ(listener.notifications[0].value, "6");
}

TEST_F(ResponseBufferTest, AnswerPastTheLimitIsDroppedWhole)
{
    const std::string line = lineOfLength(1024);
    // Rounding down gives the most whole 1024-byte lines that fit in answerLimit, so one more line
    // passes the limit.
    const size_t lines = Qx3ResponseBuffer::answerLimit / line.size();
    std::string answer = "{0004\r\n";
    for (size_t i = 0; i < lines; ++i) {
        answer += line;
    }
    buffer.append((answer + "}\r\n").c_str());
    ASSERT_EQ(listener.blocks.size(), 1u) << "an answer of exactly the limit is whole";
    EXPECT_EQ(listener.blocks[0].size(), lines * line.size());

    // One line past the limit drops the entire answer and resets blockLength to 0, and the next
    // block is reported normally.
    buffer.append((answer + line + "}\r\n").c_str());
    EXPECT_EQ(listener.blocks.size(), 1u);
    EXPECT_FALSE(buffer.isInBlock());
    EXPECT_EQ(buffer.blockLength(), 0u);
    buffer.append("{0005\r\nn- /A\r\n}\r\n");
    ASSERT_EQ(listener.blocks.size(), 2u);
    EXPECT_EQ(listener.blocks[1], "n- /A\r\n");
}

TEST_F(ResponseBufferTest, ParkedPartsCountTowardsTheLimit)
{
    const std::string line = lineOfLength(1024);
    // Under half the limit: each part keeps its '|' while parked.
    std::string half;
    // The loop adds answerLimit / 1024 / 2 - 1 lines, so each part stays below half the limit even
    // with its '|' kept while parked.
    for (size_t i = 0; i + 1 < Qx3ResponseBuffer::answerLimit / line.size() / 2; ++i) {
        half += line;
    }
    // Two parts under different signatures fit, a third does not and is dropped.
    buffer.append(("{0001\r\n" + half + "|}\r\n").c_str());
    buffer.append(("{0002\r\n" + half + "|}\r\n").c_str());
    buffer.append(("{0003\r\n" + half + "|}\r\n").c_str());
    EXPECT_LE(buffer.parkedLength(), Qx3ResponseBuffer::answerLimit);
    // Block 0003's parked part was refused for lack of room, so continuing 0003 reports only the
    // new line.
    buffer.append("{0003\r\nn- /C\r\n}\r\n");
    ASSERT_EQ(listener.blocks.size(), 1u);
    EXPECT_EQ(listener.blocks[0], "n- /C\r\n") << "the part that did not fit is gone";

    // Resuming gives the room back; a continuation that passes the limit drops the answer.
    buffer.append("{0001\r\nn- /A\r\n}\r\n");
    ASSERT_EQ(listener.blocks.size(), 2u);
    EXPECT_EQ(listener.blocks[1], half + "n- /A\r\n");
    buffer.append(("{0002\r\n" + half + half + "}\r\n").c_str());
    EXPECT_EQ(listener.blocks.size(), 2u);
    EXPECT_EQ(buffer.parkedLength(), 0u);
}

} // namespace
