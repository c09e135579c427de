#include "protocols/dispatch/OutputBacklog.hpp"

#include <algorithm>

namespace {

// Storage above this is handed back when the backlog empties, so that a burst does not keep
// its memory.
constexpr size_t kKeptCapacity = 64 * 1024;

} // namespace

void OutputBacklog::append(const char* bytes, size_t length, bool requested, size_t padding)
{
    const uint64_t start = written_ + size();
    bytes_.append(bytes, length);
    bytes_.append(padding, '\0');
    if (requested || length + padding == 0) {
        return;
    }
    unrequestedSpans_.push_back(Span{start, start + length + padding});
    unrequested_ += length + padding;
}

void OutputBacklog::consume(size_t length)
{
    length = std::min(length, size());
    const uint64_t before = written_;
    head_ += length;
    written_ += length;
    while (!unrequestedSpans_.empty()) {
        const Span& first = unrequestedSpans_.front();
        const uint64_t from = std::max(first.start, before);
        if (from >= written_) {
            break;
        }
        unrequested_ -= static_cast<size_t>(std::min(first.end, written_) - from);
        if (first.end > written_) {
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

size_t OutputBacklog::dropUnrequested()
{
    // Only the first piece can have been written in part: a later one starts behind it.
    const bool partlyWritten = !unrequestedSpans_.empty() && unrequestedSpans_.front().start < written_;
    const size_t kept = partlyWritten ? static_cast<size_t>(unrequestedSpans_.front().end - written_) : 0;
    const size_t dropped = unrequested_ - kept;
    if (dropped == 0) {
        return 0;
    }
    // What stays is copied once, into storage of its own size.
    std::string staying;
    staying.reserve(size() - dropped);
    uint64_t from = written_;
    for (size_t i = partlyWritten ? 1 : 0; i < unrequestedSpans_.size(); ++i) {
        const Span& span = unrequestedSpans_[i];
        staying.append(data() + (from - written_), static_cast<size_t>(span.start - from));
        from = span.end;
    }
    staying.append(data() + (from - written_), static_cast<size_t>(written_ + size() - from));
    bytes_.swap(staying);
    head_ = 0;
    unrequestedSpans_.resize(partlyWritten ? 1 : 0);
    unrequested_ = kept;
    return dropped;
}
