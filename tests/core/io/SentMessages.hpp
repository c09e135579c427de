#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "PbMediaPort/VideoSettingsMessage.pb.h"
#include "boardlink/ByteRingBuffer.hpp"
#include "boardlink/QxPbFifoInput.hpp"

// What a port queued for its board: every frame taken out of its output ring, with the video
// settings (96) parsed. Reading empties the ring.
struct SentMessages {
    struct Frame {
        uint32_t type;
        VideoSettingsMessage settings; // only for type 96
    };

    static std::vector<Frame> drain(ByteRingBuffer* ring)
    {
        std::vector<Frame> frames;
        QxPbFifoInput input(ring);
        for (uint32_t type = input.readMessageType(); type != 0; type = input.readMessageType()) {
            Frame frame{type, {}};
            if (type == 96) {
                (void)input.parse(&frame.settings);
            } else {
                (void)input.skipMessage();
            }
            frames.push_back(std::move(frame));
        }
        return frames;
    }

    // The 96 messages only, in text form ("" for an empty one).
    static std::vector<std::string> videoSettings(ByteRingBuffer* ring)
    {
        std::vector<std::string> texts;
        for (const Frame& frame : drain(ring)) {
            if (frame.type == 96) {
                texts.push_back(frame.settings.ShortDebugString());
            }
        }
        return texts;
    }
};
