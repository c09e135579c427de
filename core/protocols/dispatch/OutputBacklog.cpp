#include "protocols/dispatch/OutputBacklog.hpp"

#include <algorithm>

namespace {

// Storage above this is handed back when the backlog empties, so that a burst does not keep
// its memory.
constexpr size_t kKeptCapacity = 64 * 1024;

} // namespace

void OutputBacklog::append(const char* bytes, size_t length)
{
    bytes_.append(bytes, length);
}

void OutputBacklog::consume(size_t length)
{
    head_ += std::min(length, size());
    if (empty()) {
        bytes_.clear();
        head_ = 0;
        if (bytes_.capacity() > kKeptCapacity) {
            bytes_.shrink_to_fit();
        }
    } else if (head_ >= kKeptCapacity && head_ * 2 >= bytes_.size()) {
        // Moved down once the written part is the larger half: each byte moves a bounded
        // number of times.
        bytes_.erase(0, head_);
        head_ = 0;
    }
}

void OutputBacklog::clear()
{
    std::string().swap(bytes_);
    head_ = 0;
}
