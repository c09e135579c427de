/*
 * Encodes and decodes RFC 6455 frames. decode calls readHeader, which checks that the header and
 * the whole payload are present and leaves the payload cursor, length form and masking key in the
 * codec's fields, then copies and unmasks the payload into the frame. copyPayload lets code that
 * calls readHeader itself copy straight into its own buffer. encode hands the work to the
 * stateless encodeParts and records the layout of the frame it wrote. Every refusal returns -1,
 * and encodeParts writes nothing when it refuses.
 */
#include "protocols/tcp/WebSocketFrame.hpp"

#include <cstring>
#include <new>

namespace {

constexpr uint8_t kFinBit = 0x80;
constexpr uint8_t kMaskBit = 0x80;
constexpr uint8_t kOpcodeBits = 0x0F;
constexpr uint8_t kLengthBits = 0x7F;
constexpr uint8_t kLength16 = 126;
constexpr uint8_t kLength64 = 127;
constexpr size_t kMaskLength = 4;

// Most significant byte first: the bytes 0x01 0x02 give 0x0102, which is 258.
uint64_t readBigEndian(const uint8_t* bytes, size_t count)
{
    uint64_t value = 0;
    for (size_t i = 0; i < count; ++i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

// Fills from the last byte backwards, so the lowest byte of value lands at bytes[count - 1]: 258
// with count 2 gives 0x01 0x02, and bits above count bytes are dropped.
void writeBigEndian(uint64_t value, uint8_t* bytes, size_t count)
{
    for (size_t i = count; i > 0; --i) {
        bytes[i - 1] = static_cast<uint8_t>(value & 0xFF);
        value >>= 8;
    }
}

// XOR with the key bytes in turn, as they stand on the wire.
void applyMask(const uint8_t* from, uint8_t* to, uint64_t count, uint32_t maskingKey)
{
    uint8_t key[kMaskLength];
    // readHeader and encodeParts also move the key with memcpy, so this restores the wire byte
    // order whatever the machine's byte order.
    std::memcpy(key, &maskingKey, kMaskLength);
    for (uint64_t i = 0; i < count; ++i) {
        // from and to may be the same buffer, as in decode's in-place unmasking, because each byte
        // is read before it is written.
        to[i] = static_cast<uint8_t>(from[i] ^ key[i % kMaskLength]);
    }
}

// The shortest length form that holds the payload length: 0 (7 bits), 2 or 8 extra bytes.
uint32_t extendedLengthFor(uint64_t payloadLength)
{
    // Example: 125 gives 0, 126 and 65535 give 2, 65536 gives 8.
    return payloadLength > 0xFFFF ? 8 : payloadLength < kLength16 ? 0 : 2;
}

} // namespace

WebSocketFrame::WebSocketFrame(const WebSocketFrame& other)
    : fin(other.fin), opcode(other.opcode), masked(other.masked), maskingKey(other.maskingKey)
{
    // Allocates a payload of its own, so the copy never shares storage with other.
    setPayload(other.payload.get(), other.payloadLength);
}

WebSocketFrame& WebSocketFrame::operator=(const WebSocketFrame& other)
{
    // Needed because setPayload releases the payload first, so copying from itself would read
    // freed memory.
    if (this != &other) {
        fin = other.fin;
        opcode = other.opcode;
        masked = other.masked;
        maskingKey = other.maskingKey;
        setPayload(other.payload.get(), other.payloadLength);
    }
    return *this;
}

bool WebSocketFrame::setPayload(const uint8_t* bytes, uint64_t length)
{
    // Released before any check, so every false return leaves the frame with no payload and length
    // 0.
    payload.reset();
    payloadLength = 0;
    // A null or empty source gives an empty payload and counts as success.
    if (bytes == nullptr || length == 0) {
        return true;
    }
    // Where size_t is narrower than 64 bits, such a length cannot be allocated or copied.
    if (length > SIZE_MAX) {
        return false;
    }
    payload.reset(new (std::nothrow) uint8_t[static_cast<size_t>(length)]);
    if (payload == nullptr) {
        return false;
    }
    std::memcpy(payload.get(), bytes, static_cast<size_t>(length));
    payloadLength = length;
    return true;
}

int64_t WebSocketFrameCodec::readHeader(const uint8_t* input, size_t length, uint64_t& payloadLength)
{
    if (input == nullptr || length < 2) {
        return -1;
    }
    const uint8_t shortLength = input[1] & kLengthBits;
    // The 7-bit field 126 means a 2-byte length follows, 127 an 8-byte one, and anything lower is
    // the length itself.
    extendedLengthSize_ = shortLength == kLength16 ? 2 : shortLength == kLength64 ? 8 : 0;
    masked_ = (input[1] & kMaskBit) != 0 ? 1 : 0;
    // Example: a masked frame with a 16-bit length has 2 + 2 + 4 = 8 header bytes.
    const size_t headerLength = 2 + extendedLengthSize_ + (masked_ != 0 ? kMaskLength : 0);
    if (length < headerLength) {
        return -1;
    }
    payloadLength = extendedLengthSize_ == 0 ? shortLength : readBigEndian(input + 2, extendedLengthSize_);
    // Compared by subtraction: a 64-bit length near its maximum must not wrap the sum.
    if (payloadLength > maxFrameLength - headerLength || payloadLength > length - headerLength) {
        return -1;
    }
    // Reset so that an unmasked frame carries no key over from the frame read before it.
    maskingKey_ = 0;
    if (masked_ != 0) {
        std::memcpy(&maskingKey_, input + 2 + extendedLengthSize_, kMaskLength);
    }
    // copyPayload reads from here, so the cursor is usable only while the caller's input buffer
    // is.
    input_ = input + headerLength;
    return static_cast<int64_t>(headerLength);
}

void WebSocketFrameCodec::copyPayload(uint8_t* to, uint64_t count) const
{
    if (masked_ != 0) {
        applyMask(input_, to, count, maskingKey_);
    } else if (count > 0) {
        std::memcpy(to, input_, static_cast<size_t>(count));
    }
}

int64_t WebSocketFrameCodec::decode(const uint8_t* input, size_t length, WebSocketFrame& frame)
{
    uint64_t payloadLength = 0;
    const int64_t headerLength = readHeader(input, length, payloadLength);
    if (headerLength < 0) {
        return -1;
    }
    // readHeader has already checked that at least two bytes are present, so input[0] is readable.
    frame.fin = (input[0] & kFinBit) != 0 ? 1 : 0;
    frame.opcode = input[0] & kOpcodeBits;
    frame.masked = masked_;
    frame.maskingKey = maskingKey_;
    // Copied as it stands, then unmasked in place.
    if (!frame.setPayload(input_, payloadLength)) {
        return -1;
    }
    if (masked_ != 0) {
        applyMask(frame.payload.get(), frame.payload.get(), payloadLength, maskingKey_);
    }
    // The bytes consumed: a 2-byte header with a 5-byte payload returns 7, the offset of the next
    // frame.
    return headerLength + static_cast<int64_t>(payloadLength);
}

int64_t WebSocketFrameCodec::encode(const WebSocketFrame& frame, uint8_t* output, size_t capacity)
{
    const int64_t written = encodeParts(frame.fin, frame.opcode, frame.masked, frame.maskingKey,
                                        frame.payload.get(), frame.payloadLength, output, capacity);
    if (written >= 0) {
        output_ = output;
        extendedLengthSize_ = extendedLengthFor(frame.payloadLength);
        masked_ = frame.masked != 0 ? 1 : 0;
        maskingKey_ = frame.maskingKey;
    }
    return written;
}

int64_t WebSocketFrameCodec::encodeParts(uint8_t fin, uint32_t opcode, uint32_t masked, uint32_t maskingKey,
                                         const uint8_t* payload, uint64_t payloadLength, uint8_t* output,
                                         size_t capacity)
{
    // Refuses a null output, room for less than the two fixed header bytes, or a payload length
    // without payload bytes.
    if (output == nullptr || capacity < 2 || (payload == nullptr && payloadLength > 0)) {
        return -1;
    }
    const uint32_t extendedLength = extendedLengthFor(payloadLength);
    const size_t headerLength = 2 + extendedLength + (masked != 0 ? kMaskLength : 0);
    // Compared by subtraction, as in readHeader, so a huge payloadLength cannot wrap the sum.
    if (capacity < headerLength || capacity - headerLength < payloadLength) {
        return -1;
    }
    // Clears the header, extended length and key bytes included, before its bits are ORed in.
    std::memset(output, 0, headerLength);
    output[0] = static_cast<uint8_t>((fin != 0 ? kFinBit : 0) | (opcode & kOpcodeBits));
    if (extendedLength == 0) {
        output[1] = static_cast<uint8_t>(payloadLength);
    } else {
        output[1] = extendedLength == 2 ? kLength16 : kLength64;
        writeBigEndian(payloadLength, output + 2, extendedLength);
    }
    if (masked != 0) {
        output[1] |= kMaskBit;
        std::memcpy(output + 2 + extendedLength, &maskingKey, kMaskLength);
        // Masks on the way into output, so the caller's payload stays unmasked.
        applyMask(payload, output + headerLength, payloadLength, maskingKey);
    } else if (payloadLength > 0) {
        std::memcpy(output + headerLength, payload, static_cast<size_t>(payloadLength));
    }
    // Example: an unmasked 200-byte payload takes 2 + 2 + 200 = 204 bytes.
    return static_cast<int64_t>(headerLength + payloadLength);
}
