/*
 * Tests the simulated STM32 side of the chassis boards. A fixture builds the chassis devices and
 * I/O boards on a test clock, attaches the STM32 simulation, and drives its reset line and boot
 * pin. Tests advance the clock and clock bytes through the simulated SPI multiplexer, either to
 * read the firmware's frames or to talk to the bootloader. They also query the simulation through
 * text commands whose answers start with OK or ERR. Covered are what the boards boot from, the
 * bootloader's frame checks, chip update progress, the blhost exit-status file and the choice of
 * DisplayPort ASIC image.
 */
#include "SimStm32Boards.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "EzrPbCommon/BootConfigMessage.pb.h"
#include "ProgrammerFakes.hpp"
#include "SimBoardCodec.hpp"
#include "SimChassisDevices.hpp"
#include "SimFrameChips.hpp"
#include "SimIoBoards.hpp"
#include "SimStm32Bootloader.hpp"
#include "SimStm32Flash.hpp"
#include "TempRoot.hpp"
#include "hardware/FirmwareImageEntry.hpp"
#include "hardware/FrameDescriptor.hpp"

namespace {

using TimePoint = std::chrono::steady_clock::time_point;

std::string digestOf(const std::string& bytes)
{
    FirmwareImageEntry entry;
    entry.setDigestOf(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    // The twenty digest bytes as a string, to compare with the hash fields of the boot messages.
    return std::string(entry.digest, entry.digest + 20);
}

// The 8x8 chassis' boards with their firmware side, on a test clock; the reset line and the
// boot pin are driven as the daemon does.
class SimStm32BoardsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root.makeParent("/sim/boards/x");
        stm32Image = std::string(3000, 'S');
        siiImage = std::string(1000, 'R');
        root.writeFile("/usr/share/firmware/main/stm32_fw.bin", stm32Image);
        root.writeFile("/usr/share/firmware/main/Si9396Rx.bin", siiImage);
        devices = std::make_unique<SimChassisDevices>(root.hostPath("/sim"));
        // The boards read their time from now, so only the tests' own increments move it.
        boards = std::make_unique<SimIoBoards>(chips.frame(), &chips, [this] { return now; });
        boards->attach(*devices->routing);
        stm32 = std::make_unique<SimStm32Boards>(root.path(), *boards, *devices, &chips);
        // A reset pulse, low then high, starts the boards before any test runs.
        resetLine(false);
        resetLine(true);
    }

    void resetLine(bool level)
    {
        // Low asserts reset, so the boards stay held while level is false, and the STM32
        // simulation sees the same edge.
        boards->holdInReset(!level);
        stm32->onReset(level);
    }
    void bootPin(bool level)
    {
        const int32_t type = chips.frame().frameType;
        // The frame type decides the boot pin: expander 1 pin 12 for type 3, expander 0 pin 13 for
        // type 0, and expander 0 pin 15 otherwise.
        chips.expanders()[type == 3 ? 1 : 0].pins->setExternalLevel(type == 0   ? 13
                                                                    : type == 3 ? 12
                                                                                : 15,
                                                                    level);
    }
    // One chip-select window on controller 0 at the channel.
    Bytes exchange(uint32_t channel, const Bytes& tx)
    {
        // Selects the channel through the simulated multiplexer's ioctl before clocking.
        devices->multiplexer->ioctl(666, reinterpret_cast<void*>(static_cast<uintptr_t>(channel)));
        auto target = devices->routing->target(0);
        // Received bytes start as 0xEE, so bytes the target never drives stay visible.
        Bytes rx(tx.size(), 0xEE);
        SpiWireSegment segment;
        segment.tx = tx;
        target->select();
        target->exchange(tx.data(), rx.data(), rx.size(), segment);
        target->deselect();
        return rx;
    }
    // The frames a port of IB1 sent within n clocked bytes.
    std::vector<Bytes> framesOf(unsigned port, size_t n = 600)
    {
        // The port's own channel on slot 0. The n zero bytes clock out whatever the firmware has
        // queued.
        const Bytes rx = exchange(SimIoBoards::channelOf(boards->slots()[0].address, port), Bytes(n, 0));
        simboard::FrameReader reader;
        std::vector<Bytes> frames;
        for (const uint8_t byte : rx) {
            // Frames that fail to decode are dropped without notice.
            if (reader.push(byte)) {
                Bytes payload;
                if (reader.take(payload) == simboard::FrameError::None) {
                    frames.push_back(payload);
                }
            }
        }
        return frames;
    }
    std::vector<BootConfigMessage> bootConfigs(const std::vector<Bytes>& frames)
    {
        std::vector<BootConfigMessage> messages;
        for (const Bytes& frame : frames) {
            // Boot configuration frames carry tag byte 54 (0x36, the tag sendTo adds) before the
            // protobuf bytes.
            if (!frame.empty() && frame[0] == 54) {
                messages.emplace_back();
                messages.back().ParseFromArray(frame.data() + 1, static_cast<int>(frame.size() - 1));
            }
        }
        return messages;
    }
    void sendTo(unsigned port, const BootConfigMessage& message)
    {
        std::string payload(1, '\x36');
        payload += message.SerializeAsString();
        const Bytes wire = simboard::encodeFrame(Bytes(payload.begin(), payload.end()));
        exchange(SimIoBoards::channelOf(boards->slots()[0].address, port), wire);
    }

