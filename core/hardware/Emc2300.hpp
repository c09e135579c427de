#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <span>

#include "Bus/I2cBus.hpp"
#include "Bus/I2cDevice.hpp"
#include "ErrorCode/ErrorCode.hpp"

// The switching board's hardware monitor and fan controller: three temperature sensors, five
// voltage inputs, three PWM fan outputs. A thin set of register operations; no state but the
// device, no lock of its own (each register transfer and each masked write runs under the bus
// lock). Out-parameters are written only on success.
// Codes: 1 the chip never reported ready in init; 2 argument out of range (nothing sent);
// a failed transfer comes back with 3 pushed (readCompanyId and readRevision: unchanged).
class Emc2300 {
public:
    static constexpr uint32_t NeverReady = 1;
    static constexpr uint32_t OutOfRange = 2;
    static constexpr uint32_t TransferFailed = 3;
    // A temperature register holding this has no reading.
    static constexpr uint8_t NoReadingByte = 0x80;
    static constexpr int32_t noReading = INT32_MIN;
    static constexpr uint8_t ManualMode = 7;
    static constexpr uint32_t ReadyPolls = 100;
    static constexpr uint32_t FanCount = 3;
    static constexpr uint32_t SensorCount = 3;
    static constexpr uint32_t VoltageInputCount = 5;
    // One combined transfer, one register-address byte, 100 kHz.
    static const I2cTransferOptions transferOptions;

    // device: not owned, outlives the driver.
    explicit Emc2300(I2cDevice* device);

    // Starts monitoring: polls the ready bit up to ReadyPolls times, without a pause.
    ErrorCode init();
    ErrorCode readCompanyId(uint8_t& out);
    ErrorCode readRevision(uint8_t& out);
    // sensor 0 internal, 1 remote 1, 2 remote 2; degrees Celsius or noReading.
    ErrorCode readTemperature(uint32_t sensor, int32_t& out);
    // input 0 Vccp, 1 3.3 V (Vcc), 2 12 V, 3 2.5 V, 4 5 V; volts.
    ErrorCode readVoltage(uint32_t input, float& out);
    // mode: 3 bits; ManualMode puts the fan under setPwm's control. Stops at the first failed
    // transfer, leaving the registers written before it.
    ErrorCode setFanMode(uint32_t fan, uint8_t mode);
    ErrorCode setPwm(uint32_t fan, uint8_t duty);

    static int32_t toTemperature(uint8_t reading);

    // Where the boot finds the chip: readCompanyId at each candidate (8-bit addresses) in
    // order, found called for every one that answers; the last that answered, else fallback.
    static uint32_t findAddress(I2cBus* bus, std::span<const uint32_t> candidates, uint32_t fallback,
                                const std::function<void(uint32_t)>& found);

private:
    ErrorCode read(uint8_t reg, uint8_t& value);
    ErrorCode write(uint8_t reg, uint8_t value);
    ErrorCode modify(uint8_t reg, uint8_t mask, uint8_t value);

    I2cDevice* device_;
};
