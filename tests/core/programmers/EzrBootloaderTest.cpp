/*
 * Tests the port programmer that drives blhost over SPI. A fixture builds a throw-away root
 * holding the simulated blhost and cmp, a 5000-byte image and a key EEPROM filled for each port,
 * then runs programPort from the root's /root directory. Each test reads back what the run left:
 * the simulation's blhost.log with one line per command, the channel's flash file, cmp.log, the
 * recorded log lines and the captured progress text. The tests fix the order of the blhost
 * commands, which step ends a failing run and that no temporary file is left behind.
 */
#include "app/firmware/EzrBootloader.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "Bus/I2cBus.hpp"
#include "ProgrammerFakes.hpp"
#include "RecordingLog.hpp"
#include "SimStm32Boards.hpp"
#include "TempRoot.hpp"

namespace {

// The key EEPROM at 0xA0: a plain array behind the register interface.
class KeyEepromBus : public I2cBus {
public:
    // Sixty-four KiB of 0xFF, so any byte the fixture does not set reads as erased.
    Bytes memory = Bytes(65536, 0xFF);
    // Counts every read attempt, failed ones included, so a test can show the EEPROM was never
    // touched.
    unsigned reads = 0;
    // Reads still to fail. Each failed read uses one up, so 5 makes the next five reads fail and
    // the sixth succeed.
    unsigned failReads = 0;

    ErrorCode lock() override { return ErrorCode(); }
    ErrorCode unlock() override { return ErrorCode(); }
    ErrorCode recoverBus() override { return ErrorCode(); }
    ErrorCode readRegister(uint32_t address, uint32_t reg, uint8_t* buffer, uint32_t length,
                           const I2cTransferOptions*) override
    {
        ++reads;
        // A read of any other device address fails as well. Any failed read lowers a pending
        // failReads count by one.
        if (address != 0xA0 || failReads > 0) {
            failReads -= failReads > 0 ? 1 : 0;
            return ErrorCode(1);
        }
        // reg plus length must stay within the 65536 bytes of memory.
        std::copy(memory.begin() + reg, memory.begin() + reg + length, buffer);
        return ErrorCode();
    }
    ErrorCode writeRegister(uint32_t, uint32_t, const uint8_t*, uint32_t, const I2cTransferOptions*) override
    {
        // Every write fails, so the loader can only read keys from this EEPROM.
        return ErrorCode(1);
    }
};

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as raw bytes. A missing file gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> fileLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    // Splits on newlines and drops them. A missing file gives no lines, which blhostCalls reads as
    // no command having run.
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// programPort against the simulation's blhost and cmp in a throw-away root, with the working
// directory at its /root, as the daemon runs.
class BlhostProgramming : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only the directory holding each path matters. The trailing x just names a child of
        // /usr/bin, /sim/kinetis and /root.
        root.makeParent("/usr/bin/x");
        root.makeParent("/sim/kinetis/x");
        root.makeParent("/root/x");
        // writePrograms answers an empty string once it has installed the simulated programs.
        ASSERT_EQ(SimStm32Boards::writePrograms(root.path()), "");
        image = std::string(5000, '\0');
        for (size_t i = 0; i < image.size(); ++i) {
            // Byte i is (31i + 7) mod 256, so i = 0, 1, 2 give 7, 38, 69. A shifted or partial
            // copy therefore does not match.
            image[i] = static_cast<char>(i * 31 + 7);
        }
        root.writeFile("/usr/share/firmware/main/kinetis_fw.bin", image);
        for (unsigned port = 0; port < 8; ++port) {
            for (const bool isOutput : {false, true}) {
                const uint32_t block = EzrBootloader::keyBlockOffset(isOutput, port);
                // Each block gets 1920 key bytes, then DE AD in its bytes 2046 and 2047. The
                // refusal test shows that the reversed AD DE marks a block invalid.
                for (unsigned i = 0; i < 1920; ++i) {
                    keys.memory[block + i] = SimStm32Boards::defaultKeyByte(isOutput, port, i);
                }
                keys.memory[block + 2046] = 0xDE;
                keys.memory[block + 2047] = 0xAD;
            }
        }
        multiplexer.channelFile = root.hostPath("/sim/spimux-channel");
        char here[4096];
        ASSERT_NE(::getcwd(here, sizeof here), nullptr);
        previous = here;
        // The run works from /root, so relative outputs such as temp and keyO1 land there.
        // TearDown returns to the saved directory so later tests are unaffected.
        ASSERT_EQ(::chdir(root.hostPath("/root").c_str()), 0);
        loader.setOutput(output.file());
    }
    void TearDown() override { ASSERT_EQ(::chdir(previous.c_str()), 0); }

    // One line per blhost command the simulation ran, or an empty vector when none ran.
    std::vector<std::string> blhostCalls() const { return fileLines(root.hostPath("/sim/blhost.log")); }
    std::string channelFlash(uint32_t channel) const
    {
        return readFile(root.hostPath("/sim/kinetis/channel-" + std::to_string(channel) + ".flash"));
    }
    bool logHas(const std::string& text) const { return log.countContaining(text) > 0; }

    TempRoot root;
    std::string previous;
    std::string image;
    KeyEepromBus keys;
    RecordingMultiplexer multiplexer;
    std::vector<std::string> lines;
    RecordingLine reset{"reset", &lines};
    RecordingLine boot{"boot", &lines};
    RecordingLog log;
    CountingClock clock;
    CapturedOutput output;
    // Declared last, so every fake it points to exists before its constructor drives the boot
    // line.
    EzrBootloader loader{&keys, &multiplexer, &reset, &boot, &log, &clock};
};

