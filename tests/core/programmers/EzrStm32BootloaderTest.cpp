/*
 * Tests the STM32 downloader against a simulated bootloader reached over an SPI bus. The fixture
 * starts slot IB1's model in bootloader mode behind ModelBus, which records every transfer, and
 * feeds images from an in-memory source. Tests connect to a port, erase, then write blocks,
 * download images with their table or flash a file. They then compare the simulated flash, the
 * bytes sent, the multiplexer selections and the printed progress. Errors are checked by the value
 * getValue returns, with failed() used where only success matters.
 */
#include "app/firmware/EzrStm32Bootloader.hpp"

#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "ProgrammerFakes.hpp"
#include "SimStm32Bootloader.hpp"
#include "SimStm32Flash.hpp"
#include "TempRoot.hpp"
#include "hardware/FirmwareImageEntry.hpp"
#include "hardware/FrameDescriptor.hpp"

namespace {

class ImageSource : public Stm32ImageSourceInterface {
public:
    // Keyed by image id, each holding the bytes and the entry built from them. getImage hands out
    // pointers into this storage, so an entry must stay in the map while they are used.
    std::map<unsigned, std::pair<Bytes, FirmwareImageEntry>> images;

    void add(unsigned id, Bytes bytes)
    {
        FirmwareImageEntry entry;
        entry.setDigestOf(bytes.data(), bytes.size());
        entry.length = static_cast<uint32_t>(bytes.size());
        // The version's last byte is id + 1, so id 2 reads back as 3 from the table.
        entry.version[3] = static_cast<uint8_t>(id + 1);
        entry.setValid(true);
        images[id] = {std::move(bytes), entry};
    }
    // An id missing from the map answers false. An id mapped to empty bytes still answers true,
    // with length 0.
    bool getImage(unsigned id, Image& image) override
    {
        const auto found = images.find(id);
        if (found == images.end()) {
            return false;
        }
        image.data = found->second.first.data();
        image.length = static_cast<uint32_t>(found->second.first.size());
        image.entry = &found->second.second;
        return true;
    }
};

Bytes pattern(size_t length, uint8_t seed)
{
    Bytes bytes(length);
    for (size_t i = 0; i < length; ++i) {
        // 13 × 256 is a multiple of 256, so without the i >> 8 term every 256-byte block would
        // repeat. With it, byte 256 for seed 7 is 8 instead of 7, and a block written at the wrong
        // offset shows.
        bytes[i] = static_cast<uint8_t>(seed + i * 13 + (i >> 8));
    }
    return bytes;
}

// The download against the simulated bootloader of slot IB1, started in bootloader mode.
class Stm32Download : public ::testing::Test {
protected:
    void SetUp() override
    {
        root.makeParent("/sim/boards/x");
        flash = std::make_shared<SimStm32Flash>(root.hostPath("/sim/boards/ib1.flash"),
                                                root.hostPath("/usr/share/firmware/main"), false, false);
        model = std::make_shared<SimStm32Bootloader>(flash, nullptr);
        model->setBusyPolls(1, 2);
        model->reset(false, true);
        bus.model = model;
        // Row 1's frame supplies the multiplexer addresses that connect selects for inputs and
        // outputs.
        loader.setFrame(frameDescriptorOfRow(1));
        loader.setOutput(output.file());
    }

    Bytes flashBytes(uint32_t address, uint32_t length)
    {
        Bytes bytes(length);
        // A failed read marks the test failed but still returns the zero-filled buffer.
        EXPECT_TRUE(flash->read(address, bytes.data(), length));
        return bytes;
    }

