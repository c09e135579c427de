// QX2 and the SIS-compatible protocol while the device is in standby or updates its boards:
// nothing they ask changes the crosspoints, and their queries still answer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "SimDaemon.hpp"
#include "TempRoot.hpp"
#include "TestMain.hpp"

namespace {

constexpr uint16_t kQx2Port = 10001;
constexpr uint16_t kSisPort = 23;

struct Exchange {
    uint16_t port;
    const char* request;
    const char* answer;
};

// Every command that would switch, mute, lock or recall: refused with the answer of a command
// that could not be carried out.
const Exchange kRefused[] = {
    {kQx2Port, "{5@5}", "()\r\n"},      {kQx2Port, "{3@O}", "()\r\n"}, {kQx2Port, "{#4}", "()\r\n"},
    {kQx2Port, "{+4}", "()\r\n"},       {kQx2Port, "{#>4}", "()\r\n"}, {kQx2Port, "{+<4}", "()\r\n"},
    {kQx2Port, "{%Morning}", "()\r\n"}, {kSisPort, "7*7!", "\r\n"},    {kSisPort, "3!", "\r\n"},
    {kSisPort, "2*1B", "\r\n"},         {kSisPort, "2*0B", "\r\n"},
};

// Queries answer as ever.
const Exchange kQueries[] = {
    {kQx2Port, "{GETSIZE}", "(SIZE=8x8)\r\n"},
    {kQx2Port, "{?5}", "(O05 I01)\r\n"},
    {kSisPort, "I", "V8X8 A8X8\r\n"},
    {kSisPort, "V7&", "OUT07 IN01 ALL\r\n"},
};

class LegacyProtocolsLockedSystemTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!TestMain::networkError().empty()) {
            GTEST_SKIP() << "no network namespace of our own: " << TestMain::networkError();
        }
        ASSERT_TRUE(daemon_.start());
        ASSERT_TRUE(daemon_.waitFor("Ready to accept DEBUGPROTOCOL connections on port 6666!", 120000))
            << daemon_.output;
        crosspoint_ = videoNode();
        ASSERT_NE(crosspoint_.find("pr /MEDIA/XP/VIDEO.DestinationPortStatus="), std::string::npos)
            << crosspoint_;
    }

    void TearDown() override
    {
        if (daemon_.pid() > 0) {
            daemon_.press('q');
            EXPECT_EQ(daemon_.waitExit(60000), 0) << daemon_.output;
        }
    }

    // Connections, mutes and locks of every output.
    static std::string videoNode()
    {
        return askQx3("GET /MEDIA/XP/VIDEO.DestinationConnectionStatus") +
               askQx3("GET /MEDIA/XP/VIDEO.DestinationPortStatus");
    }

    // Each exchange on a connection of its protocol; nothing in the crosspoint changes.
    void expectLocked(const char* state)
    {
        SCOPED_TRACE(state);
        DaemonClient qx2(kQx2Port);
        DaemonClient sis(kSisPort);
        ASSERT_TRUE(qx2.connected() && sis.connected());
        for (const Exchange& e : kRefused) {
            DaemonClient& client = e.port == kQx2Port ? qx2 : sis;
            EXPECT_EQ(client.ask(e.request, e.answer), e.answer) << e.request;
        }
        for (const Exchange& e : kQueries) {
            DaemonClient& client = e.port == kQx2Port ? qx2 : sis;
            EXPECT_EQ(client.ask(e.request, e.answer), e.answer) << e.request;
        }
        EXPECT_EQ(videoNode(), crosspoint_);
    }

    TempRoot root_;
    SimDaemon daemon_{ZR2S_CORE_SIM};
    std::string crosspoint_; // the video crosspoint node's properties before
};

TEST_F(LegacyProtocolsLockedSystemTest, StandbyRefusesChangesAndAnswersQueries)
{
    ASSERT_EQ(askQx3("CALL /MANAGEMENT/POWER:standby()"), "mO /MANAGEMENT/POWER:standby=\r\n");
    ASSERT_TRUE(daemon_.waitFor("\nSTANDBY\n")) << daemon_.output;
    expectLocked("standby");
    ASSERT_EQ(askQx3("CALL /MANAGEMENT/POWER:wakeUp()"), "mO /MANAGEMENT/POWER:wakeUp=\r\n");
    ASSERT_TRUE(daemon_.waitFor("\nNORMAL\n")) << daemon_.output;
    // Awake, the same commands are carried out again (their change reports may come first).
    EXPECT_NE(exchangeOnce(kQx2Port, "{5@5}", "(O05 I05)\r\n").find("(O05 I05)\r\n"), std::string::npos);
    EXPECT_NE(exchangeOnce(kSisPort, "7*7!", "OUT07 IN07 ALL\r\n").find("OUT07 IN07 ALL\r\n"),
              std::string::npos);
    EXPECT_NE(videoNode(), crosspoint_);
}

TEST_F(LegacyProtocolsLockedSystemTest, BoardUpdateRefusesChangesAndAnswersQueries)
{
    daemon_.output.clear();
    ASSERT_EQ(askQx3("CALL /MANAGEMENT/BOOTLOADER:forceIoBootload()"),
              "mO /MANAGEMENT/BOOTLOADER:forceIoBootload=\r\n");
    // The lock comes right after "Entering bootloader mode..." and before this line.
    ASSERT_TRUE(daemon_.waitFor("\nUpdating ports...\n", 60000)) << daemon_.output;
    expectLocked("board update");
    // The refusals above fell within the update, not after it.
    EXPECT_FALSE(daemon_.waitFor("Leaving bootloader mode...", 0)) << daemon_.output;
    ASSERT_TRUE(daemon_.waitFor("\nUpdating IO ports ", 180000)) << daemon_.output;
}

} // namespace
