#pragma once

#include <cstdint>

#include "hardware/ethernet/SmiInterface.hpp"

// Where a switch chip keeps its indirect PHY access registers.
struct SmiIndirectConfig {
    uint8_t deviceAddress = 0;
    uint8_t commandRegister = 0;
    uint8_t dataRegister = 1;
    // How often the command register is read while it reports busy; 0 does not wait.
    uint8_t busyPollCount = 10;
};

// Reaches the PHYs behind a switch chip through the switch's command and data registers. The
// switch's interface is not owned and must outlive the accessor.
class SmiIndirectAccessor : public SmiInterface {
public:
    static constexpr uint16_t readCommand = 0x9800;
    static constexpr uint16_t writeCommand = 0x9400;
    static constexpr uint16_t busyBit = 0x8000;

    explicit SmiIndirectAccessor(SmiInterface& smi, const SmiIndirectConfig& config = SmiIndirectConfig());

    void lock() override;
    void unlock() override;
    // Each holds the switch's lock for its whole command sequence. A failed step's code is returned
    // as it comes; a command still busy after the last poll is code 2.
    ErrorCode read(uint8_t phyAddress, uint8_t registerNumber, uint16_t& value) override;
    ErrorCode write(uint8_t phyAddress, uint8_t registerNumber, uint16_t value) override;

    // The command word: PHY address in bits 5 to 9, register in bits 0 to 4, each cut to 5 bits.
    static uint16_t commandWord(uint16_t command, uint8_t phyAddress, uint8_t registerNumber);

private:
    ErrorCode waitWhileBusy();

    SmiInterface& smi_;
    SmiIndirectConfig config_;
};
