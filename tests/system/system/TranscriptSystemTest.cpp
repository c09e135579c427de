#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "SimDaemon.hpp"
#include "TempRoot.hpp"
#include "TestMain.hpp"

namespace {

// A boot step's console text: its title in a 30-column field (on a line of its own, or
// straight after the step before), what the step adds, "Done!".
std::string step(const char* title, const std::string& extra = "", bool ownLine = true)
{
    char field[64];
    std::snprintf(field, sizeof field, ownLine ? "\n%-30s" : "%-30s", title);
    return std::string(field) + "\t" + extra + "Done!\n";
}

struct Row {
    unsigned row;
    std::string hsmb; // what the switching-board step prints before "Done!"
    unsigned boards;  // board slots per direction, every one plugged in the sim
};

// The I/O step names every board it finds on lines of their own, inputs first.
std::string ioBoardsStep(unsigned boards)
{
    char field[64];
    std::snprintf(field, sizeof field, "\n%-30s", "Init Io Boards..");
    std::string text = std::string(field) + "\n";
    for (const char* direction : {"INPUT", "OUTPUT"}) {
        for (unsigned board = 0; board < boards; ++board) {
            text += std::string(direction) + " BOARD" + std::to_string(board) + " is present\n";
        }
    }
    return text + "\tDone!\n";
}

// The whole console of a boot and a 'q', one piece per step in boot order.
std::string transcript(const Row& row)
{
    const std::vector<std::string> pieces = {
        step("Init Node Structure.."),
        step("Resetting boards.."),
        step("Init I2C.."),
        step("Init DeviceInfo.."),
        step("Init SPI.."),
        step("Init GPIO.."),
        step("Init GPIO expander.."),
        step("Init Database.."),
        step("Init Edid Management..", "", false),
        step("Init CECU..", "", false),
        step("Init HSMB..", row.hsmb, false),
        step("Init Physical Crosspoints..", "", false),
        ioBoardsStep(row.boards),
        step("Loading crosspoint state.."),
        step("Init Network.."),
        step("Init Protocol.."),
        step("Init DateTime Node.."),
        step("Init MessageCoordinator.."),
        step("Init SerialPort.."),
        step("Init USB Port.."),
        step("Init Standby..", "", false),
        "Starting threads..\n",
        "Init Bootloader..             \tDone!\n",
        "Press 'q' to exit properly.\n",
        "Ready to accept QX3 connections on port 6107!\n\n",
        "Ready to accept QX2 connections on port 10001!\n\n",
        "Ready to accept DEBUGPROTOCOL connections on port 6666!\n\n",
        // After 'q': one line per owner of threads, in stop order.
        "Stopping threads..\n",
        "\tTcpUart\n",
        "\tIoManager\n",
        "\tFdProtocolServer\n",
        "\tTcpProtocolClientServer\n",
        "\tNetworkHandler\n",
        "\tTimerService\n",
        "\tMessageCoordinator\n",
        "Threads stopped.\n",
        "Exiting...\n",
    };
    std::string text;
    for (const std::string& piece : pieces) {
        text += piece;
    }
    return text;
}

class Transcript : public testing::TestWithParam<Row> {};

TEST_P(Transcript, BootAndQuitPrintExactlyTheSteps)
{
    if (!TestMain::networkError().empty()) {
        GTEST_SKIP() << "no network namespace of our own: " << TestMain::networkError();
    }
    TempRoot root;
    SimDaemon daemon(ZR2S_CORE_SIM);
    ASSERT_TRUE(daemon.start({{"ZR2S_SIM_FRAME", std::to_string(GetParam().row)}}));
    ASSERT_TRUE(daemon.waitFor("Ready to accept DEBUGPROTOCOL connections on port 6666!\n\n"))
        << daemon.output;
    ASSERT_TRUE(daemon.press('q'));
    ASSERT_EQ(daemon.waitExit(20000), 0) << daemon.output;
    EXPECT_EQ(daemon.output, transcript(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Rows, Transcript,
                         testing::Values(Row{1, "V10..\t", 2},
                                         Row{17, "found EMC2300 @ 0x5C..48x48HsmbHN created\n\t", 12}),
                         [](const testing::TestParamInfo<Row>& param) {
                             return "Row" + std::to_string(param.param.row);
                         });

} // namespace
