/*
 * Tests the EDID container functions on an EdidBuffer whose blocks go up to block two. The
 * extension lookups are driven by byte 126 and the block tags. Other tests cover header set-up,
 * checksum repair, copying and clearing, and the validity and compliance verdicts. Each
 * parameterized case starts from a fresh buffer, applies one change and compares the functions'
 * answers with its expected fields. writeDisplayIdBlock adds a DisplayID section that satisfies
 * its own section and block checksums, so the counted and attached cases can rely on it.
 */
#include "edid/EdidContainer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "EdidTestSupport.hpp"
#include "edid/CeaLookups.hpp"
#include "edid/EdidBaseBlock.hpp"
#include "edid/EdidDescriptor.hpp"
#include "edid/EdidDisplayDescriptors.hpp"
#include "edid/RangeLimits.hpp"

namespace {

// Extension lookups: which block each family finds for a given byte 126 and block tags.
struct LookupCase {
    const char* name;
    unsigned count; // byte 126
    uint8_t tag1;
    uint8_t tag2;
    // Zero-based among extension blocks, so 0 means block 1; -1 means no CEA block is found.
    int ceaIndex;
    // Whether a DisplayID block lies among the blocks that byte 126 counts.
    bool displayIdCounted;
    unsigned displayIdBlock; // attached lookup; 0 = base block (none)
    unsigned freeBlock;      // 0 = base block (none)
};

class ExtensionLookup : public testing::TestWithParam<LookupCase> {};

TEST_P(ExtensionLookup, CountedAndAttachedFamiliesAnswerTheirOwnQuestion)
{
    const LookupCase& c = GetParam();
    EdidBuffer buffer;
    // Byte 126 is the declared extension count. Blocks 1 and 2 start at offsets 128 and 256, and
    // their first byte is the tag being varied.
    buffer[126] = static_cast<uint8_t>(c.count);
    buffer[128] = c.tag1;
    buffer[256] = c.tag2;
    const EdidHandle edid = buffer.edid();

    EXPECT_EQ(edidExtensionIndex(edid, kEdidCeaTag), c.ceaIndex);
    EXPECT_EQ(edidHasCeaExtension(edid), c.ceaIndex >= 0);
    // A missing CEA block has ceaIndex -1, so the expected pointer is block(0). The lookups answer
    // "none" with the base block, the same convention as the struct's block fields.
    EXPECT_EQ(edidCeaExtensionBlock(edid), buffer.block(static_cast<unsigned>(c.ceaIndex + 1)));
    EXPECT_EQ(edidHasDisplayIdExtension(edid), c.displayIdCounted);
    EXPECT_EQ(edidHasDisplayIdBlock(edid), c.displayIdBlock != 0);
    EXPECT_EQ(edidDisplayIdBlock(edid), buffer.block(c.displayIdBlock));
    EXPECT_EQ(edidFreeExtensionBlock(edid), buffer.block(c.freeBlock));
}

// Examples: count 1 with tags 0x70, 0x02 counts only block 1, so the CEA block in block 2 is not
// found while block 1 answers both DisplayID questions. Count 3 with an empty block 2 makes block
// 2 the first free block.
INSTANTIATE_TEST_SUITE_P(
    Blocks, ExtensionLookup,
    testing::Values(LookupCase{"UncountedDisplayIdIsOnlyAttached", 0, 0x70, 0x00, -1, false, 1, 0},
                    LookupCase{"CeaCountedDisplayIdAttachedBehindIt", 1, 0x02, 0x70, 0, false, 2, 0},
                    LookupCase{"DisplayIdCountedBeforeCea", 2, 0x70, 0x02, 1, true, 1, 0},
                    LookupCase{"CeaInBlockTwoNotCountedIsNotFound", 1, 0x70, 0x02, -1, true, 1, 0},
                    LookupCase{"CountedEmptyBlockIsFree", 1, 0x00, 0x00, -1, false, 0, 1},
                    LookupCase{"SecondCountedBlockFree", 2, 0x02, 0x00, 0, false, 0, 2},
                    // A display may declare any count; the lookups stop at the last block held.
                    LookupCase{"DeclaredCountBeyondBufferStopsAtBlockTwo", 255, 0xF0, 0xF0, -1, false, 0, 0},
                    LookupCase{"DeclaredCountBeyondBufferFindsBlockTwo", 200, 0xF0, 0x02, 1, false, 0, 0},
                    LookupCase{"ThreeDeclaredCeaInBlockOne", 3, 0x02, 0x00, 0, false, 0, 2}),
    [](const testing::TestParamInfo<LookupCase>& testInfo) { return std::string(testInfo.param.name); });

TEST(EdidContainer, InitHeaderThenFixChecksumsGivesChecksumSix)
{
    EdidBuffer buffer;
    // Filling with 0xAB first shows that edidInitHeader clears every byte after the header,
    // extension blocks included, and not only the bytes it writes.
    std::memset(buffer.bytes(), 0xAB, kEdidBufferSize);
    edidInitHeader(buffer.edid());
    for (size_t i = 8; i < kEdidBufferSize; ++i) {
        ASSERT_EQ(buffer[i], 0) << "byte " << i;
    }
    EXPECT_TRUE(edidHasValidHeader(buffer.edid()));
    edidFixChecksums(buffer.edid());
    // The header is six 0xFF bytes between two 0x00 bytes: 6 × 255 = 1530, low byte 0xFA, and 256
    // − 0xFA = 6 brings the block sum to zero.
    EXPECT_EQ(buffer[127], 0x06);
    EXPECT_TRUE(edidBaseChecksumValid(buffer.edid()));
}

TEST(EdidContainer, CopiesMoveAllBlocks)
{
    EdidBuffer source;
    for (size_t i = 0; i < kEdidBufferSize; ++i) {
        // i * 7 wraps modulo 256, so neighbouring bytes get different values and a shifted or
        // partial copy would not match.
        source[i] = static_cast<uint8_t>(i * 7);
    }
    EdidBuffer target;
    edidCopy(target.edid(), source.edid());
    EXPECT_EQ(std::memcmp(target.bytes(), source.bytes(), kEdidBufferSize), 0);
    std::vector<uint8_t> out(kEdidBufferSize);
    edidCopyOut(source.edid(), out.data());
    EXPECT_EQ(std::memcmp(out.data(), source.bytes(), kEdidBufferSize), 0);
    edidClear(target.edid());
    // std::count returns a signed difference type, hence the cast of the expected size.
    EXPECT_EQ(std::count(target.bytes(), target.bytes() + kEdidBufferSize, 0),
              static_cast<long>(kEdidBufferSize));
    // edidBytes hands back the same pointer the handle was made from, not a copy.
    EXPECT_EQ(edidBytes(target.edid()), target.bytes());
}

TEST(EdidContainer, ExtensionCountWriteRefusedAbove255)
{
    EdidBuffer buffer;
    // Byte 126 is one byte wide, so 255 is the largest count accepted. A refused write leaves the
    // old count in place.
    EXPECT_TRUE(edidSetExtensionCount(buffer.edid(), 255));
    EXPECT_EQ(edidExtensionCount(buffer.edid()), 255);
    EXPECT_FALSE(edidSetExtensionCount(buffer.edid(), 256));
    EXPECT_EQ(edidExtensionCount(buffer.edid()), 255);
}

// A section that passes the DisplayID rules: version 0x12, one product block, both checksums.
void writeDisplayIdBlock(uint8_t* block)
{
    // Clearing first leaves bytes 11 to 125 as zero padding, so the sums below depend only on the
    // bytes set here.
    std::memset(block, 0, kEdidBlockSize);
    block[0] = 0x70;
    block[1] = 0x12;
    block[2] = 0x79;
    block[3] = 0x03;
    const std::vector<uint8_t> product = hexBytes("00 00 03 41 42 43");
    std::memcpy(block + 5, product.data(), product.size());
    // Bytes 1 to 126 must sum to 0 mod 256. Here bytes 1 to 125 add up to 343 (low byte 87), so
    // byte 126 becomes 169 and the section sums to 512.
    unsigned sum = 0;
    for (size_t i = 1; i < 126; ++i) {
        sum += block[i];
    }
    block[126] = static_cast<uint8_t>(256 - (sum & 0xFF));
    // The block checksum covers byte 126 too, so it has to be fixed after the section checksum;
    // reversing the order would leave the block sum wrong.
    edidFixBlockChecksum(block);
}

// Each case changes a compliant EDID 1.3 with a CEA extension and states the verdicts.
struct VerdictCase {
    const char* name;
    // Applied to the freshly built buffer, before any checksum repair.
    std::function<void(EdidBuffer&)> change;
    // When false, any checksum damage the change makes is kept. When true, edidFixChecksums runs
    // so that only the structural change is judged.
    bool fixChecksums;
    bool valid;
    bool compliant;
};

class EdidVerdict : public testing::TestWithParam<VerdictCase> {};

TEST_P(EdidVerdict, ValidityAndCompliance)
{
    const VerdictCase& c = GetParam();
    EdidBuffer buffer;
    // Every case starts from the same EDID 1.3 base plus a CEA block holding four data blocks
    // given as hex.
    buildCompliantBase13(buffer.edid());
    addCeaExtension(buffer.edid(), {"23 09 07 07", "83 01 00 00", "65 03 0c 00 10 00", "42 10 04"});
    c.change(buffer);
    if (c.fixChecksums) {
        edidFixChecksums(buffer.edid());
    }
    EXPECT_EQ(edidIsValid(buffer.edid()), c.valid);
    EXPECT_EQ(edidIsCompliant(buffer.edid()), c.compliant);
}

void setDescriptor(EdidBuffer& buffer, unsigned index, const std::string& hex)
{
    // The hex string may be shorter than a descriptor; only its bytes are copied and the rest of
    // the slot keeps its old contents.
    const std::vector<uint8_t> bytes = hexBytes(hex);
    std::memcpy(edidDescriptorView(buffer.edid(), index).bytes(), bytes.data(), bytes.size());
}

// Overwrites a slot with a non-timing descriptor that carries no text, which is what the
// WithoutProductName cases rely on.
const std::string kDummy = "00 00 00 10 00 00 00 00 00 00 00 00 00 00 00 00 00 00";

// The checksum cases leave fixChecksums false so the flipped bit survives. Block 1's checksum is
// byte 255 and the CEA revision is byte 129.
INSTANTIATE_TEST_SUITE_P(
    Rules, EdidVerdict,
    testing::Values(
        VerdictCase{"CompliantAsBuilt", [](EdidBuffer&) {}, false, true, true},
        VerdictCase{"BrokenHeader", [](EdidBuffer& b) { b[3] = 0xFE; }, true, false, false},
        VerdictCase{"BaseChecksumWrong", [](EdidBuffer& b) { b[127] ^= 1; }, false, false, false},
        VerdictCase{"CeaChecksumWrong", [](EdidBuffer& b) { b[255] ^= 1; }, false, false, false},
        VerdictCase{"NoExtensionCountedIgnoresBlockOne",
                    [](EdidBuffer& b) {
                        // With count 0, block 1 is not counted, so its broken checksum neither
                        // fails validity nor gets repaired; the checksum test below shows
                        // uncounted blocks are left as they are.
                        b[126] = 0;
                        b[255] ^= 1;
                    },
                    true, true, true},
        VerdictCase{"OnlyDisplayIdCountedWithBadChecksumIsValid",
                    [](EdidBuffer& b) {
                        // Retagging block 1 as DisplayID and flipping byte 255 leaves it with a
                        // wrong block checksum. Validity still holds, but compliance fails.
                        b[128] = 0x70;
                        b[255] ^= 1;
                        edidFixBlockChecksum(b.bytes());
                    },
                    false, true, false},
        VerdictCase{"ThreeExtensionsDeclared", [](EdidBuffer& b) { b[126] = 3; }, true, true, false},
        VerdictCase{"WithoutProductNameOn13", [](EdidBuffer& b) { setDescriptor(b, 2, kDummy); }, true, true,
                    false},
        VerdictCase{"WithoutProductNameOn14",
                    [](EdidBuffer& b) {
                        // Dropping the product name fails 1.3 compliance but passes once the
                        // version is raised to 1.4.
                        setDescriptor(b, 2, kDummy);
                        versionSet(edidVersionView(b.edid()), 1, 4);
                    },
                    true, true, true},
        VerdictCase{"ManufacturerDescriptorHasNoKind",
                    [](EdidBuffer& b) {
                        // Slot 3 gets a descriptor with tag 0x05 and nothing else; the EDID stays
                        // valid but is not compliant.
                        setDescriptor(b, 3, "00 00 00 05 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
                    },
                    true, true, false},
        VerdictCase{"FirstDescriptorNotATimingOn13",
                    [](EdidBuffer& b) {
                        // The preferred timing moves from slot 0 to slot 3, leaving slot 0 without
                        // a timing, which 1.3 compliance rejects.
                        setDescriptor(b, 0, kDummy);
                        fillDtd1080p60(edidDescriptorView(b.edid(), 3).bytes());
                    },
                    true, true, false},
        VerdictCase{"TimingInDescriptorTwoOn13",
                    [](EdidBuffer& b) {
                        // The product name moves to slot 3 so it is still present. Only the timing
                        // in slot 2 changes, and that alone fails 1.3 compliance.
                        fillDtd1080p60(edidDescriptorView(b.edid(), 2).bytes());
                        textDescriptorInit(edidDescriptorView(b.edid(), 3), TextDescriptorProductName);
                    },
                    true, true, false},
        VerdictCase{"RangeLimitsWithCvtOn13",
                    [](EdidBuffer& b) {
                        // Slot 1 becomes CVT range limits, which 1.3 compliance rejects and the
                        // matching 1.4 case accepts.
                        const DescriptorView range = edidDescriptorView(b.edid(), 1);
                        rangeLimitsSetKind(range, RangeLimitsCvt);
                        cvtSupportInit(rangeLimitsCvtSupport(range));
                        cvtSupportSetPreferredRefresh(rangeLimitsCvtSupport(range), 60);
                    },
                    true, true, false},
        VerdictCase{"RangeLimitsWithCvtOn14",
                    [](EdidBuffer& b) {
                        const DescriptorView range = edidDescriptorView(b.edid(), 1);
                        rangeLimitsSetKind(range, RangeLimitsCvt);
                        cvtSupportInit(rangeLimitsCvtSupport(range));
                        cvtSupportSetPreferredRefresh(rangeLimitsCvtSupport(range), 60);
                        versionSet(edidVersionView(b.edid()), 1, 4);
                    },
                    true, true, true},
        VerdictCase{"CvtCodesDescriptorOn13",
                    [](EdidBuffer& b) { cvt3ByteDescriptorInit(edidDescriptorView(b.edid(), 3)); }, true,
                    true, false},
        VerdictCase{"CvtCodesDescriptorOn14",
                    [](EdidBuffer& b) {
                        // The CVT 3-byte code descriptor follows the same version split as the CVT
                        // range limits.
                        cvt3ByteDescriptorInit(edidDescriptorView(b.edid(), 3));
                        versionSet(edidVersionView(b.edid()), 1, 4);
                    },
                    true, true, true},
        VerdictCase{"VideoBlockWithVic118",
                    [](EdidBuffer& b) {
                        // The first short video descriptor is overwritten with VIC 118; the EDID
                        // stays valid but is not compliant.
                        CeaHandle cea;
                        ceaInit(cea, b.block(1));
                        dataBlockPayload(ceaFindVideoBlock(cea, 0))[0] = 118;
                    },
                    true, true, false},
        VerdictCase{"CeaRevisionTwo", [](EdidBuffer& b) { b[129] = 2; }, true, true, false},
        VerdictCase{"CountedDisplayIdSectionValid",
                    [](EdidBuffer& b) {
                        // Counting two extensions brings the DisplayID section in block 2 under
                        // the checks. With fixChecksums true, its checksums are rewritten after
                        // the change.
                        b[126] = 2;
                        writeDisplayIdBlock(b.block(2));
                    },
                    true, true, true},
        VerdictCase{"CountedDisplayIdSectionBroken",
                    [](EdidBuffer& b) {
                        b[126] = 2;
                        writeDisplayIdBlock(b.block(2));
                        // Byte 1 of block 2 is the version, written as 0x12. Since checksums are
                        // repaired afterwards, only the changed version can break compliance.
                        b[256 + 1] = 0x13;
                    },
                    true, true, false}),
    [](const testing::TestParamInfo<VerdictCase>& testInfo) { return std::string(testInfo.param.name); });

TEST(EdidChecksums, FixCoversCountedBlocksAndLeavesAttachedDisplayIdAlone)
{
    EdidBuffer buffer;
    buildCompliantBase13(buffer.edid());
    addCeaExtension(buffer.edid(), {"23 09 07 07"});
    writeDisplayIdBlock(buffer.block(2));
    buffer[256 + 10] ^= 0x55; // an attached block is not the EDID's to repair
    // The attached block's two checksum bytes are recorded after damaging it, to show the repair
    // leaves them untouched.
    const uint8_t attachedSection = buffer[256 + 126];
    const uint8_t attachedBlock = buffer[256 + 127];
    // Block 1 and the base block are damaged too, so both of their repairs can be seen.
    buffer[128 + 10] ^= 0x55;
    buffer[20] ^= 0x01;
    edidFixChecksums(buffer.edid());
    EXPECT_TRUE(edidBlockChecksumValid(buffer.block(0)));
    EXPECT_TRUE(edidBlockChecksumValid(buffer.block(1)));
    EXPECT_EQ(buffer[256 + 126], attachedSection);
    EXPECT_EQ(buffer[256 + 127], attachedBlock);

    // Counted, it gets both its section and its block checksum.
    edidSetExtensionCount(buffer.edid(), 2);
    edidFixChecksums(buffer.edid());
    // The section sum over bytes 1 to 126 is recomputed here, independently of the codec's own
    // check.
    unsigned section = 0;
    for (size_t i = 1; i <= 126; ++i) {
        section += buffer[256 + i];
    }
    EXPECT_EQ(section & 0xFF, 0u);
    EXPECT_TRUE(edidBlockChecksumValid(buffer.block(2)));
}

} // namespace
