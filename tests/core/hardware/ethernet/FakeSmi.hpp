#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <utility>
#include <vector>

#include "hardware/ethernet/SmiInterface.hpp"

// A management bus of plain registers that records every access. A register may be given a
// queue of values that successive reads take (the last one stays), and an error for its reads
// or writes.
class FakeSmi : public SmiInterface {
public:
    struct Access {
        bool isWrite;
        uint8_t device;
        uint8_t reg;
        uint16_t value;
        // Whether the bus lock was held during the access.
        bool locked;
        bool operator==(const Access&) const = default;
    };

    using Key = std::pair<uint8_t, uint8_t>;

    void lock() override { ++lockDepth; }
    void unlock() override { --lockDepth; }

    ErrorCode read(uint8_t device, uint8_t reg, uint16_t& value) override
    {
        const Key key{device, reg};
        if (auto failure = readErrors.find(key); failure != readErrors.end()) {
            accesses.push_back({false, device, reg, 0, lockDepth > 0});
            return failure->second;
        }
        if (auto queued = readQueues.find(key); queued != readQueues.end() && !queued->second.empty()) {
            registers[key] = queued->second.front();
            if (queued->second.size() > 1) {
                queued->second.pop_front();
            }
        }
        value = registers[key];
        accesses.push_back({false, device, reg, value, lockDepth > 0});
        return ErrorCode::success;
    }

    ErrorCode write(uint8_t device, uint8_t reg, uint16_t value) override
    {
        const Key key{device, reg};
        accesses.push_back({true, device, reg, value, lockDepth > 0});
        if (auto failure = writeErrors.find(key); failure != writeErrors.end()) {
            return failure->second;
        }
        registers[key] = value;
        return ErrorCode::success;
    }

    std::vector<Access> writes() const
    {
        std::vector<Access> found;
        for (const Access& access : accesses) {
            if (access.isWrite) {
                found.push_back(access);
            }
        }
        return found;
    }

    std::map<Key, uint16_t> registers;
    std::map<Key, std::deque<uint16_t>> readQueues;
    std::map<Key, ErrorCode> readErrors;
    std::map<Key, ErrorCode> writeErrors;
    std::vector<Access> accesses;
    int lockDepth = 0;
};
