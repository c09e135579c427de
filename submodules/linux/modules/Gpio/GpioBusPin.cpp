/*
 * Adapts one pin of a GpioBus to the Gpio interface. Each call forwards to the bus with the stored
 * pin number and passes the result through fromBus, which pushes BusFailed onto a failed code and
 * returns a success unchanged.
 */
#include "Gpio/GpioBusPin.hpp"

namespace {

ErrorCode fromBus(ErrorCode result)
{
    return result.failed() ? result.push(GpioBusPin::BusFailed) : result;
}

} // namespace

GpioBusPin::GpioBusPin(GpioBus* bus, uint8_t pin) : bus_(bus), pin_(pin)
{
}

ErrorCode GpioBusPin::setInput()
{
    return fromBus(bus_->setInput(pin_));
}

ErrorCode GpioBusPin::setOutput(bool level)
{
    return fromBus(bus_->setOutput(pin_, level));
}

ErrorCode GpioBusPin::getDirection(uint32_t& direction)
{
    return fromBus(bus_->getDirection(pin_, direction));
}

ErrorCode GpioBusPin::setMode(uint32_t mode)
{
    return fromBus(bus_->setPinMode(pin_, mode));
}

ErrorCode GpioBusPin::setOption(uint32_t option)
{
    return fromBus(bus_->setPinOption(pin_, option));
}

ErrorCode GpioBusPin::readInput(bool& level)
{
    return fromBus(bus_->readInput(pin_, level));
}

ErrorCode GpioBusPin::readOutput(bool& level)
{
    return fromBus(bus_->readOutput(pin_, level));
}

// Goes through writeOutput, so on a GpioBusBuffered the level only reaches the inner bus at its
// next sync().
ErrorCode GpioBusPin::setHigh()
{
    return fromBus(bus_->writeOutput(pin_, true));
}

ErrorCode GpioBusPin::setLow()
{
    return fromBus(bus_->writeOutput(pin_, false));
}
