// One I/O pass of a 48x48 chassis (row 17, 96 ports) as "EzrIoThread" runs it for 100 ms of
// board traffic: every port's board sends a video status (42), an audio status (84) and a
// status (52), one output streams UART bytes at 115200 baud (1152 bytes per 100 ms, in
// 64-byte messages), the relay of every port dispatches them to the media receivers and the
// channels, and every port ticks five times (20 ms). Reported per pass: p50, p99 and max in
// microseconds, against the bare parse of the same messages; and the same pass while another
// thread switches (switch preparation, port configuration and mute on the outputs, the
// inputs' configuration records read), as the crosspoint engine does on a protocol worker.
// The fan-out case: every one of the 96 ports reports a changed status in the same pass (two
// signals in turn), so every listener of every port has work: the longest such pass is the
// I/O thread's longest pass when all sources change at once.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "EzrPbCommon/StatusMessage.pb.h"
#include "Log/Log.hpp"
#include "PbMediaPort/AudioStatusMessage.pb.h"
#include "PbMediaPort/VideoStatusMessage.pb.h"
#include "PbUart/Controller/Linux/PbUart.hpp"
#include "PbUart/UartDataMessage.pb.h"
#include "boardlink/ByteRingBuffer.hpp"
#include "boardlink/QxPbFifoOutput.hpp"
#include "boardlink/QxPbMessageType.hpp"
#include "hardware/FrameDescriptor.hpp"
#include "io/EzrInputPort.hpp"
#include "io/EzrIoModuleBootConfigResult.hpp"
#include "io/EzrIoPort.hpp"
#include "io/EzrOutputPort.hpp"
#include "nodes/Qx3Node.hpp"