// The rows fix each port's channel and key block. In them an output sits two channels above the
// input of the same port (28 and 30, 21 and 23). A key block lies at port × 4096, plus 2048 for an
// output: output 5 is at 5 × 4096 + 2048 = 22528.
TEST(BlhostChannels, PortFormulaAndKeyBlocks)
{
    struct Case {
        bool isOutput;
        uint32_t port;
        uint32_t channel;
        uint32_t keyOffset;
    };
    const Case cases[] = {
        {false, 0, 28, 0},     {false, 1, 20, 4096}, {false, 3, 4, 12288}, {false, 4, 29, 16384},
        {false, 5, 21, 20480}, {true, 0, 30, 2048},  {true, 5, 23, 22528}, {true, 7, 7, 30720},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EzrBootloader::channelOf(c.isOutput, c.port), c.channel) << c.isOutput << " " << c.port;
        EXPECT_EQ(EzrBootloader::keyBlockOffset(c.isOutput, c.port), c.keyOffset)
            << c.isOutput << " " << c.port;
    }
}

TEST_F(BlhostProgramming, ConstructionLeavesBootModeInactive)
{
    // Construction alone has already driven boot high.
    EXPECT_EQ(lines, std::vector<std::string>{"boot high"});
    loader.enterBootloaderMode();
    loader.leaveBootloaderMode();
    loader.resetIoPorts();
    // Entering pulses reset around boot low, leaving pulses it around boot high, and resetIoPorts
    // pulses reset alone.
    EXPECT_EQ(lines,
              (std::vector<std::string>{"boot high", "reset low", "boot low", "reset high", "reset low",
                                        "boot high", "reset high", "reset low", "reset high"}));
    // Six pauses of 200 ms, then one of 5 s, then two more of 200 ms: nine pauses for eight line
    // changes.
    std::vector<uint64_t> expected(8, 200000);
    expected.insert(expected.begin() + 6, 5000000);
    EXPECT_EQ(clock.pausesUs, expected);
}