    TempRoot root;
    TimePoint now{};
    std::string stm32Image;
    std::string siiImage;
    SimFrameChips chips{1};
    std::unique_ptr<SimChassisDevices> devices;
    std::unique_ptr<SimIoBoards> boards;
    std::unique_ptr<SimStm32Boards> stm32;
};

TEST_F(SimStm32BoardsTest, BoardsStartFromThePackageUntilTheirFlashChanges)
{
    // Two seconds on the clock give the board time to start and send. Each read below follows such
    // a step.
    now += std::chrono::seconds(2);
    const std::vector<BootConfigMessage> boot = bootConfigs(framesOf(0));
    ASSERT_FALSE(boot.empty());
    EXPECT_EQ(boot[0].firmwarestm32hash(), digestOf(stm32Image));
    EXPECT_EQ(boot[0].firmwaresii9396hash(), digestOf(siiImage));
    // No image of the third kind was written, and its hash comes back as twenty zero bytes.
    EXPECT_EQ(boot[0].firmwaremcdphash(), std::string(20, '\0'));
    EXPECT_EQ(stm32->command({"in", "0"}), "OK mode=firmware flash=package runs=yes");
    // The flash file exists only once the flash differs from the package.
    EXPECT_NE(::access(root.hostPath("/sim/boards/ib1.flash").c_str(), F_OK), 0) << "no file until a change";

    // Older images: the board restarts and reports other digests.
    ASSERT_EQ(stm32->command({"in", "0", "older"}), "OK");
    now += std::chrono::seconds(2);
    // After older, the STM32 hash differs from the package image but is still 20 bytes long, and
    // the flash reports as file.
    const std::vector<BootConfigMessage> older = bootConfigs(framesOf(0));
    ASSERT_FALSE(older.empty());
    EXPECT_NE(older[0].firmwarestm32hash(), digestOf(stm32Image));
    EXPECT_EQ(older[0].firmwarestm32hash().size(), 20u);
    EXPECT_EQ(stm32->command({"in", "0"}), "OK mode=firmware flash=file runs=yes");

    // A bit flipped in the video chip's image shows in its digest only.
    ASSERT_EQ(stm32->command({"in", "0", "flip", "0x08100010", "3"}), "OK");
    ASSERT_TRUE(boards->slots()[0].ports[0]->reboot());
    now += std::chrono::seconds(2);
    const std::vector<BootConfigMessage> flipped = bootConfigs(framesOf(0));
    ASSERT_FALSE(flipped.empty());
    EXPECT_EQ(flipped[0].firmwarestm32hash(), older[0].firmwarestm32hash());
    EXPECT_NE(flipped[0].firmwaresii9396hash(), older[0].firmwaresii9396hash());

    // Erased, the board does not start at all.
    ASSERT_EQ(stm32->command({"in", "0", "erase"}), "OK");
    now += std::chrono::seconds(2);
    // Erased flash sends no frames at all, and its first word reads ffffffff.
    EXPECT_TRUE(framesOf(0).empty());
    EXPECT_EQ(stm32->command({"in", "0"}), "OK mode=firmware flash=file runs=no");
    EXPECT_EQ(stm32->command({"in", "0", "peek", "0x08000000", "4"}), "OK ffffffff");
}

