#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Bus/I2cBus.hpp"

// An I2C bus in memory: one register file per address, every transfer noted as text
// ("read 0xa0 0x10 1", "write 0xa0 0x10 5a"), chosen transfers failing with a code, and
// for each transfer whether its caller held the bus lock.
class RecordingI2cBus : public I2cBus {
public:
    ErrorCode lock() override
    {
        mutex_.lock();
        ++depth_;
        return ErrorCode::success;
    }
    ErrorCode unlock() override
    {
        --depth_;
        mutex_.unlock();
        return ErrorCode::success;
    }
    ErrorCode recoverBus() override
    {
        std::lock_guard hold(mutex_);
        log.push_back("recover");
        return ErrorCode::success;
    }
    ErrorCode readRegister(uint32_t address, uint32_t reg, uint8_t* buffer, uint32_t length,
                           const I2cTransferOptions*) override
    {
        std::lock_guard hold(mutex_);
        char line[64];
        std::snprintf(line, sizeof line, "read 0x%02x 0x%02x %u", address, reg, length);
        const ErrorCode result = note(line);
        if (!result.failed()) {
            for (uint32_t i = 0; i < length; ++i) {
                buffer[i] = registers[address][(reg + i) & 0xFF];
            }
        }
        return result;
    }
    ErrorCode writeRegister(uint32_t address, uint32_t reg, const uint8_t* data, uint32_t length,
                            const I2cTransferOptions*) override
    {
        std::lock_guard hold(mutex_);
        char line[64];
        int used = std::snprintf(line, sizeof line, "write 0x%02x 0x%02x", address, reg);
        for (uint32_t i = 0; i < length && used > 0 && used < 60; ++i) {
            used += std::snprintf(line + used, sizeof line - static_cast<size_t>(used), " %02x", data[i]);
        }
        const ErrorCode result = note(line);
        if (!result.failed()) {
            for (uint32_t i = 0; i < length; ++i) {
                registers[address][(reg + i) & 0xFF] = data[i];
            }
        }
        return result;
    }

    std::map<uint32_t, std::map<uint32_t, uint8_t>> registers; // address -> register -> value
    std::vector<std::string> log;
    std::vector<bool> lockHeld;         // per transfer: the caller held lock() around it
    std::map<size_t, ErrorCode> failAt; // transfer number (from 0) -> its code

private:
    ErrorCode note(const std::string& line)
    {
        const size_t number = log.size() - recoveries();
        log.push_back(line);
        lockHeld.push_back(depth_ > 0);
        const auto found = failAt.find(number);
        return found != failAt.end() ? found->second : ErrorCode::success;
    }
    size_t recoveries() const
    {
        size_t count = 0;
        for (const std::string& line : log) {
            count += line == "recover" ? 1 : 0;
        }
        return count;
    }

    std::recursive_mutex mutex_;
    int depth_ = 0; // holds of lock() by the thread that owns mutex_
};
