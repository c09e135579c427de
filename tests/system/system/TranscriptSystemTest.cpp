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
    // A board phase that fails on every port after the Ready lines: the Kinetis version in the
    // identity record is older than the package's and blhost fails every run.
    bool failedPhase = false;
};

// The run loop's board phase over the two Kinetis boards of each direction, every attempt
// failing (two per port), up to its closing line.
std::string failedBoardPhase()
{
    std::string text = "\nStopping threads..\n\tIoManager\n\tTimerService\n"
                       "Entering bootloader mode...\nUpdating ports...\n";
    for (const char* direction : {"IN", "OUT"}) {
        const bool output = direction[0] == 'O';
        for (unsigned board = 1; board <= 2; ++board) {
            text += std::string("Updating module ") + direction + std::to_string(board) + " (V" +
                    (output ? "12" : "11") + " Kinetis)...\n";
            for (unsigned port = board * 4 - 3; port <= board * 4; ++port) {
                text += std::string("Updating port ") + (output ? "O" : "I") + std::to_string(port) + "...\n";
                text += "File size: 32768\nFile size: 32768\n";
            }
        }
    }
    char field[64];
    std::snprintf(field, sizeof field, "\n%-30s", "Restarting threads...");
    return text + "Leaving bootloader mode...\n" + field + "Done!" + "\nUpdating IO ports failed.";
}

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
        row.failedPhase ? failedBoardPhase() : "",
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
    if (GetParam().failedPhase) {
        // Firmware slot 3 (512 + 8 * 3) of the identity record: Kinetis 2.0.0b1.
        root.writeFile("/sim/world", "i2c poke 0 57 536 0100000200000000\nblhost fail 1\n");
    }
    SimDaemon daemon(ZR2S_CORE_SIM);
    ASSERT_TRUE(daemon.start({{"ZR2S_SIM_FRAME", std::to_string(GetParam().row)}}));
    ASSERT_TRUE(daemon.waitFor("Ready to accept DEBUGPROTOCOL connections on port 6666!\n\n"))
        << daemon.output;
    if (GetParam().failedPhase) {
        ASSERT_TRUE(daemon.waitFor("\nUpdating IO ports ", 120000)) << daemon.output;
        ASSERT_TRUE(daemon.waitFor("Updating IO ports failed.", 10000)) << daemon.output;
    }
    ASSERT_TRUE(daemon.press('q'));
    ASSERT_EQ(daemon.waitExit(20000), 0) << daemon.output;
    EXPECT_EQ(daemon.output, transcript(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Rows, Transcript,
                         testing::Values(Row{1, "V10..\t", 2},
                                         Row{17, "found EMC2300 @ 0x5C..48x48HsmbHN created\n\t", 12},
                                         // Mends a failed phase reported as a success.
                                         Row{1, "V10..\t", 2, true}),
                         [](const testing::TestParamInfo<Row>& param) {
                             return "Row" + std::to_string(param.param.row) +
                                    (param.param.failedPhase ? "FailedBoardPhase" : "");
                         });

} // namespace