    TempRoot root;
    std::shared_ptr<SimStm32Flash> flash;
    std::shared_ptr<SimStm32Bootloader> model;
    ModelBus bus;
    RecordingMultiplexer multiplexer;
    std::vector<std::string> lines;
    RecordingLine reset{"reset", &lines};
    RecordingLine boot{"boot", &lines};
    ImageSource images;
    CountingClock clock;
    CapturedOutput output;
    EzrStm32Bootloader loader{&bus, &multiplexer, &reset, &boot, &images, &clock};
};

TEST_F(Stm32Download, ConnectSelectsTheBoardOfThePort)
{
    std::vector<uint8_t> inputs;
    std::vector<uint8_t> outputs;
    ASSERT_TRUE(frameDescriptorOfRow(1)->getInputSpiMuxAddresses(inputs));
    ASSERT_TRUE(frameDescriptorOfRow(1)->getOutputSpiMuxAddresses(outputs));
    ASSERT_GE(inputs.size(), 2u);
    ASSERT_FALSE(loader.connect(false, 5).failed());
    // Boards take four ports each, so input port 5 is on board 1 and selects inputs[1].
    EXPECT_EQ(multiplexer.selections.front(), inputs[1]);
    EXPECT_EQ(multiplexer.selections.back(), inputs[1]) << "every exchange keeps the slot selected";
    EXPECT_EQ(multiplexer.held, 0);

    multiplexer.selections.clear();
    bus.sent.clear();
    // Code 3 comes back before any selection or transfer.
    EXPECT_EQ(loader.connect(false, 4 * static_cast<uint32_t>(inputs.size())).getValue(), 3u)
        << "a port past the frame's boards";
    EXPECT_TRUE(multiplexer.selections.empty());
    EXPECT_TRUE(bus.sent.empty());

    model->setSilent(true);
    // With the model silent, connect still selects the output board first and then fails at the
    // sync.
    EXPECT_EQ(loader.connect(true, 0).getValue(), 0x53u) << "sync unanswered, with 3 pushed";
    EXPECT_EQ(multiplexer.selections.front(), outputs[0]);
}

TEST_F(Stm32Download, BlocksOfAWrite)
{
    ASSERT_FALSE(loader.connect(false, 0).failed());
    ASSERT_FALSE(loader.eraseFlash().failed());
    const Bytes data = pattern(512, 7);
    bus.sent.clear();
    ASSERT_FALSE(loader.writeBlocks(0x08000000, data.data(), 512).failed());
    EXPECT_EQ(flashBytes(0x08000000, 512), data);
    EXPECT_EQ(flashBytes(0x08000200, 4), Bytes(4, 0xFF));
    std::vector<Bytes> dataFrames;
    for (const Bytes& frame : bus.sent) {
        // Command and address frames are at most five bytes, so only data frames are longer.
        if (frame.size() > 5) {
            dataFrames.push_back(frame);
        }
    }
    ASSERT_EQ(dataFrames.size(), 2u);
    // Each 256-byte block starts with its length minus one, 0xFF.
    EXPECT_EQ(dataFrames[0][0], 0xFF);
    EXPECT_EQ(dataFrames[1][0], 0xFF);
    EXPECT_TRUE(std::regex_search(output.text(), std::regex("\r0% #\r100%  \n$")));

    bus.sent.clear();
    const Bytes short240 = pattern(240, 9);
    ASSERT_FALSE(loader.writeBlocks(0x08010000, short240.data(), 240).failed());
    EXPECT_EQ(flashBytes(0x08010000, 240), short240);
    // A 240-byte write is one data frame of 242 bytes: 0xEF (240 − 1), the 240 data bytes and one
    // more.
    ASSERT_EQ(bus.sent[4].size(), 242u);
    EXPECT_EQ(bus.sent[4][0], 0xEF);
}

TEST_F(Stm32Download, RetriesAndGivesUpPerBlock)
{
    struct Case {
        const char* what;
        unsigned nacks;
        bool damage;
        uint32_t code; // 0: written
        int retries;
    };
    const Case cases[] = {
        {"four NACKs, the fifth attempt succeeds", 4, false, 0, 4},
        {"a damaged data frame is written again", 0, true, 0, 1},
        {"five NACKs end the write", 5, false, 0x14, 5},
    };
    // Each case writes 0x1000 further on, onto still erased flash. Its seed is the address's low
    // byte after >> 12: 0x00, then 0x01, then 0x02.
    uint32_t address = 0x08000000;
    ASSERT_FALSE(loader.connect(false, 0).failed());
    ASSERT_FALSE(loader.eraseFlash().failed());
    for (const Case& c : cases) {
        CapturedOutput text;
        loader.setOutput(text.file());
        // The model answers the next n 0x31 commands with a NACK.
        model->nackCommand(0x31, c.nacks);
        if (c.damage) {
            model->damageNextWrite();
        }
        const Bytes data = pattern(512, static_cast<uint8_t>(address >> 12));
        EXPECT_EQ(loader.writeBlocks(address, data.data(), 512).getValue(), c.code) << c.what;
        const std::string printed = text.text();
        // Each retry prints a line starting with retry.
        size_t retries = 0;
        for (size_t at = printed.find("\nretry"); at != std::string::npos;
             at = printed.find("\nretry", at + 1)) {
            ++retries;
        }
        EXPECT_EQ(retries, static_cast<size_t>(c.retries)) << c.what;
        // Four NACKs leave a fifth attempt that succeeds. Five end the block with 0x14, and the
        // progress line counts none done.
        if (c.code == 0) {
            EXPECT_EQ(flashBytes(address, 512), data) << c.what;
        } else {
            // The total for a 512-byte write is 512 / 256 + 1 = 3 blocks.
            EXPECT_NE(printed.find("\nProgess: 0 blocks done from 3\n"), std::string::npos) << printed;
        }
        address += 0x1000;
    }
}

TEST_F(Stm32Download, ProgressLinesEveryTenBlocks)
{
    ASSERT_FALSE(loader.connect(false, 0).failed());
    ASSERT_FALSE(loader.eraseFlash().failed());
    const Bytes data = pattern(25 * 256, 3);
    // 6400 bytes are 25 blocks and the progress total is 26. Marks after 10 and 20 blocks show 10
    // × 100 / 26 = 38% and 20 × 100 / 26 = 76%, truncated, before the closing 100%.
    ASSERT_FALSE(loader.writeBlocks(0x08000000, data.data(), static_cast<uint32_t>(data.size())).failed());
    // 26 blocks for the percentages: 0, 10 and 20 of them.
    EXPECT_EQ(output.text(), "\r0% #\r38% 0\r76% #\r100%  \n");
}

TEST_F(Stm32Download, ImagesAndTheirTable)
{
    images.add(0, pattern(3000, 1));
    images.add(2, pattern(700, 2));
    ASSERT_FALSE(loader.connect(false, 0).failed());
    ASSERT_FALSE(loader.eraseFlash().failed());
    // Images 0 and 2 go to their own regions, 0x08000000 and 0x08100000, and their entries go to
    // the table.
    ASSERT_FALSE(loader.downloadImages({0, 2}).failed());
    EXPECT_EQ(flashBytes(0x08000000, 3000), images.images[0].first);
    EXPECT_EQ(flashBytes(0x08100000, 700), images.images[2].first);
    const Bytes table = flashBytes(EzrStm32Bootloader::tableAddress, 240);
    // The table's 240 bytes are six 40-byte entries. Only positions 3 and 5 are filled, with image
    // 2 and image 0.
    for (const unsigned position : {0u, 1u, 2u, 4u}) {
        EXPECT_EQ(Bytes(table.begin() + position * 40, table.begin() + position * 40 + 40), Bytes(40, 0))
            << "position " << position;
    }
    const FirmwareImageEntry second = FirmwareImageEntry::decode(table.data() + 3 * 40);
    const FirmwareImageEntry first = FirmwareImageEntry::decode(table.data() + 5 * 40);
    EXPECT_EQ(second.startAddress, 0x08100000u);
    EXPECT_EQ(second.length, 700u);
    EXPECT_EQ(second.version[3], 3);
    EXPECT_EQ(first.startAddress, 0x08000000u);
    // downloadImages also writes the start address into the entry that the store hands out.
    EXPECT_EQ(images.images[0].second.startAddress, 0x08000000u) << "the store's own entry";
    // What the board's firmware finds when it starts from this flash.
    const SimStm32Flash::Report report = flash->report();
    EXPECT_TRUE(report.runs);
    EXPECT_TRUE(std::equal(report.sii.begin(), report.sii.end(), second.digest));
}

TEST_F(Stm32Download, RefusedImagesLeaveTheFlashAlone)
{
    struct Case {
        const char* what;
        std::vector<unsigned> ids;
        uint32_t code;
    };
    images.add(0, pattern(1000, 1));
    // 0x40001 is one byte over 0x40000, which is 256 KiB.
    images.add(2, Bytes(0x40001, 0x22));                // one byte over its 256 KiB
    images.add(5, Bytes(0xBFF10, 0x33));                // exactly up to the table
    // An entry with empty bytes, which getImage still finds, with length 0.
    images.images[4] = {Bytes(), FirmwareImageEntry()}; // a file that did not load
    const Case cases[] = {
        {"an image over its region", {0, 2}, EzrStm32Bootloader::ImageTooLong},
        {"an image that did not load", {0, 4}, EzrStm32Bootloader::ImageMissing},
        {"an image not in the package", {0, 3}, EzrStm32Bootloader::ImageMissing},
        {"an id without a region", {0, 6}, EzrStm32Bootloader::NoSuchRegion},
    };
    // Id 0 is valid in every case, so an empty sent list shows the whole list is checked before
    // the first write.
    for (const Case& c : cases) {
        bus.sent.clear();
        EXPECT_EQ(loader.checkImages(c.ids).getValue(), c.code) << c.what;
        EXPECT_EQ(loader.downloadImages(c.ids).getValue(), c.code) << c.what;
        EXPECT_TRUE(bus.sent.empty()) << c.what;
    }
    // An image ending exactly at the table is accepted.
    EXPECT_FALSE(loader.checkImages({0, 5}).failed());
}

TEST_F(Stm32Download, ModeLinesAreActiveLow)
{
    ASSERT_FALSE(loader.enterBootloader().failed());
    ASSERT_FALSE(loader.leaveBootloader().failed());
    // Both lines are active low. Entering holds reset low around boot low, and leaving does the
    // same around boot high.
    EXPECT_EQ(lines, (std::vector<std::string>{"reset low", "boot low", "reset high", "reset low",
                                               "boot high", "reset high"}));
    // One 200 ms pause per line change.
    EXPECT_EQ(clock.pausesUs, std::vector<uint64_t>(6, 200000));
}

TEST_F(Stm32Download, FlashFileFillsItsEntry)
{
    const Bytes data = pattern(1000, 5);
    root.writeFile("/tmp/image.bin", std::string(data.begin(), data.end()));
    ASSERT_FALSE(loader.connect(false, 0).failed());
    ASSERT_FALSE(loader.eraseFlash().failed());
    FirmwareImageEntry entry;
    ASSERT_FALSE(loader.flashFile(0x08100000, "/tmp/image.bin", &entry).failed());
    EXPECT_EQ(flashBytes(0x08100000, 1000), data);
    FirmwareImageEntry expected;
    expected.setDigestOf(data.data(), data.size());
    EXPECT_EQ(Bytes(entry.digest, entry.digest + 20), Bytes(expected.digest, expected.digest + 20));
    EXPECT_EQ(entry.length, 1000u);
    EXPECT_EQ(entry.startAddress, 0x08100000u);
    EXPECT_TRUE(entry.hasValidFlag());
    // A missing file answers code 2.
    EXPECT_EQ(loader.flashFile(0x08100000, "/tmp/missing.bin", &entry).getValue(), 2u);
}

} // namespace
