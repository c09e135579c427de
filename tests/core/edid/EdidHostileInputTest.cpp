// EDIDs from displays placed so that any read past what the buffer holds leaves the heap
// allocation: the CEA extension sits in block 2, so its byte 127 is the buffer's last byte.
// Under AddressSanitizer an unbounded read fails these tests outright.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "EdidExercise.hpp"
#include "EdidTestSupport.hpp"
#include "edid/CeaLookups.hpp"

namespace {

// Base block with a block map (0xF0) in block 1 and a CEA extension in block 2, both counted;
// the collection has no timing area, so it may reach byte 126 of block 2.
class CeaInLastBlock : public testing::Test {
protected:
    void SetUp() override
    {
        buildCompliantBase13(buffer_.edid());
        buffer_[128] = 0xF0;
        edidSetExtensionCount(buffer_.edid(), 2);
        uint8_t* cea = buffer_.block(2);
        cea[0] = 0x02;
        cea[1] = 0x03;
        cea[2] = 0x00;
        ceaInit(cea_, cea);
    }

    // Fills the collection from byte 4 with vendor blocks of another OUI up to the offset, then
    // writes the given bytes there.
    void placeAt(size_t offset, const std::string& hex)
    {
        uint8_t* cea = buffer_.block(2);
        size_t position = 4;
        while (position < offset) {
            const size_t size = std::min<size_t>(offset - position, 32);
            cea[position] = static_cast<uint8_t>((CeaTagVendorSpecific << 5) | (size - 1));
            position += size;
        }
        const std::vector<uint8_t> bytes = hexBytes(hex);
        std::memcpy(cea + offset, bytes.data(), std::min(bytes.size(), kEdidBlockSize - offset));
        edidFixChecksums(buffer_.edid());
    }

    EdidBuffer buffer_;
    CeaHandle cea_;
};

TEST_F(CeaInLastBlock, LengthByteAnnouncingBytesPastTheBufferEndsTheWalk)
{
    placeAt(126, "7f"); // 31 more bytes: 32 past the end of the buffer
    ASSERT_EQ(edidCeaExtensionBlock(buffer_.edid()), buffer_.block(2));
    EXPECT_EQ(ceaCountBlocks(cea_, CeaTagVendorSpecific), 4u) << "the blocks before it are still found";
    EXPECT_EQ(ceaNextBlock(cea_, buffer_.block(2) + 100), nullptr);
    EXPECT_TRUE(ceaFindHdmiVsdb(cea_, 0).isEmpty());
    edidExercise(buffer_.edid());
}

TEST_F(CeaInLastBlock, HdmiFlagsAnnouncingFieldsPastTheBufferReadAsAbsent)
{
    // Payload of 6 ending at byte 126, every flag set: its byte 7 would be the buffer's byte 384.
    placeAt(120, "66 03 0c 00 10 00 ff");
    const HdmiVsdbView hdmi = ceaFindHdmiVsdb(cea_, 0);
    ASSERT_FALSE(hdmi.isEmpty());
    EXPECT_EQ(hdmiVsdbPhysicalAddress(hdmi), 0x1000);
    EXPECT_TRUE(hdmiVsdbDeepColor(hdmi, 2));
    EXPECT_EQ(hdmiVsdbMaxTmdsClock(hdmi), 0u);
    EXPECT_EQ(hdmiVsdbLatencyKind(hdmi), HdmiLatencyNone);
    EXPECT_FALSE(hdmiVsdbHdmiVideoPresent(hdmi));
    EXPECT_EQ(hdmiVsdbVicCount(hdmi), 0u);
    EXPECT_FALSE(hdmiVsdbIsCompliant(hdmi)) << "reserved bits of byte 5 are set";
    edidExercise(buffer_.edid());
}

TEST_F(CeaInLastBlock, HdmiVicsAnnouncedPastTheBufferReadAsZero)
{
    // HDMI video with 7 VICs announced; the payload ends after the VIC count byte.
    placeAt(116, "6a 03 0c 00 10 00 00 00 20 00 e0");
    const HdmiVsdbView hdmi = ceaFindHdmiVsdb(cea_, 0);
    ASSERT_FALSE(hdmi.isEmpty());
    EXPECT_TRUE(hdmiVsdbHdmiVideoPresent(hdmi));
    EXPECT_EQ(hdmiVsdbVicCount(hdmi), 7u);
    for (unsigned i = 0; i < 7; ++i) {
        EXPECT_EQ(hdmiVsdbVic(hdmi, i), 0) << i;
        EXPECT_FALSE(hdmiVsdbSetVic(hdmi, i, 1)) << i;
    }
    EXPECT_FALSE(hdmiVsdbIsCompliant(hdmi));
    EXPECT_EQ(hdmiVsdbFurther3dEntries(hdmi), nullptr);
    edidExercise(buffer_.edid());
}

TEST_F(CeaInLastBlock, HdmiForumFlagsPastTheBufferReadAsAbsent)
{
    placeAt(122, "64 d8 5d c4 01"); // version is the last byte of the collection
    const HfVsdbView forum = ceaFindHfVsdb(cea_);
    ASSERT_FALSE(forum.isEmpty());
    EXPECT_EQ(hfVsdbMaxTmdsRate(forum), 0u);
    EXPECT_FALSE(hfVsdbFlag(forum, HfScdcPresent));
    EXPECT_FALSE(hfVsdbDeepColor420(forum, 0));
    EXPECT_FALSE(hfVsdbSetMaxTmdsRate(forum, 600));
    edidExercise(buffer_.edid());
}

TEST_F(CeaInLastBlock, EmptyAudioBlockHasNoDescriptorToPointAt)
{
    // The first SAD position would be bytes 127-129 of the block: the last byte and two past it.
    placeAt(126, "20");
    const CeaAudioBlockView audio = ceaFindAudioBlock(cea_, 0);
    ASSERT_FALSE(audio.isEmpty());
    EXPECT_EQ(audioBlockSadCount(audio), 0u);
    EXPECT_TRUE(audioBlockSad(audio, 0).isEmpty());
    EXPECT_EQ(sadFormatCode(audioBlockSad(audio, 0)), 0);
    edidExercise(buffer_.edid());
}

TEST_F(CeaInLastBlock, ExtendedHeaderWithoutRoomForItsTag)
{
    // E0 at byte 126: an extended block of length 0, its tag byte would be the checksum.
    placeAt(126, "e0");
    EXPECT_EQ(ceaCountBlocks(cea_, CeaTagExtended), 1u);
    EXPECT_EQ(dataBlockExtendedTag(CeaDataBlockView(buffer_.block(2) + 126)), CeaExtNone);
    edidExercise(buffer_.edid());
}

TEST(DeclaredExtensions, EveryCountStaysInsideTheBuffer)
{
    for (unsigned count = 0; count < 256; ++count) {
        EdidBuffer buffer;
        buildCompliantBase13(buffer.edid());
        buffer[128] = 0xF0;
        buffer[256] = 0xF0;
        edidSetExtensionCount(buffer.edid(), count);
        edidFixChecksums(buffer.edid());
        EXPECT_EQ(edidExtensionIndex(buffer.edid(), 0x02), -1);
        EXPECT_EQ(edidExtensionIndex(buffer.edid(), 0xF0), count == 0 ? -1 : 0);
        EXPECT_EQ(edidFreeExtensionBlock(buffer.edid()), buffer.bytes());
        EXPECT_TRUE(edidIsValid(buffer.edid()));
        EXPECT_EQ(edidIsCompliant(buffer.edid()), count <= 2);
        edidExercise(buffer.edid());
    }
}

} // namespace
