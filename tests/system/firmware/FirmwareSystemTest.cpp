#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Eventually.hpp"
#include "FileShapes.hpp"
#include "PeerProgram.hpp"
#include "SimDaemon.hpp"
#include "SimFirmwarePackage.hpp"
#include "SystemTestText.hpp"
#include "TempRoot.hpp"
#include "TestMain.hpp"

namespace {

// The daemon's fixed ports meet no other program in a namespace of our own.
[[maybe_unused]] const bool isolated = TestMain::useNetworkNamespace();

class FirmwareSystemTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!TestMain::networkError().empty()) {
            GTEST_SKIP() << "no network namespace of our own: " << TestMain::networkError();
        }
    }

    void boot()
    {
        ASSERT_TRUE(daemon_.start());
        ASSERT_TRUE(daemon_.waitFor("Ready to accept DEBUGPROTOCOL connections on port 6666!"))
            << daemon_.output;
    }

    std::string messages() const { return readWholeFile(root_.hostPath("/var/log/messages")); }

    // The NVRAM word as the simulated register page holds it (the 8x8 frame's system-on-chip).
    uint32_t nvramWord() const
    {
        const std::string page = readWholeFile(root_.hostPath("/sim/mem-400a7000"));
        uint32_t word = 0xFFFFFFFF;
        if (page.size() >= 0x6C) {
            std::memcpy(&word, page.data() + 0x68, sizeof word);
        }
        return word;
    }

    TempRoot root_;
    SimDaemon daemon_{ZR2S_CORE_SIM};
};

} // namespace

TEST_F(FirmwareSystemTest, DefaultBootFindsTheBoardsUpToDate)
{
    boot();
    const std::string& out = daemon_.output;
    const size_t threads = out.find("Starting threads..");
    const size_t bootloader = out.find("Init Bootloader..             \tDone!");
    ASSERT_NE(bootloader, std::string::npos) << out;
    EXPECT_LT(threads, bootloader) << out;
    EXPECT_LT(bootloader, out.find("Ready to accept QX3")) << out;
    EXPECT_EQ(askQx3("GET /MANAGEMENT/BOOTLOADER.Status"), "pr /MANAGEMENT/BOOTLOADER.Status=UP-TO-DATE\r\n");
    EXPECT_EQ(askQx3("GET /MANAGEMENT/BOOTLOADER.Progress"), "pr /MANAGEMENT/BOOTLOADER.Progress=- / -\r\n");
    EXPECT_EQ(askQx3("GET /MANAGEMENT/BOOTLOADER.NewFirmwareVersion"),
              "pr "
              "/MANAGEMENT/"
              "BOOTLOADER.NewFirmwareVersion=2.1.0b3;3.4.1b7;1.8.2b0;1.8.2b1;7.2.0b1;4.0.3b2;5.1.0b4;\r\n");
    EXPECT_EQ(askQx3("GET /MANAGEMENT/BOOTLOADER.OldFirmwareVersion"),
              "pr "
              "/MANAGEMENT/"
              "BOOTLOADER.OldFirmwareVersion=2.1.0b3;3.4.1b7;1.8.2b0;1.8.2b1;7.2.0b1;4.0.3b2;5.1.0b4;\r\n");
    // The system log is written by its own thread: the line may follow the status.
    EXPECT_TRUE(eventuallyLogged([&] {
        return messages().find("Bootloader: No IO port firmware update needed.") != std::string::npos;
    })) << messages();
    // The access codes are no properties.
    const std::string all = askQx3("GET /MANAGEMENT/BOOTLOADER.*");
    EXPECT_EQ(all.find("rokuvedo"), std::string::npos) << all;
    EXPECT_EQ(all.find("AccessCode"), std::string::npos) << all;
    ASSERT_TRUE(daemon_.press('q'));
    EXPECT_EQ(daemon_.waitExit(30000), 0) << daemon_.output;
}

