#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace google::protobuf {
class Message;
}
class UartControlMessage;
class UartDataMessage;

// The UART of one board port: the settings the core sets, a 4 KiB receive FIFO that the serial
// line drains at the set baud rate (8N1: ten bits a byte; 115200 until the core sets one), and
// the line itself. Bytes from the core (33) go into the FIFO and out on the line, where tests
// read them; bytes on the line's other side are fed in by tests and go to the core in chunks of
// at most 64, only while the mode is not Off. The board reports its free FIFO room when the
// core sets anything (with the fields that message changed), after each data chunk and
// whenever the line has drained some of it. By default every chunk from the core is also
// looped back.
class SimBoardUart {
public:
    using Clock = std::chrono::steady_clock;
    using Queue = std::function<void(uint32_t type, const google::protobuf::Message& message)>;

    static constexpr uint32_t fifoSize = 4096;
    static constexpr uint32_t defaultBaudRate = 115200;
    static constexpr uint32_t chunkSize = 64;
    static constexpr size_t lineLimit = 1u << 20; // the line keeps at most this many bytes

    void handleControl(const UartControlMessage& control, Clock::time_point now, const Queue& queue);
    void handleData(const UartDataMessage& data, Clock::time_point now, const Queue& queue);
    void tick(Clock::time_point now, const Queue& queue);
    // The words after "uart" (see SimControl.hpp); the whole answer line, or "" for a usage error.
    std::string command(const std::vector<std::string>& words);

private:
    void drain(Clock::time_point now);
    void reportSpace(const Queue& queue);
    void sendToCore(const uint8_t* bytes, size_t length, const Queue& queue);

    uint32_t accessMode_ = 0;
    uint32_t baudRate_ = 0; // 0: never set
    uint32_t dataBits_ = 0;
    uint32_t stopBits_ = 0;
    uint32_t parity_ = 0;
    bool paritySet_ = false;
    bool loopback_ = true;

    std::deque<uint8_t> fifo_;
    bool draining_ = false;
    Clock::time_point drainedAt_{};
    double drainCredit_ = 0.0;
    size_t reportedLevel_ = 0;
    std::deque<uint8_t> line_;
    uint64_t chunks_ = 0;
    uint32_t largestChunk_ = 0;
    uint64_t overflow_ = 0;

    std::vector<uint8_t> feed_;
    uint64_t streamLeft_ = 0;
    uint64_t streamSent_ = 0;
    uint64_t streamRate_ = 0; // bytes a second
    bool streamStarted_ = false;
    Clock::time_point streamStart_{};
};
