// The CEC node's texts from clients (sendHex and send arguments) and the names it gives the
// boards' commands: whatever the text or the bytes, nothing is read or written out of bounds.
#include <google/protobuf/message_lite.h>

#include <cstdint>
#include <string>

#include "boardlink/CecNode.hpp"
#include "boardlink/QxPbFifoOutput.hpp"
#include "nodes/StringList.hpp"

namespace {

// Sends nowhere.
class NoOutput : public QxPbFifoOutput {
public:
    NoOutput() : QxPbFifoOutput(nullptr, nullptr) {}
    bool send(uint32_t, const google::protobuf::MessageLite& message) override
    {
        return message.ByteSizeLong() < 64;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static NoOutput output;
    static CecNode node(&output);
    const std::string text(reinterpret_cast<const char*>(data), size);
    char result[64] = {};
    node.callMethod("sendHex", text.c_str(), result, sizeof result);
    node.callMethod("send", text.c_str(), result, sizeof result);
    if (size > 0) {
        const std::string name = CecNode::describeCommand(data[0], data + 1, static_cast<uint32_t>(size - 1));
        if (name.empty()) {
            __builtin_trap();
        }
    }
    return 0;
}
