#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Frame opcodes of RFC 6455 section 5.2.
enum WebSocketOpcode : uint32_t {
    webSocketContinuation = 0,
    webSocketText = 1,
    webSocketBinary = 2,
    webSocketClose = 8,
    webSocketPing = 9,
    webSocketPong = 10,
};

// One decoded or to-be-encoded frame. Copies copy the payload.
struct WebSocketFrame {
    WebSocketFrame() = default;
    WebSocketFrame(const WebSocketFrame& other);
    WebSocketFrame& operator=(const WebSocketFrame& other);
    ~WebSocketFrame() = default;

    // Replaces the payload with a copy of length bytes; false (payload empty) when it cannot
    // be allocated.
    bool setPayload(const uint8_t* bytes, uint64_t length);

    uint8_t fin = 0;
    uint32_t opcode = 0;
    uint32_t masked = 0;     // 0 or 1
    uint32_t maskingKey = 0; // the four key bytes in wire order
    std::unique_ptr<uint8_t[]> payload;
    uint64_t payloadLength = 0;
};

// The state of one encode or decode call. The wire layout is RFC 6455 section 5.2: FIN and
// opcode, MASK and a 7-bit length (126: 16-bit length follows, 127: 64-bit), the masking key
// when MASK is set, then the payload XORed with the key.
class WebSocketFrameCodec {
public:
    // Frames are at most this long on the wire, header included.
    static constexpr uint64_t maxFrameLength = 0xFFFFFFFFu;
    static constexpr size_t maxHeaderLength = 14;

    // One frame from the start of input: its length on the wire, or -1 while input does not
    // hold a whole frame (or the frame is longer than maxFrameLength). A client frame without
    // mask is accepted. The payload is stored unmasked; -1 as well when it cannot be allocated.
    int64_t decode(const uint8_t* input, size_t length, WebSocketFrame& frame);
    // The frame on the wire (masked with its key when its masked flag is set): the length
    // written, or -1 when capacity is too small (nothing written).
    int64_t encode(const WebSocketFrame& frame, uint8_t* output, size_t capacity);
    // encode for a payload held elsewhere; keeps no state, so any thread may call it.
    static int64_t encodeParts(uint8_t fin, uint32_t opcode, uint32_t masked, uint32_t maskingKey,
                               const uint8_t* payload, uint64_t payloadLength, uint8_t* output,
                               size_t capacity);

protected:
    // The header of the frame at input: fills the length and mask fields of the codec, and
    // returns the header length with the payload length in payloadLength, or -1 while the
    // header or its payload is incomplete or the frame is too long.
    int64_t readHeader(const uint8_t* input, size_t length, uint64_t& payloadLength);
    // Copies count payload bytes from the input cursor to to, unmasking them when the frame
    // read last was masked.
    void copyPayload(uint8_t* to, uint64_t count) const;

    const uint8_t* input_ = nullptr; // payload of the frame read last
    uint8_t* output_ = nullptr;
    uint32_t extendedLengthSize_ = 0; // 0, 2 or 8
    uint32_t masked_ = 0;
    uint32_t maskingKey_ = 0;
};
