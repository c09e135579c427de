// The link thread's work per message, both ways, on zero-latency ports: each pass sends one
// video settings message to every port and each board answers it with one status message
// during the same exchange; the relay then dispatches the answers. The counters put the CPU
// time per message beside the time the message's bytes take on the 2 MHz wire (250 kB/s).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "Bus/MultiplexerInterface.hpp"
#include "Bus/SpiBus.hpp"
#include "EzrPbCommon/StatusMessage.pb.h"
#include "Log/Log.hpp"
#include "PbMediaPort/VideoSettingsMessage.pb.h"
#include "boardlink/BoardPortLink.hpp"
#include "boardlink/CobsFrameEncoder.hpp"
#include "boardlink/QxPbMessageType.hpp"
#include "boardlink/QxPbSpiCommThread.hpp"

namespace {

class QuietLog : public Log {
public:
    void log(int, const char*, uint32_t, const char*, ...) override {}
};

// Builds the answer every board gives: the status type byte plus the serialized message,
// COBS-framed in a ring and copied out as wire bytes.
std::vector<uint8_t> statusFrame()
{
    StatusMessage status;
    status.set_temperature(41);
    status.set_hdmi5v(5000);
    status.set_power5v(5010);
    status.set_power3v3(3300);
    alignas(4096) static uint8_t buffer[1024];
    ByteRingBuffer ring(buffer, 10);
    CobsFrameEncoder encoder(&ring);
    std::vector<uint8_t> payload{QxPbMessageType::Status};
    const std::string body = status.SerializeAsString();
    payload.insert(payload.end(), body.begin(), body.end());
    encoder.begin(true);
    encoder.write(payload.data(), static_cast<uint32_t>(payload.size()));
    encoder.end();
    std::vector<uint8_t> wire(ring.getUsedSpace());
    ring.read(wire.data(), static_cast<uint32_t>(wire.size()));
    return wire;
}

// Boards that answer every transfer carrying data with one status frame, at no cost in time.
class InstantBoards : public SpiBus, public MultiplexerInterface {
public:
    // Holds one byte queue per channel, indexed by the channel last passed to select.
    explicit InstantBoards(size_t channels) : pending_(channels) {}
    void select(uint32_t channel) override { selected_ = channel; }
    void lock() override {}
    void unlock() override {}
    // A record with a transmit buffer queues a whole status frame when the selected channel has
    // nothing pending. Each clocked byte then takes the next queued byte, or 0 once the queue is
    // empty, so a frame may spread over later records.
    ErrorCode transfer(const SpiTransferRecord* records, uint32_t count, const SpiChipSelectConfig*) override
    {
        std::deque<uint8_t>& pending = pending_[selected_];
        for (uint32_t r = 0; r < count; ++r) {
            const SpiTransferRecord& record = records[r];
            if (record.txBuffer != nullptr && pending.empty()) {
                pending.insert(pending.end(), frame_.begin(), frame_.end());
            }
            for (uint32_t i = 0; i < record.length; ++i) {
                uint8_t answer = 0;
                if (!pending.empty()) {
                    answer = pending.front();
                    pending.pop_front();
                }
                record.rxBuffer[i] = answer;
            }
            // Counts every clocked byte over all channels; each byte goes out and comes back in
            // the same clock.
            clocked += record.length;
        }
        return ErrorCode();
    }
    // The counters divide this total by the message count to give wire bytes and wire time per
    // message.
    uint64_t clocked = 0;

private:
    std::vector<uint8_t> frame_ = statusFrame();
    std::vector<std::deque<uint8_t>> pending_;
    uint32_t selected_ = 0;
};

class CountingReceiver : public QxPbMessageReceiveInterface {
public:
    // Hands the relay the same StatusMessage to parse into each time; received then counts only
    // successful parses.
    bool accept(uint32_t, google::protobuf::MessageLite** message) override
    {
        *message = &message_;
        return true;
    }
    void received(google::protobuf::MessageLite*, bool parsedOk) override { count += parsedOk ? 1 : 0; }
    uint64_t count = 0;

private:
    StatusMessage message_;
};

void BM_LinkMessages(benchmark::State& state)
{
    const auto ports = static_cast<uint32_t>(state.range(0));
    QuietLog log;
    InstantBoards boards(ports);
    QxPbSpiCommThread thread(&boards, &boards, nullptr, &log);
    CountingReceiver receiver;
    std::vector<std::unique_ptr<BoardPortLink>> links;
    for (uint32_t channel = 0; channel < ports; ++channel) {
        links.push_back(std::make_unique<BoardPortLink>(channel, &log));
        // Channel numbers run from 0, matching the queue indices in InstantBoards.
        links.back()->init(&thread);
        links.back()->relay().addReceiver(QxPbMessageType::Status, &receiver);
    }
    VideoSettingsMessage settings;
    settings.set_hdcpmode(VideoSettingsMessage::HdcpMode_2_2);
    settings.set_enable5v(VideoSettingsMessage::ForceMode_Enabled);
    settings.set_mute(false);
    uint64_t sent = 0;
    for (auto _ : state) {
        // Each pass queues one settings message per link, runs one exchange through the comm
        // thread, then lets every link dispatch what came in.
        for (const auto& link : links) {
            sent += link->output().send(QxPbMessageType::VideoSettings, settings) ? 1 : 0;
        }
        thread.serve(QxPbSpiCommThread::transmitBit);
        for (const auto& link : links) {
            link->processReceivedMessages();
        }
    }
    // Counts both directions: settings sent and statuses received.
    const double messages = static_cast<double>(sent + receiver.count);
    // Every send should draw exactly one parsed status, so the two counts must match.
    if (receiver.count != sent) {
        state.SkipWithError("a message was lost");
    }
    state.counters["msgs"] = benchmark::Counter(messages, benchmark::Counter::kIsRate);
    // For example, 9600 clocked bytes over 96 messages gives 100 bytes a message. That takes 400
    // µs on the wire, which is 2500 messages a second.
    state.counters["wire_bytes_per_msg"] = static_cast<double>(boards.clocked) / messages;
    // 2 MHz clocks 250 000 bytes a second.
    state.counters["wire_us_per_msg"] = static_cast<double>(boards.clocked) / messages / 0.25;
    state.counters["wire_msgs_per_s"] = 250000.0 * messages / static_cast<double>(boards.clocked);
}

} // namespace

// Runs with 16 and with 48 ports.
BENCHMARK(BM_LinkMessages)->Arg(16)->Arg(48)->Unit(benchmark::kMicrosecond);
