#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "ExpanderPinModel.hpp"
#include "FakeI2cAdapter.hpp"

// The 16-pin quasi-bidirectional expander without registers. Bytes written alternate low
// (pins 0-7) and high (8-15) from each start and set the latch; a read answers, alternating
// the same way, latch AND the outside world's levels: a pin written 0 reads 0, a pin written 1
// reads what is put on it (setExternalLevel; pulled up, so 1 by default). The latch starts
// at 0xFFFF. Records every whole word written (the newest ones) and counts the reads. A peek
// of offsets 0-1 shows the port word a read would answer; a poke sets the latch.
class Pca9673Model : public I2cTargetModel, public ExpanderPinModel {
public:
    bool write(const uint8_t* data, size_t length, bool continued) override;
    bool read(uint8_t* buffer, size_t length) override;
    void stop() override;
    bool peek(uint32_t offset, uint8_t* buffer, size_t length) override;
    bool poke(uint32_t offset, const uint8_t* data, size_t length) override;

    void setExternalLevel(uint8_t pin, bool level) override;
    void setExternalLevels(uint16_t levels);
    bool externalLevel(uint8_t pin) const override;
    // false: the chip acknowledges nothing.
    void setResponding(bool responding);

    uint16_t latch() const;
    bool pinLevel(uint8_t pin) const override;
    std::vector<uint16_t> writtenWords() const;
    size_t readCount() const;
    void clearHistory();

private:
    mutable std::mutex mutex_;
    uint16_t latch_ = 0xFFFF;
    uint16_t external_ = 0xFFFF;
    bool responding_ = true;
    size_t byteIndex_ = 0; // of the current transfer: even low, odd high
    std::vector<uint16_t> written_;
    size_t reads_ = 0;
};