TEST_F(FirmwareSystemTest, SystemUpdateHandsOverTheSettingsAndReboots)
{
    const std::string sqlite3 = findPeerProgram("sqlite3");
    if (sqlite3.empty()) {
        GTEST_SKIP() << peerMissing("sqlite3", "sqlite3");
    }
    root_.writeFile("/etc/passwd", "root:x:0:0::/root:/bin/sh\n");
    boot();
    EXPECT_EQ(askQx3("CALL /MANAGEMENT/BOOTLOADER:factoryIoBootload(/etc/passwd,I1;)"),
              "mE /MANAGEMENT/BOOTLOADER:factoryIoBootload %E004: Invalid value\r\n");
    EXPECT_EQ(askQx3("SET /MANAGEMENT/BOOTLOADER.DisableIoChipUpdate=true"),
              "pw /MANAGEMENT/BOOTLOADER.DisableIoChipUpdate=true\r\n");
    EXPECT_EQ(askQx3("CALL /MANAGEMENT/BOOTLOADER:startSystemUpdate(6)"),
              "mO /MANAGEMENT/BOOTLOADER:startSystemUpdate=\r\n");
    EXPECT_EQ(nvramWord(), 6u);
    const std::string backup = root_.hostPath("/mnt/backup/zr2.db");
    // sqlite3 would make an empty file where none is.
    ASSERT_FALSE(readWholeFile(backup).empty()) << messages();
    EXPECT_EQ(sqliteOutput(sqlite3, backup, "PRAGMA integrity_check;"), "ok");
    EXPECT_EQ(sqliteOutput(sqlite3, backup, "SELECT value FROM props WHERE prop = 'DisableIoChipUpdate';"),
              "true");
    // The copies are flushed before the reboot is asked for, within the call.
    EXPECT_NE(readWholeFile(root_.hostPath("/sim/sync.log")).find("sync"), std::string::npos);
    EXPECT_TRUE(eventually([&] {
        return readWholeFile(root_.hostPath("/sim/systemctl.log")).find("reboot") != std::string::npos;
    })) << readWholeFile(root_.hostPath("/sim/systemctl.log"));
    ASSERT_TRUE(daemon_.press('q'));
    EXPECT_EQ(daemon_.waitExit(30000), 0) << daemon_.output;
}

// The node lock at the end of a board update follows the standby request as it stands then:
// woken during the update, the nodes answer normally; in standby from start to end, they stay
// locked until the wake-up.
TEST_F(FirmwareSystemTest, AnUpdateInStandbyEndsWithTheLockTheStandbyRequestHasThen)
{
    const std::string label = "SET /MANAGEMENT/UID.DeviceLabel=Studio";
    const std::string locked =
        "pE /MANAGEMENT/UID.DeviceLabel %E012: Node disabled or standby mode active\r\n";
    const std::string changed = "pw /MANAGEMENT/UID.DeviceLabel=Studio\r\n";
    for (const bool wokenDuringUpdate : {true, false}) {
        SCOPED_TRACE(wokenDuringUpdate ? "woken during the update" : "standby from start to end");
        boot();
        EXPECT_EQ(askQx3("CALL /MANAGEMENT/POWER:standby()"), "mO /MANAGEMENT/POWER:standby=\r\n");
        ASSERT_TRUE(daemon_.waitFor("\nSTANDBY\n")) << daemon_.output;
        EXPECT_EQ(askQx3("CALL /MANAGEMENT/BOOTLOADER:forceIoBootload()"),
                  "mO /MANAGEMENT/BOOTLOADER:forceIoBootload=\r\n");
        // The boards' restart after the bootloader mode takes 5 s: the update is still running.
        ASSERT_TRUE(daemon_.waitFor("Leaving bootloader mode...")) << daemon_.output;
        EXPECT_EQ(askQx3(label), locked);
        if (wokenDuringUpdate) {
            EXPECT_EQ(askQx3("CALL /MANAGEMENT/POWER:wakeUp()"), "mO /MANAGEMENT/POWER:wakeUp=\r\n");
        }
        ASSERT_TRUE(daemon_.waitFor("\nUpdating IO ports successfully finished.")) << daemon_.output;
        if (wokenDuringUpdate) {
            EXPECT_EQ(askQx3(label), changed);
        } else {
            EXPECT_EQ(askQx3(label), locked);
            EXPECT_EQ(askQx3("CALL /MANAGEMENT/POWER:wakeUp()"), "mO /MANAGEMENT/POWER:wakeUp=\r\n");
            EXPECT_EQ(askQx3(label), changed);
        }
        ASSERT_TRUE(daemon_.waitFor("\nNORMAL\n")) << daemon_.output;
        // The run loop prints the mode, then the thread table, and only then sets Operation.
        EXPECT_TRUE(eventually([&] {
            return askQx3("GET /MANAGEMENT/POWER.Operation") == "pr /MANAGEMENT/POWER.Operation=NORMAL\r\n";
        }));
        ASSERT_TRUE(daemon_.press('q'));
        EXPECT_EQ(daemon_.waitExit(60000), 0) << daemon_.output;
        daemon_.output.clear();
    }
}

