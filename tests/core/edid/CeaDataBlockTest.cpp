/*
 * Tests the header view shared by all CEA data blocks. It checks how byte 0, and for tag 7 also
 * byte 1, give the tag, extended tag, lengths and payload start, and how the length setters stop
 * at the five-bit limit. It also checks that bit access and copying stay within the block the
 * header declares.
 */
#include "edid/CeaDataBlock.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "EdidTestSupport.hpp"

namespace {

struct HeaderCase {
    const char* hex;
    uint8_t tag;
    uint8_t extendedTag;
    uint8_t headerLength;
    uint8_t payloadLength;
    size_t payloadOffset;
    bool headerValid;
};

class DataBlockHeader : public testing::TestWithParam<HeaderCase> {};

TEST_P(DataBlockHeader, ReadsTheHeaderByte)
{
    const HeaderCase& c = GetParam();
    std::vector<uint8_t> bytes = hexBytes(c.hex);
    bytes.resize(40);
    const CeaDataBlockView block(bytes.data());
    EXPECT_EQ(dataBlockTag(block), c.tag);
    EXPECT_EQ(dataBlockExtendedTag(block), c.extendedTag);
    EXPECT_EQ(dataBlockHeaderLength(block), c.headerLength);
    EXPECT_EQ(dataBlockPayloadLength(block), c.payloadLength);
    EXPECT_EQ(dataBlockPayload(block), bytes.data() + c.payloadOffset);
    EXPECT_EQ(dataBlockHeaderValid(block), c.headerValid);
}

// Byte 0 holds the tag in its top three bits and the length in the low five, so 0x4B is tag 2 with
// length 11. With tag 7, byte 1 is the extended tag and counts in the length, so "e3 05" has a
// two-byte payload at offset 2. Reserved tags 0 and 6 read as tag 0 and unlisted extended tags as
// 255, and both fail the check; "e0" leaves no room for an extended tag at all.
INSTANTIATE_TEST_SUITE_P(Headers, DataBlockHeader,
                         testing::Values(HeaderCase{"23 09 07 07", 1, 255, 3, 3, 1, true},
                                         HeaderCase{"4b 10", 2, 255, 11, 11, 1, true},
                                         HeaderCase{"65 03 0c 00", 3, 255, 5, 5, 1, true},
                                         HeaderCase{"83 01", 4, 255, 3, 3, 1, true},
                                         HeaderCase{"a3 00", 5, 255, 3, 3, 1, true},
                                         HeaderCase{"c3 00", 0, 255, 3, 3, 1, false}, // reserved tag 6
                                         HeaderCase{"03 00", 0, 255, 3, 3, 1, false},
                                         HeaderCase{"e3 05 c1 00", 7, 5, 3, 2, 2, true},
                                         HeaderCase{"e2 0f 01", 7, 15, 2, 1, 2, true},
                                         HeaderCase{"e1 20", 7, 32, 1, 0, 2, true},
                                         HeaderCase{"e3 07 00 00", 7, 255, 3, 2, 2, false}, // unlisted
                                         HeaderCase{"e3 13 00 00", 7, 255, 3, 2, 2, false},
                                         HeaderCase{"e0 05", 7, 255, 0, 0, 2, false}));

TEST(DataBlock, PayloadLengthIsCappedByTheHeaderLength)
{
    uint8_t bytes[40] = {};
    const CeaDataBlockView block(bytes);
    dataBlockInit(block, CeaTagVideo);
    // 0x40 is tag 2 with length 0; 31 turns it into 0x5F, and 32 is refused without touching it.
    EXPECT_EQ(bytes[0], 0x40);
    EXPECT_TRUE(dataBlockSetPayloadLength(block, 31));
    EXPECT_FALSE(dataBlockSetPayloadLength(block, 32));
    EXPECT_EQ(bytes[0], 0x5F);
    // After re-init as extended colorimetry the header is 0xE1 0x05, with the extended tag making
    // a header length of 1 and an empty payload. 30 payload bytes then make the block 1 + 31 = 32
    // bytes.
    dataBlockInitExtended(block, CeaExtColorimetry);
    EXPECT_EQ(bytes[0], 0xE1);
    EXPECT_EQ(bytes[1], 0x05);
    EXPECT_EQ(dataBlockPayloadLength(block), 0);
    EXPECT_TRUE(dataBlockSetPayloadLength(block, 30));
    EXPECT_FALSE(dataBlockSetPayloadLength(block, 31)) << "the extended tag counts in the header length";
    EXPECT_EQ(dataBlockSize(block), 32u);
}

TEST(DataBlock, BitOperationsStayInsideThePayload)
{
    // Header length 2 leaves a one-byte payload at byte 2; bytes 3 and 4 lie outside it.
    std::vector<uint8_t> bytes = hexBytes("e2 05 00 00 ff");
    const CeaDataBlockView block(bytes.data());
    EXPECT_TRUE(dataBlockSetBits(block, 0, 0x81));
    EXPECT_EQ(bytes[2], 0x81);
    EXPECT_TRUE(dataBlockTestBits(block, 0, 0x81));
    // TestBits needs every bit of the mask to be set, so 0x83 fails because bit 1 is clear.
    EXPECT_FALSE(dataBlockTestBits(block, 0, 0x83));
    EXPECT_TRUE(dataBlockClearBits(block, 0, 0x01));
    EXPECT_EQ(bytes[2], 0x80);
    EXPECT_FALSE(dataBlockSetBits(block, 1, 0x01)) << "payload byte 1 is the next block's";
    EXPECT_EQ(bytes[3], 0x00);
    // Index 2 is refused for test and clear as well, and the 0xFF outside the block stays. Reads
    // past the payload give 0 and a null field.
    EXPECT_FALSE(dataBlockTestBits(block, 2, 0xFF));
    EXPECT_FALSE(dataBlockClearBits(block, 2, 0xFF));
    EXPECT_EQ(bytes[4], 0xFF);
    EXPECT_EQ(dataBlockPayloadByte(block, 1), 0);
    EXPECT_EQ(dataBlockPayloadField(block, 1), nullptr);
}

TEST(DataBlock, CopyOutNeedsRoomForTheWholeBlock)
{
    std::vector<uint8_t> bytes = hexBytes("e3 06 01 02 03 99");
    const CeaDataBlockView block(bytes.data());
    uint8_t out[8] = {};
    // The block is 4 bytes, byte 0 plus header length 3. A 3-byte destination is refused with
    // nothing written, and a 4-byte one receives exactly the block, not the 03 and 99 after it.
    EXPECT_FALSE(dataBlockCopyOut(block, out, 3));
    EXPECT_EQ(out[0], 0);
    EXPECT_TRUE(dataBlockCopyOut(block, out, 4));
    EXPECT_EQ(std::vector<uint8_t>(out, out + 5), hexBytes("e3 06 01 02 00"));
}

} // namespace
