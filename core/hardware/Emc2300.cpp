/*
 * Drives the monitor chip through one I2cDevice with single-register reads, writes and masked
 * writes. The three private helpers push TransferFailed onto a failed transfer, while
 * readCompanyId and readRevision return the device's code unchanged. A sensor or rail index picks
 * a register from the tables below, and a fan index is added to a base register, so fan 2 uses
 * PwmDuty + 2. findAddress builds a throwaway device and driver for each candidate and keeps
 * neither.
 */
#include "hardware/Emc2300.hpp"

namespace {

constexpr uint8_t CompanyId = 0x3E;
constexpr uint8_t Revision = 0x3F;
constexpr uint8_t ReadyAndStart = 0x40;
constexpr uint8_t ReadyBit = 0x04;
constexpr uint8_t StartValue = 0x01;
constexpr uint8_t InitRegister = 0x7F;
constexpr uint8_t InitValue = 0x90;
constexpr uint8_t PwmDuty = 0x30;          // + fan
constexpr uint8_t PwmConfiguration = 0x5C; // + fan; mode in bits 7-5
constexpr uint8_t PwmModeMask = 0xE0;
// setFanMode writes ManualSetupValue to each of these, in order, only when the mode is ManualMode.
constexpr uint8_t ManualSetup[] = {0x67, 0x68, 0x69};
constexpr uint8_t ManualSetupValue = 0x81;
constexpr uint8_t AutoControl = 0x62;
// Only bits 7 and 3 of AutoControl are touched: setFanMode clears them for ManualMode and sets
// them for any other mode.
constexpr uint8_t AutoControlMask = 0x88;

// Indexed by sensor number: 0 internal, 1 and 2 remote.
constexpr uint8_t temperatureRegisters[Emc2300::SensorCount] = {0x26, 0x25, 0x27};

// One rail: its register and the scale that readVoltage multiplies the raw count by; for the 12 V
// rail, 192 counts × 0.0625 = 12.0 V.
struct VoltageInput {
    uint8_t reg;
    float voltsPerCount;
};
// 192 counts are each rail's nominal value.
constexpr VoltageInput voltageInputs[Emc2300::VoltageInputCount] = {
    {0x21, 0.01171875f},  // Vccp, 3.0 V full scale
    {0x22, 0.0171875f},   // 3.3 V (Vcc), 4.4 V full scale
    {0x24, 0.0625f},      // 12 V, 16 V full scale
    {0x20, 0.013020833f}, // 2.5 V
    {0x23, 0.026041666f}, // 5 V
};

} // namespace

const I2cTransferOptions Emc2300::transferOptions = {0, 4, 100000, 1};

Emc2300::Emc2300(I2cDevice* device) : device_(device)
{
}

ErrorCode Emc2300::read(uint8_t reg, uint8_t& value)
{
    ErrorCode result = device_->readRegister(reg, value);
    // Pushing keeps the bus's code beneath TransferFailed, so a caller can tell a bus failure from
    // OutOfRange or NeverReady.
    return result.failed() ? result.push(TransferFailed) : result;
}

ErrorCode Emc2300::write(uint8_t reg, uint8_t value)
{
    ErrorCode result = device_->writeRegister(reg, value);
    return result.failed() ? result.push(TransferFailed) : result;
}

ErrorCode Emc2300::modify(uint8_t reg, uint8_t mask, uint8_t value)
{
    ErrorCode result = device_->modifyRegister(reg, mask, value);
    return result.failed() ? result.push(TransferFailed) : result;
}

ErrorCode Emc2300::init()
{
    ErrorCode result = write(InitRegister, InitValue);
    if (result.failed()) {
        return result;
    }
    // Polls back to back with no delay. A failed read ends init at once with that read's code, and
    // ReadyPolls reads without the ready bit give NeverReady.
    for (uint32_t poll = 0; poll < ReadyPolls; ++poll) {
        uint8_t status = 0;
        result = read(ReadyAndStart, status);
        if (result.failed()) {
            return result;
        }
        if ((status & ReadyBit) != 0) {
            return write(ReadyAndStart, StartValue);
        }
    }
    return ErrorCode(NeverReady);
}

ErrorCode Emc2300::readCompanyId(uint8_t& out)
{
    return device_->readRegister(CompanyId, out);
}

ErrorCode Emc2300::readRevision(uint8_t& out)
{
    return device_->readRegister(Revision, out);
}

int32_t Emc2300::toTemperature(uint8_t reading)
{
    // Any byte other than the marker is two's-complement degrees, so 0x19 gives 25 and 0xFB gives
    // -5.
    return reading == NoReadingByte ? noReading : static_cast<int32_t>(static_cast<int8_t>(reading));
}

ErrorCode Emc2300::readTemperature(uint32_t sensor, int32_t& out)
{
    if (sensor >= SensorCount) {
        return ErrorCode(OutOfRange);
    }
    uint8_t reading = 0;
    const ErrorCode result = read(temperatureRegisters[sensor], reading);
    if (!result.failed()) {
        out = toTemperature(reading);
    }
    return result;
}

ErrorCode Emc2300::readVoltage(uint32_t input, float& out)
{
    if (input >= VoltageInputCount) {
        return ErrorCode(OutOfRange);
    }
    uint8_t counts = 0;
    const ErrorCode result = read(voltageInputs[input].reg, counts);
    if (!result.failed()) {
        out = static_cast<float>(counts) * voltageInputs[input].voltsPerCount;
    }
    return result;
}

ErrorCode Emc2300::setFanMode(uint32_t fan, uint8_t mode)
{
    if (fan >= FanCount) {
        return ErrorCode(OutOfRange);
    }
    // The mask places the 3-bit mode in bits 7-5, so ManualMode (7) writes 0xE0 and mode 2 writes
    // 0x40; mode bits above the third are lost in the cast.
    ErrorCode result =
        modify(static_cast<uint8_t>(PwmConfiguration + fan), PwmModeMask, static_cast<uint8_t>(mode << 5));
    if (result.failed()) {
        return result;
    }
    if (mode == ManualMode) {
        for (uint8_t reg : ManualSetup) {
            result = write(reg, ManualSetupValue);
            if (result.failed()) {
                return result;
            }
        }
    }
    return modify(AutoControl, AutoControlMask, mode == ManualMode ? 0x00 : 0xFF);
}

ErrorCode Emc2300::setPwm(uint32_t fan, uint8_t duty)
{
    if (fan >= FanCount) {
        return ErrorCode(OutOfRange);
    }
    return write(static_cast<uint8_t>(PwmDuty + fan), duty);
}

uint32_t Emc2300::findAddress(I2cBus* bus, std::span<const uint32_t> candidates, uint32_t fallback,
                              const std::function<void(uint32_t)>& found)
{
    uint32_t chosen = fallback;
    // Every candidate is probed even after one answers, so found hears of each responder and the
    // last one to answer is returned.
    for (uint32_t address : candidates) {
        // A fresh device for each candidate with the chip's own transfer options; neither it nor
        // the driver outlives the iteration.
        I2cDevice probe(bus, address, &transferOptions);
        uint8_t id = 0;
        if (!Emc2300(&probe).readCompanyId(id).failed()) {
            if (found) {
                found(probe.address());
            }
            chosen = probe.address();
        }
    }
    return chosen;
}
