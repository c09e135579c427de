/*
 * Stands in for an I2C bus in tests. Each readRegister and writeRegister call is appended to
 * transfers with its options and then offered to the optional refuse callback; only an accepted
 * transfer moves bytes between the caller and memory. memory is one 64 KiB array shared by every
 * device address, with register numbers taken modulo 0x10000. lock, unlock and recoverBus always
 * succeed and record nothing.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <ostream>
#include <vector>

#include "Bus/I2cBus.hpp"

// An I2C bus with one 64 KiB register space behind every address: it records each transfer
// and can refuse any of them. Zero-length writes (acknowledge polls) are recorded too.
class RecordingI2cBus : public I2cBus {
public:
    struct Transfer {
        bool write;
        uint32_t address;
        uint32_t reg;
        uint32_t length;
        I2cTransferOptions options;

        bool isPoll() const { return write && length == 0; }
        // Options are left out so that expected lists written with empty options match recorded
        // ones.
        bool operator==(const Transfer& other) const
        {
            return write == other.write && address == other.address && reg == other.reg &&
                   length == other.length;
        }
        friend void PrintTo(const Transfer& transfer, std::ostream* out)
        {
            *out << (transfer.isPoll() ? "poll"
                     : transfer.write  ? "write"
                                       : "read")
                 << " 0x" << std::hex << transfer.address << " reg 0x" << transfer.reg << std::dec
                 << " length " << transfer.length;
        }
    };

    // Answers the code a transfer fails with (success lets it through); index counts every
    // transfer from 0.
    std::function<ErrorCode(const Transfer&, size_t index)> refuse;
    std::vector<Transfer> transfers;
    // The 0xFF fill lets a test see which bytes no accepted write has reached.
    std::vector<uint8_t> memory = std::vector<uint8_t>(0x10000, 0xFF);

    ErrorCode lock() override { return ErrorCode(); }
    ErrorCode unlock() override { return ErrorCode(); }
    ErrorCode recoverBus() override { return ErrorCode(); }

    ErrorCode readRegister(uint32_t address, uint32_t reg, uint8_t* buffer, uint32_t length,
                           const I2cTransferOptions* options) override
    {
        // options is dereferenced unconditionally, so callers must pass one.
        const ErrorCode result = record(Transfer{false, address, reg, length, *options});
        if (!result.failed()) {
            for (uint32_t i = 0; i < length; ++i) {
                // Masking wraps reg 0xFFFF + 1 to 0, so a read at address 0xA8, register 0 sees
                // memory[0] like any other address.
                buffer[i] = memory[(reg + i) & 0xFFFF];
            }
        }
        return result;
    }

    ErrorCode writeRegister(uint32_t address, uint32_t reg, const uint8_t* data, uint32_t length,
                            const I2cTransferOptions* options) override
    {
        const ErrorCode result = record(Transfer{true, address, reg, length, *options});
        if (!result.failed()) {
            for (uint32_t i = 0; i < length; ++i) {
                memory[(reg + i) & 0xFFFF] = data[i];
            }
        }
        return result;
    }

    // The transfers that moved data, without the polls.
    std::vector<Transfer> dataTransfers() const
    {
        std::vector<Transfer> data;
        for (const Transfer& transfer : transfers) {
            if (!transfer.isPoll()) {
                data.push_back(transfer);
            }
        }
        return data;
    }

private:
    ErrorCode record(const Transfer& transfer)
    {
        // The index is taken before push_back, so the first transfer gets 0. Refused transfers are
        // recorded too.
        const size_t index = transfers.size();
        transfers.push_back(transfer);
        // With refuse empty, including after it is set to nullptr, every transfer succeeds.
        return refuse ? refuse(transfer, index) : ErrorCode();
    }
};
