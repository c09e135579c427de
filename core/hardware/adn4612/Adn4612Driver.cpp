/*
 * Turns chip-level operations into register accesses through the access interface, computing each
 * register address and bit from a port number. Every change runs under lock_, and setBankBit
 * expects its caller to hold that lock already. Initialisations that span several registers try
 * every write even after one fails, then report one combined result. Failures are logged with the
 * port as the code.
 */
#include "hardware/adn4612/Adn4612Driver.hpp"

#include <cstdlib>

#include "Lock/ScopedLock.hpp"
#include "Log/LogPool.hpp"

namespace {

constexpr int errorLevel = 3;
constexpr const char* source = "HW";

// Bank register and bit of a receiver: 0-5 in the low bank, 6-11 in the high one.
uint8_t receiverBank(uint8_t receiver)
{
    // Example: receiver 7 uses bank 0x90 at index 1.
    return receiver < 6 ? Adn4612Driver::regReceiverBankLow : Adn4612Driver::regReceiverBankHigh;
}

uint8_t receiverIndex(uint8_t receiver)
{
    return static_cast<uint8_t>(receiver < 6 ? receiver : receiver - 6);
}

} // namespace

Adn4612Driver::Adn4612Driver(Adn4612RegisterAccessInterface* access, Log* log)
    : access_(access), log_(log != nullptr ? log : getCoreLog())
{
}

const char* Adn4612Driver::getChipName(uint8_t, uint8_t)
{
    return "ADN4612";
}

uint8_t Adn4612Driver::readRegisters(uint8_t, uint8_t, uint8_t, uint8_t reg, uint8_t count, uint8_t* buffer)
{
    // The card, chip and page arguments are ignored, since one driver is one chip.
    ScopedLock hold(lock_);
    return access_->readRegisters(reg, buffer, count) ? count : 0;
}

bool Adn4612Driver::writeRegisters(uint8_t, uint8_t, uint8_t, uint8_t reg, uint8_t count, const uint8_t* data)
{
    ScopedLock hold(lock_);
    return access_->writeRegisters(reg, data, count);
}

void Adn4612Driver::setSoftReset(bool on)
{
    ScopedLock hold(lock_);
    access_->writeRegister(regSoftReset, on ? 1 : 0);
}

bool Adn4612Driver::enableReceiver(uint8_t receiver, bool on)
{
    bool done = false;
    if (receiver < portCount) {
        ScopedLock hold(lock_);
        // Only the receiver's bit in the bank's enable register at offset 6 is set or cleared; the
        // other bits stay.
        done = access_->modifyRegister(static_cast<uint8_t>(receiverBank(receiver) + bankEnable),
                                       static_cast<uint8_t>(1u << receiverIndex(receiver)), on ? 0xFF : 0);
    }
    // An out-of-range receiver also reaches the log and returns false.
    if (!done) {
        log_->log(errorLevel, source, receiver, "XP: Cannot %s receiver num %u", on ? "enable" : "disable",
                  receiver);
    }
    return done;
}

bool Adn4612Driver::enableTransmitter(uint8_t transmitter, bool on)
{
    bool done = false;
    if (transmitter < portCount) {
        // Example: transmitter 9 is bit 1 of register 0x03.
        const uint8_t reg = transmitter < 8 ? regTransmitterEnable : regTransmitterEnable + 1;
        const auto bit = static_cast<uint8_t>(1u << (transmitter % 8));
        ScopedLock hold(lock_);
        done = access_->modifyRegister(reg, bit, on ? 0xFF : 0);
    }
    if (!done) {
        log_->log(errorLevel, source, transmitter, "XP: Cannot %s transmitter num %u",
                  on ? "enable" : "disable", transmitter);
    }
    return done;
}