// A forced update of the 8x8 frame's Kinetis boards touches no video chip: the chip versions
// stay in the identity record and the BOOTLOADER node, also after a restart.
TEST_F(FirmwareSystemTest, AForcedKinetisUpdateKeepsTheChipVersions)
{
    const std::string versions = "2.1.0b3;3.4.1b7;1.8.2b0;1.8.2b1;7.2.0b1;4.0.3b2;5.1.0b4;";
    boot();
    const std::string additional = qx3Value("/MANAGEMENT/UID.AdditionalFirmwareVersions");
    ASSERT_NE(additional.find("1.8.2b0"), std::string::npos) << additional;
    EXPECT_EQ(askQx3("CALL /MANAGEMENT/BOOTLOADER:forceIoBootload()"),
              "mO /MANAGEMENT/BOOTLOADER:forceIoBootload=\r\n");
    ASSERT_TRUE(daemon_.waitFor("\nUpdating IO ports successfully finished.", 120000)) << daemon_.output;
    EXPECT_TRUE(eventually([&] { return qx3Value("/MANAGEMENT/BOOTLOADER.Status") == "UP-TO-DATE"; }))
        << qx3Value("/MANAGEMENT/BOOTLOADER.Status");
    EXPECT_EQ(qx3Value("/MANAGEMENT/BOOTLOADER.OldFirmwareVersion"), versions);
    EXPECT_EQ(qx3Value("/MANAGEMENT/UID.AdditionalFirmwareVersions"), additional);
    ASSERT_TRUE(daemon_.press('q'));
    ASSERT_EQ(daemon_.waitExit(60000), 0) << daemon_.output;
    daemon_.output.clear();
    boot();
    EXPECT_EQ(qx3Value("/MANAGEMENT/BOOTLOADER.Status"), "UP-TO-DATE");
    EXPECT_EQ(qx3Value("/MANAGEMENT/BOOTLOADER.OldFirmwareVersion"), versions);
    EXPECT_EQ(qx3Value("/MANAGEMENT/UID.AdditionalFirmwareVersions"), additional);
    ASSERT_TRUE(daemon_.press('q'));
    EXPECT_EQ(daemon_.waitExit(30000), 0) << daemon_.output;
}

