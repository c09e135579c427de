#pragma once

#include <cstdint>

#include "ErrorCode/ErrorCode.hpp"
#include "hardware/ethernet/EthernetLinkState.hpp"

class SmiInterface;

// A standard (clause 22) Ethernet PHY on a management interface. The interface is not owned and
// must outlive the PHY. Every failed register access ends an operation with 2 pushed onto the
// interface's code.
class BasicEthernetPhy {
public:
    static constexpr uint8_t controlRegister = 0;
    static constexpr uint8_t statusRegister = 1;
    static constexpr uint8_t idHighRegister = 2;
    static constexpr uint8_t idLowRegister = 3;

    static constexpr uint16_t controlReset = 1u << 15;
    static constexpr uint16_t controlSpeedLow = 1u << 13;
    static constexpr uint16_t controlAutoNegotiation = 1u << 12;
    static constexpr uint16_t controlPowerDown = 1u << 11;
    static constexpr uint16_t controlFullDuplex = 1u << 8;
    static constexpr uint16_t controlSpeedHigh = 1u << 6;
    static constexpr uint16_t statusLinkUp = 1u << 2;

    // maxSpeed in Mbit/s, reduced to its speed class. With resetOnConfigure, configure also resets
    // the PHY so the new mode takes effect.
    BasicEthernetPhy(SmiInterface& smi, uint8_t phyAddress, uint16_t maxSpeed, bool resetOnConfigure);
    virtual ~BasicEthernetPhy() = default;

    // Reads the link bit into the stored state (down when the read fails); duplex and speed stay.
    virtual ErrorCode updateLinkState();
    virtual EthernetLinkState getLinkState() const;
    virtual ErrorCode reset();
    virtual ErrorCode setPowerDown(bool powerDown);
    // Without auto-negotiation the speed (Mbit/s, taken by class) and duplex are forced; a speed
    // above the PHY's maximum is code 1 and nothing is written.
    virtual ErrorCode configure(bool autoNegotiation, bool fullDuplex, uint16_t speed);
    // Identifier register 2 in the high half, 3 in the low half.
    virtual ErrorCode getPhyId(uint32_t& id);

    // 10, 100 or 1000: below 100 counts as 10, below 1000 as 100.
    static uint16_t speedClass(uint16_t speed);

private:
    ErrorCode readRegister(uint8_t registerNumber, uint16_t& value);
    ErrorCode writeRegister(uint8_t registerNumber, uint16_t value);

    SmiInterface& smi_;
    uint8_t phyAddress_;
    uint16_t maxSpeed_;
    bool resetOnConfigure_;
    EthernetLinkState linkState_;
};
