#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "FakeSpiAdapter.hpp"

class SimGpioDriver;

// Register model of one M21048/M21148 crosspoint chip at (spidev1.0, its multiplexer channel),
// with its companion on spidev1.1 at the same channel, where one byte must follow every primary
// message.
//
// Wire: most significant bit first; a message starts with 2 command bits (11 read, 10 write)
// and the 8-bit register address. A read answers from the 12th bit on, register after register;
// a write takes the bits from the 11th on, one register per whole byte. Register 0xFF is the
// page register on every page. A message in the wrong SPI mode (primary 1, companion 3), above
// the clock limit or not in 8-bit words is counted as a protocol error and ignored.
//
// Behaviour: power-up values (see reset), soft reset (0xAA to page 0 register 0), the chip code,
// intermediate switch configurations on pages 3 and 5 applied by the strobe (page 0 register 4:
// 0x55 page 3, 0xD5 page 5) or by a rising edge of the update line (page 3), LOS status from a
// signal per input pin (page 0 0x50-0x55, LOS set while no signal), the temperature monitor
// (sampled on a rising edge of page 0 register 0x10 bit 0 into page 0x21 registers 1-2), and
// standby (page 0 register 3 bit 0). Thread-safe.
class M21x48Model : public SpiTargetModel {
public:
    enum class Kind { M21148, M21048, Garbage };
    static constexpr uint8_t codeOf(Kind kind)
    {
        return kind == Kind::M21148 ? 0x0C : kind == Kind::M21048 ? 0x2C : 0x5A;
    }
    static constexpr uint32_t PrimaryMode = 1;   // CPHA
    static constexpr uint32_t CompanionMode = 3; // CPOL | CPHA
    static constexpr uint32_t DefaultMaxClockHz = 2500000;
    static constexpr uint8_t PinCount = 48;
    static constexpr uint8_t NoInput = 0x3F;

    struct Access {
        bool write;
        uint8_t page;
        uint8_t reg;
        uint8_t value;
        bool operator==(const Access&) const = default;
    };

    explicit M21x48Model(Kind kind = Kind::M21148);

    // The spidev1.1 side, attached at the same channel.
    std::shared_ptr<SpiTargetModel> companion();
    // Rising edges of that GPIO line apply intermediate configuration 1.
    void attachUpdateLine(SimGpioDriver& driver, unsigned line);

    // Routing in pins: the input pin an output pin carries, NoInput for none.
    uint8_t routedInput(uint8_t outputPin) const;
    void setSignal(uint8_t inputPin, bool present);
    void setTemperatureCode(uint16_t code);
    Kind kind() const;
    // Another chip on the board: the chip code changes at once and survives soft resets.
    void setKind(Kind kind);
    // The output pin's transmitter field (page 14) is not zero; never on a chip of no known kind.
    bool transmitterOn(uint8_t outputPin) const;
    bool standby() const;
    uint8_t currentPage() const;
    unsigned resetCount() const;

    uint8_t peek(uint8_t page, uint8_t reg) const;
    void poke(uint8_t page, uint8_t reg, uint8_t value);

    // Failures: writes to that register are dropped (a read-back mismatch); the next count
    // register reads answer inverted data.
    void dropWrites(uint8_t page, uint8_t reg, bool drop = true);
    void corruptReads(unsigned count);
    void setMaxClockHz(uint32_t hz);

    // Bad mode, clock or word size, and primary messages not followed by a companion byte.
    unsigned protocolErrors() const;
    // The newest register accesses, oldest first (BoundedHistory.hpp).
    std::vector<Access> accesses() const;
    std::vector<Access> writes() const;
    void clearAccesses();

    void select() override;
    void exchange(const uint8_t* tx, uint8_t* rx, size_t length, const SpiWireSegment& segment) override;
    void deselect() override;

private:
    class Companion;

    void powerUpLocked();
    bool checkSegmentLocked(const SpiWireSegment& segment, uint32_t mode);
    // The byte at the index-th place of a read; the access is logged when the read completes.
    uint8_t readLocked(uint8_t reg, size_t index) const;
    void writeLocked(uint8_t reg, uint8_t value);
    void applyLocked(uint8_t page);
    void companionClocked(const SpiWireSegment& segment);

    mutable std::mutex mutex_;
    Kind kind_;
    std::array<std::array<uint8_t, 256>, 256> pages_{};
    uint8_t page_ = 0;
    std::array<uint8_t, PinCount> active_{};
    std::array<bool, PinCount> signal_{};
    uint16_t temperatureCode_ = 0x0590;
    std::set<std::pair<uint8_t, uint8_t>> dropped_;
    unsigned corruptReads_ = 0;
    uint32_t maxClockHz_ = DefaultMaxClockHz;
    unsigned protocolErrors_ = 0;
    unsigned resets_ = 0;
    bool awaitingCompanion_ = false;
    // The message in progress.
    bool messageValid_ = true;
    std::vector<bool> bits_;
    bool reading_ = false;
    uint8_t readRegister_ = 0;
    std::vector<uint8_t> readData_;
    std::vector<Access> accesses_;
    std::shared_ptr<Companion> companion_;
};