namespace {

constexpr uint32_t portsPerDirection = 48;
constexpr uint32_t uartBytesPerPass = 1152; // 115200 baud, 10 bits a byte, 100 ms
constexpr uint32_t uartChunk = 64;

class QuietLog : public Log {
public:
    void log(int, const char*, uint32_t, const char*, ...) override {}
};

class UartSink : public UartControlMsgHandlerInterface, public UartDataMsgHandlerInterface {
public:
    void handle(const UartControlInterface&) override {}
    void handle(const unsigned char* data, unsigned length) override
    {
        bytes += length;
        benchmark::DoNotOptimize(data);
    }
    uint64_t bytes = 0;
};

struct Message {
    uint32_t type;
    std::string payload; // the serialized message, for the bare parse
};

// other: the second signal of the fan-out case (1080p60, HDCP 1.x, 44.1 kHz, 50 C).
std::vector<Message> boardTraffic(bool uart, bool other = false)
{
    std::vector<Message> messages;
    VideoStatusMessage video;
    video.set_connected(true);
    video.set_signalpresent(true);
    video.set_signaltype(VideoStatusMessage_SignalType_SignalType_Hdmi);
    video.set_activex(3840);
    video.set_activey(2160);
    video.set_totalx(4400);
    video.set_totaly(2250);
    video.set_pixelclock(594.0f);
    video.set_colordepth(8);
    video.set_colorspace(VideoStatusMessage_ColorSpace_ColorSpace_Yuv420);
    video.set_aviif(std::string("\x82\x02\x0d\x60\x00\x00\x61\x00\x00\x00\x00\x00\x00\x00\x00\x00", 16));
    video.set_activehdcpversion(2);
    video.set_tmdsclockratio(VideoStatusMessage_TmdsBitClockRatio_TmdsBitClockRatio_1_40);
    video.set_enablescrambling(true);
    if (other) {
        video.set_activex(1920);
        video.set_activey(1080);
        video.set_totalx(2200);
        video.set_totaly(1125);
        video.set_pixelclock(148.5f);
        video.set_colorspace(VideoStatusMessage_ColorSpace_ColorSpace_Rgb);
        video.set_aviif(std::string("\x82\x02\x0d\x00\x00\x00\x10\x00\x00\x00\x00\x00\x00\x00\x00\x00", 16));
        video.set_activehdcpversion(1);
        video.set_tmdsclockratio(VideoStatusMessage_TmdsBitClockRatio_TmdsBitClockRatio_1_10);
        video.set_enablescrambling(false);
    }
    messages.push_back({QxPbMessageType::VideoStatus, video.SerializeAsString()});
    AudioStatusMessage audio;
    audio.set_connected(true);
    audio.set_signalpresent(true);
    audio.set_samplingfreq(other ? AudioStatusMessage_SamplingFreq_SamplingFreq_44_1
                                 : AudioStatusMessage_SamplingFreq_SamplingFreq_48);
    audio.set_chst(std::string("\x04\x00\x00\x02\x02", 5));
    audio.set_audioif(std::string("\x84\x01\x0a\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00", 13));
    messages.push_back({QxPbMessageType::AudioStatus, audio.SerializeAsString()});
    StatusMessage status;
    status.set_temperature(other ? 50 : 41);
    status.set_hdmi5v(5010);
    status.set_power5v(4980);
    status.set_power3v3(3300);
    status.set_power1v3(1300);
    messages.push_back({QxPbMessageType::Status, status.SerializeAsString()});
    if (uart) {
        for (uint32_t sent = 0; sent < uartBytesPerPass; sent += uartChunk) {
            UartDataMessage data;
            data.set_data(std::string(uartChunk, static_cast<char>('a' + sent % 26)));
            messages.push_back({QxPbMessageType::UartData, data.SerializeAsString()});
        }
    }
    return messages;
}

// The frames of a message list as the link thread commits them to a port's input ring.
std::vector<uint8_t> framed(const std::vector<Message>& messages)
{
    alignas(4096) static uint8_t buffer[4096];
    ByteRingBuffer ring(buffer, 12);
    QxPbFifoOutput writer(&ring, nullptr);
    std::vector<uint8_t> bytes;
    for (const Message& message : messages) {
        std::unique_ptr<google::protobuf::MessageLite> parsed;
        switch (message.type) {
        case QxPbMessageType::VideoStatus:
            parsed = std::make_unique<VideoStatusMessage>();
            break;
        case QxPbMessageType::AudioStatus:
            parsed = std::make_unique<AudioStatusMessage>();
            break;
        case QxPbMessageType::Status:
            parsed = std::make_unique<StatusMessage>();
            break;
        default:
            parsed = std::make_unique<UartDataMessage>();
            break;
        }
        parsed->ParseFromString(message.payload);
        writer.send(message.type, *parsed);
        const uint32_t used = ring.getUsedSpace();
        const size_t at = bytes.size();
        bytes.resize(at + used);
        ring.read(bytes.data() + at, used);
    }
    return bytes;
}

struct Chassis {
    Chassis()
    {
        const FrameDescriptor* frame = frameDescriptorOfRow(17);
        for (uint32_t k = 0; k < 2 * portsPerDirection; ++k) {
            const bool isOutput = k >= portsPerDirection;
            const uint32_t index = k % portsPerDirection;
            EzrIoPort::Setup setup;
            setup.isOutput = isOutput;
            setup.boardIndex = index / 4;
            setup.indexOnBoard = index % 4;
            setup.addonVersion = 20;
            setup.result = &result;
            setup.frame = frame;
            setup.log = &log;
            std::shared_ptr<EzrIoPort> port;
            if (isOutput) {
                port = std::make_shared<EzrOutputPort>(setup);
            } else {
                port = std::make_shared<EzrInputPort>(setup);
            }
            port->init(port, &parent);
            ports.push_back(port);
        }
        // The first output streams its UART, as a bridged port does.
        ports[portsPerDirection]->channels().attachUart(&uart, &uart);
        plain = framed(boardTraffic(false));
        streaming = framed(boardTraffic(true));
        other = framed(boardTraffic(false, true));
    }

