#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "Eventually.hpp"
#include "Loopback.hpp"
#include "SimControlClient.hpp"
#include "SimDaemon.hpp"
#include "SystemTestText.hpp"
#include "TempRoot.hpp"
#include "TestMain.hpp"

namespace {

class StandbySystemTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!TestMain::networkError().empty()) {
            GTEST_SKIP() << "no network namespace of our own: " << TestMain::networkError();
        }
    }

    // Row 17: four crosspoint chips, twelve boards of four ports each way.
    static constexpr int chipCount = 4;
    static constexpr int boardCount = 12;

    // Every crosspoint chip and every board port at 40 C from the boot on, through the world
    // file: the fan curve follows the hottest of them, and the boards' own 40-42 C would move
    // the duty between two readings. The fans' first update then takes the curve's value at
    // once, without a slow climb down from the chips' 70 C.
    void holdAt40C()
    {
        std::string world;
        for (int chip = 0; chip < chipCount; ++chip) {
            world += "chip " + std::to_string(chip) + " temp 7\n";
        }
        for (const char* side : {"IB", "OB"}) {
            for (int board = 1; board <= boardCount; ++board) {
                for (int port = 1; port <= 4; ++port) {
                    world += std::string("status ") + side + std::to_string(board) + "/" +
                             std::to_string(port) + " temperature=40\n";
                }
            }
        }
        root_.writeFile("/sim/world", world);
    }
    std::string control(const std::string& line) const { return simControl(root_.path(), line); }
    std::string messages() const { return readWholeFile(root_.hostPath("/var/log/messages")); }
    // Row 17 has its fan controller at 0x5C (0x2E on the bus).
    int fanDuty() const
    {
        const std::string answer = control("i2c peek 0 2e 0x30 1");
        return answer.rfind("OK ", 0) == 0 ? std::stoi(answer.substr(3, 2), nullptr, 16) : -1;
    }
    std::string backlight() const
    {
        return readWholeFile(root_.hostPath("/sys/class/backlight/backlight/brightness"));
    }
    // Standby bit of the first crosspoint chip's power register.
    std::string chipPower() const { return control("chip 0 peek 0 3"); }
    // The LED levels seen within about two seconds.
    std::string ledLevels() const
    {
        std::string seen = " ";
        for (int i = 0; i < 40; ++i) {
            const std::string level = readWholeFile(root_.hostPath("/sys/class/leds/live/brightness"));
            if (seen.find(" " + level + " ") == std::string::npos) {
                seen += level + " ";
            }
            usleep(50 * 1000);
        }
        return seen;
    }

    TempRoot root_;
};

// Row 17 in and out of standby: chips, every board port, fans, backlight, LED and the
// subscriber of POWER follow; a failing supply is logged once.
TEST_F(StandbySystemTest, EveryPartFollowsStandbyAndWakeUp)
{
    holdAt40C();
    SimDaemon daemon(ZR2S_CORE_SIM);
    ASSERT_TRUE(daemon.start({{"ZR2S_SIM_FRAME", "17"}}));
    ASSERT_TRUE(daemon.waitFor("Ready to accept DEBUGPROTOCOL connections on port 6666!")) << daemon.output;
    ASSERT_EQ(control("chip"), "OK " + std::to_string(chipCount));
    int normalDuty = -1;
    ASSERT_TRUE(eventually([&] {
        const int first = fanDuty();
        usleep(300 * 1000);
        normalDuty = fanDuty();
        return normalDuty > 0 && normalDuty < 0xff && normalDuty == first;
    })) << fanDuty()
        << askQx3("GET /SYS/HSMB/FANCONTROL.*");
    const std::string normalChip = chipPower();
    ASSERT_EQ(normalChip.rfind("OK ", 0), 0u) << normalChip;
    EXPECT_EQ(backlight(), "100");
    for (const char* port : {"in 0 0", "out 11 3"}) {
        ASSERT_EQ(control(std::string("board ") + port + " log clear"), "OK");
    }

    const int subscriber = connectLoopback(6107);
    ASSERT_GE(subscriber, 0);
    ASSERT_TRUE(writeText(subscriber, "OPEN /MANAGEMENT/POWER\n"));
    EXPECT_EQ(readFor(subscriber, std::string("o- /MANAGEMENT/POWER\r\n").size()),
              "o- /MANAGEMENT/POWER\r\n");

    EXPECT_EQ(askQx3("CALL /MANAGEMENT/POWER:standby()"), "mO /MANAGEMENT/POWER:standby=\r\n");
    ASSERT_TRUE(daemon.waitFor("\nSTANDBY\n")) << daemon.output;
    const std::string change = "CHG /MANAGEMENT/POWER.Operation=STANDBY\r\n";
    EXPECT_EQ(readFor(subscriber, change.size()), change);
    EXPECT_NE(chipPower(), normalChip);
    for (const char* port : {"in 0 0", "out 11 3"}) {
        EXPECT_TRUE(eventually([&] {
            return control(std::string("board ") + port + " log").find("112:standby: true") !=
                   std::string::npos;
        })) << port
            << ": " << control(std::string("board ") + port + " log");
    }
    // The standby curve starts at 40 C: the fans slow down.
    EXPECT_TRUE(eventually([&] { return fanDuty() < normalDuty; })) << fanDuty() << " " << normalDuty;
    EXPECT_EQ(backlight(), "0");
    // Breathing: more than the two levels of the normal blink.
    const std::string levels = ledLevels();
    EXPECT_GT(countOf(levels, " "), 4u) << levels;

    // A supply failing in standby: one ERROR line, however long it stays failed.
    ASSERT_EQ(control("psu 1 fail"), "OK");
    const std::string failed = "CHG /MANAGEMENT/POWER.Psu1=failed\r\n";
    EXPECT_EQ(readFor(subscriber, failed.size()), failed);
    usleep(2500 * 1000);
    EXPECT_TRUE(eventuallyLogged([&] { return countOf(messages(), "Psu_1: running -> failed") >= 1; }));
    EXPECT_EQ(countOf(messages(), "Psu_1: running -> failed"), 1u) << messages();

    EXPECT_EQ(askQx3("CALL /MANAGEMENT/POWER:wakeUp()"), "mO /MANAGEMENT/POWER:wakeUp=\r\n");
    ASSERT_TRUE(daemon.waitFor("\nNORMAL\n")) << daemon.output;
    const std::string back = "CHG /MANAGEMENT/POWER.Operation=NORMAL\r\n";
    EXPECT_EQ(readFor(subscriber, back.size()), back);
    close(subscriber);
    EXPECT_EQ(chipPower(), normalChip);
    EXPECT_TRUE(eventually([&] {
        return control("board in 0 0 log").find("112:standby: false") != std::string::npos;
    })) << control("board in 0 0 log");
    // The duty climbs back at 2.5 a second from wherever standby left it, at worst from 1 after
    // some 50 s in standby (from 0 it takes the curve's value at once).
    EXPECT_TRUE(eventually([&] { return fanDuty() == normalDuty; }, 60000)) << fanDuty() << " " << normalDuty;
    EXPECT_EQ(backlight(), "100");
    EXPECT_EQ(askQx3("SET /SYS/CECU/LCD.Brightness=7"), "pw /SYS/CECU/LCD.Brightness=7\r\n");

    ASSERT_TRUE(daemon.press('q'));
    EXPECT_EQ(daemon.waitExit(20000), 0) << daemon.output;
}

} // namespace
