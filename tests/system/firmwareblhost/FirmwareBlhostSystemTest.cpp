#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "Eventually.hpp"
#include "SimControlClient.hpp"
#include "SimDaemon.hpp"
#include "SystemTestText.hpp"
#include "TempRoot.hpp"
#include "TestMain.hpp"

namespace {

// The daemon's fixed ports meet no other program in a namespace of our own.
[[maybe_unused]] const bool isolated = TestMain::useNetworkNamespace();

// Identity record lines for the world file (EEPROM 0x57 on bus 0). The board hardware words
// start at 152: IB1, IB2, OB1, OB2. Version 2.0 makes an STM32 board; the 8x8 record's own 1.x
// words make Kinetis boards.
const char* const stm32InputBoard1 = "i2c poke 0 57 152 00010002\n";
const char* const stm32InputBoard2 = "i2c poke 0 57 156 00010002\n";
const char* const stm32OutputBoards = "i2c poke 0 57 160 00010002\n"
                                      "i2c poke 0 57 164 00010002\n";
// Firmware slot 3 (512 + 8 * 3), the Kinetis version: 2.0.0b1, older than the package's.
const char* const olderKinetisSlot = "i2c poke 0 57 536 0100000200000000\n";

// A minute of run-loop passes in service: the repeat began on the very next pass.
constexpr int quietMs = 60000;

// Input port 4 (I5) of the HDCP key EEPROM (0x50 on bus 0): its block at 4 * 4096.
constexpr size_t keyBlockI5 = 4 * 4096;
constexpr size_t keyDataSize = 1920;

// Asks until the answer is the expected one or timeoutMs pass; whether it came.
bool answersWithin(const std::string& request, const std::string& expected, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (askQx3(request) != expected) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return true;
}

bool exists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

std::string upperHex(const std::string& bytes)
{
    std::string text;
    char pair[3];
    for (const char byte : bytes) {
        std::snprintf(pair, sizeof pair, "%02X", static_cast<unsigned>(static_cast<unsigned char>(byte)));
        text += pair;
    }
    return text;
}

class FirmwareBlhostSystemTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!TestMain::networkError().empty()) {
            GTEST_SKIP() << "no network namespace of our own: " << TestMain::networkError();
        }
    }

    void boot(const std::string& world)
    {
        root_.writeFile("/sim/world", world);
        ASSERT_TRUE(daemon_.start());
        ASSERT_TRUE(daemon_.waitFor("Ready to accept DEBUGPROTOCOL connections on port 6666!"))
            << daemon_.output;
    }

    // The first board phase, which a pending update starts on the run loop's first pass, up to
    // its closing line, which tells the outcome.
    void waitForBoardPhase(bool ok = true)
    {
        ASSERT_TRUE(daemon_.waitFor("\nUpdating IO ports ", 120000)) << daemon_.output;
        ASSERT_TRUE(daemon_.waitFor(
            ok ? "\nUpdating IO ports successfully finished." : "\nUpdating IO ports failed.", 10000))
            << daemon_.output;
    }

    void quit()
    {
        ASSERT_TRUE(daemon_.press('q'));
        EXPECT_EQ(daemon_.waitExit(30000), 0) << daemon_.output;
    }

    std::string file(const std::string& daemonPath) const
    {
        return readWholeFile(root_.hostPath(daemonPath));
    }
    std::string messages() const { return file("/var/log/messages"); }
    std::string control(const std::string& line) const { return simControl(root_.path(), line); }

    // The blhost runs of one port as the stub logs them; its key file is key + letter + index.
    static std::string blhostRunsOf(unsigned channel, const std::string& keyFile)
    {
        const std::string head = "channel=" + std::to_string(channel) + " --spi /dev/spidev1.0 ";
        return head + "flash-erase-all-unsecure\n" + head +
               "write-memory 0x00000000 /usr/share/firmware/main/kinetis_fw.bin\n" + head +
               "read-memory 0x00000000 32768 temp\n" + head + "flash-erase-region 0x00011000 2048\n" + head +
               "write-memory 0x00011000 {{3844 characters}}\n" + head + "read-memory 0x00011000 1920 " +
               keyFile + "\n";
    }

    TempRoot root_;
    SimDaemon daemon_{ZR2S_CORE_SIM};
};

} // namespace

