/*
 * Boots the simulated core daemon in a private temporary root and checks its system nodes through
 * QX3 requests, the simulator's control channel and the files the daemon leaves behind. The first
 * test covers one boot: identity, the clock subscription and setTime, standby gating and a core
 * reset whose settings survive a second start. The second sends both reset requests at once and
 * expects factory defaults to win, remove the settings files and leave /etc unchanged. The third
 * turns the database path into a directory and expects a failed boot with the path set aside. Each
 * test must start the daemon and wait for its ready text before asking anything.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "Eventually.hpp"
#include "Loopback.hpp"
#include "PeerProgram.hpp"
#include "SimControlClient.hpp"
#include "SimDaemon.hpp"
#include "SystemTestText.hpp"
#include "TempRoot.hpp"
#include "TestMain.hpp"

namespace {

// Uses lstat, so a dangling symbolic link or a directory also counts as present; true for an entry
// of any kind at the path.
bool exists(const std::string& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// Every file below a directory with its contents, in name order.
std::string treeOf(const std::string& directory)
{
    std::string text;
    // Passing an error code means a missing directory yields no names instead of an exception from
    // the constructor.
    std::error_code error;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory, error)) {
        names.push_back(entry.path().string());
    }
    // Sorting makes the text independent of the directory iteration order, so two snapshots of an
    // unchanged tree compare equal.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        // A directory or other non-regular entry contributes its name followed by an empty line.
        text += name + "\n" + (std::filesystem::is_regular_file(name) ? readWholeFile(name) : "") + "\n";
    }
    return text;
}

// Seconds since 1970 of a local time in Berlin, as the daemon must compute it.
time_t berlinSeconds(int year, int month, int day, int hour)
{
    const char* previous = std::getenv("TZ");
    // The value is copied before setenv, because setenv may invalidate the pointer getenv
    // returned.
    const std::string kept = previous != nullptr ? previous : "";
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    // With -1, mktime decides daylight saving itself; 2024-07-01 14:00 in Berlin is summer time,
    // UTC+2, so the result is 12:00 UTC that day.
    local.tm_isdst = -1;
    const time_t seconds = mktime(&local);
    // The caller's zone is restored or removed, and tzset runs again so later local-time calls in
    // the test process use it.
    if (previous != nullptr) {
        setenv("TZ", kept.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
    return seconds;
}

class SystemNodesSystemTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Every test here needs its own network namespace; without one it is skipped rather than
        // failed.
        if (!TestMain::networkError().empty()) {
            GTEST_SKIP() << "no network namespace of our own: " << TestMain::networkError();
        }
    }

    // Sends one control line to the simulator serving this root and returns its answer, which
    // starts with "OK " on success.
    std::string sim(const std::string& line) { return simControl(root_.path(), line); }

    // Gives each test its own root; hostPath maps a path inside the daemon's view to the host.
    TempRoot root_;
};

// One boot: identity on the root, standby and wake-up, the clock, then the core reset.
TEST_F(SystemNodesSystemTest, IdentityStandbyClockAndCoreReset)
{
    SimDaemon daemon(ZR2S_CORE_SIM);
    // The daemon runs in the same zone berlinSeconds uses, so both convert local times alike.
    ASSERT_TRUE(daemon.start({{"TZ", "Europe/Berlin"}}));
    ASSERT_TRUE(daemon.waitFor(daemonReady)) << daemon.output;
    for (const char* title : {"Init DateTime Node..", "Init Standby.."}) {
        EXPECT_NE(daemon.output.find(std::string("\n") + title), std::string::npos) << title;
    }

    EXPECT_EQ(askQx3("GET /.ManufacturerName"), "pr /.ManufacturerName=Corvantis Visual Engineering\r\n");
    const std::string serial = askQx3("GET /MANAGEMENT/UID.ProductSerialNumber");
    const std::string prefix = "pr /MANAGEMENT/UID.ProductSerialNumber=";
    // rfind with position 0 only matches at the start, so this is a prefix test.
    ASSERT_EQ(serial.rfind(prefix, 0), 0u) << serial;
    // The root's serial number must repeat the UID value, including its trailing line ending.
    EXPECT_EQ(askQx3("GET /.SerialNumber"), "pr /.SerialNumber=" + serial.substr(prefix.size()));
    EXPECT_EQ(askQx3("SET /.ProductName=X"), "pE /.ProductName %E007: Access denied\r\n");
    EXPECT_TRUE(std::regex_match(askQx3("GET /SYS.CoreCompileTime"),
                                 std::regex("pr /SYS.CoreCompileTime=[A-Z][a-z]{2} [ 0-3][0-9] [0-9]{4} "
                                            "[0-2][0-9]:[0-5][0-9]:[0-6][0-9]\r\n")))
        << askQx3("GET /SYS.CoreCompileTime");
    EXPECT_EQ(askQx3("MAN /SYS:softReset"), "mm /SYS:softReset Restarts core software\r\n");
    EXPECT_EQ(
        askQx3("MAN /SYS:factoryDefaults"),
        "mm /SYS:factoryDefaults Restores factory default state. Erase every changes made by the user.\r\n");
    EXPECT_EQ(askQx3("MAN /SYS.CoreCompileTime"),
              "pm /SYS.CoreCompileTime Shows the compile time of the core software component\r\n");

    // A subscriber of the clock hears both values once a second.
    const int subscriber = connectLoopback(6107);
    ASSERT_GE(subscriber, 0);
    ASSERT_TRUE(writeText(subscriber, "OPEN /MANAGEMENT/DATETIME\n"));
    // Reads up to 1 MiB for 2.5 s. At one change a second, that window holds two or three changes
    // of each property, which allows for timing jitter.
    const std::string streamed = readFor(subscriber, 1 << 20, 2500);
    close(subscriber);
    EXPECT_EQ(streamed.rfind("o- /MANAGEMENT/DATETIME\r\n", 0), 0u) << streamed;
    for (const char* property : {"CurrentTime", "Uptime"}) {
        const size_t count = countOf(streamed, std::string("CHG /MANAGEMENT/DATETIME.") + property + "=");
        EXPECT_GE(count, 2u) << property << "\n" << streamed;
        EXPECT_LE(count, 3u) << property << "\n" << streamed;
    }

    // The clock: a summer date in Berlin is taken as local time, the hardware clock keeps the
    // fields.
    EXPECT_EQ(askQx3("CALL /MANAGEMENT/DATETIME:setTime(2024-07-01T14:00:00)"),
              "mO /MANAGEMENT/DATETIME:setTime=\r\n");
    EXPECT_EQ(sim("rtc"), "OK 2024-07-01 14:00:00");
    const std::string clock = sim("clock");
    ASSERT_EQ(clock.rfind("OK ", 0), 0u) << clock;
    // The simulator answers with epoch seconds after "OK ".
    const long long now = std::atoll(clock.c_str() + 3);
    const long long expected = berlinSeconds(2024, 7, 1, 14);
    EXPECT_GE(now, expected);
    // The daemon's clock keeps running after the set, so up to 30 s of drift before this read is
    // accepted.
    EXPECT_LT(now, expected + 30);
    const std::string current = askQx3("GET /MANAGEMENT/DATETIME.CurrentTime");
    EXPECT_EQ(current.rfind("pr /MANAGEMENT/DATETIME.CurrentTime=2024-07-01T14:00:", 0), 0u) << current;
    // An impossible month, an empty string, a date alone and non-date text are all refused with
    // E004.
    for (const char* text : {"2024-13-01T00:00:00", "", "2024-07-01", "abc"}) {
        EXPECT_EQ(askQx3(std::string("CALL /MANAGEMENT/DATETIME:setTime(") + text + ")"),
                  "mE /MANAGEMENT/DATETIME:setTime %E004: Invalid value\r\n")
            << text;
    }
    // A refused call must not touch the hardware clock.
    EXPECT_EQ(sim("rtc"), "OK 2024-07-01 14:00:00");
    // A day June lacks passes the parser: the system clock takes the normalised date (1 July),
    // the hardware clock refuses the raw fields and the call answers 10.
    EXPECT_EQ(askQx3("CALL /MANAGEMENT/DATETIME:setTime(2024-06-31T10:00:00)"),
              "mE /MANAGEMENT/DATETIME:setTime %E010: Internal error\r\n");
    EXPECT_EQ(sim("rtc"), "OK 2024-07-01 14:00:00");
    const std::string normalised = sim("clock");
    ASSERT_EQ(normalised.rfind("OK ", 0), 0u) << normalised;
    // The raw fields 2024-06-31 10:00 normalise to 2024-07-01 10:00 Berlin time, which is the
    // value checked here.
    EXPECT_GE(std::atoll(normalised.c_str() + 3), berlinSeconds(2024, 7, 1, 10));
    EXPECT_LT(std::atoll(normalised.c_str() + 3), berlinSeconds(2024, 7, 1, 10) + 30);
    // The form with a trailing Z is accepted, and the hardware clock then shows the given fields
    // unchanged, 14:03:09.
    EXPECT_EQ(askQx3("CALL /MANAGEMENT/DATETIME:setTime(2024-05-17T14:03:09Z)"),
              "mO /MANAGEMENT/DATETIME:setTime=\r\n");
    // A hardware clock that refuses: 10 after the system clock was set.
    ASSERT_EQ(sim("rtc refuse on"), "OK");
    EXPECT_EQ(askQx3("CALL /MANAGEMENT/DATETIME:setTime(2025-01-02T03:04:05)"),
              "mE /MANAGEMENT/DATETIME:setTime %E010: Internal error\r\n");
    // The refused write leaves the earlier hardware value in place.
    EXPECT_EQ(sim("rtc"), "OK 2024-05-17 14:03:09");
    ASSERT_EQ(sim("rtc refuse off"), "OK");

    // Standby: every other node refuses changes, POWER and SYS stay usable.
    EXPECT_EQ(askQx3("CALL /MANAGEMENT/POWER:wakeUp()"),
              "mE /MANAGEMENT/POWER:wakeUp %E006: Illegal operation\r\n");
    EXPECT_EQ(askQx3("CALL /MANAGEMENT/POWER:standby()"), "mO /MANAGEMENT/POWER:standby=\r\n");
    // The console line comes first; the property may lag behind it, so it is polled with retries.
    ASSERT_TRUE(daemon.waitFor("\nSTANDBY\n")) << daemon.output;
    EXPECT_TRUE(eventually([] {
        return askQx3("GET /MANAGEMENT/POWER.Operation") == "pr /MANAGEMENT/POWER.Operation=STANDBY\r\n";
    }));
    EXPECT_EQ(askQx3("SET /MANAGEMENT/UID.DeviceLabel=Studio"),
              "pE /MANAGEMENT/UID.DeviceLabel %E012: Node disabled or standby mode active\r\n");
    EXPECT_EQ(askQx3("CALL /MANAGEMENT/DATETIME:setTime(2024-07-01T14:00:00)"),
              "mE /MANAGEMENT/DATETIME:setTime %E012: Node disabled or standby mode active\r\n");
    EXPECT_EQ(askQx3("CALL /MEDIA/XP/VIDEO:switch(I2:O1)"),
              "mE /MEDIA/XP/VIDEO:switch %E012: Node disabled or standby mode active\r\n");
    EXPECT_EQ(askQx3("SET /SYS/CECU/LCD.Brightness=5"),
              "pE /SYS/CECU/LCD.Brightness %E012: Node disabled or standby mode active\r\n");
    // Reads still answer in standby; only changes are refused.
    EXPECT_EQ(askQx3("GET /SYS/CECU/LCD.Brightness"), "pw /SYS/CECU/LCD.Brightness=10\r\n");
    EXPECT_EQ(askQx3("GET /.ManufacturerName"), "pr /.ManufacturerName=Corvantis Visual Engineering\r\n");
    // Entering standby twice is refused just like waking twice.
    EXPECT_EQ(askQx3("CALL /MANAGEMENT/POWER:standby()"),
              "mE /MANAGEMENT/POWER:standby %E006: Illegal operation\r\n");
    EXPECT_EQ(askQx3("CALL /MANAGEMENT/POWER:wakeUp()"), "mO /MANAGEMENT/POWER:wakeUp=\r\n");
    ASSERT_TRUE(daemon.waitFor("\nNORMAL\n")) << daemon.output;
    EXPECT_TRUE(eventually([] {
        return askQx3("GET /MANAGEMENT/POWER.Operation") == "pr /MANAGEMENT/POWER.Operation=NORMAL\r\n";
    }));
    EXPECT_EQ(askQx3("SET /MANAGEMENT/UID.DeviceLabel=Studio"), "pw /MANAGEMENT/UID.DeviceLabel=Studio\r\n");
    // Values written here are read back after the restart.
    ASSERT_EQ(askQx3("SET /MEDIA/NAMES/VIDEO.I1=4;Camera"), "pw /MEDIA/NAMES/VIDEO.I1=4;Camera\r\n");
    ASSERT_EQ(askQx3("SET /SYS/CECU/LCD.Brightness=7"), "pw /SYS/CECU/LCD.Brightness=7\r\n");

    // The core reset: the loop ends, the settings stay.
    EXPECT_EQ(askQx3("CALL /SYS:softReset()"), "mO /SYS:softReset=\r\n");
    // A core reset ends the process with status 0 and never applies factory defaults.
    EXPECT_EQ(daemon.waitExit(20000), 0) << daemon.output;
    EXPECT_NE(daemon.output.find("Threads stopped."), std::string::npos) << daemon.output;
    EXPECT_NE(daemon.output.find("Exiting..."), std::string::npos);
    EXPECT_EQ(daemon.output.find("Applying factory defaults"), std::string::npos);
    EXPECT_NE(
        readWholeFile(root_.hostPath("/var/log/messages")).find(";USER;0x00000000;Requested CORE reset"),
        std::string::npos);
    // The settings database survives the core reset.
    EXPECT_TRUE(exists(root_.hostPath("/root/zr2.db")));

    SimDaemon again(ZR2S_CORE_SIM);
    ASSERT_TRUE(again.start({{"TZ", "Europe/Berlin"}}));
    ASSERT_TRUE(again.waitFor(daemonReady)) << again.output;
    // The type tag is taken anew from the port at every start.
    EXPECT_EQ(askQx3("GET /MEDIA/NAMES/VIDEO.I1"), "pw /MEDIA/NAMES/VIDEO.I1=1;Camera\r\n");
    EXPECT_EQ(askQx3("GET /SYS/CECU/LCD.Brightness"), "pw /SYS/CECU/LCD.Brightness=7\r\n");
    EXPECT_EQ(askQx3("GET /MANAGEMENT/UID.DeviceLabel"), "pw /MANAGEMENT/UID.DeviceLabel=Studio\r\n");
    // Quitting with 'q' must also end with status 0.
    ASSERT_TRUE(again.press('q'));
    EXPECT_EQ(again.waitExit(20000), 0) << again.output;
}

// Both requests in one pass: the factory reset wins, deletes the settings and disables the
// timed reboot; the next boot starts from defaults.
TEST_F(SystemNodesSystemTest, FactoryDefaultsWinAndTheNextBootHasDefaults)
{
    // Snapshot of /etc taken before any reset, compared after the factory reset.
    std::string etc;
    {
        SimDaemon daemon(ZR2S_CORE_SIM);
        ASSERT_TRUE(daemon.start());
        ASSERT_TRUE(daemon.waitFor(daemonReady)) << daemon.output;
        ASSERT_EQ(askQx3("SET /MEDIA/NAMES/VIDEO.I1=4;Camera"), "pw /MEDIA/NAMES/VIDEO.I1=4;Camera\r\n");
        ASSERT_EQ(askQx3("CALL /EDID:copy(F48:U1)"), "mO /EDID:copy=\r\n");
        ASSERT_EQ(askQx3("CALL /MEDIA/PRESET:create(Evening,VIDEO)"), "mO /MEDIA/PRESET:create=\r\n");
        ASSERT_EQ(askQx3("SET /MANAGEMENT/UID.DeviceLabel=Studio"),
                  "pw /MANAGEMENT/UID.DeviceLabel=Studio\r\n");
        etc = treeOf(root_.hostPath("/etc"));
        // Standby first: the SYS methods work there too.
        ASSERT_EQ(askQx3("CALL /MANAGEMENT/POWER:standby()"), "mO /MANAGEMENT/POWER:standby=\r\n");
        EXPECT_EQ(askQx3("CALL /SYS:softReset()"), "mO /SYS:softReset=\r\n");
        EXPECT_EQ(askQx3("CALL /SYS:factoryDefaults()"), "mO /SYS:factoryDefaults=\r\n");
        EXPECT_EQ(daemon.waitExit(20000), 0) << daemon.output;
        // Both requests are queued before the process ends; the output shows the factory reset
        // ran.
        EXPECT_NE(daemon.output.find("Applying factory defaults...\nExiting..."), std::string::npos)
            << daemon.output;
    }
    // The database, its WAL and shared-memory side files and the crosspoint state file must all be
    // gone.
    for (const char* file :
         {"/root/zr2.db", "/root/zr2.db-shm", "/root/zr2.db-wal", "/root/ramfs/xp.0.dat"}) {
        EXPECT_FALSE(exists(root_.hostPath(file))) << file;
    }
    // The simulator logs systemctl calls to this file.
    EXPECT_NE(
        readWholeFile(root_.hostPath("/sim/systemctl.log")).find("disable --now qxr-timed-reboot.timer\n"),
        std::string::npos);

    // The identity EEPROM and the system's files are no settings of ours.
    EXPECT_EQ(treeOf(root_.hostPath("/etc")), etc);

    SimDaemon again(ZR2S_CORE_SIM);
    ASSERT_TRUE(again.start());
    ASSERT_TRUE(again.waitFor(daemonReady)) << again.output;
    EXPECT_EQ(askQx3("GET /MEDIA/NAMES/VIDEO.I1").find("Camera"), std::string::npos);
    // The device label written before the reset is still expected on the next boot.
    EXPECT_EQ(askQx3("GET /MANAGEMENT/UID.DeviceLabel"), "pw /MANAGEMENT/UID.DeviceLabel=Studio\r\n");
    // A removed preset answers with an error prefixed "nE ".
    EXPECT_EQ(askQx3("GET /MEDIA/PRESET/Evening").rfind("nE ", 0), 0u) << askQx3("GET /MEDIA/PRESET/Evening");
    const std::string sqlite3 = findPeerProgram("sqlite3");
    // Without sqlite3 on this machine only a note is printed and the database checks are skipped.
    if (sqlite3.empty()) {
        std::printf("%s\n", peerMissing("sqlite3", "sqlite3").c_str());
    } else {
        const std::string database = root_.hostPath("/root/zr2.db");
        // No EDID row in slot 0, no node named Evening and no property holding "Camera" remain.
        EXPECT_EQ(sqliteOutput(sqlite3, database, "SELECT count(*) FROM edids WHERE slot=0;"), "0");
        EXPECT_EQ(sqliteOutput(sqlite3, database, "SELECT count(*) FROM nodes WHERE name='Evening';"), "0");
        EXPECT_EQ(sqliteOutput(sqlite3, database, "SELECT count(*) FROM props WHERE value LIKE '%Camera%';"),
                  "0");
    }
    ASSERT_TRUE(again.press('q'));
    EXPECT_EQ(again.waitExit(20000), 0) << again.output;
}

// A settings file that cannot be opened ends the boot; it is kept aside, never just deleted.
TEST_F(SystemNodesSystemTest, UnopenableDatabaseIsSetAsideAndEndsTheBoot)
{
    ASSERT_EQ(mkdir(root_.hostPath("/root").c_str(), 0755) == 0 || errno == EEXIST, true);
    // A directory at the database path makes opening it fail.
    ASSERT_EQ(mkdir(root_.hostPath("/root/zr2.db").c_str(), 0755), 0);
    SimDaemon daemon(ZR2S_CORE_SIM);
    ASSERT_TRUE(daemon.start());
    // A failed boot ends with status 1.
    EXPECT_EQ(daemon.waitExit(30000), 1) << daemon.output;
    EXPECT_NE(daemon.output.find("Failed to open database!"), std::string::npos) << daemon.output;
    EXPECT_NE(daemon.output.find("BOOT: Software related boot issue"), std::string::npos) << daemon.output;
    EXPECT_EQ(daemon.output.find("Ready to accept"), std::string::npos);
    // The unopenable path is renamed with a .fault suffix instead of being deleted.
    EXPECT_TRUE(exists(root_.hostPath("/root/zr2.db.fault")));
}

} // namespace
