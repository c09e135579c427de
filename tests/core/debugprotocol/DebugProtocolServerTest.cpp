/*
 * Checks the debug protocol server's answers to single requests against the fake board. It covers
 * exact texts for a table of requests, register reads split into chunks, limits on reads and
 * writes, failed and short board reads, the slot-list limit and behaviour without a board. Each
 * request goes through handleRequest and the answer is compared as a std::string. The board is
 * installed in SetUp and removed in TearDown.
 */
#include "protocols/debug/DebugProtocolServer.hpp"

#include <gtest/gtest.h>

#include <string>

#include "FakeDebugBoard.hpp"

namespace {

class DebugProtocolServerTest : public testing::Test {
protected:
    void SetUp() override { DebugProtocolBoard::setBoard(&board_); }
    void TearDown() override { DebugProtocolBoard::setBoard(nullptr); }

    // Converts both ways, so tests write plain C strings and compare std::string answers.
    std::string ask(const char* request) { return server_.handleRequest(String(request)).c_str(); }

    FakeDebugBoard board_;
    DebugProtocolServer server_;
};

struct Exchange {
    const char* request;
    const char* answer;
};

class DebugProtocolAnswerTest : public DebugProtocolServerTest,
                                public testing::WithParamInterface<Exchange> {};

TEST_P(DebugProtocolAnswerTest, AnswersExactly)
{
    EXPECT_EQ(ask(GetParam().request), GetParam().answer) << GetParam().request;
}

// Lower case, empty braces, missing braces and extra letters all give ERR00. IC for any card other
// than 0 gives an empty answer. RD from register 3 for 4 bytes gives 03040506, because the fake's
// registers hold their own index, and a length of 0 gives an empty RD. A WR with no "=" is
// malformed.
INSTANTIATE_TEST_SUITE_P(
    Requests, DebugProtocolAnswerTest,
    testing::Values(Exchange{"{PING}", "(PONG!)"}, Exchange{"{ping}", "(ERR00)"}, Exchange{"{}", "(ERR00)"},
                    Exchange{"{X}", "(ERR00)"}, Exchange{"PING", "(ERR00)"}, Exchange{"{PING", "(ERR00)"},
                    Exchange{"{PINGS}", "(ERR00)"}, Exchange{"{I}", "(I:ZR2)"},
                    Exchange{"{IS}", "(SL# 0 DI2-8r8-ADUR)(SL# 1 ZI2-ZIVI1)(SL# 2 IN-1)(SL END)"},
                    Exchange{"{!FW}", "(!DBG_1.0)"}, Exchange{"{!IC(0)}", "(!IC#0=XP0)(!IC#1=XP1)"},
                    Exchange{"{!IC(1)}", ""}, Exchange{"{!IC(x)}", ""},
                    Exchange{"{!RD(0,1,2,3,4)}", "(RD=03040506)"}, Exchange{"{!RD(0,1,2,3,0)}", "(RD=)"},
                    Exchange{"{!RD(0,1,2,3)}", "(ERR00)"}, Exchange{"{!WR(0,1,2,3)}", "(ERR00)"},
                    Exchange{"{!WR(0,1,2,3)=0A0B}", "(WR=OK)"}, Exchange{"{!WR(0,1,2)=0A}", "(ERR00)"}));

TEST_F(DebugProtocolServerTest, ReadsInChunksOf128AndAdvancesTheRegister)
{
    // 256 bytes at two hex digits each add 512 characters to the bare "(RD=)".
    EXPECT_EQ(ask("{!RD(0,1,2,0,256)}").size(), std::string("(RD=)").size() + 512);
    ASSERT_EQ(board_.reads.size(), 2u);
    // Two chunks of 128 bytes: the second starts at register 128, with card, chip and address
    // passed on unchanged.
    EXPECT_EQ(board_.reads[0].reg, 0);
    EXPECT_EQ(board_.reads[0].length, 128);
    EXPECT_EQ(board_.reads[1].reg, 128);
    EXPECT_EQ(board_.reads[1].length, 128);
    EXPECT_EQ(board_.reads[1].card, 0);
    EXPECT_EQ(board_.reads[1].chip, 1);
    EXPECT_EQ(board_.reads[1].address, 2);
}

TEST_F(DebugProtocolServerTest, RefusesReadsThatWouldWrapPastRegister255)
{
    // 3 + 300 would come back to register 3 in the third chunk and report it twice.
    EXPECT_EQ(ask("{!RD(0,1,2,3,300)}"), "(ERR00)");
    // 255 + 2 passes register 255, 256 is out of range, and the largest 32-bit length is refused
    // without wrapping. None of these calls reaches the board.
    EXPECT_EQ(ask("{!RD(0,1,2,255,2)}"), "(ERR00)");
    EXPECT_EQ(ask("{!RD(0,1,2,256,1)}"), "(ERR00)");
    EXPECT_EQ(ask("{!RD(0,1,2,3,4294967295)}"), "(ERR00)");
    EXPECT_TRUE(board_.reads.empty());
    // The last register alone is allowed.
    EXPECT_EQ(ask("{!RD(0,1,2,255,1)}"), "(RD=FF)");
}

TEST_F(DebugProtocolServerTest, FailedChunksAnswerNack)
{
    // The first chunk fails, so the whole answer is NACK.
    board_.failReadAt = 0;
    EXPECT_EQ(ask("{!RD(0,1,2,3,4)}"), "(RD=NACK)");
    board_.reads.clear();
    board_.failReadAt = 1;
    // 130 bytes: the first 128-byte chunk gives 256 hex digits, then the second chunk fails and
    // NACK is appended after them.
    const std::string answer = ask("{!RD(0,1,2,0,130)}");
    EXPECT_EQ(answer.substr(answer.size() - 5), "NACK)");
    EXPECT_EQ(answer.size(), std::string("(RD=NACK)").size() + 256);
}

TEST_F(DebugProtocolServerTest, ShortReadReportsOnlyTheBytesReturned)
{
    board_.shortRead = 2;
    // The board returns only 2 of 4 bytes, registers 16 and 17.
    EXPECT_EQ(ask("{!RD(0,1,2,16,4)}"), "(RD=1011)");
}

TEST_F(DebugProtocolServerTest, WritePassesTheDecodedBytes)
{
    struct Case {
        const char* request;
        std::vector<uint8_t> data;
    };
    const Case cases[] = {
        {"{!WR(0,1,2,3)=0A0B}", {0x0A, 0x0B}},
        {"{!WR(0,1,2,3)=}", {}},
        {"{!WR(0,1,2,3)=abc}", {0xAB, 0x0C}}, // odd digit count: the last digit alone
        {"{!WR(0,1,2,3)=0G1}", {0x00, 0x01}}, // a digit pair cut short by a non-digit
        {"{!WR(0,1,2,3)=ZZ}", {}},
    };
    for (const Case& c : cases) {
        board_.writes.clear();
        EXPECT_EQ(ask(c.request), "(WR=OK)") << c.request;
        ASSERT_EQ(board_.writes.size(), 1u) << c.request;
        EXPECT_EQ(board_.writes[0].data, c.data) << c.request;
        EXPECT_EQ(board_.writes[0].reg, 3);
    }
    board_.writeSucceeds = false;
    // A board that refuses the write is answered with NACK.
    EXPECT_EQ(ask("{!WR(0,1,2,3)=01}"), "(WR=NACK)");
}

TEST_F(DebugProtocolServerTest, WritesAtMost255Bytes)
{
    std::string request = "{!WR(0,1,2,0)=" + std::string(255 * 2, 'A') + "}";
    // 510 hex digits make 255 bytes, which is the largest write accepted.
    EXPECT_EQ(ask(request.c_str()), "(WR=OK)");
    ASSERT_EQ(board_.writes.size(), 1u);
    EXPECT_EQ(board_.writes[0].data.size(), 255u);

    request = "{!WR(0,1,2,0)=" + std::string(256 * 2, 'A') + "}";
    EXPECT_EQ(ask(request.c_str()), "(ERR00)");
    // 256 bytes are refused before the board: the write count stays at 1.
    EXPECT_EQ(board_.writes.size(), 1u);
}

TEST_F(DebugProtocolServerTest, SlotListStopsAfter100Cards)
{
    board_.cards.assign(150, "C");
    const std::string answer = ask("{IS}");
    // Card 99 is the last listed, and the board is asked for exactly 100 names.
    EXPECT_NE(answer.find("(SL# 99 C)(SL END)"), std::string::npos);
    EXPECT_EQ(answer.find("(SL# 100 "), std::string::npos);
    EXPECT_EQ(board_.cardQueries, 100);
}

TEST_F(DebugProtocolServerTest, WithoutABoardOnlyIdentityAnswers)
{
    DebugProtocolBoard::setBoard(nullptr);
    // Without a board, identity answers ERR00, the listing, chip and register requests answer
    // nothing, and only PING still works.
    EXPECT_EQ(ask("{I}"), "(ERR00)");
    EXPECT_EQ(ask("{IS}"), "");
    EXPECT_EQ(ask("{!IC(0)}"), "");
    EXPECT_EQ(ask("{!RD(0,1,2,3,4)}"), "");
    EXPECT_EQ(ask("{PING}"), "(PONG!)");
}

TEST_F(DebugProtocolServerTest, KeepsNothingBetweenRequests)
{
    // The same server answers a second, different request as if new.
    EXPECT_EQ(ask("{!IC(0)}"), "(!IC#0=XP0)(!IC#1=XP1)");
    EXPECT_EQ(ask("{PING}"), "(PONG!)");
}

} // namespace
