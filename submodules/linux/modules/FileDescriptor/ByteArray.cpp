/*
 * Backs each array with a heap buffer that is zero-filled at construction. at and get check the
 * index against size_. On a miss they call the process-wide handler, if one is set, and return 0
 * without touching memory past the end.
 */
#include "FileDescriptor/ByteArray.hpp"

#include <atomic>
#include <cstring>

namespace {
// The handler pointer is atomic so it can be set on one thread while another thread reports
// through it.
std::atomic<ByteArray::BoundsHandler*> boundsHandler{nullptr};
uint8_t scratch;

void report(const ByteArray& array, uint32_t index)
{
    if (ByteArray::BoundsHandler* handler = boundsHandler.load()) {
        handler->onOutOfBounds(array, index);
    }
}
} // namespace

ByteArray::ByteArray(uint32_t size) : size_(size), bytes_(new uint8_t[size]())
{
}

ByteArray::ByteArray(const ByteArray& other) : size_(other.size_), bytes_(new uint8_t[other.size_])
{
    std::memcpy(bytes_, other.bytes_, size_);
}

ByteArray::~ByteArray()
{
    delete[] bytes_;
}

uint8_t& ByteArray::at(uint32_t index)
{
    if (index >= size_) {
        report(*this, index);
        // The scratch byte is shared by every array and writable through at's reference, so it is
        // reset to 0 on each miss.
        scratch = 0;
        return scratch;
    }
    return bytes_[index];
}

uint8_t ByteArray::get(uint32_t index) const
{
    if (index >= size_) {
        report(*this, index);
        return 0;
    }
    return bytes_[index];
}

void ByteArray::setBoundsHandler(BoundsHandler* handler)
{
    boundsHandler.store(handler);
}
