#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "LegacyServers.hpp"
#include "LegacyWire.hpp"
#include "SisAnswers.hpp"

namespace {

constexpr const char* kReconfig = "RECONFIG\r\n";

// Two SIS clients: "control" sends the commands, "watcher" only receives what is pushed.
class SisSystemTest : public LegacyServers {
protected:
    void SetUp() override
    {
        LegacyServers::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        control_ = std::make_unique<Peer>(sisPort);
        watcher_ = std::make_unique<Peer>(sisPort);
        ASSERT_TRUE(control_->connected() && watcher_->connected());
        ASSERT_EQ(control_->ask("Q", "VER 2.0\r\n"), "VER 2.0\r\n");
        ASSERT_EQ(watcher_->ask("Q", "VER 2.0\r\n"), "VER 2.0\r\n");
    }
    void TearDown() override
    {
        control_.reset();
        watcher_.reset();
        LegacyServers::TearDown();
    }

    // A command that changes the video crosspoint: its answer and RECONFIG (either order) to
    // the sender, RECONFIG to the watcher.
    void expectChange(const std::string& request, const std::string& answer)
    {
        SCOPED_TRACE(request);
        ASSERT_TRUE(control_->send(request));
        const std::string got = control_->read(answer.size() + std::strlen(kReconfig));
        EXPECT_TRUE(got == kReconfig + answer || got == answer + kReconfig) << got;
        EXPECT_EQ(watcher_->read(std::strlen(kReconfig)), kReconfig);
    }
    void expectNoChange(const std::string& request, const std::string& answer)
    {
        EXPECT_EQ(control_->ask(request, answer), answer) << request;
    }

