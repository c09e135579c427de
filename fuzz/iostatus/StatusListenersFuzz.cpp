// A port's status listeners fed what a board may send: the first byte picks the port
// (direction, DisplayPort or HDMI node), then frames of a kind byte, a length byte and a
// protobuf payload, parsed as a video status (kind even) or an audio status (kind odd) and
// handed to the listeners in the receivers' order: filler, port status generator and VIDEO node,
// or the AUDIO node. Whatever came before, a plain status afterwards must show as sent.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "Log/Log.hpp"
#include "PbMediaPort/AudioStatusMessage.pb.h"
#include "PbMediaPort/Controller/Linux/PbAudioStatus.hpp"
#include "PbMediaPort/Controller/Linux/PbVideoStatus.hpp"
#include "PbMediaPort/VideoStatusMessage.pb.h"
#include "io/AudioStatusNode.hpp"
#include "io/DisplayPortVideoStatusNode.hpp"
#include "io/HdmiVideoStatusNode.hpp"
#include "io/MediaInputReporter.hpp"
#include "io/VideoStatusAviIfFiller.hpp"
#include "io/VideoStatusPortStatusGenerator.hpp"
#include "nodes/Property.hpp"

namespace {

class QuietLog : public Log {
public:
    void log(int, const char*, uint32_t, const char*, ...) override {}
};

struct Port {
    explicit Port(uint8_t kind)
        : isOutput((kind & 1) != 0), reporter(&log, "PORT_X1"), filler(isOutput), generator(nullptr),
          video((kind & 2) != 0
                    ? std::unique_ptr<VideoStatusNode>(new DisplayPortVideoStatusNode("VIDEO", isOutput))
                    : std::unique_ptr<VideoStatusNode>(new HdmiVideoStatusNode("VIDEO", isOutput))),
          audio("AUDIO")
    {
        filler.setReporter(&reporter);
        video->setReporter(&reporter);
        audio.setReporter(&reporter);
    }

    void videoStatus(VideoStatusInterface& status)
    {
        filler.update(status);
        generator.update(status);
        static_cast<VideoStatusUpdateInterface&>(*video).update(status);
    }

    bool isOutput;
    QuietLog log;
    MediaInputReporter reporter;
    VideoStatusAviIfFiller filler;
    VideoStatusPortStatusGenerator generator;
    std::unique_ptr<VideoStatusNode> video;
    AudioStatusNode audio;
};

std::string textOf(Qx3Node& node, const char* name)
{
    char buffer[Property::textBufferSize] = "";
    Property* property = node.findProperty(name);
    if (property != nullptr) {
        property->toString(buffer, sizeof buffer);
    }
    return buffer;
}

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_iostatus: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    Port port(data[0]);
    size_t at = 1;
    while (at + 2 <= size) {
        const uint8_t kind = data[at];
        const size_t length = data[at + 1];
        at += 2;
        const size_t take = length < size - at ? length : size - at;
        if (kind % 2 == 0) {
            VideoStatusMessage message;
            if (message.ParseFromArray(data + at, static_cast<int>(take))) {
                PbVideoStatus view(&message);
                port.videoStatus(view);
            }
        } else {
            AudioStatusMessage message;
            if (message.ParseFromArray(data + at, static_cast<int>(take))) {
                PbAudioStatus view(&message);
                static_cast<AudioStatusUpdateInterface&>(port.audio).update(view);
            }
        }
        at += take;
    }

    // A plain status afterwards shows as sent.
    VideoStatusMessage plain;
    PbVideoStatus view(&plain);
    view.setConnected(true);
    view.setSignalPresent(true);
    view.setSignalType(1);
    view.setActiveX(1920);
    view.setActiveY(1080);
    view.setScan(0);
    view.setTotalX(2200);
    view.setTotalY(1125);
    view.setPixelClock(148.5f);
    port.videoStatus(view);
    check(textOf(*port.video, "ActiveResolution") == "1920x1080p60", "a plain status after the input");
    check(port.generator.status() == ((port.generator.status() & 0xF0) | 0x0F), "the status word");

    AudioStatusMessage audioPlain;
    PbAudioStatus audioView(&audioPlain);
    audioView.setSignalPresent(true);
    audioView.setSamplingFreq(2);
    static_cast<AudioStatusUpdateInterface&>(port.audio).update(audioView);
    check(textOf(port.audio, "SamplingFreq") == "48", "a plain audio status after the input");
    return 0;
}
