#pragma once

#include <cstdint>

#include "Bus/SpiBus.hpp"

class MultiplexerInterface;

// One SPI controller together with one channel of the chip-select multiplexer: a SpiDevice
// built on it addresses one board or chip without knowing about the multiplexer.
//
// Every transfer runs under the multiplexer lock and then the controller lock, with the
// channel selected in between, so neither controller can switch the multiplexer between the
// selection and the transfer. lock() takes both in the same order; both are recursive, so a
// driver may hold the bus over several transfers and they all stay on this channel.
class MultiplexedSpiBus : public SpiBus {
public:
    // bus and multiplexer are not owned and must outlive this object.
    MultiplexedSpiBus(SpiBus* bus, MultiplexerInterface* multiplexer, uint32_t channel);
    ~MultiplexedSpiBus() override = default;
    MultiplexedSpiBus(const MultiplexedSpiBus&) = delete;
    MultiplexedSpiBus& operator=(const MultiplexedSpiBus&) = delete;

    void lock() override;
    void unlock() override;
    // Selects the channel even for count 0; the result is the controller's.
    ErrorCode transfer(const SpiTransferRecord* records, uint32_t count,
                       const SpiChipSelectConfig* config) override;

    uint32_t getChannel() const { return channel_; }

private:
    SpiBus* const bus_;
    MultiplexerInterface* const multiplexer_;
    const uint32_t channel_;
};
