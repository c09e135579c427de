#pragma once

#include <cstdint>

// A fixed-size, zero-filled byte array whose out-of-range accesses are reported to a
// process-wide handler and land on a scratch byte instead of outside the array.
class ByteArray {
public:
    class BoundsHandler {
    public:
        virtual ~BoundsHandler() = default;
        virtual void onOutOfBounds(const ByteArray& array, uint32_t index) = 0;
    };

    explicit ByteArray(uint32_t size);
    ByteArray(const ByteArray& other);
    ByteArray& operator=(const ByteArray&) = delete;
    ~ByteArray();

    uint32_t size() const { return size_; }
    uint8_t& at(uint32_t index);
    uint8_t get(uint32_t index) const;

    static void setBoundsHandler(BoundsHandler* handler);

private:
    uint32_t size_;
    uint8_t* bytes_;
};
