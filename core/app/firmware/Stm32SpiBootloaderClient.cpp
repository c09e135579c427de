/*
 * Speaks the STM32 system-memory bootloader's SPI protocol through one SpiDevice, staging each
 * outgoing frame in tx_ and each answer in rx_, both cleared before every exchange. connect sends
 * the sync frame and reads its ACK. Each public command is built from command (sync byte, code,
 * complement, one ACK read), then optionally sendAddress, a payload with an XOR checksum, and
 * either one readAck or a polled waitAck where the flash needs time. Every step returns at the
 * first failed ErrorCode, so a failure can leave the bootloader partway through a command. Long
 * operations pause on the BootClock before polling begins.
 */
#include "app/firmware/Stm32SpiBootloaderClient.hpp"

#include <cstring>

#include "app/BootClock.hpp"

namespace {

// Command codes; command sends each one followed by its bitwise complement.
constexpr uint8_t cmdGetVersion = 0x01;
constexpr uint8_t cmdGetId = 0x02;
constexpr uint8_t cmdReadMemory = 0x11;
constexpr uint8_t cmdWriteMemory = 0x31;
constexpr uint8_t cmdErase = 0x44;
constexpr uint8_t cmdWriteProtect = 0x63;
constexpr uint8_t cmdWriteUnprotect = 0x73;
constexpr uint8_t cmdReadoutProtect = 0x82;
constexpr uint8_t cmdReadoutUnprotect = 0x92;

// Budgets handed to waitAck; 1000 ms gives 1000 x 2 / 5 = 400 polls.
constexpr uint32_t writeBudgetMs = 1000;
constexpr uint32_t massEraseBudgetMs = 24000;
// Pauses taken before polling starts, so the polling budget counts from after the pause.
constexpr uint32_t massErasePauseMs = 8000;
constexpr uint32_t pageEraseMs = 2000;
constexpr uint32_t unprotectPauseMs = 16000;
constexpr uint32_t unprotectBudgetMs = 16000;

} // namespace

// device_ keeps a pointer to config_, which is declared before it and so is built first.
Stm32SpiBootloaderClient::Stm32SpiBootloaderClient(SpiBus* bus, BootClock* clock)
    : config_{nullptr, clockHz, 0}, device_(bus, &config_), clock_(clock)
{
    clear();
}

void Stm32SpiBootloaderClient::clear()
{
    // Zeroing both buffers makes the filler bytes clocked out during reads zeros and keeps stale
    // answers out of rx_.
    std::memset(tx_, 0, sizeof tx_);
    std::memset(rx_, 0, sizeof rx_);
}

void Stm32SpiBootloaderClient::pauseMs(uint32_t ms)
{
    (clock_ != nullptr ? *clock_ : BootClock::get()).sleepMs(ms);
}

ErrorCode Stm32SpiBootloaderClient::send(uint32_t length)
{
    ErrorCode result = device_.write8(tx_, length);
    return result.failed() ? result.push(SpiFailure) : result;
}

ErrorCode Stm32SpiBootloaderClient::receive(uint32_t length)
{
    ErrorCode result = device_.read8(rx_, length);
    return result.failed() ? result.push(SpiFailure) : result;
}

ErrorCode Stm32SpiBootloaderClient::sync()
{
    clear();
    tx_[0] = syncByte;
    // Full-duplex: the answer to the sync byte comes back in the same one-byte transfer.
    ErrorCode result = device_.transfer8(tx_, rx_, 1);
    if (result.failed()) {
        return result.push(SpiFailure);
    }
    return rx_[0] == syncAnswer ? ErrorCode() : ErrorCode(Unexpected);
}

ErrorCode Stm32SpiBootloaderClient::readAck()
{
    clear();
    // Three bytes clocked full-duplex with the ACK byte sent last; the bootloader's answer is
    // taken from the second received byte.
    tx_[2] = ackByte;
    ErrorCode result = device_.transfer8(tx_, rx_, 3);
    if (result.failed()) {
        return result.push(SpiFailure);
    }
    if (rx_[1] == ackByte) {
        return ErrorCode();
    }
    return ErrorCode(rx_[1] == nackByte ? Nack : Unexpected);
}

