// The HDCP repeater logic on a 48-output frame whose outputs each report 31 KSVs: a report
// repeated as it was (the lookups against every other output, no rebuild) against one that
// changes every time (the merge rebuilt). And the relay's dispatch of a board status (type 52)
// with PROTOLOG off and subscribed to it, against the bare parse of the same message.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "EzrPbCommon/Controller/Linux/PbStatusMessageReceiverMeasurementAccessor.hpp"
#include "EzrPbCommon/StatusMessage.pb.h"
#include "Log/Log.hpp"
#include "PbHdcpRepeater/HdcpRepeaterMessage.pb.h"
#include "boardlink/BoardPortLink.hpp"
#include "boardlink/CobsFrameEncoder.hpp"
#include "boardlink/HdcpRepeaterLogic.hpp"
#include "boardlink/QxPbMessageType.hpp"

namespace {

constexpr uint32_t outputs = 48;

class QuietLog : public Log {
public:
    // Discards every line, so formatting and output stay out of the figures.
    void log(int, const char*, uint32_t, const char*, ...) override {}
};

// The receiver ids are built from the output number, the index and the variant, so they differ
// across outputs and across variants. Every report has depth 1.
HdcpRepeaterMessage reportOf(uint32_t output, uint8_t variant)
{
    HdcpRepeaterMessage message;
    PbHdcpRepeater view(&message);
    for (uint8_t i = 0; i < KsvList::capacity; ++i) {
        view.addReceiverId({static_cast<uint8_t>(output), i, variant, 0x5A, 0xA5});
    }
    view.setDepth(1);
    return message;
}

// Gives all 48 outputs their variant-0 report, so each later update is checked against a full
// frame.
void fill(HdcpRepeaterLogic& logic)
{
    for (uint32_t output = 0; output < outputs; ++output) {
        HdcpRepeaterMessage message = reportOf(output, 0);
        logic.updateOutput(output, PbHdcpRepeater(&message));
    }
}

void BM_HdcpReportUnchanged(benchmark::State& state)
{
    HdcpRepeaterLogic logic(nullptr, outputs);
    fill(logic);
    // This report has the same content fill gave output 7, so every update repeats an unchanged
    // report.
    HdcpRepeaterMessage message = reportOf(7, 0);
    const PbHdcpRepeater report(&message);
    for (auto _ : state) {
        logic.updateOutput(7, report);
    }
}
BENCHMARK(BM_HdcpReportUnchanged);

void BM_HdcpReportRebuild(benchmark::State& state)
{
    HdcpRepeaterLogic logic(nullptr, outputs);
    fill(logic);
    HdcpRepeaterMessage first = reportOf(7, 1);
    HdcpRepeaterMessage second = reportOf(7, 2);
    const PbHdcpRepeater reports[2] = {PbHdcpRepeater(&first), PbHdcpRepeater(&second)};
    size_t n = 0;
    for (auto _ : state) {
        // n++ & 1 alternates 0, 1, 0, 1, so each call differs from the one before and forces the
        // merge to be rebuilt.
        logic.updateOutput(7, reports[n++ & 1]);
    }
}
BENCHMARK(BM_HdcpReportRebuild);

StatusMessage status()
{
    StatusMessage message;
    message.set_temperature(41);
    message.set_hdmi5v(500);
    message.set_power5v(501);
    message.set_power3v3(330);
    message.set_power1v3(130);
    message.set_power1v2(120);
    return message;
}

std::vector<uint8_t> statusFrame()
{
    alignas(4096) static uint8_t buffer[1024];
    ByteRingBuffer ring(buffer, 10);
    CobsFrameEncoder encoder(&ring);
    // The payload is the message-type byte followed by the serialized body. begin and end frame
    // it, and the encoded bytes are then copied out of the ring as the wire form.
    std::vector<uint8_t> payload{QxPbMessageType::Status};
    const std::string body = status().SerializeAsString();
    payload.insert(payload.end(), body.begin(), body.end());
    encoder.begin(true);
    encoder.write(payload.data(), static_cast<uint32_t>(payload.size()));
    encoder.end();
    std::vector<uint8_t> wire(ring.getUsedSpace());
    ring.read(wire.data(), static_cast<uint32_t>(wire.size()));
    return wire;
}

void BM_StatusBareParse(benchmark::State& state)
{
    const std::string body = status().SerializeAsString();
    StatusMessage message;
    for (auto _ : state) {
        benchmark::DoNotOptimize(message.ParseFromArray(body.data(), static_cast<int>(body.size())));
    }
}
BENCHMARK(BM_StatusBareParse);

// state.range(0): 1 when PROTOLOG is subscribed to 52.
void BM_StatusRelayDispatch(benchmark::State& state)
{
    QuietLog log;
    BoardPortLink link(28, &log);
    PbStatusMessageReceiverMeasurementAccessor receiver(false, 0);
    // Registers for the status type, so the relay hands each parsed status to this receiver.
    link.relay().addReceiver(QxPbMessageType::Status, &receiver);
    if (state.range(0) != 0) {
        // Only the Arg(1) run subscribes the logger node to the status type.
        link.loggerNode()->changeSubscription(QxPbMessageType::Status);
    }
    const std::vector<uint8_t> frame = statusFrame();
    ByteRingBuffer& ring = *link.getInputBuffer();
    for (auto _ : state) {
        // Each iteration writes one whole frame into the input ring and processes it, so one
        // message is dispatched per iteration.
        ring.writeAndCommit(frame.data(), static_cast<uint32_t>(frame.size()), true);
        link.processReceivedMessages();
    }
    // Reading a value keeps the dispatch results in use.
    benchmark::DoNotOptimize(receiver.readValue(0));
}
BENCHMARK(BM_StatusRelayDispatch)->Arg(0)->Arg(1)->ArgName("protolog");

} // namespace
