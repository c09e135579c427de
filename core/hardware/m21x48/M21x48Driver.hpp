#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "ErrorCode/ErrorCode.hpp"
#include "Lock/Lock.hpp"
#include "hardware/m21x48/M21x48ChipSpecific.hpp"

class Log;
class M21x48RegisterAccessInterface;

// One M21048 or M21148 crosspoint chip: detection, start-up configuration, paged register
// access, intermediate switch configuration and its strobe, soft reset, standby, LOS status,
// temperature, and raw register access for the debug protocol.
//
// Every operation holds the driver's recursive lock over its whole register sequence, page
// selection included, so no other thread moves the page in between.
//
// Codes of its own: 1 the chip kind is unknown (the operation needs it) or a register
// read-modify-write failed its read; 2 a pin or port outside 0-47 (nothing sent). Others come
// from the register access.
class M21x48Driver {
public:
    static constexpr uint32_t UnknownChip = 1;
    static constexpr uint32_t OutOfRange = 2;
    static constexpr uint8_t PinCount = 48;
    static constexpr uint8_t NoInput = 0x3F;
    // The code stands for a chip reading its lowest temperature: also the answer when the
    // monitor cannot be read, which the health node treats as a faulty chip.
    static constexpr int LowestTemperature = -55;

    enum Page : uint8_t {
        GlobalPage = 0,
        SwitchConfig1Page = 3,
        SwitchConfig2Page = 5,
        InputBufferPage = 8,
        InputThresholdPage = 10,
        EqualizationPage = 12,
        OutputControlPage = 14,
        TemperaturePage = 0x21,
    };
    enum Register : uint8_t {
        SoftResetRegister = 0,
        ChipCodeRegister = 1,
        GeneralConfigRegister = 3,
        StrobeRegister = 4,
        TemperatureControlRegister = 0x10,
        LosStatusRegister = 0x50,
        PageRegister = 0xFF,
    };

    // config: 16 bytes, the M21148's eight then the M21048's. The idle lists hold the chip
    // ports (0-47) no frame port uses. Reads the chip code; does not configure. log null: the
    // core log. access is not owned.
    M21x48Driver(M21x48RegisterAccessInterface* access, const uint8_t* config,
                 const std::vector<uint8_t>& idleInputPorts, const std::vector<uint8_t>& idleOutputPorts,
                 Log* log = nullptr);
    M21x48Driver(M21x48RegisterAccessInterface* access, const uint8_t* config, Log* log = nullptr);
    ~M21x48Driver();
    M21x48Driver(const M21x48Driver&) = delete;
    M21x48Driver& operator=(const M21x48Driver&) = delete;

    // Null when the chip code was not recognised.
    const ChipSpecific* chipSpecific() const { return chip_.get(); }

    ErrorCode configure();
    // true: reset the chip and configure it again; the switch configuration is not written
    // again. false: nothing.
    ErrorCode softReset(bool assert);

    ErrorCode enterStandby();
    ErrorCode exitStandby();

    int readTemperature();
    ErrorCode readTemperatureCode(uint16_t& code);
    // The temperature a monitor code stands for.
    static int temperatureOfCode(uint16_t code);

    // Bit n for pin n.
    ErrorCode readLosRegisters(uint64_t& word);
    // states[q] for every input chip port 0-47, true = loss of signal. When the status cannot
    // be read every port reports LOS, so an unreadable chip never shows a signal.
    ErrorCode readLosStates(std::map<uint8_t, bool>& states);

    // configuration 0 is intermediate configuration 1 (page 3), any other configuration 2.
    ErrorCode connectPorts(uint8_t configuration, uint8_t inputChipPort, uint8_t outputChipPort);
    ErrorCode disconnectPort(uint8_t configuration, uint8_t outputChipPort);
    // inputPin 0-47 or NoInput; outputPin 0-47.
    ErrorCode writeSwitch(uint8_t configuration, uint8_t inputPin, uint8_t outputPin);
    ErrorCode writeStrobe(uint8_t configuration);

    ErrorCode setEqualization(uint8_t pin, uint8_t value);
    // Stores the level; writes it only when enable is set.
    ErrorCode setTransmitter(uint8_t pin, uint8_t level, bool enable);
    ErrorCode enableTransmitter(uint8_t pin, bool on);
    ErrorCode setBufferControl(uint8_t pin, uint8_t field, uint8_t bit0);

    // Writes the page register only when the page differs from the one the chip holds.
    ErrorCode selectPage(uint8_t page);
    ErrorCode writePageRegister(uint8_t page);

    // Diagnostics nothing in the system calls.
    // Code 1 when the pin's LOS bit is set.
    ErrorCode readLosBit(uint8_t pin);
    ErrorCode readLosState(uint8_t inputChipPort, bool& los);
    ErrorCode enableReceiver(uint8_t pin, bool on);
    ErrorCode setInputBufferMode(uint8_t pin, uint8_t base, bool a, bool b, bool c);
    ErrorCode setLosThreshold(uint8_t pin, uint8_t level, bool b, bool c);
    ErrorCode setLosThresholdBit(uint8_t pin, bool on);
    // Code 1 when bit 5 of the check result is set.
    ErrorCode runCheckSequence(uint8_t value, uint8_t select);

    // The debug protocol's card side (the adapter picks the driver by chip number): the chip's
    // name, null when unknown; the count read, 0 on failure; whether all bytes went out.
    const char* getChipName(uint8_t card, uint8_t chip);
    uint8_t readRegisters(uint8_t card, uint8_t chip, uint8_t page, uint8_t reg, uint8_t count,
                          uint8_t* buffer);
    bool writeRegisters(uint8_t card, uint8_t chip, uint8_t page, uint8_t reg, uint8_t count,
                        const uint8_t* data);

private:
    ErrorCode configurePorts();
    bool isIdleInputPin(uint8_t pin) const;
    bool isIdleOutputPin(uint8_t pin) const;
    void logError(uint32_t code, const char* format, ...) const __attribute__((format(printf, 3, 4)));

    M21x48RegisterAccessInterface* const access_;
    Log* const log_;
    std::array<uint8_t, PinCount> transmitterLevels_{};
    // The last page written to the page register, whether or not the write succeeded.
    uint8_t currentPage_ = 0;
    RecursiveMutex lock_;
    std::vector<uint8_t> idleInputPins_;
    std::vector<uint8_t> idleOutputPins_;
    std::unique_ptr<ChipSpecific> chip_;
};