bool Adn4612Driver::writeSwitchMap(uint8_t map, uint8_t input, uint8_t output)
{
    if (map >= mapCount || input >= portCount || output >= portCount) {
        return false;
    }
    // Each register holds two outputs. Example: output 5 on map 1 is register 0xBA, and being odd
    // it takes the high nibble, so input 3 goes in as 0x30.
    const auto reg = static_cast<uint8_t>(regSwitchMapBase + 8 * map + output / 2);
    const bool odd = (output & 1) != 0;
    bool done = false;
    {
        ScopedLock hold(lock_);
        done = odd ? access_->modifyRegister(reg, 0xF0, static_cast<uint8_t>(input << 4))
                   : access_->modifyRegister(reg, 0x0F, input);
    }
    if (!done) {
        log_->log(errorLevel, source, 0, "XP: Cannot switch input %u to output %u on map %u", input, output,
                  map);
    }
    return done;
}

void Adn4612Driver::strobeUpdate()
{
    ScopedLock hold(lock_);
    access_->writeRegister(regUpdate, 1);
}

uint16_t Adn4612Driver::readStatusWord()
{
    uint8_t low = 0;
    uint8_t high = 0;
    ScopedLock hold(lock_);
    // A failed read leaves that half zero, which reads as signal present.
    if (!access_->readRegister(regReceiverBankLow + bankStatus, low)) {
        low = 0;
    }
    if (!access_->readRegister(regReceiverBankHigh + bankStatus, high)) {
        high = 0;
    }
    // Six bits come from each bank: the low bank gives bits 0-5 and the high bank bits 6-11.
    return static_cast<uint16_t>(((high & 0x3F) << 6) | (low & 0x3F));
}

bool Adn4612Driver::readStatusBit(uint8_t receiver)
{
    if (receiver >= portCount) {
        return false;
    }
    uint8_t value = 0;
    ScopedLock hold(lock_);
    if (!access_->readRegister(static_cast<uint8_t>(receiverBank(receiver) + bankStatus), value)) {
        return true;
    }
    return (value & (1u << receiverIndex(receiver))) == 0;
}

uint8_t Adn4612Driver::levelCode(int8_t level)
{
    if (level == 0) {
        return 0;
    }
    // Examples: 12 gives 5, and -10 gives 4 with bit 3 set, which is 0xC.
    int code = std::abs(static_cast<int>(level)) / 2 - 1;
    if (level < 0) {
        code |= 0x08;
    }
    return static_cast<uint8_t>(code & 0x0F);
}

bool Adn4612Driver::initTransmitter(uint8_t transmitter, const Adn4612TransmitterSettings& settings)
{
    if (transmitter >= portCount) {
        return false;
    }
    const Adn4612TransmitterSettings::Entry* e = settings.entries;
    uint8_t values[8] = {};
    // Each entry owns two bits: entries 0-3 fill the first enable byte and entries 4-7 the second.
    // With entries 1 and 2 enabled, the byte is 0x3C.
    for (int k = 0; k < 4; ++k) {
        if (e[k].enable != 0) {
            values[0] = static_cast<uint8_t>(values[0] | (3u << (2 * k)));
        }
        if (e[k + 4].enable != 0) {
            values[1] = static_cast<uint8_t>(values[1] | (3u << (2 * k)));
        }
    }
    // Modes are packed two bits per entry, entry 0 lowest; the second mode byte also gets bit 0
    // set.
    values[2] = static_cast<uint8_t>((e[3].mode << 6) | ((e[2].mode & 3) << 4) | ((e[1].mode & 3) << 2) |
                                     (e[0].mode & 3));
    values[3] = static_cast<uint8_t>((e[7].mode << 6) | ((e[6].mode & 3) << 4) | ((e[5].mode & 3) << 2) |
                                     (e[4].mode & 3) | 0x01);
    // Each level byte holds entry 2k in its low nibble and entry 2k+1 in its high nibble; levels 0
    // and 12 give 0x50.
    for (int k = 0; k < 4; ++k) {
        values[4 + k] =
            static_cast<uint8_t>((levelCode(e[2 * k + 1].level) << 4) + levelCode(e[2 * k].level));
    }
    // Enables and modes (0x24-0x27) first, then the levels (0x20-0x23).
    static constexpr uint8_t offsets[8] = {4, 5, 6, 7, 0, 1, 2, 3};
    // Example: transmitter 1 starts at 0x28.
    const auto base = static_cast<uint8_t>(regTransmitterBase + 8 * transmitter);
    bool all = true;
    {
        ScopedLock hold(lock_);
        for (int i = 0; i < 8; ++i) {
            // The write comes before && all so that one failed write does not skip the remaining
            // ones.
            all = access_->writeRegisterVerified(static_cast<uint8_t>(base + offsets[i]), values[i]) && all;
        }
    }
    if (!all) {
        log_->log(errorLevel, source, transmitter, "XP: Cannot initialize transmitter n %u", transmitter);
    }
    return all;
}

