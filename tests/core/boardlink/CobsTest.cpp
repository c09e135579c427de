/*
 * Round-trips payloads through CobsFrameEncoder and CobsDecoder over one shared ByteRingBuffer.
 * The tests pin the exact wire bytes and how idle, damaged, partial or overflowing input is
 * handled. The wire cases show each frame as the COBS encoding of the payload's 8-bit sum, a zero
 * byte, then the payload, closed by a zero delimiter. The fixture's encode drains the ring it
 * wrote to, so feed has to come after it. decodeNext calls beginFrame, decode and finishFrame in
 * that order, and the checksum verdict arrives only once the payload is out.
 */
#include <gtest/gtest.h>

#include <vector>

#include "AlignedBuffer.hpp"
#include "boardlink/ByteRingBuffer.hpp"
#include "boardlink/CobsDecoder.hpp"
#include "boardlink/CobsFrameEncoder.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

class Cobs : public ::testing::Test {
protected:
    // Encodes into the fixture's ring, then reads every byte back out, so the ring is empty again
    // for feed.
    Bytes encode(const Bytes& payload)
    {
        CobsFrameEncoder encoder(&ring);
        encoder.begin(true);
        encoder.write(payload.data(), static_cast<uint32_t>(payload.size()));
        encoder.end();
        Bytes wire(ring.getUsedSpace());
        ring.read(wire.data(), static_cast<uint32_t>(wire.size()));
        return wire;
    }
    void feed(const Bytes& wire)
    {
        ring.writeAndCommit(wire.data(), static_cast<uint32_t>(wire.size()), true);
    }
    // The next frame's payload, and whether its checksum matched; false when none began.
    bool decodeNext(Bytes& payload, bool& checksumOk)
    {
        CobsDecoder decoder(&ring);
        if (!decoder.beginFrame(true)) {
            return false;
        }
        // The output is sized by remaining(), then trimmed to the count decode reports.
        payload.assign(decoder.remaining(), 0);
        payload.resize(decoder.decode(payload.data(), static_cast<uint32_t>(payload.size())));
        checksumOk = decoder.finishFrame();
        return true;
    }

    AlignedBuffer buffer{4096};
    // log2Size 12 gives a 4096-byte ring with 4095 usable bytes, shared by encode, feed and
    // decodeNext.
    ByteRingBuffer ring{buffer.get(), 12};
};

