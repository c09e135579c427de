/*
 * Reaches PHYs behind a switch. Each access writes a command word to the switch's command
 * register, moves data through its data register, and then polls the command register until the
 * busy bit clears. The whole sequence runs under the underlying interface's lock, so two accesses
 * cannot interleave their steps.
 */
#include "hardware/ethernet/SmiIndirectAccessor.hpp"

namespace {

// Scoped lock that unlocks on every return path, including the early returns on failure.
class SmiLock {
public:
    explicit SmiLock(SmiInterface& smi) : smi_(smi) { smi_.lock(); }
    ~SmiLock() { smi_.unlock(); }
    SmiLock(const SmiLock&) = delete;
    SmiLock& operator=(const SmiLock&) = delete;

private:
    SmiInterface& smi_;
};

} // namespace

SmiIndirectAccessor::SmiIndirectAccessor(SmiInterface& smi, const SmiIndirectConfig& config)
    : smi_(smi), config_(config)
{
}

void SmiIndirectAccessor::lock()
{
    smi_.lock();
}

void SmiIndirectAccessor::unlock()
{
    smi_.unlock();
}

uint16_t SmiIndirectAccessor::commandWord(uint16_t command, uint8_t phyAddress, uint8_t registerNumber)
{
    // Example: readCommand with PHY 3 and register 1 gives 0x9800 | 0x60 | 0x01 = 0x9861.
    return static_cast<uint16_t>(command | (phyAddress & 0x1Fu) << 5 | (registerNumber & 0x1Fu));
}

ErrorCode SmiIndirectAccessor::read(uint8_t phyAddress, uint8_t registerNumber, uint16_t& value)
{
    SmiLock hold(smi_);
    ErrorCode result = smi_.write(config_.deviceAddress, config_.commandRegister,
                                  commandWord(readCommand, phyAddress, registerNumber));
    if (result.failed()) {
        return result;
    }
    result = waitWhileBusy();
    if (result.failed()) {
        return result;
    }
    return smi_.read(config_.deviceAddress, config_.dataRegister, value);
}

ErrorCode SmiIndirectAccessor::write(uint8_t phyAddress, uint8_t registerNumber, uint16_t value)
{
    SmiLock hold(smi_);
    // The data is written before the command word, so it is in place when the command is issued.
    ErrorCode result = smi_.write(config_.deviceAddress, config_.dataRegister, value);
    if (result.failed()) {
        return result;
    }
    result = smi_.write(config_.deviceAddress, config_.commandRegister,
                        commandWord(writeCommand, phyAddress, registerNumber));
    if (result.failed()) {
        return result;
    }
    return waitWhileBusy();
}

ErrorCode SmiIndirectAccessor::waitWhileBusy()
{
    for (unsigned poll = 0; poll < config_.busyPollCount; ++poll) {
        uint16_t command = 0;
        const ErrorCode result = smi_.read(config_.deviceAddress, config_.commandRegister, command);
        if (result.failed()) {
            return result;
        }
        if ((command & busyBit) == 0) {
            return ErrorCode::success;
        }
    }
    // A nonzero count that ends here means every poll saw busyBit still set.
    return config_.busyPollCount == 0 ? ErrorCode::success : ErrorCode(2);
}
