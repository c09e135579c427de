#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

// A zeroed buffer aligned to its size, as the rings need.
struct AlignedBuffer {
    explicit AlignedBuffer(uint32_t size) : bytes(static_cast<uint8_t*>(std::aligned_alloc(size, size)))
    {
        std::memset(bytes.get(), 0, size);
    }
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t, Free> bytes;
    uint8_t* get() const { return bytes.get(); }
};
