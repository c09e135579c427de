/*
 * Forwards transfers to one controller after selecting this object's channel, holding both locks
 * from the selection to the end of the transfer.
 */
#include "Bus/MultiplexedSpiBus.hpp"

#include "Bus/MultiplexerInterface.hpp"

MultiplexedSpiBus::MultiplexedSpiBus(SpiBus* bus, MultiplexerInterface* multiplexer, uint32_t channel)
    : bus_(bus), multiplexer_(multiplexer), channel_(channel)
{
}

void MultiplexedSpiBus::lock()
{
    multiplexer_->lock();
    bus_->lock();
}

void MultiplexedSpiBus::unlock()
{
    // Released in the reverse of lock's order.
    bus_->unlock();
    multiplexer_->unlock();
}

ErrorCode MultiplexedSpiBus::transfer(const SpiTransferRecord* records, uint32_t count,
                                      const SpiChipSelectConfig* config)
{
    lock();
    multiplexer_->select(channel_);
    const ErrorCode result = bus_->transfer(records, count, config);
    unlock();
    return result;
}
