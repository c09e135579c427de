#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "LegacyServers.hpp"
#include "LegacyWire.hpp"
#include "Qx2Answers.hpp"

namespace {

// Two QX2 clients: "control" sends the commands, "watcher" only receives what is pushed.
class Qx2SystemTest : public LegacyServers {
protected:
    void SetUp() override
    {
        LegacyServers::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        control_ = std::make_unique<Peer>(qx2Port);
        watcher_ = std::make_unique<Peer>(qx2Port);
        ASSERT_TRUE(control_->connected() && watcher_->connected());
        // Both clients exist (and are subscribed) once each has had an answer.
        ASSERT_EQ(control_->ask("{I}", kIdentity), kIdentity);
        ASSERT_EQ(watcher_->ask("{I}", kIdentity), kIdentity);
    }
    void TearDown() override
    {
        control_.reset();
        watcher_.reset();
        LegacyServers::TearDown();
    }

    // A command that changes the video crosspoint: the sender gets its answer and the push of
    // the new connection list (in either order), the watcher the push alone.
    void expectChange(const std::string& request, const std::string& answer, const std::string& list)
    {
        SCOPED_TRACE(request);
        const std::string push = "(ALL " + list + ")\r\n";
        ASSERT_TRUE(control_->send(request));
        const std::string got = control_->read(answer.size() + push.size());
        EXPECT_TRUE(got == push + answer || got == answer + push) << got;
        EXPECT_EQ(watcher_->read(push.size()), push);
        EXPECT_EQ(videoList(), list);
    }
    // A command that leaves the video crosspoint as it is: its answer, and nothing pushed.
    void expectNoChange(const std::string& request, const std::string& answer)
    {
        EXPECT_EQ(control_->ask(request, answer), answer) << request;
    }

