/*
 * Reads one frame at a time from a port's input ring in two steps. readMessageType opens the frame
 * through the COBS decoder, decodes its payload into payload_ and reads the leading varint type.
 * Then parse or skipMessage closes the frame, and that close is where the decoder compares the
 * checksum. Each reason a frame yields no type is kept in drop_, and every drop after a successful
 * start closes the frame so the ring moves on.
 */
#include "boardlink/QxPbFifoInput.hpp"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/message_lite.h>

QxPbFifoInput::QxPbFifoInput(ByteRingBuffer* ring) : ring_(ring), decoder_(ring)
{
}

// Returns 0 so callers can return it directly as the missing type.
uint32_t QxPbFifoInput::dropFrame(Drop reason)
{
    hasMessage_ = false;
    drop_ = reason;
    return 0;
}

uint32_t QxPbFifoInput::readMessageType()
{
    // Remembered for parse, which then reports StartFail.
    startFailed_ = !decoder_.beginFrame(true);
    if (startFailed_) {
        switch (decoder_.lastDrop()) {
        case CobsDecoder::Drop::Overflow:
            return dropFrame(Drop::Overflow);
        case CobsDecoder::Drop::TooShort:
            return dropFrame(Drop::TooShort);
        case CobsDecoder::Drop::BadHeader:
            return dropFrame(Drop::BadHeader);
        default:
            // Any other decoder reason is reported as no frame.
            return dropFrame(Drop::NoFrame);
        }
    }
    const uint32_t length = decoder_.remaining();
    if (length == 0) {
        decoder_.finishFrame();
        return dropFrame(Drop::EmptyPayload);
    }
    // remaining() never exceeds what the ring holds, so the payload always fits.
    payloadLength_ = decoder_.decode(payload_, length < payloadCapacity ? length : payloadCapacity);
    if (payloadLength_ == 0) {
        decoder_.finishFrame();
        return dropFrame(Drop::EmptyPayload);
    }
    google::protobuf::io::CodedInputStream stream(payload_, static_cast<int>(payloadLength_));
    uint32_t type = 0;
    if (!stream.ReadVarint32(&type)) {
        decoder_.finishFrame();
        return dropFrame(Drop::UnreadableType);
    }
    if (type == 0) {
        decoder_.finishFrame();
        return dropFrame(Drop::TypeZero);
    }
    // parse starts the message here, behind the type varint.
    messageOffset_ = static_cast<uint32_t>(stream.CurrentPosition());
    hasMessage_ = true;
    drop_ = Drop::None;
    return type;
}

ErrorCode QxPbFifoInput::parse(google::protobuf::MessageLite* message)
{
    QxPbFifoParseResult result = QxPbFifoParseResult::Ok;
    if (startFailed_) {
        result = QxPbFifoParseResult::StartFail;
        hasMessage_ = false;
    } else if (!message->ParsePartialFromArray(payload_ + messageOffset_,
                                               static_cast<int>(payloadLength_ - messageOffset_)) ||
               !message->IsInitialized()) {
        // Checked apart from the parse, which would print every missing field on stderr.
        result = QxPbFifoParseResult::ParseFail;
        hasMessage_ = false;
    }
    // Runs in every case and closes the frame; a mismatch overrides any earlier result with
    // ChecksumFail.
    if (!decoder_.finishFrame()) {
        result = QxPbFifoParseResult::ChecksumFail;
        hasMessage_ = false;
    }
    return ErrorCode(static_cast<uint32_t>(result));
}

bool QxPbFifoInput::skipMessage()
{
    hasMessage_ = false;
    return decoder_.finishFrame();
}
