/*
 * Simulates one board UART between the core and a test-facing line. Bytes from the core fill a
 * bounded FIFO, and drain moves them to the line at a rate derived from elapsed time and baud. Fed
 * and streamed bytes travel the other way, to the core, in chunks. Each entry point that touches
 * the FIFO calls drain first with the caller's time, so the level is current before room is
 * reported. tick must be called periodically: it drains, reports room when the level moved since
 * the last report, and pushes feed and stream bytes. Nothing is sent to the core while accessMode_
 * is 0.
 */
#include "SimBoardUart.hpp"

#include <algorithm>

#include "PbUart/UartControlMessage.pb.h"
#include "PbUart/UartDataMessage.pb.h"
#include "SimControl.hpp"

namespace {

// Message type ids for control and room reports, and for data chunks.
constexpr uint32_t typeUartControl = 17;
constexpr uint32_t typeUartData = 33;

// The byte at index i of a stream: a period of 251, so a lost or doubled chunk of 64 shows.
uint8_t streamByte(uint64_t i)
{
    // Bytes 250, 251 and 252 of a stream are 250, 0 and 1.
    return static_cast<uint8_t>(i % 251);
}

} // namespace

void SimBoardUart::handleControl(const UartControlMessage& control, Clock::time_point now, const Queue& queue)
{
    // Draining first applies the time already passed at the old baud rate before a new rate takes
    // effect.
    drain(now);
    // The report names what the message changed, as the board's firmware does: echoing an
    // unchanged field would race with the core's next write of it.
    UartControlMessage state;
    if (control.has_accessmode() && static_cast<uint32_t>(control.accessmode()) != accessMode_) {
        accessMode_ = static_cast<uint32_t>(control.accessmode());
        state.set_accessmode(control.accessmode());
    }
    if (control.has_baudrate() && control.baudrate() != baudRate_) {
        baudRate_ = control.baudrate();
        state.set_baudrate(baudRate_);
    }
    if (control.has_databits() && control.databits() != dataBits_) {
        dataBits_ = control.databits();
        state.set_databits(dataBits_);
    }
    if (control.has_stopbits() && control.stopbits() != stopBits_) {
        stopBits_ = control.stopbits();
        state.set_stopbits(stopBits_);
    }
    // paritySet_ lets the first parity be reported even when it equals the initial 0.
    if (control.has_parity() && (!paritySet_ || control.parity() != parity_)) {
        parity_ = control.parity();
        paritySet_ = true;
        state.set_parity(parity_);
    }
    // Room is reported on every control message, even when no field changed. The reported level is
    // recorded so that tick does not repeat the report.
    state.set_fifospace(fifoSize - static_cast<uint32_t>(fifo_.size()));
    reportedLevel_ = fifo_.size();
    queue(typeUartControl, state);
}

void SimBoardUart::handleData(const UartDataMessage& data, Clock::time_point now, const Queue& queue)
{
    // With the mode Off, data is dropped unseen: no drain, no statistics, no loopback and no room
    // report.
    if (accessMode_ == 0) {
        return;
    }
    drain(now);
    const std::string& bytes = data.data();
    chunks_ += 1;
    largestChunk_ = std::max(largestChunk_, static_cast<uint32_t>(bytes.size()));
    // Bytes beyond the free room are discarded and counted in overflow_: 100 bytes with 40 free
    // keeps 40 and adds 60. Loopback still echoes the whole message.
    const size_t room = fifoSize - fifo_.size();
    const size_t taken = std::min(room, bytes.size());
    overflow_ += bytes.size() - taken;
    fifo_.insert(fifo_.end(), bytes.begin(), bytes.begin() + static_cast<long>(taken));
    if (loopback_) {
        queue(typeUartData, data);
    }
    reportSpace(queue);
}

void SimBoardUart::drain(Clock::time_point now)
{
    // The first call only starts the clock, so time before the first event drains nothing.
    if (!draining_) {
        draining_ = true;
        drainedAt_ = now;
        return;
    }
    const double seconds = std::chrono::duration<double>(now - drainedAt_).count();
    drainedAt_ = now;
    // An empty FIFO drops any leftover credit, so idle time cannot build up a burst.
    if (fifo_.empty()) {
        drainCredit_ = 0.0;
        return;
    }
    const uint32_t baud = baudRate_ != 0 ? baudRate_ : defaultBaudRate;
    // Ten bits per byte: 0.01 s at 115200 baud adds 115.2 bytes of credit, 115 bytes move to the
    // line and 0.2 carries over to the next call. The FIFO's content also caps the count.
    drainCredit_ += seconds * baud / 10.0;
    const auto n = std::min(fifo_.size(), static_cast<size_t>(drainCredit_));
    drainCredit_ -= static_cast<double>(n);
    line_.insert(line_.end(), fifo_.begin(), fifo_.begin() + static_cast<long>(n));
    fifo_.erase(fifo_.begin(), fifo_.begin() + static_cast<long>(n));
    // Only the newest lineLimit bytes are kept; the oldest are dropped.
    if (line_.size() > lineLimit) {
        line_.erase(line_.begin(), line_.begin() + static_cast<long>(line_.size() - lineLimit));
    }
}