TEST_F(SimStm32BoardsTest, TheBootPinDecidesWhatStarts)
{
    const uint32_t slotChannel = boards->slots()[0].address;
    // With the boot pin low, the next reset pulse starts the bootloader instead of the firmware.
    bootPin(false);
    resetLine(false);
    resetLine(true);
    EXPECT_EQ(stm32->command({}).substr(0, 17), "OK ib1:bootloader");
    now += std::chrono::seconds(2);
    // In bootloader mode the port channel stays silent, and the bootloader answers on the slot's
    // own channel.
    EXPECT_TRUE(framesOf(0).empty()) << "the link is silent";
    // The sync byte 0x5A is answered with 0xA5. The three-byte read that follows carries 0x79 at
    // index 1.
    EXPECT_EQ(exchange(slotChannel, {0x5A}), Bytes{0xA5});
    EXPECT_EQ(exchange(slotChannel, {0x00, 0x00, 0x79}), (Bytes{0x00, 0x79, 0x00}));
    // Get ID, then go: the board leaves its bootloader and starts.
    EXPECT_EQ(exchange(slotChannel, {0x5A, 0x02, 0xFD}).size(), 3u);
    // 0x02 with its complement 0xFD is the ID request. After the 0x79, a four-byte read returns
    // its answer.
    EXPECT_EQ(exchange(slotChannel, {0x00, 0x00, 0x79})[1], 0x79);
    EXPECT_EQ(exchange(slotChannel, {0, 0, 0, 0}), (Bytes{0x00, 0x01, 0x04, 0x13}));
    EXPECT_EQ(exchange(slotChannel, {0x00, 0x00, 0x79})[1], 0x79);
    // 0x21 with complement 0xDE, then address 0x08000000 with checksum 0x08 (the XOR of its four
    // bytes), starts the firmware.
    exchange(slotChannel, {0x5A, 0x21, 0xDE});
    EXPECT_EQ(exchange(slotChannel, {0x00, 0x00, 0x79})[1], 0x79);
    exchange(slotChannel, {0x08, 0x00, 0x00, 0x00, 0x08});
    EXPECT_EQ(exchange(slotChannel, {0x00, 0x00, 0x79})[1], 0x79);
    EXPECT_EQ(stm32->command({"in", "0"}), "OK mode=firmware flash=package runs=yes");
    now += std::chrono::seconds(2);
    EXPECT_FALSE(framesOf(0).empty());
    // One sync and two commands, the ID request and the go, with nothing written.
    EXPECT_EQ(
        stm32->command({"in", "0", "counters"}),
        "OK syncs=1 commands=2 nacks=0 blocks=0 bytes=0 masserases=0 pageerases=0 reads=0 busy=0 gos=1");

    // With the pin high again the next reset starts the firmware of every board.
    bootPin(true);
    resetLine(false);
    resetLine(true);
    EXPECT_EQ(stm32->command({"out", "1"}), "OK mode=firmware flash=package runs=yes");
}

TEST_F(SimStm32BoardsTest, BootloaderRefusesBadFrames)
{
    const uint32_t slotChannel = boards->slots()[0].address;
    bootPin(false);
    resetLine(false);
    resetLine(true);
    // Sync and acknowledge once. The cases below then run one after another in this single
    // session.
    exchange(slotChannel, {0x5A});
    exchange(slotChannel, {0x00, 0x00, 0x79});
    struct Case {
        const char* what;
        std::vector<Bytes> frames; // each followed by an ACK read
        uint8_t lastAnswer;
    };
    // Each frame is followed by an ACK read, and answer keeps the last one: 0x79 accepts, 0x1F
    // refuses. Checksums are XOR. 0x31 ^ 0xFF = 0xCE, so 0xCD is wrong. Address 08 00 00 00 needs
    // 0x08, not 0x09. 08 20 00 00 has the right checksum 0x28 but lies outside the flash. Data 01
    // AA BB needs 0x01 ^ 0xAA ^ 0xBB = 0x10, not 0x11.
    const Case cases[] = {
        {"a wrong complement", {{0x5A, 0x31, 0xCD}}, 0x1F},
        {"an unknown command", {{0x5A, 0x7E, 0x81}}, 0x1F},
        {"an address checksum", {{0x5A, 0x31, 0xCE}, {0x08, 0x00, 0x00, 0x00, 0x09}}, 0x1F},
        {"an address outside the flash", {{0x5A, 0x31, 0xCE}, {0x08, 0x20, 0x00, 0x00, 0x28}}, 0x1F},
        {"a data checksum",
         {{0x5A, 0x31, 0xCE}, {0x08, 0x08, 0x00, 0x00, 0x00}, {0x01, 0xAA, 0xBB, 0x11}},
         0x1F},
        {"a write onto programmed bytes",
         {{0x5A, 0x31, 0xCE}, {0x08, 0x00, 0x00, 0x00, 0x08}, {0x01, 0xAA, 0xBB, 0x10}},
         0x1F},
        {"a good write",
         {{0x5A, 0x31, 0xCE}, {0x08, 0x08, 0x00, 0x00, 0x00}, {0x01, 0xAA, 0xBB, 0x10}},
         0x79},
    };
    // The write onto programmed bytes targets 0x08000000. The good write goes to 0x08080000 and is
    // accepted.
    for (const Case& c : cases) {
        uint8_t answer = 0;
        for (const Bytes& frame : c.frames) {
            exchange(slotChannel, frame);
            answer = exchange(slotChannel, {0x00, 0x00, 0x79})[1];
        }
        EXPECT_EQ(answer, c.lastAnswer) << c.what;
    }
}