TEST_F(BlhostProgramming, PlainProgrammingRunsTwoCommands)
{
    // Without verification or key only the erase and the write run, here for input port 4 on
    // channel 29.
    ASSERT_TRUE(loader.programPort(false, 4, false, false));
    EXPECT_EQ(keys.reads, 0u) << "no key, no EEPROM";
    EXPECT_EQ(blhostCalls(),
              (std::vector<std::string>{"channel=29 --spi /dev/spidev1.0 flash-erase-all-unsecure",
                                        "channel=29 --spi /dev/spidev1.0 write-memory 0x00000000 "
                                        "/usr/share/firmware/main/kinetis_fw.bin"}));
    EXPECT_EQ(channelFlash(29).substr(0, image.size()), image);
    // The log numbers ports from one, so input port 4 shows as I5.
    EXPECT_TRUE(logHas("Bootloader: Updating port I5 finished successfully!"));
    EXPECT_EQ(multiplexer.held, 0);
    // maxHeld of 1 with held back at 0 means the multiplexer lock was taken once, not nested, and
    // released.
    EXPECT_EQ(multiplexer.maxHeld, 1) << "the selection held for the runs";
}

TEST_F(BlhostProgramming, VerifiedWithItsKey)
{
    // For output port 1 with verification and key, six commands run. First the erase and the
    // write. Then a read-back of the 5000-byte image to temp for cmp. Last the erase, write and
    // read-back of the key at 0x11000.
    ASSERT_TRUE(loader.programPort(true, 1, true, true));
    const std::vector<std::string> calls = blhostCalls();
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[2], "channel=22 --spi /dev/spidev1.0 read-memory 0x00000000 5000 temp");
    EXPECT_EQ(calls[3], "channel=22 --spi /dev/spidev1.0 flash-erase-region 0x00011000 2048");
    EXPECT_EQ(calls[4], "channel=22 --spi /dev/spidev1.0 write-memory 0x00011000 {{3844 characters}}");
    EXPECT_EQ(calls[5], "channel=22 --spi /dev/spidev1.0 read-memory 0x00011000 1920 keyO1");
    EXPECT_EQ(fileLines(root.hostPath("/sim/cmp.log")),
              std::vector<std::string>{"-s /usr/share/firmware/main/kinetis_fw.bin temp"});
    const std::string flash = channelFlash(22);
    const uint32_t block = EzrBootloader::keyBlockOffset(true, 1);
    // Only the 1920 key bytes are written. The other 128 bytes of the erased 2048-byte region stay
    // 0xFF, so the DE AD marker never reaches the chip.
    EXPECT_EQ(flash.substr(0x11000, 1920),
              std::string(keys.memory.begin() + block, keys.memory.begin() + block + 1920));
    EXPECT_EQ(flash.substr(0x11000 + 1920, 128), std::string(128, '\xFF'));
    // Both read-back files are deleted once compared.
    EXPECT_NE(::access(root.hostPath("/root/temp").c_str(), F_OK), 0);
    EXPECT_NE(::access(root.hostPath("/root/keyO1").c_str(), F_OK), 0);
    EXPECT_TRUE(logHas("Bootloader: Program verification successful."));
    EXPECT_TRUE(logHas("Bootloader: Overwritten HDCP key verification successful."));
    EXPECT_NE(output.text().find("Verification successful!"), std::string::npos);
    // The key's text reaches no log line.
    char firstBytes[8];
    // The first three key bytes as upper-case hex, searched for in every log line below.
    std::snprintf(firstBytes, sizeof firstBytes, "%02X%02X%02X", keys.memory[block], keys.memory[block + 1],
                  keys.memory[block + 2]);
    for (const RecordingLog::Line& line : log.lines()) {
        EXPECT_EQ(line.text.find("{{"), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find(firstBytes), std::string::npos) << line.text;
    }
}