ErrorCode Stm32SpiBootloaderClient::waitAck(uint32_t budgetMs)
{
    // Example: a budget of 1000 gives 400 polls with 5 ms pauses between them; a budget of 0 or 1
    // gives no polls and returns TimedOut at once.
    const uint32_t polls = budgetMs * 2 / 5;
    for (uint32_t poll = 0; poll < polls; ++poll) {
        const ErrorCode result = readAck();
        // ACK and NACK end the wait; Unexpected answers and SPI failures keep polling.
        if (!result.failed() || result.getValue() == Nack) {
            return result;
        }
        // Busy, not answering yet, or a failed transfer: the flash may still be working.
        pauseMs(pollPauseMs);
    }
    return ErrorCode(TimedOut);
}

ErrorCode Stm32SpiBootloaderClient::command(uint8_t code)
{
    clear();
    tx_[0] = syncByte;
    tx_[1] = code;
    // Example: 0x31 is sent as 0x31 followed by 0xCE.
    tx_[2] = static_cast<uint8_t>(code ^ 0xFF);
    const ErrorCode result = send(3);
    return result.failed() ? result : readAck();
}

ErrorCode Stm32SpiBootloaderClient::sendAddress(uint32_t address)
{
    clear();
    for (int i = 0; i < 4; ++i) {
        // High byte first, with an XOR checksum: 0x08001000 goes out as 08 00 10 00 18.
        tx_[i] = static_cast<uint8_t>(address >> (24 - 8 * i));
    }
    tx_[4] = static_cast<uint8_t>(tx_[0] ^ tx_[1] ^ tx_[2] ^ tx_[3]);
    return send(5);
}

ErrorCode Stm32SpiBootloaderClient::connect()
{
    const ErrorCode result = sync();
    return result.failed() ? result : readAck();
}

ErrorCode Stm32SpiBootloaderClient::query(uint8_t code, uint32_t length)
{
    const ErrorCode result = command(code);
    if (result.failed()) {
        return result;
    }
    clear();
    return receive(length);
}

ErrorCode Stm32SpiBootloaderClient::getVersion(uint8_t& version)
{
    const ErrorCode result = query(cmdGetVersion, 2);
    if (result.failed()) {
        return result;
    }
    version = rx_[1];
    // The data is followed by a closing ACK, which decides the result.
    return readAck();
}

ErrorCode Stm32SpiBootloaderClient::getId(uint16_t& productId)
{
    const ErrorCode result = query(cmdGetId, 4);
    if (result.failed()) {
        return result;
    }
    // Product id from the third and fourth received bytes, high byte first.
    productId = static_cast<uint16_t>(rx_[2] << 8 | rx_[3]);
    return readAck();
}

ErrorCode Stm32SpiBootloaderClient::readMemory(uint32_t address, uint8_t countMinusOne, uint8_t* buffer)
{
    ErrorCode result = command(cmdReadMemory);
    // Command ACK, address frame, address ACK; each assignment inside the condition keeps the
    // first failing result.
    if (result.failed() || (result = sendAddress(address)).failed() || (result = readAck()).failed()) {
        return result;
    }
    clear();
    tx_[0] = countMinusOne;
    tx_[1] = static_cast<uint8_t>(countMinusOne ^ 0xFF);
    if ((result = send(2)).failed() || (result = readAck()).failed()) {
        return result;
    }
    clear();
    // One leading byte arrives before the data and is skipped by copying from rx_ + 1;
    // countMinusOne 255 receives 257 bytes, within bufferSize 258.
    if ((result = receive(countMinusOne + 2u)).failed()) {
        return result;
    }
    std::memcpy(buffer, rx_ + 1, countMinusOne + 1u);
    return result;
}

ErrorCode Stm32SpiBootloaderClient::writeMemory(uint32_t address, uint8_t countMinusOne, const uint8_t* data)
{
    ErrorCode result = command(cmdWriteMemory);
    if (result.failed() || (result = sendAddress(address)).failed() || (result = readAck()).failed()) {
        return result;
    }
    clear();
    // Up to 256 data bytes; the frame is count + 2 bytes, so 256 bytes fill all 258 bytes of tx_.
    // The checksum starts from the count byte and covers every data byte.
    const uint32_t count = countMinusOne + 1u;
    tx_[0] = countMinusOne;
    uint8_t checksum = countMinusOne;
    for (uint32_t i = 0; i < count; ++i) {
        tx_[1 + i] = data[i];
        checksum ^= data[i];
    }
    tx_[1 + count] = checksum;
    if ((result = send(count + 2)).failed()) {
        return result;
    }
    return waitAck(writeBudgetMs);
}