TEST_F(SimStm32BoardsTest, ChipUpdatesReportProgressThenTheirResult)
{
    now += std::chrono::seconds(2);
    // Port 1 must be sending before it gets a request.
    ASSERT_FALSE(framesOf(1).empty());
    for (const bool fails : {false, true}) {
        // The chip update is set to succeed, then to fail, before each request.
        ASSERT_EQ(stm32->command({"in", "0", "chipupdate", fails ? "fail" : "ok"}), "OK");
        BootConfigMessage request;
        request.set_isoutput(false);
        request.set_ishdmi(true);
        request.set_ishdcprepeater(true);
        request.set_protocolversion(1);
        request.set_ack(true);
        request.set_issiifwupdateneeded(true);
        // A request with issiifwupdateneeded set starts the simulated chip update on port 1.
        sendTo(1, request);
        std::vector<uint32_t> progress;
        std::vector<bool> results;
        // Each of eight chipUpdateStep advances reads whatever frames are queued. Together they
        // hold four progress reports and one result.
        for (int step = 0; step < 8; ++step) {
            now += SimBoardMcu::chipUpdateStep;
            for (const BootConfigMessage& report : bootConfigs(framesOf(1))) {
                if (report.has_fwupdateprogress()) {
                    progress.push_back(report.fwupdateprogress());
                }
                if (report.has_issiifwupdateneeded()) {
                    results.push_back(report.issiifwupdateneeded());
                }
            }
        }
        EXPECT_EQ(progress, (std::vector<uint32_t>{25, 50, 75, 100}));
        // The result field reads true after a success and false after a failure.
        EXPECT_EQ(results, std::vector<bool>{!fails});
    }
}

TEST_F(SimStm32BoardsTest, BlhostExitStatusCommand)
{
    // fail writes the status and command to the exit file that the simulated blhost reads, and ok
    // removes it. A zero status gets an ERR answer.
    EXPECT_EQ(stm32->blhostCommand({"fail", "4", "write-memory"}), "OK");
    std::ifstream in(root.hostPath("/sim/blhost-exit"));
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "4 write-memory");
    EXPECT_EQ(stm32->blhostCommand({"ok"}), "OK");
    EXPECT_NE(::access(root.hostPath("/sim/blhost-exit").c_str(), F_OK), 0);
    EXPECT_EQ(stm32->blhostCommand({"fail", "0"}).substr(0, 3), "ERR");
}

} // namespace

namespace {

TEST(SimStm32Flash, DisplayPortOutputsDefaultToTheAsicImageTheirVersionNeeds)
{
    TempRoot root;
    const std::string older(900, 'o');
    const std::string newer(800, 'n');
    root.writeFile("/usr/share/firmware/main/stm32_fw.bin", std::string(500, 's'));
    root.writeFile("/usr/share/firmware/main/Si9396Tx.bin", std::string(400, 't'));
    root.writeFile("/usr/share/firmware/main/dp_asic_fw.bin", older);
    root.writeFile("/usr/share/firmware/main/dp_new_asic_fw.bin", newer);
    struct Case {
        const char* what;
        int newerAsic; // -1: no chooser
        const std::string* image;
    };
    // With no chooser, or one answering true, the newer image is used. A chooser answering false
    // takes the older image.
    const Case cases[] = {
        {"without a chooser", -1, &newer},
        {"a board from version 1.3 on", 1, &newer},
        {"an older board", 0, &older},
    };
    for (const Case& c : cases) {
        // No flash file is written at this path. A fresh flash per case keeps one case's chooser
        // out of the next.
        SimStm32Flash flash(root.hostPath("/sim/none.flash"), root.hostPath("/usr/share/firmware/main"), true,
                            true);
        if (c.newerAsic >= 0) {
            flash.setNewerAsic([&c] { return c.newerAsic == 1; });
        }
        const SimStm32Flash::Report report = flash.report();
        EXPECT_TRUE(report.runs) << c.what;
        EXPECT_EQ(std::string(report.asic.begin(), report.asic.end()), digestOf(*c.image)) << c.what;
        // The video chip's digest is that of Si9396Tx.bin in every case.
        EXPECT_EQ(std::string(report.sii.begin(), report.sii.end()), digestOf(std::string(400, 't')))
            << c.what;
    }
}

} // namespace
