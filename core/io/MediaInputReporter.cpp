/*
 * Logs only the first report of each field. Whether a field was already logged is kept in 256 bits
 * spread over four atomic words.
 */
#include "io/MediaInputReporter.hpp"

#include "Log/Log.hpp"

void MediaInputReporter::report(uint32_t field, const char* what, const char* how)
{
    // Field 130 maps to word 2, bit 2; fields from 256 up wrap onto the bits of lower ones, so 256
    // shares the bit of 0.
    const uint32_t word = (field / 64) % logged_.size();
    const uint64_t bit = uint64_t{1} << (field % 64);
    // fetch_or sets the bit and returns the old word, so of two threads reporting one field at
    // once only one logs; the bit is set even when there is no log.
    if ((logged_[word].fetch_or(bit) & bit) != 0 || log_ == nullptr) {
        return;
    }
    log_->log(2, "SW", field, "%s: %s %s", label_.c_str(), what, how);
}

bool MediaInputReporter::reported(uint32_t field) const
{
    return (logged_[(field / 64) % logged_.size()].load() & (uint64_t{1} << (field % 64))) != 0;
}