ErrorCode Stm32SpiBootloaderClient::erasePages(const uint16_t* pages, uint16_t countMinusOne)
{
    const uint32_t count = countMinusOne + 1u;
    // count x 2 + 1 must fit 258 bytes, so at most 128 pages: 129 needs 259 and fails before any
    // bus traffic.
    if (count * 2 + 1 > bufferSize) {
        return ErrorCode(ListTooLong);
    }
    ErrorCode result = command(cmdErase);
    if (result.failed()) {
        return result;
    }
    clear();
    // The count goes as two bytes, high first, plus their XOR, and is ACKed before the page list
    // is sent.
    tx_[0] = static_cast<uint8_t>(countMinusOne >> 8);
    tx_[1] = static_cast<uint8_t>(countMinusOne);
    tx_[2] = static_cast<uint8_t>(tx_[0] ^ tx_[1]);
    if ((result = send(3)).failed() || (result = readAck()).failed()) {
        return result;
    }
    clear();
    uint8_t checksum = 0;
    for (uint32_t i = 0; i < count; ++i) {
        tx_[2 * i] = static_cast<uint8_t>(pages[i] >> 8);
        tx_[2 * i + 1] = static_cast<uint8_t>(pages[i]);
        // The checksum covers both bytes of every page number.
        checksum ^= static_cast<uint8_t>(tx_[2 * i] ^ tx_[2 * i + 1]);
    }
    tx_[2 * count] = checksum;
    if ((result = send(2 * count + 1)).failed()) {
        return result;
    }
    // Pause and budget both scale with the page count: 3 pages pause 6000 ms, then poll with a
    // 6000 ms budget, which is 2400 polls.
    pauseMs(count * pageEraseMs);
    return waitAck(count * pageEraseMs);
}

ErrorCode Stm32SpiBootloaderClient::specialErase(uint16_t code)
{
    ErrorCode result = command(cmdErase);
    if (result.failed()) {
        return result;
    }
    clear();
    tx_[0] = static_cast<uint8_t>(code >> 8);
    tx_[1] = static_cast<uint8_t>(code);
    tx_[2] = static_cast<uint8_t>(tx_[0] ^ tx_[1]);
    // No ACK is read after the code frame; the answer comes through the polled wait after the
    // pause, which is 8000 ms before a 24000 ms budget.
    if ((result = send(3)).failed()) {
        return result;
    }
    pauseMs(massErasePauseMs);
    return waitAck(massEraseBudgetMs);
}

ErrorCode Stm32SpiBootloaderClient::writeProtect(const uint8_t* sectors, uint8_t countMinusOne)
{
    ErrorCode result = command(cmdWriteProtect);
    if (result.failed()) {
        return result;
    }
    clear();
    tx_[0] = countMinusOne;
    tx_[1] = static_cast<uint8_t>(countMinusOne ^ 0xFF);
    if ((result = send(2)).failed() || (result = readAck()).failed()) {
        return result;
    }
    clear();
    const uint32_t count = countMinusOne + 1u;
    // This checksum starts at 0 and covers only the sector bytes, unlike writeMemory's, which
    // includes the count byte.
    uint8_t checksum = 0;
    for (uint32_t i = 0; i < count; ++i) {
        tx_[i] = sectors[i];
        checksum ^= sectors[i];
    }
    tx_[count] = checksum;
    if ((result = send(count + 1)).failed()) {
        return result;
    }
    return waitAck(writeBudgetMs);
}

ErrorCode Stm32SpiBootloaderClient::writeUnprotect()
{
    const ErrorCode result = command(cmdWriteUnprotect);
    // A second ACK, polled, follows the one that command already read.
    return result.failed() ? result : waitAck(writeBudgetMs);
}

ErrorCode Stm32SpiBootloaderClient::readoutProtect()
{
    const ErrorCode result = command(cmdReadoutProtect);
    return result.failed() ? result : waitAck(writeBudgetMs);
}

ErrorCode Stm32SpiBootloaderClient::readoutUnprotect()
{
    const ErrorCode result = command(cmdReadoutUnprotect);
    if (result.failed()) {
        return result;
    }
    // 16000 ms pause, then polling with a 16000 ms budget.
    pauseMs(unprotectPauseMs);
    return waitAck(unprotectBudgetMs);
}
