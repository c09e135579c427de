#pragma once

#include <cstdint>

class ByteRingBuffer;
class Log;
class QxPbCommEndpoint;
class QxPbCommEndpointCallback;
class SpiDevice;

// One exchange with a port's microcontroller, an SPI slave that answers 0x00 while idle and
// sends its frames back to back: clocks out what the output ring holds as it starts (a frame
// committed later asks for an exchange of its own), clocks in what the board sends meanwhile,
// keeps reading while the board is inside a frame, and publishes each received frame at its
// delimiter.
//
// The board keeps whatever is not clocked in, so no transfer clocks in more than the input ring
// can take: while the I/O thread has yet to drain it, the exchange ends early and the next one
// goes on where it stopped. Only a frame that could never fit the ring is dropped, counted and
// logged.
class QxPbSpiTransceiver {
public:
    static constexpr uint32_t fragmentSize = 32;
    static constexpr uint32_t pollSize = 2;
    static constexpr uint32_t maxReadFragments = 160;

    // device and endpoint are not owned. log: the core log when null.
    QxPbSpiTransceiver(SpiDevice* device, QxPbCommEndpoint* endpoint, Log* log = nullptr);
    virtual ~QxPbSpiTransceiver() = default;
    QxPbSpiTransceiver(const QxPbSpiTransceiver&) = delete;
    QxPbSpiTransceiver& operator=(const QxPbSpiTransceiver&) = delete;

    void setCallback(QxPbCommEndpointCallback* callback) { callback_ = callback; }
    // Holds the SPI bus for the whole exchange. Output bytes leave their ring only once a
    // transfer carried them: a failed send is tried again at the next exchange.
    virtual void transfer();

    bool isIdle() const { return idle_; }
    // Frames dropped for want of room in the input ring; link thread only.
    uint64_t droppedFrames() const { return droppedFrames_; }

private:
    // One receive of n bytes with zeros sent; false when the transfer failed.
    bool receive(uint32_t n);
    // Takes the bytes of one successful transfer into the input ring.
    void takeIn(const uint8_t* bytes, uint32_t n);
    void reportFailure(bool send, uint32_t code);
    // How many of wanted bytes a transfer may clock in now: wanted, or 0 while the ring's
    // committed bytes leave too little room for them.
    uint32_t inputAllowance(uint32_t wanted);
    // The frame being received is dropped whole.
    void dropFrame();

    SpiDevice* device_;
    ByteRingBuffer* input_;
    ByteRingBuffer* output_;
    QxPbCommEndpoint* endpoint_;
    QxPbCommEndpointCallback* callback_ = nullptr;
    Log* log_;
    // True while the board is between frames (its last byte was 0x00).
    bool idle_ = true;
    // Only the first failure of a streak is logged.
    bool sendFailing_ = false;
    bool receiveFailing_ = false;
    // Frames dropped so far; only the first of a streak is logged.
    uint64_t droppedFrames_ = 0;
    bool dropping_ = false;
};
