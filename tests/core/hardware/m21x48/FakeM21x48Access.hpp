/*
 * Implements the register access interface over an in-memory 256 by 256 array, where a write to
 * register 0xFF switches the current page instead of storing a byte. Every successful read and
 * every attempted write is appended to log in order, and writes() filters that log, so tests can
 * assert exact sequences. Failures are injected per (page, register) pair, for all reads or
 * writes, or for page selects only. Page 0 register 1 holds the chip code given to the
 * constructor.
 */
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "hardware/m21x48/M21x48RegisterAccess.hpp"

// Paged registers behind the access interface, with the page register at 0xFF; records every
// access in order and fails chosen ones. No bus involved.
class FakeM21x48Access : public M21x48RegisterAccessInterface {
public:
    struct Access {
        bool write;
        uint8_t page;
        uint8_t reg;
        uint8_t value;
        bool operator==(const Access&) const = default;
    };

    explicit FakeM21x48Access(uint8_t chipCode = 0x0C) { pages[0][1] = chipCode; }

    ErrorCode readRegister(uint8_t reg, uint8_t& value) override { return readRegisters(reg, &value, 1); }
    ErrorCode readRegisters(uint8_t reg, uint8_t* buffer, uint32_t count) override
    {
        for (uint32_t i = 0; i < count; ++i) {
            // Addresses wrap through the uint8_t cast: register 0xFE with count 3 reads 0xFE, 0xFF
            // and 0x00, all on the current page.
            const auto r = static_cast<uint8_t>(reg + i);
            // A failed read returns error 3 before logging, so it is absent from log; earlier
            // bytes of the burst are already in buffer and logged.
            if (failAllReads || failReads.count({page, r}) != 0) {
                return ErrorCode(3);
            }
            buffer[i] = pages[page][r];
            log.push_back({false, page, r, buffer[i]});
        }
        return ErrorCode::success;
    }
    ErrorCode writeRegister(uint8_t reg, uint8_t value) override { return writeRegisters(reg, &value, 1); }
    // Verification is skipped, since the fake always stores exactly what a write sends.
    ErrorCode writeRegisterVerified(uint8_t reg, uint8_t value) override { return writeRegister(reg, value); }
    ErrorCode writeRegisters(uint8_t reg, const uint8_t* data, uint32_t count) override
    {
        for (uint32_t i = 0; i < count; ++i) {
            const auto r = static_cast<uint8_t>(reg + i);
            // Logged before the failure check, so a failed write still shows in log and in
            // writes().
            log.push_back({true, page, r, data[i]});
            if (failAllWrites || failWrites.count({page, r}) != 0 || (r == 0xFF && failPageWrites)) {
                return ErrorCode(3);
            }
            // Later bytes of the same burst land on the newly selected page.
            if (r == 0xFF) {
                page = data[i];
            } else {
                pages[page][r] = data[i];
            }
        }
        return ErrorCode::success;
    }

    std::vector<Access> writes() const
    {
        std::vector<Access> result;
        for (const Access& access : log) {
            if (access.write) {
                result.push_back(access);
            }
        }
        return result;
    }

    // Indexed [page][register], zero-initialised.
    std::array<std::array<uint8_t, 256>, 256> pages{};
    uint8_t page = 0;
    std::vector<Access> log;
    // (page, register) pairs whose reads fail with error 3.
    std::set<std::pair<uint8_t, uint8_t>> failReads;
    std::set<std::pair<uint8_t, uint8_t>> failWrites;
    bool failAllReads = false;
    bool failAllWrites = false;
    bool failPageWrites = false;
};
