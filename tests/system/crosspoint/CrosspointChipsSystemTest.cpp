#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Loopback.hpp"
#include "SimControlClient.hpp"
#include "SimDaemon.hpp"
#include "TempRoot.hpp"
#include "TestMain.hpp"

namespace {

const std::string videoXp = "/MEDIA/XP/VIDEO";

bool settles(const std::function<bool()>& condition, int timeoutMs = 3000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A frame row as the daemon meets its crosspoint chips.
struct ChipRow {
    int row;
    bool m21x48;
    int chips;
    std::vector<std::string> nodes; // under /SYS/HSMB
    // One register range the start-up configuration sets, as "peek" arguments, and its bytes on
    // each chip (one entry: the same on all).
    std::string configRange;
    std::vector<std::string> configBytes;
    // A register in that range to spoil before a reset, and the spoiling "poke" arguments.
    std::string spoil;
    std::string chipNames; // {!IC(0)}
};

const ChipRow rows[] = {
    // Four ADN4612, one lane each: transmitter 0's level, enable and mode registers; chip 0
    // has its own settings.
    {1,
     false,
     4,
     {"XP0", "XP1", "XP2", "XP3"},
     "0x20 8",
     {"500514003c3f5555", "7577019c0c035555", "7577019c0c035555", "7577019c0c035555"},
     "0x20 aa",
     "(!IC#0=ADN4612)(!IC#1=ADN4612)(!IC#2=ADN4612)(!IC#3=ADN4612)"},
    // M21148 chips: the global page's configuration registers 0-15.
    {4,
     true,
     2,
     {"XP0", "XP1"},
     "0 0 16",
     {"000c0098000600002800000000000010"},
     "0 10 55",
     // Two chips: the listing goes on over the two chip numbers past them, with empty names.
     "(!IC#0=M21148)(!IC#1=M21148)(!IC#2=)(!IC#3=)"},
    {17,
     true,
     4,
     {"SPI_XP_D0", "SPI_XP_D1", "SPI_XP_D2", "SPI_XP_CLK"},
     "0 0 16",
     {"000c0098000600002800000000000010"},
     "0 10 55",
     "(!IC#0=M21148)(!IC#1=M21148)(!IC#2=M21148)(!IC#3=M21148)"},
};

class CrosspointChipsSystemTest : public testing::TestWithParam<ChipRow> {
protected:
    void SetUp() override
    {
        if (!TestMain::networkError().empty()) {
            GTEST_SKIP() << "no network namespace of our own: " << TestMain::networkError();
        }
    }

    bool boot(SimDaemon& daemon)
    {
        return daemon.start({{"ZR2S_SIM_FRAME", std::to_string(GetParam().row)}}) &&
               daemon.waitFor("Ready to accept DEBUGPROTOCOL connections on port 6666!");
    }
    std::string chip(int n, const std::string& what) const
    {
        return simControl(root_.path(), "chip " + std::to_string(n) + " " + what);
    }
    // Every chip's routing, one answer per chip.
    std::vector<std::string> routings() const
    {
        std::vector<std::string> all;
        for (int n = 0; n < GetParam().chips; ++n) {
            all.push_back(chip(n, "routing"));
        }
        return all;
    }
    std::string config(int n) const
    {
        const ChipRow& row = GetParam();
        return "OK " + row.configBytes[row.configBytes.size() == 1 ? 0 : static_cast<size_t>(n)];
    }

    TempRoot root_;
};

TEST_P(CrosspointChipsSystemTest, TheBootConfiguresTheChipsAndTheyFollowTheRoom)
{
    const ChipRow& row = GetParam();
    SimDaemon daemon(ZR2S_CORE_SIM);
    ASSERT_TRUE(boot(daemon)) << daemon.output;
    EXPECT_EQ(simControl(root_.path(), "chip"), "OK " + std::to_string(row.chips));

    // The board's health and fan nodes come first: they are made with the node, before the chips.
    std::string nodes = "n- /SYS/HSMB/HEALTH\r\nn- /SYS/HSMB/FANCONTROL\r\n";
    for (const std::string& node : row.nodes) {
        nodes += "n- /SYS/HSMB/" + node + "\r\n";
    }
    EXPECT_EQ(askQx3("GET /SYS/HSMB"), nodes);
    for (int n = 0; n < row.chips; ++n) {
        EXPECT_EQ(chip(n, "peek " + row.configRange), config(n)) << "chip " << n;
    }

    // The debug protocol's card 0 is the chips; the M21x48 chips answer their chip code. The
    // debug port takes one client at a time: one connection asks everything.
    const int debug = connectLoopback(6666);
    ASSERT_GE(debug, 0);
    EXPECT_EQ(askOver(debug, "{!IC(0)}", row.chipNames.substr(row.chipNames.rfind('('))), row.chipNames);
    if (row.m21x48) {
        EXPECT_EQ(askOver(debug, "{!RD(0,0,0,1,1)}", ")"), "(RD=0C)");
    }
    EXPECT_EQ(askOver(debug, "{!RD(0,4,0,0,1)}", ")"), "(RD=NACK)") << "no fifth chip";
    close(debug);

    // A switch reaches every chip; switching back restores what they had.
    const std::vector<std::string> start = routings();
    EXPECT_EQ(askQx3("CALL " + videoXp + ":switch(I3:O5)"), "mO " + videoXp + ":switch=OK\r\n");
    const std::vector<std::string> switched = routings();
    for (int n = 0; n < row.chips; ++n) {
        EXPECT_NE(switched[static_cast<size_t>(n)], start[static_cast<size_t>(n)]) << "chip " << n;
    }

    // A soft reset of one chip does not write its routes again; the other chips keep theirs.
    const std::string node = "/SYS/HSMB/" + row.nodes[1];
    ASSERT_EQ(chip(1, "poke " + row.spoil), "OK");
    ASSERT_NE(chip(1, "peek " + row.configRange), config(1));
    EXPECT_EQ(askQx3("SET " + node + ".SwReset=true"), "pw " + node + ".SwReset=true\r\n");
    if (row.m21x48) {
        // Reset and configured again within a poll.
        EXPECT_TRUE(settles([&] { return chip(1, "peek " + row.configRange) == config(1); }))
            << chip(1, "peek " + row.configRange);
    } else {
        // These chips clear every register in reset (the start-up left 1 in the reset register);
        // "false" only writes 0 to the reset register, and the chip is not configured again.
        EXPECT_TRUE(settles([&] { return chip(1, "peek 0x20 1") == "OK 00"; })) << chip(1, "peek 0x20 8");
        EXPECT_EQ(chip(1, "peek 0x00 1"), "OK 01");
        EXPECT_EQ(askQx3("SET " + node + ".SwReset=false"), "pw " + node + ".SwReset=false\r\n");
        EXPECT_TRUE(settles([&] { return chip(1, "peek 0x00 1") == "OK 00"; })) << chip(1, "peek 0x00 1");
        EXPECT_EQ(chip(1, "peek " + row.configRange), "OK 0000000000000000");
    }
    const std::vector<std::string> afterReset = routings();
    EXPECT_NE(afterReset[1], switched[1]) << "the reset chip's routes are not written again";
    for (int n = 0; n < row.chips; ++n) {
        if (n != 1) {
            EXPECT_EQ(afterReset[static_cast<size_t>(n)], switched[static_cast<size_t>(n)]) << "chip " << n;
        }
    }

    // A restart puts the same routes back into the chips.
    ASSERT_TRUE(daemon.press('q'));
    EXPECT_EQ(daemon.waitExit(10000), 0) << daemon.output;
    SimDaemon second(ZR2S_CORE_SIM);
    ASSERT_TRUE(boot(second)) << second.output;
    EXPECT_EQ(routings(), switched);
    EXPECT_EQ(askQx3("CALL " + videoXp + ":switch(I1:O5)"), "mO " + videoXp + ":switch=OK\r\n");
    EXPECT_EQ(routings(), start);
}

INSTANTIATE_TEST_SUITE_P(Rows, CrosspointChipsSystemTest, testing::ValuesIn(rows),
                         [](const testing::TestParamInfo<ChipRow>& testInfo) {
                             return "Row" + std::to_string(testInfo.param.row);
                         });

} // namespace
