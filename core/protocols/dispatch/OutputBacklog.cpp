#include "protocols/dispatch/OutputBacklog.hpp"

#include <algorithm>

namespace {

// Storage above this is handed back when the backlog empties, so that a burst does not keep
// its memory.
constexpr size_t kKeptCapacity = 64 * 1024;

} // namespace

void OutputBacklog::append(const char* bytes, size_t length, bool requested)
{
    bytes_.append(bytes, length);
    if (requested || length == 0) {
        return;
    }
    const uint64_t end = written_ + size();
    if (!unrequestedSpans_.empty() && unrequestedSpans_.back().end == end - length) {
        Span& last = unrequestedSpans_.back();
        last.end = end;
        last.length += length;
    } else {
        unrequestedSpans_.push_back(Span{end, length});
    }
    unrequested_ += length;
}

void OutputBacklog::consume(size_t length)
{
    length = std::min(length, size());
    head_ += length;
    written_ += length;
    while (!unrequestedSpans_.empty()) {
        Span& first = unrequestedSpans_.front();
        const uint64_t start = first.end - first.length;
        if (start >= written_) {
            break;
        }
        const size_t sent = static_cast<size_t>(std::min(first.end, written_) - start);
        unrequested_ -= sent;
        first.length -= sent;
        if (first.length > 0) {
            break;
        }
        unrequestedSpans_.pop_front();
    }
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
    written_ += size();
    std::string().swap(bytes_);
    head_ = 0;
    unrequested_ = 0;
    std::deque<Span>().swap(unrequestedSpans_);
}
