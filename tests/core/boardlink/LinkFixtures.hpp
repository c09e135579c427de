#pragma once

#include <google/protobuf/message.h>

#include <cstdint>
#include <string>
#include <vector>

#include "boardlink/BoardPortLink.hpp"
#include "boardlink/CobsFrameEncoder.hpp"
#include "boardlink/QxPbInterfaces.hpp"
#include "nodes/PropertyText.hpp"

// A receiver that owns one message of a type and records every delivery.
template <typename Message> class RecordingReceiver : public QxPbMessageReceiveInterface {
public:
    bool accept(uint32_t, google::protobuf::MessageLite** message) override
    {
        *message = &message_;
        return true;
    }
    void received(google::protobuf::MessageLite* message, bool parsedOk) override
    {
        if (message != &message_) {
            return;
        }
        deliveries.push_back({message_, parsedOk});
    }

    struct Delivery {
        Message message;
        bool parsedOk;
    };
    std::vector<Delivery> deliveries;

private:
    Message message_;
};

// Moves every byte of one port's output ring into another port's input ring, as a wire
// between two ends would.
inline void carry(BoardPortLink& from, BoardPortLink& to)
{
    uint8_t bytes[4096];
    const uint32_t n = from.getOutputBuffer()->read(bytes, sizeof bytes);
    to.getInputBuffer()->writeAndCommit(bytes, n, true);
}

inline void feedInput(BoardPortLink& link, const std::vector<uint8_t>& bytes)
{
    link.getInputBuffer()->writeAndCommit(bytes.data(), static_cast<uint32_t>(bytes.size()), true);
}

// A frame with checksum around an arbitrary payload, built with the link's own encoder.
inline std::vector<uint8_t> frameOf(const std::vector<uint8_t>& payload)
{
    alignas(4096) static uint8_t buffer[4096];
    ByteRingBuffer ring(buffer, 12);
    CobsFrameEncoder encoder(&ring);
    encoder.begin(true);
    encoder.write(payload.data(), static_cast<uint32_t>(payload.size()));
    encoder.end();
    std::vector<uint8_t> wire(ring.getUsedSpace());
    ring.read(wire.data(), static_cast<uint32_t>(wire.size()));
    return wire;
}

// Records every value a watched text property takes.
class ValueRecorder : public PropertyText {
public:
    explicit ValueRecorder(Property* watched) : PropertyText("recorder", "", 64), watched_(watched)
    {
        watched_->addListener(this);
    }
    ~ValueRecorder() override { watched_->removeListener(this); }
    void notify() override
    {
        char text[128] = {};
        watched_->toString(text, sizeof text);
        values.emplace_back(text);
    }
    std::vector<std::string> values;

private:
    Property* watched_;
};