    std::unique_ptr<Peer> control_;
    std::unique_ptr<Peer> watcher_;
};

TEST_F(SisSystemTest, AnswersQueriesAndRefusalsExactly)
{
    for (const SisExchange& e : kSisQueries) {
        expectNoChange(e.request, e.answer);
    }
    const SisExchange more[] = {
        {"9!", "E01\r\n"},
        {"9*1B", "E12\r\n"},
        {"V3&", "OUT03 IN00 ALL\r\n"},
    };
    for (const SisExchange& e : more) {
        expectNoChange(e.request, e.answer);
    }
    EXPECT_TRUE(watcher_->silent());
}

TEST_F(SisSystemTest, CommandSplitOverReadsAndLineEndsDropped)
{
    ASSERT_TRUE(control_->send("1*"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    expectChange("3!", "OUT03 IN01 ALL\r\n");
    // CR LF after a command and between the pieces are dropped, not answered.
    expectChange("\r\n2*\r\n4!\r\n", "OUT04 IN02 ALL\r\n");
    // V3X waits for a terminator that a later read brings.
    ASSERT_TRUE(control_->send("V3"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    expectNoChange("%", "OUT03 IN01 VID\r\n");
    EXPECT_TRUE(watcher_->silent());
}

TEST_F(SisSystemTest, TiesVideoAndForwardAudio)
{
    expectChange("x1*3!", "OUT03 IN01 ALL\r\n");
    expectNoChange("V3%", "OUT03 IN01 VID\r\n");
    expectNoChange("V3&", "OUT03 IN01 ALL\r\n");
    String list;
    audio_->getConnectionListText(3, list);
    EXPECT_STREQ(list.c_str(), "O03 I01");
    expectChange("5!", "OUT MULTI IN05 ALL\r\n");
    expectNoChange("V8!", "OUT08 IN05 ALL\r\n");
    EXPECT_EQ(videoList(), "05 05 05 05 05 05 05 05 ");
}

TEST_F(SisSystemTest, MutesVideoOutputs)
{
    expectChange("3*1B", "VMT3\r\n");
    EXPECT_TRUE(out(3)->isMuted(PortRole::Destination));
    expectNoChange("VM", "0 0 1 0 0 0 0 0 MUT\r\n");
    expectChange("3*0B", "VMT3\r\n");
    EXPECT_FALSE(out(3)->isMuted(PortRole::Destination));
    // Unmuting an output that is not muted changes nothing and pushes nothing.
    expectNoChange("3*0B", "VMT3\r\n");
    EXPECT_TRUE(watcher_->silent());
}

TEST_F(SisSystemTest, PendingTextKeepsItsLast20CharactersLosingTenAtATime)
{
    // 20 characters are kept: the opening "{P_?" still counts when the terminator comes.
    expectNoChange("{P_?" + std::string(16, 'y') + "!", "(CURRENT PROTOCOL = #2)\r\n");
    // A 21st drops the first ten, and the command with them.
    expectNoChange("{P_?" + std::string(17, 'y') + "!", "\r\n");
    // 25 characters leave the last 15: here a tie.
    expectChange(std::string(22, 'y') + "2*6!", "OUT06 IN02 ALL\r\n");
    EXPECT_EQ(videoList(), "00 00 00 00 00 02 00 00 ");
}

// A number that does not fit 32 bits names no port: refused as an invalid input or output, or
// not recognised, never cut down to a port that exists.
TEST_F(SisSystemTest, NumbersPastThirtyTwoBitsAreNoPorts)
{
    const SisExchange refused[] = {
        {"4294967297*1!", "E01\r\n"}, {"1*4294967297!", "E12\r\n"}, {"4294967297!", "E01\r\n"},
        {"V4294967299&", "E12\r\n"},  {"4294967299*1B", "E12\r\n"}, {"3*4294967297B", "\r\n"},
        {"3*4294967296B", "\r\n"},
    };
    for (const SisExchange& e : refused) {
        expectNoChange(e.request, e.answer);
    }
    EXPECT_TRUE(watcher_->silent());
    EXPECT_EQ(videoList(), "00 00 00 00 00 00 00 00 ");
    EXPECT_FALSE(out(3)->isMuted(PortRole::Destination));
}

// A command holding a NUL byte is answered as one not recognised; what follows the NUL, in the
// same read or the next, is framed as ever.
TEST_F(SisSystemTest, ACommandHoldingANulIsAnsweredAsUnrecognised)
{
    using namespace std::string_literals;
    struct BytesExchange {
        std::string request; // NUL bytes included
        std::string answer;
    };
    const BytesExchange table[] = {
        {"1*\0"
         "3!I"s,
         "\r\nV8X8 A8X8\r\n"},
        {"\0\0\0Q"s, "\r\n"},
        {"{P_?\0!N"s, "\r\nN60-325-05\r\n"},
        {"Q\0"s, "VER 2.0\r\n"},
        {"I"s, "\r\n"}, // the NUL above belonged to this command
    };
    for (const BytesExchange& e : table) {
        expectNoChange(e.request, e.answer);
    }
    ASSERT_TRUE(control_->send("2*\0"s));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    expectNoChange("4!V4&", "\r\nOUT04 IN00 ALL\r\n");
    EXPECT_TRUE(watcher_->silent());
    EXPECT_EQ(videoList(), "00 00 00 00 00 00 00 00 ");
}

TEST_F(SisSystemTest, StillAnswersAfterMalformedInput)
{
    const std::string garbage[] = {
        std::string("\x01\x02\xff\xfe"),
        std::string(5000, 'z'),
        std::string("**##@@", 6),
    };
    for (const std::string& text : garbage) {
        ASSERT_TRUE(control_->send(text));
        // No terminator in the garbage: the next command is answered alone; the garbage left
        // pending only precedes it, and the scan skips it.
        expectNoChange("I", "V8X8 A8X8\r\n");
    }
    ASSERT_TRUE(control_->send("!!!%%%"));
    EXPECT_EQ(control_->read(12), "\r\n\r\n\r\n\r\n\r\n\r\n");
    expectChange("1*8!", "OUT08 IN01 ALL\r\n");
}

} // namespace
