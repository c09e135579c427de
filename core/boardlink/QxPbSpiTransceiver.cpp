#include "boardlink/QxPbSpiTransceiver.hpp"

#include <algorithm>
#include <cstring>

#include "Bus/SpiDevice.hpp"
#include "Log/Log.hpp"
#include "Log/LogPool.hpp"
#include "boardlink/ByteRingBuffer.hpp"
#include "boardlink/QxPbCommThread.hpp"

QxPbSpiTransceiver::QxPbSpiTransceiver(SpiDevice* device, QxPbCommEndpoint* endpoint, Log* log)
    : device_(device), input_(endpoint->getInputBuffer()), output_(endpoint->getOutputBuffer()),
      endpoint_(endpoint), log_(log != nullptr ? log : getCoreLog())
{
}

void QxPbSpiTransceiver::reportFailure(bool send, uint32_t code)
{
    bool& failing = send ? sendFailing_ : receiveFailing_;
    if (failing) {
        return;
    }
    failing = true;
    log_->log(2, "HW", code,
              send ? "Spi transmit data unsuccessful. ErrorCode in param."
                   : "Spi receive data unsuccessful. ErrorCode in param.");
}

uint32_t QxPbSpiTransceiver::inputAllowance(uint32_t wanted)
{
    const uint32_t room = input_->getUncommittedFreeSpace();
    if (room >= wanted) {
        return wanted;
    }
    // A frame that fills the ring on its own never fits, however much is drained: reading on
    // drops it and lets the frames behind it through.
    if (room + input_->getUsedSpace() < wanted) {
        return wanted;
    }
    return 0;
}

void QxPbSpiTransceiver::dropFrame()
{
    input_->rollback();
    ++droppedFrames_;
    if (!dropping_) {
        dropping_ = true;
        log_->log(2, "IO", static_cast<uint32_t>(droppedFrames_),
                  "Board frame dropped: no room in the input ring. Count in param.");
    }
}

void QxPbSpiTransceiver::takeIn(const uint8_t* bytes, uint32_t n)
{
    bool completed = false;
    uint32_t i = 0;
    while (i < n) {
        if (bytes[i] == 0x00) {
            if (!idle_) {
                if (input_->put(0x00) != nullptr) {
                    input_->commit();
                    completed = true;
                    dropping_ = false;
                } else {
                    dropFrame();
                }
                idle_ = true;
            }
            ++i;
            continue;
        }
        // A run of frame bytes, put at once.
        const void* zero = std::memchr(bytes + i, 0, n - i);
        uint32_t run =
            zero != nullptr ? static_cast<uint32_t>(static_cast<const uint8_t*>(zero) - (bytes + i)) : n - i;
        idle_ = false;
        while (run > 0) {
            const uint32_t room = input_->getUncommittedFreeSpace();
            if (room == 0) {
                // Committed bytes alone fill the ring (the allowance keeps this from
                // happening): the frame is lost, and with it the rest of the run.
                dropFrame();
                i += run;
                break;
            }
            if (run <= room) {
                input_->putBytes(bytes + i, run);
                i += run;
                break;
            }
            // The frame being received outgrew the ring: drop it. Its later bytes are
            // collected again from the committed end and make a fragment the decoder rejects.
            input_->putBytes(bytes + i, room);
            dropFrame();
            i += room;
            run -= room;
        }
    }
    if (completed && callback_ != nullptr) {
        callback_->onEndpointDataReceived(endpoint_);
    }
}

bool QxPbSpiTransceiver::receive(uint32_t n)
{
    if (inputAllowance(n) == 0) {
        return false; // the board holds the bytes until the I/O thread made room
    }
    uint8_t rx[fragmentSize] = {};
    const ErrorCode result = device_->transfer8(nullptr, rx, n);
    if (result.failed()) {
        reportFailure(false, result.getValue());
        return false;
    }
    receiveFailing_ = false;
    takeIn(rx, n);
    return true;
}

void QxPbSpiTransceiver::transfer()
{
    SpiDeviceLock hold(*device_);
    output_->skipWhile(0x00);
    uint32_t sent = 0;
    bool linkUp = true;
    if (output_->isEmpty()) {
        linkUp = receive(pollSize);
        sent = pollSize;
    } else {
        // What the ring holds now: frames committed meanwhile have queued the port again, and a
        // sender that outruns the bus cannot keep this exchange going for ever.
        const uint32_t held = output_->getUsedSpace();
        while (sent < held) {
            uint8_t tx[fragmentSize];
            const uint32_t n = output_->peek(tx, std::min(fragmentSize, held - sent));
            if (n == 0) {
                break;
            }
            // What the board answers meanwhile must fit too: the rest goes next exchange.
            if (inputAllowance(n) == 0) {
                linkUp = false;
                break;
            }
            uint8_t rx[fragmentSize] = {};
            const ErrorCode result = device_->transfer8(tx, rx, n);
            if (result.failed()) {
                reportFailure(true, result.getValue());
                linkUp = false;
                break;
            }
            sendFailing_ = false;
            output_->consume(n);
            sent += n;
            takeIn(rx, n);
        }
    }
    if (sent == 1) {
        linkUp = receive(1);
    }
    uint32_t fragments = 0;
    while (linkUp && !idle_) {
        if (fragments == maxReadFragments) {
            log_->log(2, "IO", maxReadFragments, "Maximum fragment count exceeded.");
            break;
        }
        // A failed read ends this exchange: the board still holds its bytes for the next one.
        linkUp = receive(fragmentSize);
        ++fragments;
    }
}
