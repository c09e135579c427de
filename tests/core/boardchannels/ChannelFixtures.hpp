#pragma once

#include <google/protobuf/message.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "boardlink/QxPbFifoOutput.hpp"
#include "nodes/Property.hpp"
#include "nodes/Qx3Node.hpp"

// An output FIFO that keeps every message sent through it (type and bytes) instead of framing
// it into a ring.
class CapturingOutput : public QxPbFifoOutput {
public:
    CapturingOutput() : QxPbFifoOutput(nullptr, nullptr) {}

    bool send(uint32_t type, const google::protobuf::MessageLite& message) override
    {
        std::lock_guard hold(mutex_);
        sent_.push_back({type, message.SerializePartialAsString()});
        return accepting;
    }

    struct Sent {
        uint32_t type;
        std::string bytes;
    };

    std::vector<Sent> sent() const
    {
        std::lock_guard hold(mutex_);
        return sent_;
    }
    void clear()
    {
        std::lock_guard hold(mutex_);
        sent_.clear();
    }
    // The index-th message sent, parsed as M (fails the test when there is none).
    template <typename M> M at(size_t index) const
    {
        M message;
        std::lock_guard hold(mutex_);
        if (index < sent_.size()) {
            message.ParsePartialFromString(sent_[index].bytes);
        }
        return message;
    }

    bool accepting = true;

private:
    mutable std::mutex mutex_;
    std::vector<Sent> sent_;
};

// Hands a message to a receiver as the relay does: accept, parse into its object, received.
template <typename Receiver>
bool deliver(Receiver& receiver, uint32_t type, const google::protobuf::MessageLite& message,
             bool parsedOk = true)
{
    google::protobuf::MessageLite* own = nullptr;
    if (!receiver.accept(type, &own) || own == nullptr) {
        return false;
    }
    own->ParsePartialFromString(message.SerializePartialAsString());
    receiver.received(own, parsedOk);
    return true;
}

// The text of one of the node's properties.
inline std::string text(Qx3Node& node, const char* property)
{
    char buffer[512] = {};
    node.findProperty(property)->toString(buffer, sizeof buffer);
    return buffer;
}