TEST_F(BlhostProgramming, RefusedBeforeAnythingIsErased)
{
    struct Case {
        const char* what;
        bool isOutput;
        uint32_t port;
        std::function<void()> arrange;
        const char* logged;
    };
    // Arrangements are not undone between cases. Each case uses its own port, and each is refused
    // before blhost runs.
    const Case cases[] = {
        {"a key block marked AD DE", false, 2,
         [this] {
             const uint32_t block = EzrBootloader::keyBlockOffset(false, 2);
             keys.memory[block + 2046] = 0xAD;
             keys.memory[block + 2047] = 0xDE;
         },
         "Bootloader: HDCP key block in EEPROM not valid! Firmware update skipped."},
        {"an EEPROM that does not answer", false, 1, [this] { keys.failReads = 5; },
         "Bootloader: EEPROM read error: "},
        {"a port of the third board", false, 8, [] {}, "beyond the boards the programmer reaches"},
        {"a missing image", true, 0,
         [this] { ::unlink(root.hostPath("/usr/share/firmware/main/kinetis_fw.bin").c_str()); },
         "Bootloader: Could not open /usr/share/firmware/main/kinetis_fw.bin!"},
    };
    for (const Case& c : cases) {
        c.arrange();
        EXPECT_FALSE(loader.programPort(c.isOutput, c.port, true, true)) << c.what;
        EXPECT_TRUE(logHas(c.logged)) << c.what;
        EXPECT_TRUE(blhostCalls().empty()) << c.what;
    }
    // The invalid-key message also reaches the progress output, not only the log.
    EXPECT_NE(output.text().find("HDCP key block in EEPROM not valid! Firmware update skipped."),
              std::string::npos);
}

TEST_F(BlhostProgramming, FailingStepsEndThePort)
{
    struct Case {
        const char* failing; // the blhost command that fails
        const char* logged;
        size_t calls;
    };
    const Case cases[] = {
        {"flash-erase-all-unsecure", "Bootloader: Could not erase ioport flash", 1},
        {"write-memory", "Bootloader: Could not program ioport microcontoller", 2},
        {"read-memory", "Bootloader: Could not read ioport flash", 3},
        {"flash-erase-region", "Bootloader: Could not erase ioport key", 4},
    };
    for (const Case& c : cases) {
        ::unlink(root.hostPath("/sim/blhost.log").c_str());
        // The log is removed first so the count covers this run alone. The exit file makes the
        // named command end with status 3, so the run stops at that command's first use; a count
        // of 3 for read-memory is the image read-back.
        root.writeFile("/sim/blhost-exit", std::string("3 ") + c.failing + "\n");
        EXPECT_FALSE(loader.programPort(false, 0, true, true)) << c.failing;
        EXPECT_TRUE(logHas(c.logged)) << c.failing;
        EXPECT_EQ(blhostCalls().size(), c.calls) << c.failing;
        // Temporary files are removed even when a step fails.
        EXPECT_NE(::access(root.hostPath("/root/temp").c_str(), F_OK), 0) << c.failing;
        EXPECT_NE(::access(root.hostPath("/root/keyI0").c_str(), F_OK), 0) << c.failing;
    }
}

TEST_F(BlhostProgramming, WriteAndVerificationFailures)
{
    // An image larger than the microcontroller's flash.
    const std::string big(300 * 1024, 'x');
    root.writeFile("/usr/share/firmware/main/kinetis_fw.bin", big);
    // A 300 KiB image does not fit, so the write step fails. Verification is on and the key is
    // off.
    EXPECT_FALSE(loader.programPort(false, 0, true, false));
    EXPECT_TRUE(logHas("Bootloader: Could not program ioport microcontoller"));

    root.writeFile("/usr/share/firmware/main/kinetis_fw.bin", image);
    // A good run first, so the failure below comes from the comparison alone.
    ASSERT_TRUE(loader.programPort(false, 0, true, false));
    // A comparison that cannot run counts as a difference.
    ::chmod(root.hostPath("/usr/bin/cmp").c_str(), 0644);
    EXPECT_FALSE(loader.programPort(false, 0, true, false));
    EXPECT_TRUE(logHas("Bootloader: Program verification failed!"));
    EXPECT_NE(output.text().find("Verification failed!"), std::string::npos);
    // temp is removed even when the comparison fails.
    EXPECT_NE(::access(root.hostPath("/root/temp").c_str(), F_OK), 0);
}

} // namespace