// The caller holds lock_, so the read and the verified write form one read-modify-write.
bool Adn4612Driver::setBankBit(uint8_t reg, uint8_t bit, bool on)
{
    uint8_t value = 0;
    if (!access_->readRegister(reg, value)) {
        return false;
    }
    value = on ? static_cast<uint8_t>(value | bit) : static_cast<uint8_t>(value & ~bit);
    return access_->writeRegisterVerified(reg, value);
}

bool Adn4612Driver::initReceiver(uint8_t receiver, bool enable, bool flag, uint8_t high, uint8_t low)
{
    if (receiver >= portCount) {
        return false;
    }
    const uint8_t bank = receiverBank(receiver);
    const uint8_t index = receiverIndex(receiver);
    const auto bit = static_cast<uint8_t>(1u << index);
    bool all = true;
    {
        ScopedLock hold(lock_);
        // Enable, flag and level registers are written in that order, and each write runs even
        // after an earlier failure.
        all = setBankBit(static_cast<uint8_t>(bank + bankEnable), bit, enable) && all;
        all = setBankBit(static_cast<uint8_t>(bank + bankFlag), bit, flag) && all;
        // The level register sits at the receiver's index within its bank, with high in the high
        // nibble and low in the low nibble.
        all = access_->writeRegisterVerified(static_cast<uint8_t>(bank + index),
                                             static_cast<uint8_t>((high << 4) + (low & 0x0F))) &&
              all;
    }
    if (!all) {
        log_->log(errorLevel, source, receiver, "XP: Cannot initialize receiver num %u", receiver);
    }
    return all;
}

bool Adn4612Driver::setInvertMask(uint8_t reg, uint16_t mask)
{
    bool all = true;
    {
        ScopedLock hold(lock_);
        // Twelve bits are split over two registers: mask 0x2B0 writes 0xB0 and then 0x02, and bits
        // above 11 are dropped.
        all = access_->writeRegisterVerified(reg, static_cast<uint8_t>(mask & 0xFF)) && all;
        all = access_->writeRegisterVerified(static_cast<uint8_t>(reg + 1),
                                             static_cast<uint8_t>((mask >> 8) & 0x0F)) &&
              all;
    }
    if (!all) {
        log_->log(errorLevel, source, 0, "XP: Cannot initialize input invert mask");
    }
    return all;
}

bool Adn4612Driver::setInputInvertMaskA(uint16_t mask)
{
    return setInvertMask(regInvertMaskA, mask);
}

bool Adn4612Driver::setInputInvertMaskB(uint16_t mask)
{
    return setInvertMask(regInvertMaskB, mask);
}

bool Adn4612Driver::overrideRegister(uint8_t reg, uint8_t mask, uint8_t value)
{
    ScopedLock hold(lock_);
    uint8_t old = 0;
    // Uses plain reads and writes, unverified, the same calls as the debug path.
    if (!access_->readRegisters(reg, &old, 1)) {
        return false;
    }
    // Example: old 0xA5, mask 0x0F and value 0x03 give 0xA3.
    const auto updated = static_cast<uint8_t>((value & mask) | (old & ~mask));
    return access_->writeRegisters(reg, &updated, 1);
}
