#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "PeerProgram.hpp"
#include "SimDaemon.hpp"
#include "TempRoot.hpp"
#include "TestMain.hpp"

namespace {

// The daemon's fixed ports meet no other program in a namespace of our own.
[[maybe_unused]] const bool isolated = TestMain::useNetworkNamespace();

struct Failure {
    const char* name;
    const char* world;   // start-time faults, one control command a line
    const char* view;    // when set: a view by this name in the settings file before the start
    const char* console; // on the console, before the phase line
    const char* fatal;   // the step's FATAL line in the system log
    const char* phase;   // the phase's FATAL line
    bool threadsRan;     // the start phase had started the threads
};

class BootFailure : public testing::TestWithParam<Failure> {};

// Each row ends the boot with its step's and its phase's FATAL lines, never reaches the Ready
// lines and runs the shutdown.
TEST_P(BootFailure, EndsTheBootWithItsLines)
{
    if (!TestMain::networkError().empty()) {
        GTEST_SKIP() << "no network namespace of our own: " << TestMain::networkError();
    }
    const Failure& failure = GetParam();
    TempRoot root;
    if (failure.view != nullptr) {
        const std::string sqlite3 = findPeerProgram("sqlite3");
        if (sqlite3.empty()) {
            GTEST_SKIP() << peerMissing("sqlite3", "sqlite3");
        }
        ASSERT_TRUE(mkdir(root.hostPath("/root").c_str(), 0755) == 0 || errno == EEXIST);
        const std::string statement = std::string("CREATE VIEW ") + failure.view + " AS SELECT 1 AS x;";
        ASSERT_EQ(sqliteOutput(sqlite3, root.hostPath("/root/zr2.db"), statement), "");
    }
    if (failure.world[0] != '\0') {
        root.writeFile("/sim/world", failure.world);
    }
    SimDaemon daemon(ZR2S_CORE_SIM);
    ASSERT_TRUE(daemon.start());
    // A failed boot ends with status 1 (see README).
    EXPECT_EQ(daemon.waitExit(60000), 1) << daemon.output;
    const std::string& out = daemon.output;
    const size_t console = out.find(failure.console);
    EXPECT_NE(console, std::string::npos) << out;
    const size_t fatal = out.find(failure.fatal);
    EXPECT_NE(fatal, std::string::npos) << out;
    const size_t phase = out.find(failure.phase);
    ASSERT_NE(phase, std::string::npos) << out;
    EXPECT_LT(fatal, phase) << out;
    EXPECT_EQ(out.find("Ready to accept"), std::string::npos) << out;
    EXPECT_EQ(out.find("Threads stopped.") != std::string::npos, failure.threadsRan) << out;
    EXPECT_NE(out.rfind("Exiting...\n"), std::string::npos) << out;
    const std::string logged = readWholeFile(root.hostPath("/var/log/messages"));
    EXPECT_NE(logged.find(std::string("4;SW;") + "0x00000000;" + failure.phase), std::string::npos) << logged;
}

// The start phase's own failure (the boot loader's step, with the threads already running)
// joins this table with that step.
INSTANTIATE_TEST_SUITE_P(
    Rows, BootFailure,
    testing::Values(Failure{"EdidsIsAView", "", "edids", "Failed to init EdidDatabaseModel!",
                            "BOOT: Failed to init EdidDatabaseModel", "BOOT: Software related boot issue",
                            false},
                    Failure{"UsbHidSetUpFails", "usbhid fail 1\n", nullptr, "Init USB Port..",
                            "BOOT: Cannot open USB HID gadget /dev/hidg0",
                            "BOOT: Software related boot issue", false}),
    [](const testing::TestParamInfo<Failure>& row) { return std::string(row.param.name); });

} // namespace
