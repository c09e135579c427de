/*
 * Tests the WebSocket frame codec directly on byte vectors. The cases cover the standard's sample
 * frames, the three payload length forms in both directions, waiting on incomplete input, refusal
 * of oversized lengths and too-small outputs, and the copy semantics of WebSocketFrame. The
 * helpers build final text frames, encode them into a scratch buffer trimmed to the reported
 * length, and read decoded payloads back as text.
 */
#include "protocols/tcp/WebSocketFrame.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Encodes into a buffer of the given capacity and trims it to the length encode returns. A
// negative return, as from a buffer that is too small, yields an empty vector, which the callers'
// size checks then catch.
Bytes encoded(WebSocketFrameCodec& codec, const WebSocketFrame& frame, size_t capacity)
{
    Bytes out(capacity);
    const int64_t length = codec.encode(frame, out.data(), out.size());
    out.resize(length < 0 ? 0 : static_cast<size_t>(length));
    return out;
}

// Builds a final text frame; the key is only used when masked is set.
WebSocketFrame textFrame(const std::string& text, bool masked, uint32_t key = 0)
{
    WebSocketFrame frame;
    frame.fin = 1;
    frame.opcode = webSocketText;
    frame.masked = masked ? 1 : 0;
    frame.maskingKey = key;
    frame.setPayload(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    return frame;
}

// The masked examples compare this against plain text, so decode leaves the payload unmasked.
std::string payloadOf(const WebSocketFrame& frame)
{
    return std::string(reinterpret_cast<const char*>(frame.payload.get()),
                       static_cast<size_t>(frame.payloadLength));
}

} // namespace

// The examples of RFC 6455 section 5.7, byte for byte.
TEST(WebSocketFrameCodecTest, DecodesTheStandardsExamples)
{
    struct Example {
        const char* name;
        Bytes wire;
        uint32_t opcode;
        uint64_t payloadLength;
        std::string payloadStart;
    };
    const std::vector<Example> examples = {
        {"unmasked Hello", {0x81, 0x05, 0x48, 0x65, 0x6c, 0x6c, 0x6f}, webSocketText, 5, "Hello"},
        {"masked Hello",
         {0x81, 0x85, 0x37, 0xfa, 0x21, 0x3d, 0x7f, 0x9f, 0x4d, 0x51, 0x58},
         webSocketText,
         5,
         "Hello"},
        {"unmasked ping", {0x89, 0x05, 0x48, 0x65, 0x6c, 0x6c, 0x6f}, webSocketPing, 5, "Hello"},
        {"first fragment", {0x01, 0x03, 0x48, 0x65, 0x6c}, webSocketText, 3, "Hel"},
    };
    for (const Example& example : examples) {
        SCOPED_TRACE(example.name);
        WebSocketFrameCodec codec;
        WebSocketFrame frame;
        // decode returns the number of bytes the frame took. Each example is exactly one frame, so
        // that number equals the whole wire length.
        ASSERT_EQ(codec.decode(example.wire.data(), example.wire.size(), frame),
                  static_cast<int64_t>(example.wire.size()));
        EXPECT_EQ(frame.opcode, example.opcode);
        // Fin is the top bit of the first byte: the fragment example starts with 0x01 and expects
        // 0, while the others expect 1.
        EXPECT_EQ(frame.fin, (example.wire[0] & 0x80) ? 1 : 0);
        EXPECT_EQ(frame.payloadLength, example.payloadLength);
        EXPECT_EQ(payloadOf(frame), example.payloadStart);
    }
}

TEST(WebSocketFrameCodecTest, EncodesTheStandardsExamples)
{
    WebSocketFrameCodec codec;
    EXPECT_EQ(encoded(codec, textFrame("Hello", false), 64),
              (Bytes{0x81, 0x05, 0x48, 0x65, 0x6c, 0x6c, 0x6f}));
    // The key's bytes stand in wire order.
    const uint8_t key[4] = {0x37, 0xfa, 0x21, 0x3d};
    uint32_t keyWord = 0;
    std::memcpy(&keyWord, key, 4);
    EXPECT_EQ(encoded(codec, textFrame("Hello", true, keyWord), 64),
              (Bytes{0x81, 0x85, 0x37, 0xfa, 0x21, 0x3d, 0x7f, 0x9f, 0x4d, 0x51, 0x58}));
}