    // changing: every port reports the other signal than in the pass before.
    void pass(bool changing = false)
    {
        flip = changing && !flip;
        for (size_t k = 0; k < ports.size(); ++k) {
            const std::vector<uint8_t>& bytes = flip ? other : k == portsPerDirection ? streaming : plain;
            ports[k]->link().getInputBuffer()->writeAndCommit(bytes.data(),
                                                              static_cast<uint32_t>(bytes.size()), true);
            ports[k]->processReceivedMessages();
        }
        for (int tick = 0; tick < 5; ++tick) {
            for (const auto& port : ports) {
                port->tick();
            }
        }
        for (const auto& port : ports) {
            ByteRingBuffer* sent = port->link().getOutputBuffer();
            sent->consume(sent->getUsedSpace());
        }
    }

    QuietLog log;
    EzrIoModuleBootConfigResult result{"IB1", &log};
    Qx3Node parent{"SYS"};
    std::vector<std::shared_ptr<EzrIoPort>> ports;
    UartSink uart;
    std::vector<uint8_t> plain;
    std::vector<uint8_t> streaming;
    std::vector<uint8_t> other;
    bool flip = false;
};

void report(benchmark::State& state, std::vector<double>& micros)
{
    if (micros.empty()) {
        return;
    }
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    state.counters["max_us"] = micros.back();
}

template <typename Pass> void measure(benchmark::State& state, Pass pass)
{
    std::vector<double> micros;
    micros.reserve(4096);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        pass();
        micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    report(state, micros);
}

void BM_IoPass(benchmark::State& state)
{
    Chassis chassis;
    measure(state, [&] { chassis.pass(); });
}
BENCHMARK(BM_IoPass)->Unit(benchmark::kMicrosecond);

void BM_StatusChangeOnEveryPort(benchmark::State& state)
{
    Chassis chassis;
    measure(state, [&] { chassis.pass(true); });
}
BENCHMARK(BM_StatusChangeOnEveryPort)->Unit(benchmark::kMicrosecond);

void BM_BareParse(benchmark::State& state)
{
    const std::vector<Message> plain = boardTraffic(false);
    const std::vector<Message> streaming = boardTraffic(true);
    VideoStatusMessage video;
    AudioStatusMessage audio;
    StatusMessage status;
    UartDataMessage data;
    measure(state, [&] {
        for (uint32_t k = 0; k < 2 * portsPerDirection; ++k) {
            for (const Message& message : k == portsPerDirection ? streaming : plain) {
                google::protobuf::MessageLite* target = &data;
                if (message.type == QxPbMessageType::VideoStatus) {
                    target = &video;
                } else if (message.type == QxPbMessageType::AudioStatus) {
                    target = &audio;
                } else if (message.type == QxPbMessageType::Status) {
                    target = &status;
                }
                benchmark::DoNotOptimize(target->ParseFromString(message.payload));
            }
        }
    });
}
BENCHMARK(BM_BareParse)->Unit(benchmark::kMicrosecond);

void BM_IoPassDuringSwitches(benchmark::State& state)
{
    Chassis chassis;
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> switches{0};
    std::thread switcher([&] {
        uint32_t output = 0;
        while (!stop.load(std::memory_order_relaxed)) {
            EzrIoPort& destination = *chassis.ports[portsPerDirection + output];
            const PortConfig& config = chassis.ports[output]->getPortConfig();
            destination.prepareSwitch();
            destination.setPortConfig(&config);
            destination.setMute(false);
            output = (output + 1) % portsPerDirection;
            switches.fetch_add(1, std::memory_order_relaxed);
        }
    });
    measure(state, [&] { chassis.pass(); });
    stop = true;
    switcher.join();
    state.counters["switches"] = static_cast<double>(switches.load());
}
BENCHMARK(BM_IoPassDuringSwitches)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
