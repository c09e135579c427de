// The WebSocket side of a TCP client on outside bytes. The first byte picks the exercise:
// - 0: one frame: decoding never reads past the input, and a decoded frame encodes to a frame
//   that decodes to the same payload;
// - 1: the frame pass: never writes past the output it was given (a capacity taken from the
//   next two bytes), never consumes more than it was given, and yields the payload text of
//   the frames it consumed;
// - else: the upgrade detection on a text, the 101 answer and the Origin policy.
#include <cassert>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "protocols/tcp/WebSocket.hpp"
#include "protocols/tcp/WebSocketFrame.hpp"

namespace {

constexpr uint8_t kGuard = 0xA5;
constexpr size_t kGuardLength = 16;

void oneFrame(const uint8_t* data, size_t size)
{
    // A copy of exactly the input, so reading past it is caught.
    std::vector<uint8_t> input(data, data + size);
    WebSocketFrameCodec codec;
    WebSocketFrame frame;
    const int64_t length = codec.decode(input.data(), input.size(), frame);
    if (length < 0) {
        return;
    }
    assert(static_cast<uint64_t>(length) <= size);
    assert(frame.payloadLength <= static_cast<uint64_t>(length));

    std::vector<uint8_t> wire(static_cast<size_t>(frame.payloadLength) +
                              WebSocketFrameCodec::maxHeaderLength);
    const int64_t written = codec.encode(frame, wire.data(), wire.size());
    assert(written > 0 && static_cast<uint64_t>(written) <= wire.size());
    WebSocketFrame again;
    assert(codec.decode(wire.data(), static_cast<size_t>(written), again) == written);
    assert(again.payloadLength == frame.payloadLength && again.opcode == frame.opcode &&
           again.fin == frame.fin);
    assert(frame.payloadLength == 0 || std::memcmp(again.payload.get(), frame.payload.get(),
                                                   static_cast<size_t>(frame.payloadLength)) == 0);
}

void framePass(const uint8_t* data, size_t size)
{
    if (size < 2) {
        return;
    }
    const size_t capacity = (static_cast<size_t>(data[0]) << 8 | data[1]) % 4096 + 1;
    std::vector<uint8_t> input(data + 2, data + size);
    std::vector<char> output(capacity + kGuardLength, static_cast<char>(kGuard));
    WebSocket socket;
    const int64_t consumed = socket.decodeFrames(input.data(), input.size(), output.data(), capacity);
    for (size_t i = capacity; i < output.size(); ++i) {
        assert(static_cast<uint8_t>(output[i]) == kGuard);
    }
    if (consumed < 0) {
        return;
    }
    assert(consumed > 0 && static_cast<size_t>(consumed) <= input.size());
    assert(std::memchr(output.data(), '\0', capacity) != nullptr);
    // The same frames one by one give the same text, up to its first NUL.
    std::string expected;
    WebSocketFrameCodec codec;
    size_t at = 0;
    while (at < static_cast<size_t>(consumed)) {
        WebSocketFrame frame;
        const int64_t length = codec.decode(input.data() + at, input.size() - at, frame);
        assert(length > 0);
        if (frame.opcode != webSocketClose) {
            expected.append(reinterpret_cast<const char*>(frame.payload.get()),
                            static_cast<size_t>(frame.payloadLength));
        }
        at += static_cast<size_t>(length);
    }
    assert(at == static_cast<size_t>(consumed));
    expected = expected.substr(0, std::min(std::strlen(expected.c_str()), capacity - 1));
    assert(std::string(output.data()) == expected);
}

void upgrade(const uint8_t* data, size_t size)
{
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    WebSocket socket;
    const WebSocketState state = socket.parseRequest(text.data(), std::strlen(text.data()));
    assert(state >= WebSocketState::Undecided && state <= WebSocketState::Failed);
    if (state == WebSocketState::WebSocket) {
        char answer[WebSocket::acceptResponseSize];
        assert(socket.buildAcceptResponse(answer, sizeof(answer)) > 0);
        socket.isOriginAllowed();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    switch (data[0] % 3) {
    case 0:
        oneFrame(data + 1, size - 1);
        break;
    case 1:
        framePass(data + 1, size - 1);
        break;
    default:
        upgrade(data + 1, size - 1);
        break;
    }
    return 0;
}
