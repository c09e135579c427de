/*
 * Drives the single-client debug server on debugPort through a real loopback socket and checks its
 * answers byte for byte. Each test starts from the fixture's fake board, whose registers 3 to 6
 * are preloaded, and a connected Peer that has already had a PING answered. Tests then compare the
 * text that comes back and the read and write calls the board recorded. Checks that nothing else
 * arrives use Peer::silent, and they run after every awaited answer has been read.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "LegacyServers.hpp"
#include "LegacyWire.hpp"
#include "Loopback.hpp"

namespace {

class DebugSystemTest : public LegacyServers {
protected:
    void SetUp() override
    {
        LegacyServers::SetUp();
        // A skipped or failed base setup has started no servers, so no peer is made.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // Registers 3 to 6 hold the bytes that "{!RD(0,1,2,3,4)}" must return as "0A1BC2FF": reg
        // 3, length 4.
        board_.registers[3] = 0x0A;
        board_.registers[4] = 0x1B;
        board_.registers[5] = 0xC2;
        board_.registers[6] = 0xFF;
        peer_ = std::make_unique<Peer>(debugPort);
        ASSERT_TRUE(peer_->connected());
        // The PING round trip shows the server is accepting and answering before any test runs.
        ASSERT_EQ(peer_->ask("{PING}", "(PONG!)"), "(PONG!)");
    }
    void TearDown() override
    {
        peer_.reset();
        LegacyServers::TearDown();
    }

    std::string ask(const std::string& request, const std::string& expected)
    {
        return peer_->ask(request, expected);
    }

    std::unique_ptr<Peer> peer_;
};

TEST_F(DebugSystemTest, AnswersAtOnceWithoutLineEnds)
{
    const struct {
        const char* request;
        const char* answer;
    } table[] = {
        {"{PING}", "(PONG!)"},
        {"{ping}", "(ERR00)"},
        {"{}", "(ERR00)"},
        {"{X}", "(ERR00)"},
        {"{I}", "(I:ZR2)"},
        {"{IS}", "(SL# 0 DI2-8r8-ADUR)(SL# 1 ZI2-ZIVI1)(SL# 2 IN-1)(SL END)"},
        {"{!FW}", "(!DBG_1.0)"},
        {"{!IC(0)}", "(!IC#0=XP0)(!IC#1=XP1)"},
        {"{!RD(0,1,2,3,4)}", "(RD=0A1BC2FF)"},
        {"{!RD(0,1,2,3,0)}", "(RD=)"},
        {"{!RD(0,1,2,3)}", "(ERR00)"},
        {"{!WR(0,1,2,3)}", "(ERR00)"},
        {"{!WR(0,1,2,3)=0A0B}", "(WR=OK)"},
    };
    for (const auto& e : table) {
        // ask reads exactly as many bytes as the expected answer has, so a trailing CR LF or a
        // longer answer would show up in the next exchange or in silent().
        EXPECT_EQ(ask(e.request, e.answer), e.answer) << e.request;
    }
    // A card without chips answers nothing at all: the next answer follows at once.
    EXPECT_EQ(ask("{!IC(1)}{!IC(x)}{PING}", "(PONG!)"), "(PONG!)");
    // Run after the last awaited answer, so any byte the chipless or malformed IC requests
    // produced would still be waiting here.
    EXPECT_TRUE(peer_->silent());
}

TEST_F(DebugSystemTest, ReachesTheBoardsRegisters)
{
    // Reg 4, length 2 reads registers 4 and 5 into "1BC2".
    EXPECT_EQ(ask("{!RD(0,1,2,4,2)}", "(RD=1BC2)"), "(RD=1BC2)");
    ASSERT_FALSE(board_.reads.empty());
    const FakeDebugBoard::ReadCall read = board_.reads.back();
    EXPECT_EQ(read.card, 0);
    EXPECT_EQ(read.chip, 1);
    EXPECT_EQ(read.address, 2);
    EXPECT_EQ(read.reg, 4);
    EXPECT_EQ(read.length, 2);

    EXPECT_EQ(ask("{!WR(1,0,80,16)=DEAD01}", "(WR=OK)"), "(WR=OK)");
    ASSERT_EQ(board_.writes.size(), 1u);
    EXPECT_EQ(board_.writes[0].card, 1);
    EXPECT_EQ(board_.writes[0].address, 80);
    EXPECT_EQ(board_.writes[0].reg, 16);
    EXPECT_EQ(board_.writes[0].data, (std::vector<uint8_t>{0xDE, 0xAD, 0x01}));

    board_.writeSucceeds = false;
    EXPECT_EQ(ask("{!WR(1,0,80,16)=01}", "(WR=NACK)"), "(WR=NACK)");
    // The count of reads recorded so far is the position the next read takes, so the RD that
    // follows is the one made to fail.
    board_.failReadAt = static_cast<int>(board_.reads.size());
    EXPECT_EQ(ask("{!RD(0,1,2,3,4)}", "(RD=NACK)"), "(RD=NACK)");
}

TEST_F(DebugSystemTest, SecondClientIsTurnedAway)
{
    // The debug listener admits one client, and the fixture's peer already holds that place.
    const int second = connectLoopback(debugPort);
    ASSERT_GE(second, 0);
    writeText(second, "{PING}");
    EXPECT_TRUE(closedByPeerWithoutData(second));
    close(second);
    // The first client is served as before, and once it has gone another may come.
    EXPECT_EQ(ask("{!FW}", "(!DBG_1.0)"), "(!DBG_1.0)");
    // The sleep gives the server time to see the first client's close before the next one
    // connects.
    peer_.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Peer next(debugPort);
    ASSERT_TRUE(next.connected());
    EXPECT_EQ(next.ask("{PING}", "(PONG!)"), "(PONG!)");
}

// A request holding a NUL byte is answered as one that cannot be parsed; what follows the NUL
// is framed as ever.
TEST_F(DebugSystemTest, ARequestHoldingANulIsAnsweredAsMalformed)
{
    using namespace std::string_literals;
    // The s suffix makes a std::string that keeps the embedded NUL; a plain literal would end at
    // it.
    EXPECT_EQ(ask("{PI\0NG}{PING}"s, "(ERR00)(PONG!)"), "(ERR00)(PONG!)");
    EXPECT_EQ(ask("{!WR(0,1,2,3)=0A\0"
                  "0B}{I}"s,
                  "(ERR00)(I:ZR2)"),
              "(ERR00)(I:ZR2)");
    EXPECT_EQ(ask("\0{PING}"s, "(PONG!)"), "(PONG!)");
    // The WR holding a NUL must never reach the board.
    EXPECT_TRUE(board_.writes.empty());
}

TEST_F(DebugSystemTest, StillAnswersAfterMalformedInput)
{
    const std::string garbage[] = {
        std::string("\x01\x02\xff}}}"),
        "{!RD(a,b,c,d,e)}{!WR(1,2,3,4)=XYZ",
        std::string(20000, '{'),
        std::string("{\0}", 3),
    };
    for (const std::string& text : garbage) {
        ASSERT_TRUE(peer_->send(text));
        ASSERT_TRUE(peer_->send("{I}"));
        std::string got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Reads one byte at a time, each with a 200 ms wait and all within 5 s, so the loop stops
        // as soon as the identity answer is complete.
        while (got.find("(I:ZR2)") == std::string::npos && std::chrono::steady_clock::now() < end) {
            got += peer_->read(1, 200);
        }
        EXPECT_NE(got.find("(I:ZR2)"), std::string::npos) << got;
        std::string before = got.substr(0, got.find("(I:ZR2)"));
        // Each "(ERR00)" is 7 bytes; removing every one leaves empty text only when error answers
        // alone came before the identity.
        for (size_t at = 0; (at = before.find("(ERR00)")) != std::string::npos;) {
            before.erase(at, 7);
        }
        EXPECT_EQ(before, "");
    }
}

} // namespace