TEST_F(FirmwareBlhostSystemTest, KinetisBoardIsProgrammedPortByPortThroughBlhost)
{
    boot(std::string(stm32InputBoard1) + stm32OutputBoards + olderKinetisSlot);
    waitForBoardPhase();
    EXPECT_NE(daemon_.output.find("Updating module IN2 (V11 Kinetis)..."), std::string::npos);

    // I5-I8 only, each on its multiplexer channel, with image, read-back and key steps.
    EXPECT_EQ(file("/sim/blhost.log"), blhostRunsOf(29, "keyI4") + blhostRunsOf(21, "keyI5") +
                                           blhostRunsOf(13, "keyI6") + blhostRunsOf(5, "keyI7"));
    const std::string compared = "-s /usr/share/firmware/main/kinetis_fw.bin temp\n";
    EXPECT_EQ(file("/sim/cmp.log"), compared + compared + compared + compared);
    for (const char* left : {"/root/temp", "/root/keyI4", "/root/keyI5", "/root/keyI6", "/root/keyI7"}) {
        EXPECT_FALSE(exists(root_.hostPath(left))) << left;
    }

    // I5's flash: the image from 0, its key data from 0x11000.
    const std::string image = file("/usr/share/firmware/main/kinetis_fw.bin");
    const std::string keys = file("/sim/eeprom-i2c0-50.bin");
    const std::string flash = file("/sim/kinetis/channel-29.flash");
    ASSERT_EQ(image.size(), 32768u);
    ASSERT_GE(keys.size(), keyBlockI5 + 2048);
    ASSERT_GE(flash.size(), 0x11000u + keyDataSize);
    EXPECT_EQ(flash.substr(0, image.size()), image);
    const std::string key = keys.substr(keyBlockI5, keyDataSize);
    EXPECT_EQ(flash.substr(0x11000, keyDataSize), key);

    // The key went to blhost as one argument and nowhere else.
    const std::string keyText = upperHex(key);
    const std::string keyStart = keyText.substr(0, 64);
    // The log is read once it holds the phase's last lines.
    EXPECT_TRUE(eventuallyLogged([&] {
        return countOf(messages(), "Bootloader: Overwritten HDCP key verification successful.") == 4u;
    })) << messages();
    EXPECT_EQ(messages().find(keyStart), std::string::npos);
    EXPECT_EQ(daemon_.output.find(keyStart), std::string::npos);

    EXPECT_EQ(askQx3("GET /MANAGEMENT/BOOTLOADER.UpdatedPorts"),
              "pr /MANAGEMENT/BOOTLOADER.UpdatedPorts=;;;;I5;I6;I7;I8;;;;;;;;;\r\n");
    EXPECT_EQ(askQx3("GET /MANAGEMENT/BOOTLOADER.Status"), "pr /MANAGEMENT/BOOTLOADER.Status=UP-TO-DATE\r\n");
    // The Kinetis slot now holds the package's version.
    EXPECT_EQ(askQx3("GET /MANAGEMENT/BOOTLOADER.OldFirmwareVersion"),
              "pr "
              "/MANAGEMENT/"
              "BOOTLOADER.OldFirmwareVersion=2.1.0b3;3.4.1b7;1.8.2b0;1.8.2b1;7.2.0b1;4.0.3b2;5.1.0b4;\r\n");
    quit();
}