// Mends a damaged package description that reprogrammed every port of the 8x8 frame's Kinetis
// boards and wrote zero versions into the identity record: the package reads as missing, no
// board enters its bootloader, the recorded versions stay and the device switches.
TEST_F(FirmwareSystemTest, ADamagedPackageDescriptionReprogramsNothingMendsErasedVersions)
{
    const std::vector<uint8_t> noiseBytes = SimFirmwarePackage::noiseBytes(2463534242u, 2000);
    const std::string noise(noiseBytes.begin(), noiseBytes.end());
    const std::string whole = SimFirmwarePackage::fuConfigText();
    std::string deep = "<?xml version=\"1.0\"?><PACKAGE>";
    for (int level = 0; level < 80000; ++level) {
        deep += "<a>";
    }
    for (int level = 0; level < 80000; ++level) {
        deep += "</a>";
    }
    deep += "</PACKAGE>";
    struct Case {
        const char* name;
        std::string description;
    };
    const Case cases[] = {
        {"2,000 random bytes", noise},
        {"its first half", whole.substr(0, whole.size() / 2)},
        {"no files", "<?xml version=\"1.0\"?><PACKAGE version=\"1.6.0b0\"><FILES></FILES></PACKAGE>"},
        {"80,000 levels deep, which crashed the parser at every start", deep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The images as the system image brings them, beside the damaged description.
        TempRoot root;
        ASSERT_EQ(SimFirmwarePackage::layOut(root.path()), "");
        root.writeFile("/usr/share/firmware/main/fu_config.xml", c.description);
        SimDaemon daemon(ZR2S_CORE_SIM);
        ASSERT_TRUE(daemon.start());
        ASSERT_TRUE(daemon.waitFor("Ready to accept DEBUGPROTOCOL connections on port 6666!"))
            << daemon.output;
        // A key is read after the run loop's firmware step: that step has passed at least once.
        ASSERT_TRUE(daemon.press('t'));
        ASSERT_TRUE(daemon.waitFor("ClientHandler")) << daemon.output;
        EXPECT_EQ(askQx3("CALL /MEDIA/XP/VIDEO:switch(I3:O2)"), "mO /MEDIA/XP/VIDEO:switch=OK\r\n");
        EXPECT_EQ(qx3Value("/MANAGEMENT/BOOTLOADER.Status"), "MISSING FW VERISON");
        for (const SimFirmwarePackage::Entry& entry : SimFirmwarePackage::entries()) {
            if (entry.size == 0) {
                continue;
            }
            char version[32];
            std::snprintf(version, sizeof version, "%u.%u.%ub%u", entry.version[3], entry.version[2],
                          entry.version[1], entry.version[0]);
            EXPECT_EQ(qx3Value("/MANAGEMENT/UID.AdditionalFirmwareVersion" + std::to_string(entry.slot)),
                      version)
                << entry.file;
        }
        ASSERT_TRUE(daemon.press('q'));
        EXPECT_EQ(daemon.waitExit(30000), 0) << daemon.output;
        EXPECT_EQ(daemon.output.find("Entering bootloader mode"), std::string::npos) << daemon.output;
    }
}

// A FIFO at the package description held the start at "Init Bootloader.." until some writer
// opened it, and a 1 GiB sparse nslcd.conf was read whole (a start of 50 s and more at 2 GB).
// Both read as unreadable now: the start ends within seconds, the package counts as missing, LDAP
// shows no settings and neither file is written over; the daemon answers and quits.
TEST_F(FirmwareSystemTest, AFifoDescriptionAndAHugeNslcdConfStartPromptlyMendsHangAndHugeReadAtStart)
{
    ASSERT_EQ(SimFirmwarePackage::layOut(root_.path()), "");
    const std::string description = "/usr/share/firmware/main/fu_config.xml";
    ASSERT_EQ(::unlink(root_.hostPath(description).c_str()), 0);
    FileShapes make{root_};
    make.fifo(description);
    make.sparse("/etc/nslcd.conf");

    ASSERT_TRUE(daemon_.start());
    // Far below the start the huge file cost; a FIFO held it for good.
    ASSERT_TRUE(daemon_.waitFor("Ready to accept DEBUGPROTOCOL connections on port 6666!", 30000))
        << daemon_.output;
    // The step ends (its failure lines come between its title and its Done!) before the servers.
    const std::string& out = daemon_.output;
    const size_t bootloader = out.find("Init Bootloader..");
    ASSERT_NE(bootloader, std::string::npos) << out;
    EXPECT_LT(out.find("\tDone!", bootloader), out.find("Ready to accept QX3")) << out;
    EXPECT_EQ(askQx3("GET /MANAGEMENT/BOOTLOADER.Status"),
              "pr /MANAGEMENT/BOOTLOADER.Status=MISSING FW VERISON\r\n");
    EXPECT_EQ(askQx3("GET /MANAGEMENT/NETWORK/SECURITY/LDAP.Uri"),
              "pw /MANAGEMENT/NETWORK/SECURITY/LDAP.Uri=\r\n");
    EXPECT_TRUE(eventuallyLogged([&] {
        return messages().find("Bootloader: missing or empty fu_config.xml") != std::string::npos;
    })) << messages();
    // The huge file was never held in memory.
    long peakKiB = 0;
    std::FILE* status = std::fopen(("/proc/" + std::to_string(daemon_.pid()) + "/status").c_str(), "re");
    ASSERT_NE(status, nullptr);
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
        std::sscanf(line, "VmHWM: %ld kB", &peakKiB);
    }
    std::fclose(status);
    EXPECT_GT(peakKiB, 0);
    EXPECT_LT(peakKiB, 512 * 1024) << "peak resident memory in KiB";

    ASSERT_TRUE(daemon_.press('q'));
    EXPECT_EQ(daemon_.waitExit(30000), 0) << daemon_.output;
    EXPECT_EQ(make.shapeOf(description), "FIFO");
    EXPECT_EQ(make.shapeOf("/etc/nslcd.conf"), "1 GiB file");
}
