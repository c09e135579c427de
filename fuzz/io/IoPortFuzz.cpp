// A real I/O port fed typed frames: every byte after the first is a type pick, a length and a
// payload, framed as a board frames it (or, on a flag, raw bytes with no framing at all) and
// dispatched by the port's relay to its media receivers, channels and own handlers, with a
// tick between frames. Whatever came before, a good video status sent after it must still
// reach the port's listeners, and the port must still tick. The first byte picks the port:
// direction, chip kind, board, and an audio-only output. Inputs and outputs are the real port
// classes, so every listener of the media receivers hears the frames (the configuration
// extractor, the HDCP manager, the health node, AIR); an output is switched to the record an
// input built from the same bytes after each input.
#include <google/protobuf/io/coded_stream.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

#include "Log/Log.hpp"
#include "PbMediaPort/Controller/Linux/PbMediaReceivers.hpp"
#include "PbMediaPort/VideoStatusMessage.pb.h"
#include "TimerService/TimerService.hpp"
#include "boardlink/CobsFrameEncoder.hpp"
#include "boardlink/QxPbFifoOutput.hpp"
#include "boardlink/QxPbMessageType.hpp"
#include "hardware/FrameDescriptor.hpp"
#include "io/EzrInputPort.hpp"
#include "io/EzrIoModuleBootConfigResult.hpp"
#include "io/EzrIoPort.hpp"
#include "io/EzrOutputPort.hpp"
#include "nodes/Qx3Node.hpp"

namespace {

class QuietLog : public Log {
public:
    void log(int, const char*, uint32_t, const char*, ...) override {}
};

// Counts the good video status messages that reach the port's listeners.
class Probe : public VideoStatusUpdateInterface {
public:
    void update(VideoStatusInterface&) override { ++seen; }
    uint32_t seen = 0;
};

// The types a port answers, and a few it does not.
constexpr uint32_t types[] = {42,  84, 96, 47, 52, 53, 54, 112, 30, 127,
                              126, 55, 77, 92, 39, 17, 33, 123, 1,  200};

struct Port {
    Port(uint8_t kind, const FrameDescriptor* frame)
    {
        EzrIoPort::Setup setup;
        setup.isOutput = (kind & 1) != 0;
        setup.addonVersion = (kind & 2) != 0 ? 20 : 12;
        setup.boardIndex = (kind >> 2) & 1;
        setup.indexOnBoard = (kind >> 3) & 3;
        setup.result = &result;
        setup.frame = frame;
        setup.log = &log;
        if (setup.isOutput) {
            port = std::make_shared<EzrOutputPort>(setup);
        } else {
            port = std::make_shared<EzrInputPort>(setup);
        }
        port->init(port, &parent);
        port->videoStatusReceiver().addUpdater(&probe);
    }
    QuietLog log;
    EzrIoModuleBootConfigResult result{"IB1", &log};
    Qx3Node parent{"IB1"};
    std::shared_ptr<EzrIoPort> port;
    Probe probe;
};

void putFrame(ByteRingBuffer& ring, uint32_t type, const uint8_t* payload, uint32_t n)
{
    uint8_t typeBytes[5];
    const uint32_t typeLength = static_cast<uint32_t>(
        google::protobuf::io::CodedOutputStream::WriteVarint32ToArray(type, typeBytes) - typeBytes);
    if (ring.getUncommittedFreeSpace() < CobsFrameEncoder::maxEncodedSize(typeLength + n) + 2) {
        return; // as the link thread: a full ring loses the bytes
    }
    CobsFrameEncoder encoder(&ring);
    encoder.begin(true);
    encoder.write(typeBytes, typeLength);
    encoder.write(payload, n);
    encoder.end();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Messages that fail to parse are printed on standard output.
    (void)std::freopen("/dev/null", "w", stdout);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Row 29 (DisplayPort outputs on board 2), and the same frame with output 1 audio-only.
    static const FrameDescriptor row29 = *frameDescriptorOfRow(29);
    static const FrameDescriptor audioOnly = [] {
        FrameDescriptor frame = row29;
        frame.videoOutputs &= ~uint64_t{1};
        return frame;
    }();
    // The ports' HEALTH nodes unregister from the timer service when the ports go at exit:
    // made first, it goes last.
    static TimerService* const timers = TimerService::getInstance();
    (void)timers;
    static std::map<uint8_t, std::unique_ptr<Port>> ports;
    if (size == 0) {
        return 0;
    }
    const uint8_t kind = data[0] & 0x3F;
    std::unique_ptr<Port>& slot = ports[kind];
    if (!slot) {
        slot = std::make_unique<Port>(kind, (kind & 0x20) != 0 ? &audioOnly : &row29);
    }
    EzrIoPort& port = *slot->port;
    ByteRingBuffer& ring = *port.link().getInputBuffer();
    ByteRingBuffer& sent = *port.link().getOutputBuffer();
    size_t at = 1;
    while (at + 2 <= size) {
        const uint8_t pick = data[at];
        const uint32_t length = data[at + 1];
        at += 2;
        const uint32_t n = static_cast<uint32_t>(size - at < length ? size - at : length);
        if ((pick & 0x80) != 0) {
            ring.putBytes(data + at, n);
            ring.commit();
        } else {
            putFrame(ring, types[pick % (sizeof types / sizeof types[0])], data + at, n);
        }
        at += n;
        port.processReceivedMessages();
        port.tick();
        sent.consume(sent.getUsedSpace());
    }

    // Whatever record the input built goes to an output as a switch would hand it on.
    if (!port.isOutput()) {
        static Port output(1, &row29);
        const PortConfig& record = port.getPortConfig();
        output.port->prepareSwitch();
        output.port->setPortConfig(&record);
        output.port->setMute((data[0] & 0x40) != 0);
        output.port->link().getOutputBuffer()->consume(output.port->link().getOutputBuffer()->getUsedSpace());
    }

    // A board that resynchronises with a delimiter and sends a good status is heard.
    ring.put(0x00);
    ring.commit();
    VideoStatusMessage status;
    status.set_signalpresent(true);
    status.set_colorspace(VideoStatusMessage_ColorSpace_ColorSpace_Yuv422);
    QxPbFifoOutput board(&ring, nullptr);
    const uint32_t before = slot->probe.seen;
    if (!board.send(QxPbMessageType::VideoStatus, status)) {
        std::abort(); // the relay left the input ring full
    }
    port.processReceivedMessages();
    // Only that it is heard: its fields pass the port's fillers first, which the unit tests check.
    if (slot->probe.seen != before + 1 || !ring.isEmpty()) {
        std::abort();
    }
    port.tick();
    sent.consume(sent.getUsedSpace());
    return 0;
}
