#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "SimBoardUart.hpp"

namespace google::protobuf {
class Message;
}

// What one board port's microcontroller does with the feature channels: its log obeys the
// minimum level the core sets; the echo test answers intact, damaged, skipping numbers or not
// at all; an output sends a display's EDID, an input keeps the one it gets; a CEC device
// acknowledges (or not) what the core sends; two chips answer register requests (or stay
// silent, answer late, refuse, or garble); the console echoes; AUX packets follow a start of
// recording; a UART keeps its settings, reports its free room, drains its FIFO onto the line
// and loops data back (SimBoardUart).
//
// Used by SimBoardMcu under its mutex: every call comes with the board's clock and a way to
// queue a message towards the core.
class SimBoardFeatures {
public:
    using Clock = std::chrono::steady_clock;
    using Queue = std::function<void(uint32_t type, const google::protobuf::Message& message)>;

    enum class TestLoopMode : uint8_t { Echo, Damaged, Skip, Silent };
    enum class DebugMode : uint8_t { Normal, Silent, Late, Nack, Garbled };
    enum class CecAnswer : uint8_t { None, Ack, Nack, Failed };

    static constexpr unsigned chipCount = 2;
    static constexpr unsigned registerCount = 256;
    static constexpr std::chrono::milliseconds lateAnswer{2500};
    static constexpr uint32_t uartFifoSize = SimBoardUart::fifoSize;
    static constexpr unsigned auxPacketsPerStart = 3;

    explicit SimBoardFeatures(bool isOutput);

    // A well-formed message from the core; false when no feature takes its type.
    bool handle(uint32_t type, const google::protobuf::Message& message, Clock::time_point now,
                const Queue& queue);
    // Releases late answers that are due.
    void tick(Clock::time_point now, const Queue& queue);
    // The port's feature commands (see SimControl.hpp); the whole answer line.
    std::string command(const std::vector<std::string>& arguments, const Queue& queue);

private:
    struct Delayed {
        Clock::time_point due;
        std::vector<uint8_t> response; // serialized DebugProtocolResponse
    };

    void handleTestLoop(const google::protobuf::Message& message, const Queue& queue);
    void handleDebug(const google::protobuf::Message& message, Clock::time_point now, const Queue& queue);
    void handleCec(const google::protobuf::Message& message, const Queue& queue);
    std::string sendEdid(const std::string& path, const Queue& queue);

    bool isOutput_;
    int minLevel_ = 0;
    uint32_t minLevelMessages_ = 0;
    TestLoopMode testLoop_ = TestLoopMode::Echo;
    uint32_t skipped_ = 0;
    DebugMode debug_ = DebugMode::Normal;
    std::deque<Delayed> delayed_;
    uint8_t registers_[chipCount][registerCount] = {};
    CecAnswer cec_ = CecAnswer::Ack;
    std::vector<uint8_t> edid_; // an input's last EDID (with its DisplayID block)
    std::string consoleEnabled_ = "unset";
    SimBoardUart uart_;
    uint8_t auxCounter_ = 0;
};
