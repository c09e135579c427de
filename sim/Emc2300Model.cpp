/*
 * Seeds the monitor chip's power-on register values and answers reads of register 0x40 with a
 * ready bit that depends on how many times that register has been read. Every other register reads
 * back as stored. The test setters and getters reach registers through the base class's poke and
 * peek by register number, and fold out-of-range input, sensor and fan numbers back into range
 * with a modulo.
 */
#include "Emc2300Model.hpp"

namespace {

constexpr uint8_t CompanyId = 0x3E;
constexpr uint8_t Revision = 0x3F;
constexpr uint8_t ReadyAndStart = 0x40;
constexpr uint8_t ReadyBit = 0x04;
constexpr uint8_t StartBit = 0x01;
constexpr uint8_t PwmDuty = 0x30;
constexpr uint8_t PwmConfiguration = 0x5C;
constexpr uint8_t voltageRegisters[] = {0x21, 0x22, 0x24, 0x20, 0x23};
constexpr uint8_t temperatureRegisters[] = {0x26, 0x25, 0x27};

} // namespace

Emc2300Model::Emc2300Model() : RegisterChipModel(256)
{
    registers_[CompanyId] = DefaultCompanyId;
    registers_[Revision] = 0x01;
    for (uint8_t reg : voltageRegisters) {
        registers_[reg] = 192; // every rail at its nominal value
    }
    for (uint8_t reg : temperatureRegisters) {
        registers_[reg] = 30;
    }
}

uint8_t Emc2300Model::onRead(uint8_t reg)
{
    if (reg != ReadyAndStart) {
        return registers_[reg];
    }
    // The count is taken before the increment. With readyAfter_ 2, the first two reads (counts 0
    // and 1) show the bit clear and the third shows it set. The stored bit 2 is always replaced,
    // and the count still grows while neverReady_ is set.
    const bool ready = !neverReady_ && readyReads_ >= readyAfter_;
    ++readyReads_;
    return static_cast<uint8_t>((registers_[reg] & ~ReadyBit) | (ready ? ReadyBit : 0));
}

void Emc2300Model::setVoltageCounts(uint8_t input, uint8_t counts)
{
    poke(voltageRegisters[input % 5], counts);
}

void Emc2300Model::setTemperature(uint8_t sensor, int8_t degrees)
{
    // The cast keeps the two's-complement pattern, so -5 degrees is stored as 0xFB.
    setTemperatureByte(sensor, static_cast<uint8_t>(degrees));
}

void Emc2300Model::setTemperatureByte(uint8_t sensor, uint8_t value)
{
    poke(temperatureRegisters[sensor % 3], value);
}

void Emc2300Model::setReadyAfterReads(uint32_t reads)
{
    std::lock_guard hold(mutex_);
    readyAfter_ = reads;
    neverReady_ = false;
    readyReads_ = 0;
}

void Emc2300Model::setNeverReady()
{
    std::lock_guard hold(mutex_);
    neverReady_ = true;
}

bool Emc2300Model::started() const
{
    return (peek(ReadyAndStart) & StartBit) != 0;
}

uint8_t Emc2300Model::pwm(uint8_t fan) const
{
    return peek(static_cast<uint8_t>(PwmDuty + fan % 3));
}

uint8_t Emc2300Model::fanMode(uint8_t fan) const
{
    return static_cast<uint8_t>(peek(static_cast<uint8_t>(PwmConfiguration + fan % 3)) >> 5);
}
