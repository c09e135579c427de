#pragma once

#include <cstdint>

#include "ErrorCode/ErrorCode.hpp"
#include "boardlink/CobsDecoder.hpp"

namespace google::protobuf {
class MessageLite;
}
class ByteRingBuffer;

// Results of QxPbFifoInput::parse, carried in an ErrorCode.
enum class QxPbFifoParseResult : uint32_t {
    Ok = 0,
    StartFail = 1,
    ParseFail = 2,
    ChecksumFail = 3,
};

// Takes frames out of a port's input ring and yields their type and message. Runs on the I/O
// thread only; the link thread fills the ring. The payload buffer is reused for every frame.
class QxPbFifoInput {
public:
    // Why readMessageType found no type.
    enum class Drop : uint8_t {
        None,           // a type was read
        NoFrame,        // no complete frame in the ring: nothing was dropped
        Overflow,       // a full ring without a delimiter was emptied
        TooShort,       // fewer than three encoded bytes
        BadHeader,      // a header other than 02 S or 01 01
        EmptyPayload,   // a frame without a single payload byte
        UnreadableType, // the type varint ends with the frame or runs too long
        TypeZero,       // type 0, which no message has
    };

    // The whole payload of any frame a 4096-byte ring can hold.
    static constexpr uint32_t payloadCapacity = 4096;

    // ring is not owned.
    explicit QxPbFifoInput(ByteRingBuffer* ring);
    virtual ~QxPbFifoInput() = default;
    QxPbFifoInput(const QxPbFifoInput&) = delete;
    QxPbFifoInput& operator=(const QxPbFifoInput&) = delete;

    // Opens the next frame and returns its type; 0 when there is none, with the reason in
    // lastDrop() (a dropped frame is gone from the ring; the frame behind it may be read next).
    uint32_t readMessageType();
    bool hasMessage() const { return hasMessage_; }
    // Parses the open frame's message into message and closes the frame. The message is
    // parsed before the checksum is compared, so a checksum failure may leave fields set.
    ErrorCode parse(google::protobuf::MessageLite* message);
    // Closes the open frame without parsing: false on a checksum mismatch.
    bool skipMessage();

    Drop lastDrop() const { return drop_; }

private:
    uint32_t dropFrame(Drop reason);

    ByteRingBuffer* ring_;
    CobsDecoder decoder_;
    bool hasMessage_ = false;
    bool startFailed_ = false;
    Drop drop_ = Drop::NoFrame;
    uint32_t payloadLength_ = 0;
    uint32_t messageOffset_ = 0; // where the message starts behind the type varint
    uint8_t payload_[payloadCapacity] = {};
};
