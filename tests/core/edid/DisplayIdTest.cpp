// The DisplayID codec: section validity and checksums, the data block walk, appending blocks
// and timings within the section's room, the product and Type I timing blocks, and reads of a
// display's block that claims more than the section holds.
#include "edid/DisplayId.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "EdidTestSupport.hpp"
#include "edid/EdidContainer.hpp"
#include "edid/TimingDatabase.hpp"

namespace {

// A fresh section in block 1 of a heap EDID buffer, so reads past the buffer are caught.
class DisplayIdSection : public testing::Test {
protected:
    void SetUp() override
    {
        // displayIdInit ties the handle to block 1 and displayIdInitBlock fills in the fresh
        // section each test starts from; the overlong test repeats both calls for block 2.
        displayIdInit(handle_, buffer_.block(1));
        displayIdInitBlock(handle_);
    }

    uint8_t* block() { return buffer_.block(1); }

    // A data block with the tag and payload bytes, as a display could send it.
    void putBlock(size_t offset, uint8_t tag, uint8_t payloadLength)
    {
        // Data blocks start at byte 5 of the section, with the tag in a block's first byte and the
        // payload length in its third, so each block takes 3 header bytes plus its payload; the
        // other bytes keep whatever they held.
        block()[5 + offset] = tag;
        block()[5 + offset + 2] = payloadLength;
    }

