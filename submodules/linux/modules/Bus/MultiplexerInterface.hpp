#pragma once

#include <cstdint>

// The chip-select multiplexer in front of the SPI controllers: it chooses which board slot or
// chip the controllers' lines reach. Both controllers share it, so a selection is only good
// for as long as its holder keeps the multiplexer lock.
//
// Lock order: a device driver's own lock, then this lock, then the SPI controller's lock.
// Nobody takes a controller lock for traffic behind the multiplexer without holding this lock
// first; otherwise a transfer on the other controller could re-select between a selection
// and the transfer that relies on it.
class MultiplexerInterface {
public:
    virtual ~MultiplexerInterface();

    // Routes the lines to channel (the multiplexer's own numbering). Implementations take the
    // lock themselves, so a lone select is safe, but the selection only lasts while the
    // caller holds the lock.
    virtual void select(uint32_t channel) = 0;
    // Recursive: the holder may select and transfer several times.
    virtual void lock() = 0;
    virtual void unlock() = 0;
};