void SimBoardUart::reportSpace(const Queue& queue)
{
    UartControlMessage state;
    state.set_fifospace(fifoSize - static_cast<uint32_t>(fifo_.size()));
    reportedLevel_ = fifo_.size();
    queue(typeUartControl, state);
}

void SimBoardUart::sendToCore(const uint8_t* bytes, size_t length, const Queue& queue)
{
    // Splits into chunkSize pieces: 130 bytes go as 64, 64 and 2.
    for (size_t at = 0; at < length; at += chunkSize) {
        UartDataMessage data;
        data.set_data(bytes + at, std::min<size_t>(chunkSize, length - at));
        queue(typeUartData, data);
    }
}

void SimBoardUart::tick(Clock::time_point now, const Queue& queue)
{
    drain(now);
    if (fifo_.size() != reportedLevel_) {
        reportSpace(queue);
    }
    // Fed bytes are consumed even when the mode is Off; they are then dropped rather than held.
    if (!feed_.empty()) {
        if (accessMode_ != 0) {
            sendToCore(feed_.data(), feed_.size(), queue);
        }
        feed_.clear();
    }
    if (streamLeft_ == 0) {
        return;
    }
    // The first tick after a stream command only marks the start time.
    if (!streamStarted_) {
        streamStarted_ = true;
        streamStart_ = now;
        return;
    }
    const double seconds = std::chrono::duration<double>(now - streamStart_).count();
    // Bytes due so far minus those already sent, capped by what is left: at 1000 bytes a second,
    // 0.5 s in with 300 sent gives 200.
    const auto due = static_cast<uint64_t>(seconds * static_cast<double>(streamRate_));
    const uint64_t n = std::min(streamLeft_, due > streamSent_ ? due - streamSent_ : 0);
    if (n == 0) {
        return;
    }
    std::vector<uint8_t> bytes(n);
    for (uint64_t i = 0; i < n; ++i) {
        bytes[i] = streamByte(streamSent_ + i);
    }
    streamSent_ += n;
    streamLeft_ -= n;
    // Stream bytes count as sent even with the mode Off; they are generated but not delivered.
    if (accessMode_ != 0) {
        sendToCore(bytes.data(), bytes.size(), queue);
    }
}

std::string SimBoardUart::command(const std::vector<std::string>& words)
{
    // An empty word list answers the current settings. Unmatched or malformed commands return "".
    const std::string verb = words.empty() ? std::string() : words[0];
    if (verb.empty()) {
        return "OK mode=" + std::to_string(accessMode_) + " baud=" + std::to_string(baudRate_) +
               " databits=" + std::to_string(dataBits_) + " stopbits=" + std::to_string(stopBits_) +
               " parity=" + std::to_string(parity_);
    }
    if (verb == "loopback" && words.size() == 2 && (words[1] == "on" || words[1] == "off")) {
        loopback_ = words[1] == "on";
        return "OK";
    }
    if (verb == "feed" && words.size() >= 2) {
        std::vector<uint8_t> bytes;
        if (!parseControlHex(words, 1, bytes)) {
            return "";
        }
        feed_.insert(feed_.end(), bytes.begin(), bytes.end());
        return "OK";
    }
    if (verb == "stream" && words.size() == 3) {
        unsigned long count = 0;
        unsigned long rate = 0;
        // stream takes a count up to 100000000 and a nonzero rate up to 10000000. Each stream
        // command restarts the stream at byte 0.
        if (!parseControlNumber(words[1], 100000000, count) ||
            !parseControlNumber(words[2], 10000000, rate) || rate == 0) {
            return "";
        }
        streamLeft_ = count;
        streamSent_ = 0;
        streamRate_ = rate;
        streamStarted_ = false;
        return "OK";
    }
    if (verb == "line" && (words.size() == 1 || (words.size() == 2 && words[1] == "clear"))) {
        // The copy is taken before clearing, so "line clear" answers with the bytes it removes.
        const std::vector<uint8_t> bytes(line_.begin(), line_.end());
        if (words.size() == 2) {
            line_.clear();
        }
        return "OK " + formatControlHex(bytes.data(), bytes.size());
    }
    if (verb == "stats" && words.size() == 1) {
        return "OK chunks=" + std::to_string(chunks_) + " largest=" + std::to_string(largestChunk_) +
               " overflow=" + std::to_string(overflow_) + " fifo=" + std::to_string(fifo_.size()) +
               " line=" + std::to_string(line_.size()) + " streamLeft=" + std::to_string(streamLeft_);
    }
    return "";
}