    EdidBuffer buffer_;
    DisplayIdHandle handle_;
};

// EXPECT_TRUE marks a failed conversion but the timing is still returned, so a bad index becomes a
// test failure rather than an abort.
DisplayIdTiming timingOf(uint32_t index)
{
    DisplayIdTiming timing;
    EXPECT_TRUE(displayIdTimingFromRecord(timing, lookupTiming(static_cast<int32_t>(index))));
    return timing;
}

TEST_F(DisplayIdSection, FreshSectionIsValidWithBothChecksums)
{
    // Byte 2 reads 0x79, which is 121, the same count the tests clear from offset 5 with memset.
    EXPECT_EQ(block()[0], 0x70);
    EXPECT_EQ(block()[1], 0x12);
    EXPECT_EQ(block()[2], 0x79);
    EXPECT_EQ(handle_.appended(), 0);
    EXPECT_TRUE(displayIdSectionChecksumValid(handle_));
    EXPECT_TRUE(edidBlockChecksumValid(block()));
    EXPECT_TRUE(displayIdIsValid(handle_));
}

TEST_F(DisplayIdSection, ValidityLooksAtVersionAndSectionChecksumOnly)
{
    block()[127] ^= 0x55; // the block checksum is not part of the rule
    EXPECT_TRUE(displayIdIsValid(handle_));
    // The checksums are refreshed after this change, so the version byte is the only thing that
    // differs from a valid section.
    block()[1] = 0x13;
    displayIdFixChecksums(handle_);
    EXPECT_FALSE(displayIdIsValid(handle_));
    block()[1] = 0x12;
    block()[40] = 7; // data changed behind the section checksum
    EXPECT_FALSE(displayIdSectionChecksumValid(handle_));
    EXPECT_FALSE(displayIdIsValid(handle_));
    // With the version restored and the checksums refreshed, byte 0 alone now keeps the section
    // from being valid.
    block()[0] = 0x02;
    displayIdFixChecksums(handle_);
    EXPECT_FALSE(displayIdIsValid(handle_));
}

TEST_F(DisplayIdSection, WalkStopsAtAnEmptyBlockAndRejectsAnUnfilledOne)
{
    struct Case {
        const char* name;
        uint8_t firstTag, firstLength, secondTag, secondLength;
        bool valid;
    };
    const Case cases[] = {
        {"empty first block ends the data whatever follows", 0x03, 0, 0xFF, 5, true},
        {"unfilled block with payload", 0xFF, 2, 0x00, 0, false},
        {"unfilled block without payload ends the walk", 0xFF, 0, 0x00, 0, true},
        {"unfilled block behind a good one", 0x00, 4, 0xFF, 1, false},
        {"two good blocks", 0x00, 4, 0x03, 20, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing bytes 5 to 125 before each case keeps the previous case's blocks out of the
        // walk, and refreshing the checksums afterwards leaves the walk as the only thing that
        // decides validity.
        std::memset(block() + 5, 0, 121);
        putBlock(0, c.firstTag, c.firstLength);
        // The second block starts right behind the first block's 3 header bytes and its payload;
        // with a first length of 4 it lands at offset 7.
        putBlock(c.firstLength + 3u, c.secondTag, c.secondLength);
        displayIdFixChecksums(handle_);
        EXPECT_EQ(displayIdIsValid(handle_), c.valid);
    }
}

TEST_F(DisplayIdSection, LookupsByTagFallBackToTheFirstBlock)
{
    // A product block with 15 payload bytes spans offsets 0 to 17, so the next block's header sits
    // at 18.
    putBlock(0, 0x00, 15);
    putBlock(18, 0x03, 40);
    EXPECT_TRUE(displayIdHasBlock(handle_, 0x00));
    EXPECT_TRUE(displayIdHasBlock(handle_, 0x03));
    EXPECT_FALSE(displayIdHasBlock(handle_, 0x7F));
    EXPECT_EQ(displayIdBlockOffset(handle_, 0x03), 18u);
    EXPECT_EQ(displayIdBlockOffset(handle_, 0x00), 0u);
    EXPECT_EQ(displayIdBlockOffset(handle_, 0x7F), 0u); // absent reads like the first block
    EXPECT_EQ(displayIdTimingBlock(handle_).bytes(), block() + 5 + 18);
    EXPECT_EQ(displayIdProductBlock(handle_).bytes(), block() + 5);
    std::memset(block() + 5, 0, 121);
    putBlock(0, 0x00, 15);
    // With only the product block left, the timing lookup falls back to offset 0 and returns the
    // product block's bytes.
    EXPECT_EQ(displayIdTimingBlock(handle_).bytes(), block() + 5);
}

TEST_F(DisplayIdSection, AppendFillsAtMost120BytesAndKeepsChecksums)
{
    uint8_t product[DisplayIdDataBlockView::kMaxRoom] = {};
    DisplayIdDataBlockView productBlock;
    displayIdBlockBind(productBlock, product);
    displayIdProductBlockInit(productBlock);
    ASSERT_FALSE(displayIdProductSetName(productBlock, "QXR", 3).failed());
    // Init gives a 12-byte payload, the three name letters make it 15, and the 3 header bytes
    // bring the total to 18.
    ASSERT_EQ(displayIdBlockTotalLength(productBlock), 18);
    ASSERT_FALSE(displayIdAppendBlock(handle_, productBlock).failed());
    EXPECT_EQ(handle_.appended(), 18);
    EXPECT_TRUE(displayIdIsValid(handle_));
    EXPECT_TRUE(edidBlockChecksumValid(block()));

    uint8_t timings[DisplayIdDataBlockView::kMaxRoom] = {};
    DisplayIdDataBlockView timingBlock;
    displayIdBlockBind(timingBlock, timings);
    displayIdTimingBlockInit(timingBlock);
    for (int i = 0; i < 5; ++i) {
        ASSERT_FALSE(displayIdTimingBlockAppend(timingBlock, timingOf(19)).failed());
    }
    // Five 20-byte timings give 100 payload bytes, 103 with the header; with 18 bytes already used
    // that comes to 121, one more than the section's 120, so the append below is refused with code
    // 2.
    ASSERT_EQ(displayIdBlockTotalLength(timingBlock), 103);
    const std::vector<uint8_t> before(block(), block() + kEdidBlockSize);
    const ErrorCode result = displayIdAppendBlock(handle_, timingBlock);
    EXPECT_EQ(result.getValue(), 2u);
    EXPECT_EQ(std::vector<uint8_t>(block(), block() + kEdidBlockSize), before) << "nothing written";
    EXPECT_EQ(handle_.appended(), 18);

    // Four timings (83 bytes) still fit behind the product block.
    displayIdTimingBlockInit(timingBlock);
    for (int i = 0; i < 4; ++i) {
        ASSERT_FALSE(displayIdTimingBlockAppend(timingBlock, timingOf(19)).failed());
    }
    ASSERT_FALSE(displayIdAppendBlock(handle_, timingBlock).failed());
    // 18 + 83 = 101 bytes are now in use, and the timing lookup finds the second block, whose
    // count is 4.
    EXPECT_EQ(handle_.appended(), 101);
    EXPECT_TRUE(displayIdIsValid(handle_));
    EXPECT_TRUE(edidBlockChecksumValid(block()));
    EXPECT_EQ(displayIdTimingBlockCount(displayIdTimingBlock(handle_)), 4u);
}

TEST(DisplayIdTimingBlock, AppendRefusesATimingThatNoLongerFitsASection)
{
    // The payload length byte would wrap after twelve timings and the copy would run past the
    // caller's buffer; a block can only ever hold five timings in a section.
    std::vector<uint8_t> bytes(3 + 5 * kDisplayIdTimingSize + 8, 0xA5);
    // The vector has room for exactly five timings plus 8 marker bytes of 0xA5, so any write past
    // byte 103 changes a marker.
    DisplayIdDataBlockView block;
    displayIdBlockBind(block, bytes.data());
    displayIdTimingBlockInit(block);
    for (unsigned i = 0; i < 5; ++i) {
        ASSERT_FALSE(displayIdTimingBlockAppend(block, timingOf(i)).failed()) << i;
    }
    for (int i = 0; i < 20; ++i) {
        // Every further append is refused with code 2 and leaves the payload length at 100,
        // however often it is tried.
        EXPECT_EQ(displayIdTimingBlockAppend(block, timingOf(19)).getValue(), 2u);
    }
    EXPECT_EQ(displayIdBlockPayloadLength(block), 100);
    for (size_t i = 103; i < bytes.size(); ++i) {
        EXPECT_EQ(bytes[i], 0xA5) << "byte " << i << " written past the block";
    }
    // A view bound to less room than a section refuses at its own end.
    std::vector<uint8_t> small(3 + kDisplayIdTimingSize, 0);
    // This constructor takes the room explicitly, 23 bytes here, so exactly one timing fits.
    DisplayIdDataBlockView smallBlock(small.data(), small.size());
    displayIdTimingBlockInit(smallBlock);
    EXPECT_FALSE(displayIdTimingBlockAppend(smallBlock, timingOf(19)).failed());
    EXPECT_EQ(displayIdTimingBlockAppend(smallBlock, timingOf(19)).getValue(), 2u);
}

TEST(DisplayIdTimingBlock, PreferredIsTheFirstMarkedTiming)
{
    uint8_t bytes[DisplayIdDataBlockView::kMaxRoom] = {};
    DisplayIdDataBlockView block;
    displayIdBlockBind(block, bytes);
    displayIdTimingBlockInit(block);
    DisplayIdTiming first = timingOf(3);
    DisplayIdTiming second = timingOf(19);
    DisplayIdTiming third = timingOf(0);
    // The first timing stays unmarked, so the preferred lookup must skip it and stop at the second
    // instead of the later third.
    displayIdTimingSetPreferred(second, true);
    displayIdTimingSetPreferred(third, true);
    for (const DisplayIdTiming& t : {first, second, third}) {
        ASSERT_FALSE(displayIdTimingBlockAppend(block, t).failed());
    }
    EXPECT_TRUE(displayIdTimingBlockIsValid(block));
    EXPECT_EQ(displayIdTimingBlockCount(block), 3u);
    EXPECT_EQ(std::memcmp(displayIdTimingBlockPreferred(block).bytes, second.bytes, 20), 0);
    EXPECT_EQ(std::memcmp(displayIdTimingBlockTiming(block, 2).bytes, third.bytes, 20), 0);
    const DisplayIdTiming zero;
    // Index 3 lies past the three stored timings and yields an all-zero timing.
    EXPECT_EQ(std::memcmp(displayIdTimingBlockTiming(block, 3).bytes, zero.bytes, 20), 0);

    // Each offset is the 3-byte block header, then 20 bytes per timing, then byte 3 of that
    // timing; clearing bit 7 there unmarks the second and third timings, so no timing is preferred
    // and the lookup returns the zero timing.
    bytes[3 + 20 + 3] &= 0x7F;
    bytes[3 + 40 + 3] &= 0x7F;
    EXPECT_EQ(std::memcmp(displayIdTimingBlockPreferred(block).bytes, zero.bytes, 20), 0);
    // 30 payload bytes are one and a half timings, and the block no longer counts as valid.
    displayIdBlockSetPayloadLength(block, 30);
    EXPECT_FALSE(displayIdTimingBlockIsValid(block));
    displayIdBlockInitInvalid(block);
    EXPECT_FALSE(displayIdBlockIsValid(block));
    EXPECT_EQ(displayIdBlockPayloadLength(block), 0);
}

TEST_F(DisplayIdSection, ReadsOfAnOverlongBlockStayInsideTheSection)
{
    // Block 2 ends the 384-byte buffer: a length byte of 255 must not lead reads past it.
    displayIdInit(handle_, buffer_.block(2));
    displayIdInitBlock(handle_);
    uint8_t* b = buffer_.block(2);
    // Tag 0x03 puts a timing block at offset 0 whose length byte claims 255 payload bytes, far
    // more than the 118 between byte 8 and the end of the section.
    b[5] = 0x03;
    b[7] = 255;
    for (size_t i = 8; i < 126; ++i) {
        b[i] = 0x80; // every option byte reads "preferred"
    }
    const DisplayIdDataBlockView timings = displayIdTimingBlock(handle_);
    EXPECT_EQ(displayIdBlockPayloadLength(timings), 255);
    EXPECT_EQ(displayIdTimingBlockCount(timings), 5u); // 118 bytes of the section from its payload
    // Indices up to 12 ask for timings that reach past the claimed 255 bytes. The test only needs
    // these reads to stay inside the buffer, so it does not check their results.
    for (unsigned i = 0; i < 13; ++i) {
        displayIdTimingBlockTiming(timings, i);
    }
    // Every option byte was set to 0x80, so a preferred timing is found among the five that fit.
    EXPECT_TRUE(displayIdTimingIsPreferred(displayIdTimingBlockPreferred(timings)));

    b[5] = 0x00; // a product block whose name claims 200 bytes
    b[7] = 255;
    // Byte 19 is payload byte 11 of the block at offset 5, where the name length is held; a name
    // of 200 bytes cannot fit, so the read fails with code 1.
    b[3 + 5 + 11] = 200;
    char name[256];
    size_t length = 0;
    EXPECT_EQ(displayIdProductName(displayIdProductBlock(handle_), name, length, sizeof(name)).getValue(),
              1u);
    // The last block the walk can reach: its name length byte would lie past the block.
    std::memset(b + 5, 0, 121);
    // A filler block with 114 payload bytes covers offsets 0 to 116, which puts the product
    // block's header at 117 to 119 and leaves it only one payload byte, at 120, the last byte of
    // the section.
    b[5] = 0x7E;
    b[7] = 114;
    b[5 + 117] = 0x00;
    b[5 + 117 + 2] = 1;
    displayIdFixChecksums(handle_);
    ASSERT_EQ(displayIdBlockOffset(handle_, 0x00), 117u);
    EXPECT_EQ(displayIdProductName(displayIdProductBlock(handle_), name, length, sizeof(name)).getValue(),
              1u);
}

TEST(DisplayIdProductBlock, NameAndManufacturer)
{
    uint8_t bytes[DisplayIdDataBlockView::kMaxRoom] = {};
    DisplayIdDataBlockView block;
    displayIdBlockBind(block, bytes);
    displayIdProductBlockInit(block);
    EXPECT_EQ(displayIdBlockTag(block), 0x00);
    EXPECT_EQ(displayIdBlockPayloadLength(block), 12);
    EXPECT_FALSE(displayIdProductSetManufacturerId(block, "QXR").failed());
    char letters[3];
    EXPECT_FALSE(displayIdProductManufacturerId(block, letters).failed());
    EXPECT_EQ(std::string(letters, 3), "QXR");

    const std::string longest(236, 'n');
    ASSERT_FALSE(displayIdProductSetName(block, longest.c_str(), longest.size()).failed());
    // 12 fixed payload bytes plus the 236-letter name give 248; a name of 237 letters is refused
    // with code 1.
    EXPECT_EQ(displayIdBlockPayloadLength(block), 248);
    const std::string tooLong(237, 'x');
    EXPECT_EQ(displayIdProductSetName(block, tooLong.c_str(), tooLong.size()).getValue(), 1u);
    EXPECT_EQ(displayIdBlockPayloadLength(block), 248) << "a refused name changes nothing";

    char name[236];
    size_t length = 0;
    // A destination of 235 bytes is one short of the stored name, so the read fails and reports a
    // length of 0 rather than a cut-off name.
    EXPECT_EQ(displayIdProductName(block, name, length, 235).getValue(), 1u);
    EXPECT_EQ(length, 0u);
    ASSERT_FALSE(displayIdProductName(block, name, length, sizeof(name)).failed());
    EXPECT_EQ(std::string(name, length), longest);
}

TEST(DisplayIdTiming, FieldsStoreValueMinusOne)
{
    const DisplayIdTiming timing = timingOf(19); // 1920x1080p60, 148.5 MHz
    // Each field holds its value minus one, low byte first: 148.5 MHz in 10 kHz units is 14850,
    // stored as 14849 = 0x3A01, and the 1920 active pixels are stored as 1919 = 0x077F in bytes 4
    // and 5.
    EXPECT_EQ(timing.bytes[0], 0x01);
    EXPECT_EQ(timing.bytes[1], 0x3A);
    EXPECT_EQ(timing.bytes[2], 0x00);
    EXPECT_EQ(timing.bytes[4], 0x7F);
    EXPECT_EQ(timing.bytes[5], 0x07);
    EXPECT_EQ(timing.bytes[3], 0x08); // aspect undefined, progressive, not preferred
    // Bit 7 of bytes 9 and 17 holds the horizontal and the vertical sync polarity, both set for
    // this timing.
    EXPECT_EQ(timing.bytes[9] & 0x80, 0x80);
    EXPECT_EQ(timing.bytes[17] & 0x80, 0x80);

    DisplayIdTiming t;
    // With minus-one storage in three bytes, the pixel clock runs from 1 to 2^24: 0 would wrap,
    // and 2^24 + 1 would need a 25th bit.
    EXPECT_FALSE(displayIdTimingSetPixelClock(t, 0));
    EXPECT_FALSE(displayIdTimingSetPixelClock(t, (1u << 24) + 1));
    EXPECT_TRUE(displayIdTimingSetPixelClock(t, 1u << 24));
    EXPECT_EQ(displayIdTimingPixelClock(t), 1u << 24);
    displayIdTimingSetHorizontalSyncPositive(t, true);
    // The front porch shares byte 9 with the polarity bit and keeps 15 bits, so 32768 is stored as
    // 0x7FFF and 32769 does not fit.
    EXPECT_FALSE(displayIdTimingSetHorizontalFrontPorch(t, 32769));
    EXPECT_TRUE(displayIdTimingSetHorizontalFrontPorch(t, 32768));
    EXPECT_EQ(displayIdTimingHorizontalFrontPorch(t), 32768u);
    EXPECT_EQ(t.bytes[9] & 0x80, 0x80) << "the porch keeps the polarity bit";
    // Vertical active follows the same minus-one rule in 16 bits, so 0 and 65537 are both refused.
    EXPECT_FALSE(displayIdTimingSetVerticalActive(t, 0));
    EXPECT_FALSE(displayIdTimingSetVerticalActive(t, 65537));
    EXPECT_FALSE(displayIdTimingSetAspectRatio(t, 16));
    EXPECT_FALSE(displayIdTimingSetStereo(t, 4));
    EXPECT_FALSE(displayIdTimingFromRecord(t, nullptr));
}

TEST(DisplayIdTiming, EveryTimingRecordSurvivesTheConversion)
{
    // Converts each database record and reads every field back, so any record that a DisplayID
    // field cannot hold fails here under its index.
    for (uint32_t index = 0; index < kTimingCount; ++index) {
        SCOPED_TRACE(index);
        const TimingRecord& r = *lookupTiming(static_cast<int32_t>(index));
        const DisplayIdTiming t = timingOf(index);
        EXPECT_EQ(displayIdTimingPixelClock(t), r.pixelClock);
        EXPECT_EQ(displayIdTimingHorizontalActive(t), r.horizontalActive);
        EXPECT_EQ(displayIdTimingHorizontalBlanking(t), r.horizontalBlanking);
        EXPECT_EQ(displayIdTimingHorizontalFrontPorch(t), r.horizontalFrontPorch);
        EXPECT_EQ(displayIdTimingHorizontalSyncWidth(t), r.horizontalSyncWidth);
        EXPECT_EQ(displayIdTimingVerticalActive(t), r.verticalActive);
        EXPECT_EQ(displayIdTimingVerticalBlanking(t), r.verticalBlanking);
        EXPECT_EQ(displayIdTimingVerticalFrontPorch(t), r.verticalFrontPorch);
        EXPECT_EQ(displayIdTimingVerticalSyncWidth(t), r.verticalSyncWidth);
        EXPECT_EQ(displayIdTimingIsInterlaced(t), (r.flags & TimingInterlaced) != 0);
        EXPECT_EQ((t.bytes[9] & 0x80) != 0, (r.flags & TimingHorizontalSyncPositive) != 0);
        EXPECT_EQ((t.bytes[17] & 0x80) != 0, (r.flags & TimingVerticalSyncPositive) != 0);
    }
}

TEST(DisplayIdInEdid, CountedSectionTakesPartInComplianceAndChecksumUpkeep)
{
    EdidBuffer buffer;
    buildCompliantBase13(buffer.edid());
    DisplayIdHandle displayId;
    displayIdInit(displayId, buffer.block(1));
    displayIdInitBlock(displayId);
    // The extension count of 1 makes the section part of the EDID, so edidFixChecksums keeps it up
    // to date and edidIsCompliant checks it.
    edidSetExtensionCount(buffer.edid(), 1);
    buffer.block(1)[3] = 3;
    edidFixChecksums(buffer.edid());
    EXPECT_TRUE(displayIdIsValid(displayId));
    EXPECT_TRUE(edidBlockChecksumValid(buffer.block(1)));
    EXPECT_TRUE(edidIsCompliant(buffer.edid()));
    // An unfilled tag with a payload is the invalid walk case from above; with every checksum
    // refreshed, it alone now makes the EDID non-compliant.
    buffer.block(1)[5] = 0xFF;
    buffer.block(1)[7] = 1;
    edidFixChecksums(buffer.edid());
    EXPECT_FALSE(edidIsCompliant(buffer.edid()));
}

} // namespace
