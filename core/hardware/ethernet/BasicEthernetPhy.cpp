/*
 * Drives a PHY through its control, status and identifier registers at one management address.
 * Each control change reads the register first and writes it back with only its own bits altered,
 * so bits it does not manage keep their values. The link state is refreshed only by
 * updateLinkState, and getLinkState returns the stored copy.
 */
#include "hardware/ethernet/BasicEthernetPhy.hpp"

#include "hardware/ethernet/SmiInterface.hpp"

BasicEthernetPhy::BasicEthernetPhy(SmiInterface& smi, uint8_t phyAddress, uint16_t maxSpeed,
                                   bool resetOnConfigure)
    : smi_(smi), phyAddress_(phyAddress), maxSpeed_(speedClass(maxSpeed)), resetOnConfigure_(resetOnConfigure)
{
}

uint16_t BasicEthernetPhy::speedClass(uint16_t speed)
{
    // Example: 54 gives 10, 100 and 999 give 100, and 2500 gives 1000.
    if (speed < 100) {
        return 10;
    }
    return speed < 1000 ? 100 : 1000;
}

ErrorCode BasicEthernetPhy::readRegister(uint8_t registerNumber, uint16_t& value)
{
    ErrorCode result = smi_.read(phyAddress_, registerNumber, value);
    return result.failed() ? result.push(2) : result;
}

ErrorCode BasicEthernetPhy::writeRegister(uint8_t registerNumber, uint16_t value)
{
    ErrorCode result = smi_.write(phyAddress_, registerNumber, value);
    return result.failed() ? result.push(2) : result;
}

ErrorCode BasicEthernetPhy::updateLinkState()
{
    uint16_t status = 0;
    const ErrorCode result = readRegister(statusRegister, status);
    linkState_.linkUp = !result.failed() && (status & statusLinkUp) != 0 ? 1 : 0;
    return result;
}

EthernetLinkState BasicEthernetPhy::getLinkState() const
{
    return linkState_;
}

ErrorCode BasicEthernetPhy::reset()
{
    uint16_t control = 0;
    const ErrorCode result = readRegister(controlRegister, control);
    if (result.failed()) {
        return result;
    }
    // The reset bit is ORed onto the current control value, so the mode bits go back as they were
    // read.
    return writeRegister(controlRegister, static_cast<uint16_t>(control | controlReset));
}

ErrorCode BasicEthernetPhy::setPowerDown(bool powerDown)
{
    uint16_t control = 0;
    const ErrorCode result = readRegister(controlRegister, control);
    if (result.failed()) {
        return result;
    }
    control = static_cast<uint16_t>(powerDown ? control | controlPowerDown : control & ~controlPowerDown);
    return writeRegister(controlRegister, control);
}

ErrorCode BasicEthernetPhy::configure(bool autoNegotiation, bool fullDuplex, uint16_t speed)
{
    uint16_t control = 0;
    const ErrorCode result = readRegister(controlRegister, control);
    if (result.failed()) {
        return result;
    }
    // Auto-negotiation only sets its enable bit. The forced speed and duplex bits stay as read,
    // and no speed is checked against the maximum.
    if (autoNegotiation) {
        control |= controlAutoNegotiation;
    } else {
        const uint16_t wanted = speedClass(speed);
        if (wanted > maxSpeed_) {
            return ErrorCode(1);
        }
        // Example: a request for 100 on a PHY limited to 1000 clears both speed bits, then sets
        // controlSpeedLow. A request for 10 leaves both bits clear.
        control &= static_cast<uint16_t>(~(controlAutoNegotiation | controlSpeedLow | controlSpeedHigh));
        if (wanted == 100) {
            control |= controlSpeedLow;
        } else if (wanted == 1000) {
            control |= controlSpeedHigh;
        }
        control =
            static_cast<uint16_t>(fullDuplex ? control | controlFullDuplex : control & ~controlFullDuplex);
    }
    // The reset goes in the same write as the new mode, so both take effect in one register
    // access.
    if (resetOnConfigure_) {
        control |= controlReset;
    }
    return writeRegister(controlRegister, control);
}

ErrorCode BasicEthernetPhy::getPhyId(uint32_t& id)
{
    uint16_t high = 0;
    uint16_t low = 0;
    ErrorCode result = readRegister(idHighRegister, high);
    if (result.failed()) {
        return result;
    }
    result = readRegister(idLowRegister, low);
    if (result.failed()) {
        return result;
    }
    // Example: high 0x1234 and low 0x5678 give 0x12345678.
    id = static_cast<uint32_t>(high) << 16 | low;
    return ErrorCode::success;
}
