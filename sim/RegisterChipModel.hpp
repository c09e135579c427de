#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <set>
#include <vector>

#include "FakeI2cAdapter.hpp"

// A chip of byte registers behind a one-byte register pointer: the first byte written after a
// start sets the pointer, which advances with every byte read or written and wraps at the end
// of the register space. Records the register accesses in wire order (the newest ones), can refuse (NACK)
// chosen registers or everything, and lets a test peek and poke the storage directly.
// Safe to drive from a test thread while the adapter calls it.
class RegisterChipModel : public I2cTargetModel {
public:
    struct Access {
        bool write;
        uint8_t reg;
        uint8_t value;
        bool operator==(const Access&) const = default;
    };

    explicit RegisterChipModel(size_t registerCount);

    bool write(const uint8_t* data, size_t length, bool continued) override;
    bool read(uint8_t* buffer, size_t length) override;

    // The stored byte, without the chip's read behaviour and without a history entry.
    uint8_t peek(uint8_t reg) const;
    void poke(uint8_t reg, uint8_t value);
    // The same for a run of registers, for the control socket; false past the last register.
    bool peek(uint32_t offset, uint8_t* buffer, size_t length) override;
    bool poke(uint32_t offset, const uint8_t* data, size_t length) override;
    // A refused register NACKs a pointer write naming it and every data byte to or from it.
    void refuseRegister(uint8_t reg, bool refused = true);
    // false: the chip acknowledges nothing, as if it were not fitted.
    void setResponding(bool responding);

    std::vector<Access> history() const;
    // Only the writes, as (register, value) pairs.
    std::vector<Access> writes() const;
    void clearHistory();

protected:
    // Called under mutex_ for each data byte. The defaults read and store the register.
    virtual uint8_t onRead(uint8_t reg);
    virtual void onWrite(uint8_t reg, uint8_t value);

    mutable std::mutex mutex_;
    std::vector<uint8_t> registers_; // guarded by mutex_

private:
    bool refusedLocked(uint8_t reg) const;
    void advanceLocked();

    uint8_t pointer_ = 0;
    bool responding_ = true;
    std::set<uint8_t> refused_;
    std::vector<Access> history_;
};
