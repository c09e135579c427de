#pragma once

#include <cstdint>

#include "Thread/Thread.hpp"

class ByteRingBuffer;

// One board port's end of the link: its two rings and the multiplexer channel of its
// microcontroller. Implemented by the port.
class QxPbCommEndpoint {
public:
    virtual ~QxPbCommEndpoint() = default;
    virtual ByteRingBuffer* getInputBuffer() = 0;
    virtual ByteRingBuffer* getOutputBuffer() = 0;
    virtual uint32_t getSpiAddress() = 0;
};

// Told on the link thread, with the link's locks held, after at least one complete frame of
// the endpoint was committed to its input ring: it must only queue work for another thread.
class QxPbCommEndpointCallback {
public:
    virtual ~QxPbCommEndpointCallback() = default;
    virtual void onEndpointDataReceived(QxPbCommEndpoint* endpoint) = 0;
};

// The thread "QxPbCommThread" that moves the bytes of every port's link.
class QxPbCommThread : public Thread {
public:
    using Thread::Thread;

    // Endpoints are added first, then get their callback; both are never removed.
    virtual void setEndpointCallback(QxPbCommEndpoint* endpoint, QxPbCommEndpointCallback* callback) = 0;
    // Any thread: serve the endpoint at once (its output ring has a frame).
    virtual void requestTransmit(QxPbCommEndpoint* endpoint) = 0;
    virtual void addEndpoint(QxPbCommEndpoint* endpoint) = 0;
};
