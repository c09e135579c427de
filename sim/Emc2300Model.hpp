#pragma once

#include <cstdint>

#include "RegisterChipModel.hpp"

// The switching board's hardware monitor and fan controller, register by register: voltage
// readings 0x20-0x24, temperatures 0x25-0x27, PWM duties 0x30-0x32, company id 0x3E, revision
// 0x3F, ready (bit 2) and start (bit 0) in 0x40, PWM configurations 0x5C-0x5E, 0x62, 0x67-0x69
// and 0x7F. The ready bit shows after a chosen number of reads of 0x40, or never.
// Attach it at 7-bit 0x2C or 0x2E (8-bit 0x58 or 0x5C).
class Emc2300Model : public RegisterChipModel {
public:
    static constexpr uint16_t Address7 = 0x2C;
    static constexpr uint16_t AlternateAddress7 = 0x2E;
    // Any value: the firmware only asks whether the chip answers.
    static constexpr uint8_t DefaultCompanyId = 0x01;

    Emc2300Model();

    // input: 0 Vccp, 1 3.3 V, 2 12 V, 3 2.5 V, 4 5 V; counts of 1/192 of the rail's nominal value.
    void setVoltageCounts(uint8_t input, uint8_t counts);
    // sensor: 0 internal, 1 remote 1, 2 remote 2. The byte form takes 0x80 (no reading).
    void setTemperature(uint8_t sensor, int8_t degrees);
    void setTemperatureByte(uint8_t sensor, uint8_t value);
    // The first reads reads of register 0x40 show the ready bit clear, later ones set.
    void setReadyAfterReads(uint32_t reads);
    void setNeverReady();

    bool started() const;
    uint8_t pwm(uint8_t fan) const;
    // Bits 7-5 of the fan's PWM configuration.
    uint8_t fanMode(uint8_t fan) const;

protected:
    uint8_t onRead(uint8_t reg) override;

private:
    uint32_t readyAfter_ = 0;
    bool neverReady_ = false;
    uint32_t readyReads_ = 0;
};
