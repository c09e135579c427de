#pragma once

#include <array>
#include <cstdint>

// The eight start-up bytes of one chip kind; the adapter hands both kinds' blocks back to back
// (16 bytes) and the driver keeps the half of the chip it finds.
struct ChipSpecificConfig {
    static constexpr unsigned InputEqualization = 0;
    static constexpr unsigned TransmitterLevel = 1;
    static constexpr unsigned BufferField = 2;
    static constexpr unsigned OutputBit0 = 3;
    static constexpr unsigned Squelch = 4;
    static constexpr unsigned GlobalEqualization = 5;
    static constexpr unsigned LosConfig = 6;
    static constexpr unsigned OutputBuffer = 7;

    std::array<uint8_t, 8> bytes{};
};

// What differs between the two chips of the family: field masks, pin numbering, name.
class ChipSpecific {
public:
    explicit ChipSpecific(const ChipSpecificConfig& config) : config_(config) {}
    virtual ~ChipSpecific() = default;

    virtual uint8_t transmitterFieldMask() const = 0;
    virtual uint8_t bufferFieldMask() const = 0;
    virtual uint8_t equalizationFieldMask() const = 0;
    // The pin of a chip port 0-47; -1 for any other number.
    virtual int inputPin(unsigned chipPort) const = 0;
    virtual int outputPin(unsigned chipPort) const = 0;
    const ChipSpecificConfig& config() const { return config_; }
    virtual const char* name() const = 0;

private:
    ChipSpecificConfig config_;
};

class M21148ChipSpecific : public ChipSpecific {
public:
    static constexpr uint8_t ChipCode = 0x0C;
    using ChipSpecific::ChipSpecific;

    uint8_t transmitterFieldMask() const override { return 0x70; }
    uint8_t bufferFieldMask() const override { return 0x06; }
    uint8_t equalizationFieldMask() const override { return 0xFF; }
    int inputPin(unsigned chipPort) const override;
    int outputPin(unsigned chipPort) const override;
    const char* name() const override { return "M21148"; }
};

class M21048ChipSpecific : public ChipSpecific {
public:
    static constexpr uint8_t ChipCode = 0x2C;
    using ChipSpecific::ChipSpecific;

    uint8_t transmitterFieldMask() const override { return 0x06; }
    uint8_t bufferFieldMask() const override { return 0x70; }
    uint8_t equalizationFieldMask() const override { return 0x1F; }
    int inputPin(unsigned chipPort) const override;
    int outputPin(unsigned chipPort) const override;
    const char* name() const override { return "M21048"; }

    // Pin of each chip port, for the register model too.
    static const std::array<uint8_t, 48> inputPins;
    static const std::array<uint8_t, 48> outputPins;
};
