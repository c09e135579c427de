#pragma once

#include <cstdint>
#include <unordered_map>

class Log;
class QxPbFifoInput;
class QxPbMessageLoggerInterface;
class QxPbMessageReceiveInterface;

// Dispatches every complete frame of a port's input FIFO to the receiver registered for its
// type. Runs on the I/O thread only. A frame that cannot carry a message (too short, bad
// header, empty, unreadable type, type 0) is dropped, counted and logged, and the pass goes on
// with the frame behind it: one damaged frame never strands good ones.
class QxPbMessageRelay {
public:
    // fifo is not owned. log: where the relay logs (source "RELAY"); null takes the named log
    // "QXPB" of the process's log pool.
    explicit QxPbMessageRelay(QxPbFifoInput* fifo, Log* log = nullptr);
    virtual ~QxPbMessageRelay() = default;
    QxPbMessageRelay(const QxPbMessageRelay&) = delete;
    QxPbMessageRelay& operator=(const QxPbMessageRelay&) = delete;

    // Not owned; may be null.
    void setLogger(QxPbMessageLoggerInterface* logger) { logger_ = logger; }
    // The first receiver of a type stays; a second registration changes nothing.
    void addReceiver(uint32_t type, QxPbMessageReceiveInterface* receiver);

    // Dispatches until the input ring holds no complete frame or a frame is dropped; true when
    // every frame was handled without fault.
    bool processMessages();

    // Frames dropped before they reached a receiver, since construction.
    uint32_t droppedFrames() const { return dropped_; }

private:
    QxPbFifoInput* fifo_;
    Log* log_;
    std::unordered_map<uint32_t, QxPbMessageReceiveInterface*> receivers_;
    QxPbMessageLoggerInterface* logger_ = nullptr;
    uint32_t dropped_ = 0;
};