// With first = 1 the values cycle through 1..250 and are never zero, so long runs must be split
// into 254-byte groups. For example, run(255)[254] = 1 + 254 % 250 = 5.
Bytes run(size_t n, uint8_t first = 1)
{
    Bytes bytes(n);
    for (size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<uint8_t>(first + i % 250);
    }
    return bytes;
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

struct WireCase {
    const char* name;
    Bytes payload;
    Bytes wire;
};

class CobsWire : public Cobs, public ::testing::WithParamInterface<WireCase> {};

TEST_P(CobsWire, EncodesToTheWireBytesAndDecodesBack)
{
    EXPECT_EQ(encode(GetParam().payload), GetParam().wire);
    feed(GetParam().wire);
    Bytes payload;
    bool checksumOk = false;
    ASSERT_TRUE(decodeNext(payload, checksumOk));
    EXPECT_EQ(payload, GetParam().payload);
    EXPECT_TRUE(checksumOk);
    EXPECT_TRUE(ring.isEmpty());
}

uint8_t sum(const Bytes& bytes)
{
    uint8_t s = 0;
    for (uint8_t b : bytes) {
        s = static_cast<uint8_t>(s + b);
    }
    return s;
}

// ZeroInside: the sum 0x41 + 0x42 = 0x83, followed by a zero, gives the group 02 83. The payload,
// split at its zero, gives 02 41 and 02 42, then the delimiter follows. Empty and
// SumZeroSingleZeroByte start with 01 because their sum byte is zero. Run254 fills one 0xFF group
// with 254 non-zero bytes, closed by an empty 01 group. Run255 spills its last byte, 5, into a 02
// group.
INSTANTIATE_TEST_SUITE_P(
    Frames, CobsWire,
    ::testing::Values(WireCase{"ZeroInside", {0x41, 0x00, 0x42}, {0x02, 0x83, 0x02, 0x41, 0x02, 0x42, 0x00}},
                      WireCase{"SumZeroSingleZeroByte", {0x00}, {0x01, 0x01, 0x01, 0x01, 0x00}},
                      WireCase{"Empty", {}, {0x01, 0x01, 0x01, 0x00}},
                      WireCase{"TrailingZero", {0x05, 0x00}, {0x02, 0x05, 0x02, 0x05, 0x01, 0x00}},
                      WireCase{"Run254", run(254),
                               concat({{0x02, sum(run(254)), 0xFF}, run(254), {0x01, 0x00}})},
                      WireCase{"Run255", run(255),
                               concat({{0x02, sum(run(255)), 0xFF}, run(254), {0x02, run(255)[254], 0x00}})}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(Cobs, LongMixedPayloadRoundTrips)
{
    Bytes payload;
    // A zero at each index divisible by 97 mixes many short groups into a frame far longer than
    // one group.
    for (int i = 0; i < 3000; ++i) {
        payload.push_back(i % 97 == 0 ? 0 : static_cast<uint8_t>(i * 7));
    }
    feed(encode(payload));
    Bytes out;
    bool checksumOk = false;
    ASSERT_TRUE(decodeNext(out, checksumOk));
    EXPECT_EQ(out, payload);
    EXPECT_TRUE(checksumOk);
    // maxEncodedSize bounds the encoding, allowing one byte over.
    EXPECT_LE(encode(payload).size(), CobsFrameEncoder::maxEncodedSize(3000) + 1);
}

TEST_F(Cobs, IdleZerosAndDamagedFramesAreSkipped)
{
    const Bytes good{0x02, 0x83, 0x02, 0x41, 0x02, 0x42, 0x00};
    // Idle fill, a 01 02 header, a short frame, a bad first code, then a good frame.
    feed(concat(
        {{0, 0, 0}, {0x01, 0x02, 0x03, 0x41, 0x00}, {0x02, 0x00}, {0x07, 0x07, 0x07, 0x00}, {0, 0}, good}));
    Bytes payload;
    bool checksumOk = false;
    CobsDecoder decoder(&ring);
    // The leading idle zeros are skipped, then the 01 02 frame is dropped as BadHeader. Each
    // failed beginFrame consumes the frame it dropped, so the next call starts at the following
    // one.
    EXPECT_FALSE(decoder.beginFrame(true));
    EXPECT_EQ(decoder.lastDrop(), CobsDecoder::Drop::BadHeader);
    EXPECT_FALSE(decoder.beginFrame(true));
    // 02 00 carries a single byte before its delimiter, which is too few for a frame.
    EXPECT_EQ(decoder.lastDrop(), CobsDecoder::Drop::TooShort);
    EXPECT_FALSE(decoder.beginFrame(true));
    EXPECT_EQ(decoder.lastDrop(), CobsDecoder::Drop::BadHeader);
    // The two zeros between frames are skipped like the idle fill, so the good frame decodes.
    ASSERT_TRUE(decodeNext(payload, checksumOk));
    EXPECT_EQ(payload, (Bytes{0x41, 0x00, 0x42}));
    // The ring is drained, so no frame begins.
    EXPECT_FALSE(decodeNext(payload, checksumOk));
}

TEST_F(Cobs, ChecksumMismatchIsReportedAfterDecoding)
{
    // The sum byte reads 0x84 where the payload sums to 0x83.
    feed({0x02, 0x84, 0x02, 0x41, 0x02, 0x42, 0x00});
    Bytes payload;
    bool checksumOk = true;
    ASSERT_TRUE(decodeNext(payload, checksumOk));
    EXPECT_EQ(payload, (Bytes{0x41, 0x00, 0x42}));
    // The payload still comes out and the frame is consumed; only finishFrame reports the
    // mismatch.
    EXPECT_FALSE(checksumOk);
    EXPECT_TRUE(ring.isEmpty());
}

TEST(CobsRing, FullRingWithoutDelimiterIsEmptied)
{
    AlignedBuffer buffer(16);
    ByteRingBuffer ring(buffer.get(), 4);
    const Bytes garbage(15, 0x33);
    ring.writeAndCommit(garbage.data(), 15, true);
    CobsDecoder decoder(&ring);
    // 15 bytes fill the 16-byte ring without a delimiter, so no further byte could end the frame.
    // The decoder reports Overflow and empties the ring rather than waiting.
    EXPECT_FALSE(decoder.beginFrame(true));
    EXPECT_EQ(decoder.lastDrop(), CobsDecoder::Drop::Overflow);
    EXPECT_TRUE(ring.isEmpty());
}

// Mends frames committed without their first bytes: a frame begun in a full ring must be
// refused by its sender even when room frees up before its pieces are written (the link
// thread takes bytes out meanwhile), so begin tells whether its header and code byte went in.
TEST(CobsRing, BeginTellsWhetherTheFramesFirstBytesFitMendsFramesSentWithoutTheirHeader)
{
    // Only with 3 free bytes does begin succeed. For example, with free = 2 the filler is 13 bytes
    // and begin returns false.
    for (const uint32_t free : {0u, 1u, 2u, 3u}) {
        AlignedBuffer buffer(16);
        ByteRingBuffer ring(buffer.get(), 4);
        const Bytes filler(15 - free, 0x33);
        ring.writeAndCommit(filler.data(), static_cast<uint32_t>(filler.size()), true);
        CobsFrameEncoder encoder(&ring);
        EXPECT_EQ(encoder.begin(true), free == 3) << free;
        // abort rolls back whatever begin put, so used and uncommitted free space return to what
        // the filler left.
        encoder.abort();
        EXPECT_EQ(ring.getUsedSpace(), filler.size()) << free;
        EXPECT_EQ(ring.getUncommittedFreeSpace(), free) << free;
    }
}

TEST(CobsRing, IncompleteFrameWaitsForItsDelimiter)
{
    AlignedBuffer buffer(16);
    ByteRingBuffer ring(buffer.get(), 4);
    const Bytes part{0x02, 0x83, 0x02, 0x41};
    ring.writeAndCommit(part.data(), 4, true);
    CobsDecoder decoder(&ring);
    // With no delimiter yet and room still left, the decoder reports NoFrame and leaves the bytes
    // for a later call.
    EXPECT_FALSE(decoder.beginFrame(true));
    EXPECT_EQ(decoder.lastDrop(), CobsDecoder::Drop::NoFrame);
    EXPECT_EQ(ring.getUsedSpace(), 4u) << "nothing consumed";
}

} // namespace
