#pragma once

#include <cstdint>

namespace google::protobuf {
class MessageLite;
}

// A receiver of one or more board message types, registered at a port's relay.
class QxPbMessageReceiveInterface {
public:
    virtual ~QxPbMessageReceiveInterface() = default;
    // True, with the receiver's own message object (owned and reused by the receiver) in
    // message, when it takes this type.
    virtual bool accept(uint32_t type, google::protobuf::MessageLite** message) = 0;
    // After the relay parsed into that object. parsedOk is true only when the frame started
    // well, the message parsed and the checksum matched. A call whose message is not the
    // receiver's own object is ignored.
    virtual void received(google::protobuf::MessageLite* message, bool parsedOk) = 0;
};

// Told after a frame was committed to a port's output ring.
class QxPbTransmitRequestForwarderInterface {
public:
    virtual ~QxPbTransmitRequestForwarderInterface() = default;
    virtual void requestTransmit() = 0;
};

// Told of every message sent (received false) and every message dispatched (received true).
class QxPbMessageLoggerInterface {
public:
    virtual ~QxPbMessageLoggerInterface() = default;
    virtual void logMessage(uint32_t type, bool valid, const google::protobuf::MessageLite* message,
                            bool received) = 0;
};

// How far the thread that dispatches a port's received frames has got, on the monotonic
// timer: every frame the link reported before the time returned has reached its receiver.
class QxPbDispatchProgressInterface {
public:
    virtual ~QxPbDispatchProgressInterface() = default;
    // Any thread.
    virtual uint32_t dispatchedAsOfMs() const = 0;
};
