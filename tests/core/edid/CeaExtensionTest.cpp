/*
 * Tests CeaHandle operations on one 128-byte CTA extension. Byte 2 gives where the area of 18-byte
 * timing slots starts and byte 3 holds flags and a native count. The data block collection runs
 * from byte 4 up to the timing area or, with byte 2 at 0, up to byte 126. Tests cover init,
 * walking, lookups by tag and extended tag, appending blocks into free space, closing the
 * collection to move the timing area behind it, filling slots and fixing the checksum.
 */
#include "edid/CeaExtension.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "EdidTestSupport.hpp"
#include "edid/CeaLookups.hpp"

namespace {

// One extension block of exactly 128 heap bytes (AddressSanitizer sees any read past it),
// filled from hex at byte 0; the rest is zero.
class Extension {
public:
    // new[]() zeroes all 128 bytes, the hex is cut to the block size, and the handle is bound only
    // after the bytes are in place.
    explicit Extension(const std::string& hex = "") : bytes_(new uint8_t[kEdidBlockSize]())
    {
        const std::vector<uint8_t> data = hexBytes(hex);
        std::memcpy(bytes_.get(), data.data(), std::min(data.size(), kEdidBlockSize));
        ceaInit(cea_, bytes_.get());
    }
    CeaHandle cea() const { return cea_; }
    uint8_t& operator[](size_t i) { return bytes_[i]; }
    uint8_t* at(size_t i) const { return bytes_.get() + i; }
    void put(size_t offset, const std::string& hex)
    {
        const std::vector<uint8_t> data = hexBytes(hex);
        std::memcpy(bytes_.get() + offset, data.data(), data.size());
    }

private:
    std::unique_ptr<uint8_t[]> bytes_;
    CeaHandle cea_;
};

TEST(CeaHeader, InitExtensionPlacesTheTimingArea)
{
    for (unsigned slots = 0; slots <= 6; ++slots) {
        Extension ext("ff ff ff ff ff");
        ASSERT_TRUE(ceaInitExtension(ext.cea(), slots));
        EXPECT_EQ(ext[0], 0x02);
        EXPECT_EQ(ext[1], 0x03);
        // Each slot takes 18 bytes and the area ends at byte 127, so 6 slots start at 127 - 108 =
        // 19; with no slots byte 2 is 0.
        EXPECT_EQ(ext[2], slots == 0 ? 0 : 127 - 18 * slots);
        EXPECT_EQ(ext[4], 0x00);
        EXPECT_EQ(ceaTimingSlotCount(ext.cea()), slots);
    }
    Extension ext;
    // Seven slots are refused.
    EXPECT_FALSE(ceaInitExtension(ext.cea(), 7));
    EXPECT_EQ(ext[0], 0x00) << "a refused init writes nothing";
    ceaInitHeader(ext.cea());
    EXPECT_TRUE(ceaBlockChecksumValid(ext.cea()));
}

TEST(CeaHeader, FlagBits)
{
    Extension ext;
    ceaSetUnderscan(ext.cea(), true);
    ceaSetBasicAudio(ext.cea(), true);
    ceaSetYcbcr444(ext.cea(), true);
    ceaSetYcbcr422(ext.cea(), true);
    EXPECT_TRUE(ceaSetNativeTimingCount(ext.cea(), 15));
    EXPECT_FALSE(ceaSetNativeTimingCount(ext.cea(), 16));
    // The four flags and a native count of 15 fill byte 3 to 0xFF, so the count takes the low four
    // bits and 16 is refused.
    EXPECT_EQ(ext[3], 0xFF);
    ceaSetBasicAudio(ext.cea(), false);
    EXPECT_FALSE(ceaBasicAudio(ext.cea()));
    EXPECT_TRUE(ceaYcbcr444(ext.cea()));
    EXPECT_TRUE(ceaYcbcr422(ext.cea()));
    EXPECT_EQ(ceaNativeTimingCount(ext.cea()), 15);
    ceaSetRevision(ext.cea(), 2);
    EXPECT_EQ(ceaRevision(ext.cea()), 2);
}

TEST(CeaWalk, TimingAreaAtByteFourLeavesNoDataBlocks)
{
    // The first DTD starts 8C 0A (27 MHz): read as a header it would be a speaker block.
    Extension ext("02 03 04 00 8c 0a d0 8a 20 e0 2d 10 10 3e 96 00 dd 0c 11 00 00 18");
    // Byte 2 is 4, so the timing area begins where the collection would. Six slots fit in bytes 4
    // to 111, and only the first holds a non-zero timing. No data block and no free position
    // exist.
    EXPECT_TRUE(ceaFindSpeakerBlock(ext.cea(), 0).isEmpty());
    EXPECT_EQ(ceaCountBlocks(ext.cea(), CeaTagSpeakerAllocation), 0u);
    EXPECT_EQ(ceaFreePosition(ext.cea()), nullptr);
    EXPECT_EQ(ceaTimingSlotCount(ext.cea()), 6u);
    EXPECT_EQ(ceaValidTimingCount(ext.cea()), 1u);
}

TEST(CeaWalk, NoTimingAreaLetsTheCollectionReachByte126)
{
    Extension ext("02 03 00 00");
    EXPECT_EQ(ceaTimingAreaStart(ext.cea()), ext.at(127));
    EXPECT_EQ(ceaTimingSlotCount(ext.cea()), 0u);
    EXPECT_EQ(ceaTimingSlot(ext.cea(), 0), nullptr);
    // Byte 4 is zero, so there is no first block to step from.
    EXPECT_EQ(ceaNextBlock(ext.cea(), ext.at(4)), nullptr);
    EXPECT_FALSE(ceaHasBlock(ext.cea(), CeaTagVideo));
    ext.put(4, "3f");            // audio, 32 bytes to 35
    ext.put(36, "7f");           // vendor-specific, to 67
    ext.put(68, "7f");           // to 99
    ext.put(100, "63");          // vendor-specific, to 103
    ext.put(104, "4f");          // video, to 119
    ext.put(120, "43 01 02 03"); // video, to 123
    // The two video blocks sit at 104 and 120; the zero at 124 ends the walk and marks the free
    // position.
    EXPECT_EQ(ceaCountBlocks(ext.cea(), CeaTagVideo), 2u);
    EXPECT_EQ(ceaFindBlock(ext.cea(), CeaTagVideo, 1), ext.at(120));
    EXPECT_EQ(ceaFindBlock(ext.cea(), CeaTagVideo, 2), nullptr);
    EXPECT_EQ(ceaFreePosition(ext.cea()), ext.at(124));
}

TEST(CeaWalk, BlockRunningPastTheExtensionIsNotTaken)
{
    // Byte 126 announces 31 more bytes, far past the checksum: the walk must end before it, so
    // no view ever reaches past this block (or past the buffer when this is block 2).
    Extension ext("02 03 00 00");
    ext.put(4, "7d");
    ext.put(34, "7d");
    ext.put(64, "7d");
    ext.put(94, "7d");     // ends at byte 123
    ext.put(124, "42 01"); // video block of 3 bytes, ends at 126: still inside
    // The four 30-byte blocks end at 123, and a block after them is taken only while it ends at or
    // before byte 126.
    EXPECT_EQ(ceaCountBlocks(ext.cea(), CeaTagVideo), 1u);
    ext.put(124, "43"); // now ends at byte 127, the checksum
    EXPECT_EQ(ceaCountBlocks(ext.cea(), CeaTagVideo), 0u);
    EXPECT_TRUE(ceaFindVideoBlock(ext.cea(), 0).isEmpty());
    // Once the block at 124 is not taken, nothing follows the one at 94.
    EXPECT_EQ(ceaNextBlock(ext.cea(), ext.at(94)), nullptr);
}

TEST(CeaWalk, ReservedTagEndsTheCollectionButIsFreeSpace)
{
    Extension ext("02 03 7f 00 42 10 04 c3 01 02 03 42 05 06");
    EXPECT_EQ(ceaCountBlocks(ext.cea(), CeaTagVideo), 1u);
    // The tag-6 block at 7 ends the walk, so the video block at 11 is not counted and byte 7 is
    // where free space starts.
    EXPECT_EQ(ceaFreePosition(ext.cea()), ext.at(7));
    std::vector<uint8_t> block = hexBytes("83 01 00 00");
    // The 4-byte speaker block overwrites exactly bytes 7 to 10, so the walk now reaches the video
    // block at 11.
    ASSERT_TRUE(ceaAppendBlock(ext.cea(), CeaDataBlockView(block.data())));
    EXPECT_EQ(ceaCountBlocks(ext.cea(), CeaTagSpeakerAllocation), 1u);
    EXPECT_EQ(ceaCountBlocks(ext.cea(), CeaTagVideo), 2u)
        << "the block behind the reserved tag is reachable again";
}

TEST(CeaWalk, FirstBlockIsComparedEvenWhenItsTagEndsTheWalk)
{
    Extension ext("02 03 7f 00 02 00 00 42 10 04");
    // Tag 0 at byte 4 with length 2: the walk steps over it and goes on.
    EXPECT_EQ(ceaCountBlocks(ext.cea(), CeaTagVideo), 1u);
    EXPECT_EQ(ceaFindBlock(ext.cea(), CeaTagVideo, 0), ext.at(7));
    // Searching from the block at 4 returns the video block at 7.
    EXPECT_EQ(ceaNextBlockWithTag(ext.cea(), CeaTagVideo, ext.at(4)), ext.at(7));
}

TEST(CeaWalk, ExtendedLookups)
{
    Extension ext("02 03 7f 00 e3 05 c1 00 e2 0f 01 42 10 04 e2 0f 02 e0 20 e3 06 0d 01");
    // The layout is colorimetry at 4, 4:2:0 maps at 8 and 14, video at 11, the bare 0xE0 at 17, an
    // empty audio block at 18 and an extended tag 6 block at 19.
    EXPECT_EQ(ceaCountExtendedBlocks(ext.cea(), CeaExtColorimetry), 1u);
    EXPECT_EQ(ceaCountExtendedBlocks(ext.cea(), CeaExtY420CapabilityMap), 2u);
    EXPECT_EQ(ceaFindExtendedBlock(ext.cea(), CeaExtY420CapabilityMap, 1), ext.at(14));
    EXPECT_EQ(ceaFindExtendedBlock(ext.cea(), CeaExtY420CapabilityMap, 2), nullptr);
    EXPECT_TRUE(ceaHasExtendedBlock(ext.cea(), CeaExtHdrStaticMetadata));
    // E0 has no room for an extended tag: the 20 behind it is the next block (audio, empty),
    // not the extended tag 32.
    EXPECT_FALSE(ceaHasExtendedBlock(ext.cea(), CeaExtInfoFrame));
    EXPECT_EQ(ceaFindBlock(ext.cea(), CeaTagAudio, 0), ext.at(18));
    EXPECT_EQ(dataBlockExtendedTag(CeaDataBlockView(ext.at(17))), CeaExtNone);
}

TEST(CeaBuild, AppendCloseAndAddTimings)
{
    Extension ext;
    ASSERT_TRUE(ceaInitExtension(ext.cea(), 0));
    for (const char* hex : {"44 01 02 03 04", "27 01 02 03 04 05 06 07", "83 01 00 00"}) {
        std::vector<uint8_t> block = hexBytes(hex);
        ASSERT_TRUE(ceaAppendBlock(ext.cea(), CeaDataBlockView(block.data()))) << hex;
    }
    // The three blocks take 5 + 8 + 4 = 17 bytes from byte 4, so free space starts at 21.
    EXPECT_EQ(ceaFreePosition(ext.cea()), ext.at(21));
    ASSERT_TRUE(ceaCloseCollection(ext.cea()));
    // Closing moves the timing area to 21, leaving room for (127 - 21) / 18 = 5 slots.
    EXPECT_EQ(ext[2], 21);
    EXPECT_EQ(ceaTimingSlotCount(ext.cea()), 5u);
    uint8_t dtd[kEdidDescriptorSize];
    fillDtd1080p60(dtd);
    for (unsigned i = 0; i < 5; ++i) {
        ASSERT_TRUE(ceaAddTiming(ext.cea(), DetailedTimingView(dtd)));
    }
    EXPECT_EQ(std::memcmp(ext.at(21), dtd, sizeof(dtd)), 0);
    EXPECT_FALSE(ceaAddTiming(ext.cea(), DetailedTimingView(dtd))) << "every slot is in use";
    EXPECT_EQ(ceaValidTimingCount(ext.cea()), 5u);
    // Slot 4 starts at 21 + 4 * 18 = 93; index 5 has no slot and gives an empty view.
    EXPECT_EQ(ceaTiming(ext.cea(), 4).bytes(), ext.at(21 + 4 * 18));
    EXPECT_TRUE(ceaTiming(ext.cea(), 5).isEmpty());
    ceaFixChecksum(ext.cea());
    EXPECT_TRUE(ceaBlockChecksumValid(ext.cea()));
    EXPECT_EQ(ceaCountBlocks(ext.cea(), CeaTagVideo), 1u);
    EXPECT_EQ(ceaCountBlocks(ext.cea(), CeaTagAudio), 1u);
}

TEST(CeaBuild, ValidTimingCountStopsAtTheFirstEmptySlot)
{
    Extension ext;
    ASSERT_TRUE(ceaInitExtension(ext.cea(), 3));
    uint8_t dtd[kEdidDescriptorSize];
    fillDtd1080p60(dtd);
    std::memcpy(ceaTimingSlot(ext.cea(), 2), dtd, sizeof(dtd));
    // Slots 0 and 1 are empty, so the timing in slot 2 is not counted. ceaAddTiming fills slot 0,
    // and the count becomes 1, not 2, because slot 1 is still empty.
    EXPECT_EQ(ceaValidTimingCount(ext.cea()), 0u);
    EXPECT_TRUE(ceaTiming(ext.cea(), 0).isEmpty());
    EXPECT_FALSE(ceaTiming(ext.cea(), 2).isEmpty());
    ASSERT_TRUE(ceaAddTiming(ext.cea(), DetailedTimingView(dtd)));
    EXPECT_EQ(ceaValidTimingCount(ext.cea()), 1u);
}

TEST(CeaBuild, BlockThatDoesNotFitIsNotWritten)
{
    Extension ext;
    ASSERT_TRUE(ceaInitExtension(ext.cea(), 0));
    // Byte 2 at 22 leaves bytes 4 to 21 for the collection.
    ext[2] = 22; // 18 bytes of collection room
    std::vector<uint8_t> nine = hexBytes("48 01 02 03 04 05 06 07 08");
    ASSERT_TRUE(ceaAppendBlock(ext.cea(), CeaDataBlockView(nine.data())));
    std::vector<uint8_t> ten = hexBytes("29 01 02 03 04 05 06 07 08 09");
    // The 9-byte block took bytes 4 to 12, leaving 9. The 10-byte block is refused, and bytes 13
    // to 21 stay zero.
    EXPECT_FALSE(ceaAppendBlock(ext.cea(), CeaDataBlockView(ten.data())));
    for (size_t i = 13; i < 22; ++i) {
        EXPECT_EQ(ext[i], 0) << "byte " << i;
    }
    // 0x28 makes it a 9-byte block of tag 1, which fills the rest exactly and leaves no free
    // position.
    nine[0] = 0x28;
    EXPECT_TRUE(ceaAppendBlock(ext.cea(), CeaDataBlockView(nine.data()))) << "nine bytes fit exactly";
    EXPECT_EQ(ceaFreePosition(ext.cea()), nullptr);
}

TEST(CeaBuild, ClosingAFullCollectionDoesNothingAndSaysSo)
{
    // The collection reaches the timing area: there is no end to move the area to.
    Extension full("02 03 0a 00 45 01 02 03 04 05");
    // With byte 2 at 10 and a 6-byte block from 4 to 9, the collection already reaches the timing
    // area, so closing is refused and byte 2 is kept.
    EXPECT_EQ(ceaFreePosition(full.cea()), nullptr);
    EXPECT_FALSE(ceaCloseCollection(full.cea()));
    EXPECT_EQ(full[2], 0x0a);

    Extension noCollection("02 03 04 00");
    EXPECT_FALSE(ceaCloseCollection(noCollection.cea()));
    EXPECT_EQ(noCollection[2], 0x04);

    // A 3-byte block ending at 6 moves the timing area start to 7.
    Extension open("02 03 0a 00 42 01 02");
    EXPECT_TRUE(ceaCloseCollection(open.cea()));
    EXPECT_EQ(open[2], 0x07);
}

} // namespace
