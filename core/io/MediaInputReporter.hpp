#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

class Log;

// Reports board status values that a port cannot show as sent (NaN or negative clocks,
// overflowing totals, InfoFrames shorter than their length byte...): one warning per port and
// field for the port's life, so a board that keeps sending them cannot flood the log. A port
// owns one and hands it to all of its status listeners, which then share the once-per-field
// memory.
class MediaInputReporter {
public:
    // The field numbers of the audio status are offset by this, so they do not meet the video
    // status numbers.
    static constexpr uint32_t audioField = 128;

    // Not owned; null logs nothing. label names the port in the line ("PORT_I3").
    MediaInputReporter(Log* log, std::string label) : log_(log), label_(std::move(label)) {}

    // field: the message's field number (plus audioField for the audio status); what: the
    // field's name as the message spells it; how: what was found and what is shown instead.
    // Any thread; the first report of a field logs.
    void report(uint32_t field, const char* what, const char* how);
    bool reported(uint32_t field) const;

private:
    Log* log_;
    const std::string label_;
    std::array<std::atomic<uint64_t>, 4> logged_{};
};
