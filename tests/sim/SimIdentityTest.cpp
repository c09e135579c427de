/*
 * Checks the simulated identity data per frame-table row. It builds each row's identity image and
 * reads it back through a UidRecord over memory-mapped storage, checking the part number and the
 * per-board words the row's frame decodes from it. It then checks that a part number with no row
 * still gets a record, and that a SimChassis started at a row holds that row's image in its
 * identity EEPROM.
 */
#include "SimIdentity.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "SimChassis.hpp"
#include "TempRoot.hpp"
#include "hardware/FrameDescriptor.hpp"
#include "hardware/MemoryMappedRandomAccessStorage.hpp"
#include "hardware/UidRecord.hpp"

namespace {

// Every row's factory record names its part number and gives each board a word of its own
// where the boot's board-kind reading looks: one per slot, or one per kind on the 48x48 frames.
TEST(SimIdentity, EveryRowsRecordCarriesItsPartNumberAndItsBoardsWords)
{
    for (unsigned row = 1; row <= frameTableRowCount; ++row) {
        const FrameDescriptor* frame = frameDescriptorOfRow(row);
        std::vector<uint8_t> image = identityImageOfRow(row);
        ASSERT_EQ(image.size(), 1024u);
        MemoryMappedRandomAccessStorage storage(image.data(), static_cast<uint32_t>(image.size()));
        UidRecord record(&storage);
        EXPECT_EQ(record.getProductPartNumberValue(), frame->partNumber) << row;
        // The part number must also lead back to this same row, so two rows sharing a part number
        // would fail here.
        EXPECT_EQ(frameRowOfPartNumber(frame->partNumber.value()), row);

        std::vector<uint32_t> inputs;
        std::vector<uint32_t> outputs;
        // readCardTypes decodes one word per board on each side; the size checks below tie those
        // counts to the frame's input and output board counts.
        ASSERT_FALSE(frame->readCardTypes(record, inputs, outputs).failed()) << row;
        ASSERT_EQ(inputs.size(), frame->inputBoardCount()) << row;
        ASSERT_EQ(outputs.size(), frame->outputBoardCount()) << row;
        std::set<uint32_t> words;
        for (uint32_t word : inputs) {
            EXPECT_NE(word, 0u) << row;
            words.insert(word);
        }
        for (uint32_t word : outputs) {
            EXPECT_NE(word, 0u) << row;
            words.insert(word);
        }
        if (!frame->is48x48()) {
            // Here a repeated word would make two boards read as the same one, and the set's size
            // catches it. On 48x48 frames boards of one kind share a word, so repeats are expected
            // there.
            EXPECT_EQ(words.size(), inputs.size() + outputs.size()) << row;
        }
    }
}

TEST(SimIdentity, APartNumberOfNoFrameGetsARecordWithoutBoards)
{
    std::vector<uint8_t> image = identityImageOfPartNumber(12345678);
    MemoryMappedRandomAccessStorage storage(image.data(), static_cast<uint32_t>(image.size()));
    UidRecord record(&storage);
    EXPECT_EQ(record.getProductPartNumberValue(), PartNumber(12345678));
    // Rows 0 and 34 differ from an unknown part number: they give no image at all, not a boardless
    // record.
    EXPECT_EQ(frameRowOfPartNumber(12345678), 0u);
    EXPECT_TRUE(identityImageOfRow(0).empty());
    EXPECT_TRUE(identityImageOfRow(34).empty());
}

// A chassis laid out without an image gets its row's record.
TEST(SimIdentity, AFreshChassisHoldsItsRowsRecord)
{
    TempRoot root;
    root.makeParent("/sim/eeprom-i2c0-57.bin");
    SimChassis chassis(root.path());
    ASSERT_EQ(chassis.start(17), "");
    EXPECT_EQ(chassis.identityPartNumber(), 60132617u);
    const std::vector<uint8_t> expected = identityImageOfRow(17);
    const std::vector<uint8_t>& image = chassis.identityEeprom().image();
    // The EEPROM image may be longer than the record, so only its leading bytes are compared.
    ASSERT_GE(image.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), image.begin()));
}

} // namespace