TEST_F(FirmwareBlhostSystemTest, AnInvalidKeyBlockIsRefusedBeforeAnyErase)
{
    // I5's block ends AD DE instead of DE AD.
    boot(std::string(stm32InputBoard1) + stm32OutputBoards + olderKinetisSlot + "i2c poke 0 50 18430 adde\n");
    waitForBoardPhase(false);
    EXPECT_EQ(countOf(daemon_.output, "HDCP key block in EEPROM not valid! Firmware update skipped."), 2u);

    // Nothing reached I5's microcontroller; the other ports were programmed.
    const std::string phase =
        blhostRunsOf(21, "keyI5") + blhostRunsOf(13, "keyI6") + blhostRunsOf(5, "keyI7");
    EXPECT_EQ(file("/sim/blhost.log"), phase);
    EXPECT_FALSE(exists(root_.hostPath("/sim/kinetis/channel-29.flash")));
    EXPECT_TRUE(eventuallyLogged([&] {
        return countOf(messages(), "Bootloader: Firmware update failed on port I5") == 2u;
    })) << messages();
    const std::string log = messages();
    EXPECT_EQ(countOf(log, "Bootloader: HDCP key block in EEPROM not valid! Firmware update skipped."), 2u);
    EXPECT_EQ(countOf(log, "Bootloader: Firmware update failed on port I5, trying again..."), 1u);

    EXPECT_EQ(askQx3("GET /MANAGEMENT/BOOTLOADER.Status"), "pr /MANAGEMENT/BOOTLOADER.Status=FAILED\r\n");
    EXPECT_EQ(askQx3("GET /MANAGEMENT/BOOTLOADER.UpdatedPorts"),
              "pr /MANAGEMENT/BOOTLOADER.UpdatedPorts=;;;;;I6;I7;I8;;;;;;;;;\r\n");
    EXPECT_EQ(askQx3("GET /MANAGEMENT/BOOTLOADER.OldFirmwareVersion"),
              "pr "
              "/MANAGEMENT/"
              "BOOTLOADER.OldFirmwareVersion=0.0.0b0;0.0.0b0;1.8.2b0;1.8.2b1;7.2.0b1;4.0.3b2;5.1.0b4;\r\n");
    quit();
}

// Mends a chassis locked for ever by boards that can never be programmed (blhost fails every
// run): the failed phase ran again on every pass of the run loop, every switch refused with 12.
// Now one phase, then service with Status FAILED; the next start tries once more, the same way.
TEST_F(FirmwareBlhostSystemTest, BoardsThatCannotBeProgrammedFailOnePhaseThenServe)
{
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first ? "first start" : "next start");
        // The failed phase left the Kinetis slot zero: the next start needs no older version.
        root_.writeFile("/sim/world", std::string(first ? olderKinetisSlot : "") + "blhost fail 1\n");
        daemon_.output.clear();
        ASSERT_TRUE(daemon_.start({{"ZR2S_SIM_FRAME", "1"}}));
        ASSERT_TRUE(daemon_.waitFor(daemonReady, 120000)) << daemon_.output;
        waitForBoardPhase(false);
        EXPECT_EQ(countOf(daemon_.output, "Entering bootloader mode..."), 1u) << daemon_.output;
        daemon_.output.clear();
        EXPECT_EQ(askQx3("GET /MANAGEMENT/BOOTLOADER.Status"), "pr /MANAGEMENT/BOOTLOADER.Status=FAILED\r\n");
        EXPECT_EQ(askQx3("CALL /MEDIA/XP/VIDEO:switch(I2:O1)"), "mO /MEDIA/XP/VIDEO:switch=OK\r\n");
        EXPECT_NE(exchangeOnce(10001, "{5@5}", "(O05 I05)\r\n").find("(O05 I05)\r\n"), std::string::npos);
        if (first) {
            EXPECT_FALSE(daemon_.waitFor("Entering bootloader mode...", quietMs)) << daemon_.output;
        }
        quit();
    }
}