    static constexpr const char* kIdentity = "(I:ZR2-8x8)\r\n";
    std::unique_ptr<Peer> control_;
    std::unique_ptr<Peer> watcher_;
};

TEST_F(Qx2SystemTest, AnswersQueriesAndRefusalsExactly)
{
    for (const Qx2Exchange& e : kQx2Queries) {
        expectNoChange(e.request, e.answer);
    }
    const Qx2Exchange more[] = {
        {"{GETSIZE}", "(SIZE=8x8)\r\n"},
        {"{?3}", "(O03 I00)\r\n"},
        {"{VC}", "(ALL 00 00 00 00 00 00 00 00 )\r\n"},
        {"{VM}", "(MUT 0 0 0 0 0 0 0 0 )\r\n"},
        {"{+<0}", "(ERR02)\r\n"},
    };
    for (const Qx2Exchange& e : more) {
        expectNoChange(e.request, e.answer);
    }
    // Nothing above touched the crosspoint: the watcher heard nothing.
    EXPECT_TRUE(watcher_->silent());
    EXPECT_EQ(videoList(), "00 00 00 00 00 00 00 00 ");
}

TEST_F(Qx2SystemTest, BuildTimeHasTheCompilerStampForm)
{
    ASSERT_TRUE(control_->send("{CT}"));
    const std::string answer = control_->read(std::string("(Compiled: Jun 26 2026 11:27:08)\r\n").size());
    EXPECT_EQ(answer.rfind("(Compiled: ", 0), 0u) << answer;
    EXPECT_EQ(answer.substr(answer.size() - 3), ")\r\n");
}

TEST_F(Qx2SystemTest, FramesCommandsAcrossAndWithinReads)
{
    expectNoChange("{I}{S}", "(I:ZR2-8x8)\r\n(SN:SN123456)\r\n");
    ASSERT_TRUE(control_->send("{GET"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    expectNoChange("SIZE}", "(SIZE=8x8)\r\n");
    // Text before the last opening brace is dropped; a command without one vanishes.
    expectNoChange("1@3}{S}", "(SN:SN123456)\r\n");
    expectChange("{{1@3}", "(O03 I01)\r\n", "00 00 01 00 00 00 00 00 ");
    EXPECT_EQ(videoList(), "00 00 01 00 00 00 00 00 ");
}

TEST_F(Qx2SystemTest, SwitchesThePushedVideoLayerAndTheNamedLayers)
{
    expectChange("{1@3}", "(O03 I01)\r\n", "00 00 01 00 00 00 00 00 ");
    // Forward audio alone: the video crosspoint does not change, nothing is pushed.
    expectNoChange("{2@4 A}", "(O04 I02)\r\n");
    expectNoChange("{?4}", "(O04 I00)\r\n");
    expectNoChange("{VC A}", "(ALLA 00 00 00 02 00 00 00 00 )\r\n");
    expectChange("{6@5 VA}", "(O05 I06)\r\n", "00 00 01 00 06 00 00 00 ");
    expectNoChange("{vc VA}", "(ALL 00 00 01 00 06 00 00 00 )\r\n(ALLA 00 00 00 02 06 00 00 00 )\r\n");
    // Lower-case letters name no layer: nothing switches, yet the answer is the usual one.
    expectNoChange("{1@4 va}", "(O04 I01)\r\n");
    expectNoChange("{?4}", "(O04 I00)\r\n");
    expectChange("{0@3}", "(O03 I00)\r\n", "00 00 00 00 06 00 00 00 ");
    expectChange("{5@O}", "(I05 ALL)\r\n", "05 05 05 05 05 05 05 05 ");
    expectChange("{4@o}", "(I04 ALL)\r\n", "04 04 04 04 04 04 04 04 ");
    expectNoChange("{?8}", "(O08 I04)\r\n");
    EXPECT_TRUE(watcher_->silent());
}

TEST_F(Qx2SystemTest, MutesAndLocksOutputs)
{
    expectChange("{#3}", "(1MT03)\r\n", "00 00 M00 00 00 00 00 00 ");
    EXPECT_TRUE(out(3)->isMuted(PortRole::Destination));
    expectNoChange("{VM}", "(MUT 0 0 1 0 0 0 0 0 )\r\n");
    expectChange("{+3}", "(0MT03)\r\n", "00 00 00 00 00 00 00 00 ");
    EXPECT_FALSE(out(3)->isMuted(PortRole::Destination));
    expectChange("{#>3}", "(1LO03)\r\n", "00 00 L00 00 00 00 00 00 ");
    EXPECT_TRUE(out(3)->isLocked(PortRole::Destination));
    // A locked output refuses the switch and the mute, and says so.
    expectNoChange("{1@3}", "(1LO03)\r\n");
    expectNoChange("{#3}", "(1LO03)\r\n");
    EXPECT_FALSE(out(3)->isMuted(PortRole::Destination));
    expectChange("{+<3}", "(0LO03)\r\n", "00 00 00 00 00 00 00 00 ");
    expectChange("{1@3}", "(O03 I01)\r\n", "00 00 01 00 00 00 00 00 ");
    EXPECT_TRUE(watcher_->silent());
}

TEST_F(Qx2SystemTest, RecallsPresetsByName)
{
    expectNoChange("{%morning}", "(ERR04)\r\n");
    EXPECT_FALSE(feeds(*physical(), 2, 3));
    expectChange("{%Morning}", "(LPRMorning)\r\n", "00 00 02 00 00 00 00 00 ");
    EXPECT_TRUE(feeds(*physical(), 2, 3));
}

// A number that does not fit 32 bits names no port: it is refused as an invalid input or
// output, never cut down to a port that exists. -1 still means every output.
TEST_F(Qx2SystemTest, NumbersPastThirtyTwoBitsAreNoPorts)
{
    const Qx2Exchange refused[] = {
        {"{4294967297@1}", "(ERR01)\r\n"},  {"{4294967298@4294967299}", "(ERR01)\r\n"},
        {"{2147483648@1}", "(ERR01)\r\n"},  {"{1@4294967297}", "(ERR02)\r\n"},
        {"{1@-4294967295}", "(ERR02)\r\n"}, {"{4294967297@O}", "(ERR01)\r\n"},
        {"{#4294967299}", "(ERR02)\r\n"},   {"{+4294967299}", "(ERR02)\r\n"},
        {"{#>4294967299}", "(ERR02)\r\n"},  {"{+<4294967299}", "(ERR02)\r\n"},
        {"{?4294967297}", "(ERR02)\r\n"},   {"{99999999999999999999@1}", "(ERR01)\r\n"},
    };
    for (const Qx2Exchange& e : refused) {
        expectNoChange(e.request, e.answer);
    }
    EXPECT_TRUE(watcher_->silent());
    EXPECT_EQ(videoList(), "00 00 00 00 00 00 00 00 ");
    EXPECT_FALSE(out(1)->isMuted(PortRole::Destination));
    EXPECT_FALSE(out(3)->isLocked(PortRole::Destination));
    expectChange("{1@-1}", "(I01 ALL)\r\n", "01 01 01 01 01 01 01 01 ");
    expectChange("{0@O}", "(I00 ALL)\r\n", "00 00 00 00 00 00 00 00 ");
}

// A command holding a NUL byte is answered as one that cannot be parsed; what follows the NUL,
// in the same read or the next, is framed as ever.
TEST_F(Qx2SystemTest, ACommandHoldingANulIsAnsweredAsMalformed)
{
    using namespace std::string_literals;
    struct BytesExchange {
        std::string request; // NUL bytes included
        std::string answer;
    };
    const BytesExchange table[] = {
        {"{I\0}{S}"s, "()\r\n(SN:SN123456)\r\n"},
        {"{1@\0"
         "3}{GETSIZE}"s,
         "()\r\n(SIZE=8x8)\r\n"},
        {"\0{S}"s, "(SN:SN123456)\r\n"},
        {"{S}\0{I}"s, "(SN:SN123456)\r\n(I:ZR2-8x8)\r\n"},
    };
    for (const BytesExchange& e : table) {
        expectNoChange(e.request, e.answer);
    }
    // Split over two reads: the NUL in the first part spoils the command it completes.
    ASSERT_TRUE(control_->send("{2@\0"s));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    expectNoChange("4}{?4}", "()\r\n(O04 I00)\r\n");
    EXPECT_TRUE(watcher_->silent());
    EXPECT_EQ(videoList(), "00 00 00 00 00 00 00 00 ");
}

TEST_F(Qx2SystemTest, StillAnswersAfterMalformedInput)
{
    const std::string garbage[] = {
        std::string("\x01\x02\xff}}}{{{"),
        std::string(9000, '{') + std::string(9000, 'x') + "}",
        "{1@@@3}{?x}{#}{+<}{%}",
        std::string("{\0}", 3),
    };
    for (const std::string& text : garbage) {
        ASSERT_TRUE(control_->send(text));
        // Whatever the garbage drew ("()" lines), the next command is answered in turn.
        ASSERT_TRUE(control_->send("{GETSIZE}"));
        std::string got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (got.find("(SIZE=8x8)\r\n") == std::string::npos && std::chrono::steady_clock::now() < end) {
            got += control_->read(1, 200);
        }
        EXPECT_NE(got.find("(SIZE=8x8)\r\n"), std::string::npos) << got;
        // Nothing but empty answers came before it.
        std::string before = got.substr(0, got.find("(SIZE=8x8)\r\n"));
        for (size_t at = 0; (at = before.find("()\r\n")) != std::string::npos;) {
            before.erase(at, 4);
        }
        EXPECT_EQ(before, "");
    }
    expectChange("{2@1}", "(O01 I02)\r\n", "02 00 00 00 00 00 00 00 ");
}

} // namespace
