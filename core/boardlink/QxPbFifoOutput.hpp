#pragma once

#include <cstdint>

#include "Lock/Lock.hpp"
#include "boardlink/CobsFrameEncoder.hpp"

namespace google::protobuf {
class MessageLite;
}
class ByteRingBuffer;
class QxPbMessageLoggerInterface;
class QxPbTransmitRequestForwarderInterface;

// The one way to send a board message: frames the varint type and the serialized message with
// COBS and checksum into a port's output ring, whole or not at all, and asks for a transmit.
// Callable from any thread; the mutex makes each frame atomic in the ring.
class QxPbFifoOutput {
public:
    // The most serialized message bytes a frame can carry out of a 1024-byte ring.
    static constexpr uint32_t scratchSize = 1024;

    // ring and forwarder are not owned; forwarder may be null.
    QxPbFifoOutput(ByteRingBuffer* ring, QxPbTransmitRequestForwarderInterface* forwarder);
    virtual ~QxPbFifoOutput() = default;
    QxPbFifoOutput(const QxPbFifoOutput&) = delete;
    QxPbFifoOutput& operator=(const QxPbFifoOutput&) = delete;

    // Not owned; may be null.
    void setLogger(QxPbMessageLoggerInterface* logger);

    // True when the frame is in the ring and a transmit was requested; false when it did not
    // fit (the ring is as before). Required fields are not checked.
    virtual bool send(uint32_t type, const google::protobuf::MessageLite& message);

private:
    // Writes one piece when the room behind the frame's bytes holds its worst-case encoding.
    bool writePiece(const uint8_t* data, uint32_t n);

    Mutex mutex_;
    ByteRingBuffer* ring_;
    CobsFrameEncoder encoder_;
    QxPbTransmitRequestForwarderInterface* forwarder_;
    QxPbMessageLoggerInterface* logger_ = nullptr;
    // Reused for every frame, under mutex_.
    uint8_t typeScratch_[5] = {};
    uint8_t messageScratch_[scratchSize] = {};
};