TEST_F(FirmwareBlhostSystemTest, SystemUpdateWithoutItsNvramWordCopiesNothing)
{
    // What an earlier hand-over left: a failed call must not clear it.
    root_.writeFile("/mnt/backup/earlier", "kept");
    boot("");
    ASSERT_EQ(control("device /dev/mem absent"), "OK");
    EXPECT_EQ(askQx3("CALL /MANAGEMENT/BOOTLOADER:startSystemUpdate(6)"),
              "mE /MANAGEMENT/BOOTLOADER:startSystemUpdate %E010: Internal error\r\n");
    EXPECT_EQ(file("/mnt/backup/earlier"), "kept");
    EXPECT_FALSE(exists(root_.hostPath("/mnt/backup/zr2.db")));
    EXPECT_FALSE(exists(root_.hostPath("/mnt/backup/ramfs")));
    EXPECT_EQ(file("/sim/sync.log"), "");
    EXPECT_EQ(file("/sim/systemctl.log").find("reboot"), std::string::npos) << file("/sim/systemctl.log");
    // The system log's own thread writes the line after the answer.
    EXPECT_TRUE(eventuallyLogged([&] {
        return messages().find("BOOTLOADER: System upgrade not started") != std::string::npos;
    })) << messages();
    quit();
}

TEST_F(FirmwareBlhostSystemTest, FactoryReprogramMarksTheListedBoards)
{
    boot(std::string(stm32InputBoard1) + stm32InputBoard2 + stm32OutputBoards);
    ASSERT_EQ(askQx3("GET /MANAGEMENT/BOOTLOADER.VppUpToDate"),
              "pr /MANAGEMENT/BOOTLOADER.VppUpToDate=2;2;2;2;2;2;2;2;2;2;2;2;2;2;2;2;\r\n");
    DaemonClient client(6107);
    ASSERT_TRUE(client.connected());
    EXPECT_EQ(client.ask("OPEN /MANAGEMENT/BOOTLOADER\n", "\r\n"), "o- /MANAGEMENT/BOOTLOADER\r\n");
    client.received.clear();
    ASSERT_TRUE(client.send("CALL /MANAGEMENT/BOOTLOADER:factoryIoBootload(rokuvedo,I5;O2;)\n"));
    // One change of the list: the boards of I5 (I5-I8) and O2 (O1-O4), before the run loop
    // reprograms them.
    EXPECT_TRUE(client.reads("VppUpToDate=2;2;2;2;0;0;0;0;0;0;0;0;2;2;2;2;")) << client.received;
    EXPECT_TRUE(client.reads("mO /MANAGEMENT/BOOTLOADER:factoryIoBootload=")) << client.received;

    waitForBoardPhase();
    EXPECT_NE(daemon_.output.find("Updating ports I5-I8..."), std::string::npos) << daemon_.output;
    EXPECT_NE(daemon_.output.find("Updating ports O1-O4..."), std::string::npos) << daemon_.output;
    EXPECT_EQ(daemon_.output.find("Updating ports I1-I4..."), std::string::npos) << daemon_.output;
    EXPECT_EQ(daemon_.output.find("Updating ports O5-O8..."), std::string::npos) << daemon_.output;
    EXPECT_EQ(askQx3("GET /MANAGEMENT/BOOTLOADER.UpdatedPorts"),
              "pr /MANAGEMENT/BOOTLOADER.UpdatedPorts=;;;;I5;I6;I7;I8;O1;O2;O3;O4;;;;;\r\n");
    // The boards then update their chips and report.
    EXPECT_TRUE(answersWithin("GET /MANAGEMENT/BOOTLOADER.Status",
                              "pr /MANAGEMENT/BOOTLOADER.Status=FINISHED\r\n", 60000))
        << askQx3("GET /MANAGEMENT/BOOTLOADER.*");
    EXPECT_EQ(askQx3("GET /MANAGEMENT/BOOTLOADER.VppUpToDate"),
              "pr /MANAGEMENT/BOOTLOADER.VppUpToDate=2;2;2;2;2;2;2;2;2;2;2;2;2;2;2;2;\r\n");
    quit();
}
