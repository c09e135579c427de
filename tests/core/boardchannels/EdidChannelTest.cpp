/*
 * Tests the EDID channel in both directions. PbEdidTransmitter decides which 128-byte blocks of an
 * emulated EDID go to the board, and when. PbEdidReceiver checks the lengths in a received
 * EdidMessage before writing it to a storage slot. edidWith builds a buffer whose base block is
 * valid and counts its extensions, with chosen tag bytes in blocks 1 and 2. A CapturingOutput and
 * the recording Storage stand in for the link and the storage. Console output is captured where
 * the channel reports bad input.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChannelFixtures.hpp"
#include "PbEdid/Controller/Linux/PbEdid.hpp"
#include "PbEdid/EdidMessage.pb.h"
#include "boardlink/QxPbMessageType.hpp"
#include "edid/EdidStorageInterfaces.hpp"

namespace {

namespace T = QxPbMessageType;

// Three blocks: a valid base block counting `extensions`, then blocks 1 and 2 with the tags.
std::vector<uint8_t> edidWith(uint8_t extensions, uint8_t tag1, uint8_t tag2)
{
    // Blocks 1 and 2 get different fillers (i and 0x80+i) so a test can tell which block went out.
    // Only the base and block 1 checksums are fixed, after the tags are written.
    std::vector<uint8_t> bytes(kEdidBufferSize, 0);
    EdidHandle edid;
    edidInit(edid, bytes.data());
    edidInitHeader(edid);
    edidSetExtensionCount(edid, extensions);
    bytes[128] = tag1;
    bytes[256] = tag2;
    for (size_t i = 1; i < 127; ++i) {
        bytes[128 + i] = static_cast<uint8_t>(i);
        bytes[256 + i] = static_cast<uint8_t>(0x80 + i);
    }
    edidFixBlockChecksum(bytes.data());
    edidFixBlockChecksum(bytes.data() + 128);
    return bytes;
}

TEST(EdidTransmitter, SendsTheBlocksTheBoardNeedsOnlyOnceEnabled)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> edid;
        size_t length;
        int displayIdBlock; // -1: none
    };
    // The edid field follows the extension count: 128 bytes with none, 256 with one. A block
    // tagged 0x70 goes separately into displayid, taken from block 1 or block 2.
    const std::vector<Case> cases = {
        {"one block", edidWith(0, 0, 0), 128, -1},
        {"a CEA extension", edidWith(1, 0x02, 0), 256, -1},
        {"a DisplayID block behind a base block", edidWith(0, 0x70, 0), 128, 1},
        {"a CEA extension and a DisplayID block", edidWith(1, 0x02, 0x70), 256, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CapturingOutput output;
        // Sending starts disabled, yet resend still emits the stored message, which is empty
        // before any EDID is set.
        PbEdidTransmitter transmitter(&output, false);
        std::vector<uint8_t> bytes = c.edid;
        EdidHandle edid;
        edidInit(edid, bytes.data());
        // Nothing loaded yet: the empty stored message goes out all the same, sending disabled.
        transmitter.resend();
        ASSERT_EQ(output.sent().size(), 1u);
        EXPECT_EQ(output.sent()[0].type, T::Edid);
        EXPECT_TRUE(output.sent()[0].bytes.empty());
        output.clear();
        // setEdid sends nothing while disabled; the full message appears only on resend after
        // enabling.
        transmitter.setEdid(edid);
        EXPECT_TRUE(output.sent().empty());
        transmitter.setSendEnabled(true);
        transmitter.resend();
        ASSERT_EQ(output.sent().size(), 1u);
        EXPECT_EQ(output.sent()[0].type, T::Edid);
        const EdidMessage sent = output.at<EdidMessage>(0);
        EXPECT_EQ(sent.edid(), std::string(bytes.begin(), bytes.begin() + static_cast<long>(c.length)));
        EXPECT_EQ(sent.has_displayid(), c.displayIdBlock > 0);
        if (c.displayIdBlock > 0) {
            const auto start = bytes.begin() + c.displayIdBlock * 128;
            EXPECT_EQ(sent.displayid(), std::string(start, start + 128));
        }
        // No row sets a port hardware index, so the field must stay unset.
        EXPECT_FALSE(sent.has_porthardwareindex());
    }
}

TEST(EdidTransmitter, AnInvalidEdidIsReportedAndSentAllTheSame)
{
    CapturingOutput output;
    // Sending is enabled at construction here, so setEdid sends at once. Flipping byte 10 after
    // the checksum was fixed makes the base block invalid, and the only sign of that is the stdout
    // line.
    PbEdidTransmitter transmitter(&output, true);
    std::vector<uint8_t> bytes = edidWith(0, 0, 0);
    bytes[10] ^= 0xFF;
    EdidHandle edid;
    edidInit(edid, bytes.data());
    testing::internal::CaptureStdout();
    transmitter.setEdid(edid);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Invalid emulated EDID\n");
    EXPECT_EQ(output.sent().size(), 1u);
}

// Records a full kEdidBufferSize copy, the slot index and the number of writes. It returns a
// nonzero ErrorCode, yet the rows that write still expect no console output.
class Storage : public EdidStorageWriteInterface {
public:
    ErrorCode write(uint32_t index, const EdidHandle& edid) override
    {
        last.assign(edidBytes(edid), edidBytes(edid) + kEdidBufferSize);
        lastIndex = index;
        ++writes;
        return ErrorCode(2);
    }
    void addWriteCallback(EdidStorageWriteCallbackInterface*) override {}
    std::vector<uint8_t> last;
    uint32_t lastIndex = 0;
    int writes = 0;
};

TEST(EdidReceiver, FillsThreeBlocksAndRefusesWhatDoesNotFit)
{
    struct Case {
        const char* what;
        size_t edidLength;
        int displayIdLength; // -1: absent
        bool parsedOk;
        bool written;
    };
    // Accepted are EDID up to 384 bytes, alone or followed by exactly 128 DisplayID bytes, as long
    // as the total fits three blocks. Longer data, a DisplayID of another length, or a message
    // flagged as not parsed is refused with a log line and no write.
    const std::vector<Case> cases = {
        {"one block", 128, -1, true, true},
        {"three blocks", 384, -1, true, true},
        {"two blocks and a DisplayID block", 256, 128, true, true},
        {"four blocks", 512, -1, true, false},
        {"three blocks and a DisplayID block", 384, 128, true, false},
        {"a short DisplayID block", 128, 64, true, false},
        {"a long DisplayID block", 128, 200, true, false},
        {"a message that did not parse", 128, -1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Storage storage;
        PbEdidReceiver receiver(5, &storage);
        EdidMessage message;
        message.set_edid(std::string(c.edidLength, '\x11'));
        if (c.displayIdLength >= 0) {
            message.set_displayid(std::string(static_cast<size_t>(c.displayIdLength), '\x22'));
        }
        testing::internal::CaptureStdout();
        ASSERT_TRUE(deliver(receiver, T::Edid, message, c.parsedOk));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.written ? "" : "Got invalid EDID message\n");
        EXPECT_EQ(storage.writes, c.written ? 1 : 0);
        if (!c.written) {
            continue;
        }
        EXPECT_EQ(storage.lastIndex, 5u);
        // The expected buffer is the EDID bytes, then the DisplayID block right after them, then
        // zeros. For example, 256 EDID bytes put DisplayID at offsets 256 to 383.
        std::vector<uint8_t> expected(kEdidBufferSize, 0);
        std::fill(expected.begin(), expected.begin() + static_cast<long>(c.edidLength), 0x11);
        if (c.displayIdLength > 0) {
            std::fill(expected.begin() + static_cast<long>(c.edidLength),
                      expected.begin() + static_cast<long>(c.edidLength) + 128, 0x22);
        }
        EXPECT_EQ(storage.last, expected);
    }
}

} // namespace