// Each payload length takes the shortest length form, and decodes back whole.
TEST(WebSocketFrameCodecTest, LengthFormsRoundTrip)
{
    struct Case {
        size_t length;
        uint8_t lengthByte;
        size_t headerLength; // unmasked
    };
    // Lengths up to 125 sit in the 7-bit field itself, giving a 2-byte header. Lengths 126 through
    // 65535 put 126 there plus a 16-bit length, giving 4 bytes. Larger lengths put 127 plus a
    // 64-bit length, giving 10 bytes. The pairs 125/126 and 65535/65536 sit on each boundary.
    const Case cases[] = {{0, 0, 2},     {1, 1, 2},       {125, 125, 2},    {126, 126, 4},
                          {127, 126, 4}, {65535, 126, 4}, {65536, 127, 10}, {131126, 127, 10}};
    for (const Case& c : cases) {
        for (bool masked : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.length << (masked ? " masked" : " unmasked"));
            std::string text(c.length, '\0');
            for (size_t i = 0; i < text.size(); ++i) {
                text[i] = static_cast<char>('a' + i % 26);
            }
            WebSocketFrameCodec codec;
            const Bytes wire = encoded(codec, textFrame(text, masked, 0x12345678), c.length + 32);
            // A mask adds its 4-byte key, e.g. 65536 masked: 10 + 4 + 65536 = 65550 bytes.
            const size_t header = c.headerLength + (masked ? 4 : 0);
            ASSERT_EQ(wire.size(), header + c.length);
            EXPECT_EQ(wire[1] & 0x7F, c.lengthByte);
            EXPECT_EQ((wire[1] & 0x80) != 0, masked);

            WebSocketFrame back;
            ASSERT_EQ(codec.decode(wire.data(), wire.size(), back), static_cast<int64_t>(wire.size()));
            EXPECT_EQ(back.masked, masked ? 1u : 0u);
            EXPECT_EQ(payloadOf(back), text);
        }
    }
}

// A frame is decoded only once its last byte is there; until then every prefix waits.
TEST(WebSocketFrameCodecTest, EveryIncompletePrefixWaits)
{
    for (size_t length : {0, 5, 126, 70000}) {
        WebSocketFrameCodec codec;
        const Bytes wire = encoded(codec, textFrame(std::string(length, 'q'), true, 0xA1B2C3D4), length + 32);
        ASSERT_FALSE(wire.empty());
        // Every prefix below 32 bytes is tried, which covers each header form with its key. Beyond
        // that, steps of 997 keep the 70000-byte case quick while still landing inside the
        // payload.
        for (size_t prefix = 0; prefix < wire.size(); prefix += (prefix < 32 ? 1 : 997)) {
            WebSocketFrame frame;
            EXPECT_EQ(codec.decode(wire.data(), prefix, frame), -1)
                << "length " << length << " prefix " << prefix;
        }
        // Bytes behind the frame are not part of it.
        Bytes longer = wire;
        // One extra byte, the start of a following frame, must not change the count decode
        // reports.
        longer.push_back(0x81);
        WebSocketFrame frame;
        EXPECT_EQ(codec.decode(longer.data(), longer.size(), frame), static_cast<int64_t>(wire.size()));
    }
}

// A 64-bit length that makes the frame longer than 4 GiB is refused from the header alone,
// whatever length the caller claims: the sum must not wrap.
TEST(WebSocketFrameCodecTest, RefusesFramesBeyondFourGibibytes)
{
    // 0xFFFFFFF6 plus the 10-byte header is exactly 2^32 bytes. The two largest values lie within
    // 14 bytes of 2^64, the longest header with a mask.
    for (uint64_t payloadLength : {uint64_t{0xFFFFFFFF}, uint64_t{0xFFFFFFF6}, uint64_t{1} << 40,
                                   uint64_t{0xFFFFFFFFFFFFFFFF}, uint64_t{0xFFFFFFFFFFFFFFF2}}) {
        // 0x82 is a final binary frame, and 0x7F selects the 64-bit length, written below most
        // significant byte first. No mask and no payload follow.
        Bytes header = {0x82, 0x7F};
        for (int shift = 56; shift >= 0; shift -= 8) {
            header.push_back(static_cast<uint8_t>(payloadLength >> shift));
        }
        WebSocketFrameCodec codec;
        WebSocketFrame frame;
        // The claimed length is never read beyond the header: the check comes first.
        EXPECT_EQ(codec.decode(header.data(), SIZE_MAX, frame), -1) << payloadLength;
    }
}

TEST(WebSocketFrameCodecTest, EncodingRefusesASmallOutputWholly)
{
    for (size_t length : {0, 125, 126, 65536}) {
        WebSocketFrameCodec codec;
        const WebSocketFrame frame = textFrame(std::string(length, 'z'), true, 7);
        const size_t needed = encoded(codec, frame, length + 32).size();
        // One byte short of what the frame needs. The 0xEE fill shows that a refused encode writes
        // nothing at all.
        Bytes out(needed - 1, 0xEE);
        EXPECT_EQ(codec.encode(frame, out.data(), out.size()), -1) << length;
        EXPECT_EQ(out, Bytes(needed - 1, 0xEE)) << "nothing written for " << length;
    }
    WebSocketFrameCodec codec;
    uint8_t one = 0;
    // Even an empty unmasked frame needs two header bytes, so a single byte of output is refused.
    EXPECT_EQ(codec.encode(textFrame("", false), &one, 1), -1);
}

TEST(WebSocketFrameTest, CopiesOwnTheirPayload)
{
    WebSocketFrame original = textFrame("payload", true, 99);
    // Copy construction and copy assignment each give the copy its own payload buffer. Changing
    // the original afterwards leaves the copy alone, and after assignment the two pointers still
    // differ.
    WebSocketFrame copy(original);
    original.setPayload(reinterpret_cast<const uint8_t*>("other"), 5);
    EXPECT_EQ(payloadOf(copy), "payload");
    EXPECT_EQ(copy.maskingKey, 99u);
    copy = original;
    EXPECT_EQ(payloadOf(copy), "other");
    EXPECT_NE(copy.payload.get(), original.payload.get());
}
