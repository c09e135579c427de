#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The board microcontroller's side of the frame format, written apart from the daemon's codec
// so that one misreading cannot pass both ends: a frame is the byte-stuffed form of
// [sum of the payload mod 256, 0x00, payload...] followed by one 0x00. Whole frames in and
// out, nothing streamed.
namespace simboard {

// The wire bytes of one frame, delimiter included.
std::vector<uint8_t> encodeFrame(const std::vector<uint8_t>& payload);

// Why a frame was refused.
enum class FrameError : uint8_t { None, Empty, Stuffing, Header, Checksum, TooLong };
const char* frameErrorText(FrameError error);

// Collects the bytes the board receives and cuts them into frames at each 0x00. A frame longer
// than maxFrameLength is refused whole at its delimiter.
class FrameReader {
public:
    static constexpr size_t maxFrameLength = 8192;

    // One received byte; true when it ended a frame (read the outcome with take).
    bool push(uint8_t byte);
    // The last frame's payload, or its error.
    FrameError take(std::vector<uint8_t>& payload);

private:
    std::vector<uint8_t> pending_;
    bool overlong_ = false;
    std::vector<uint8_t> frame_;
    bool frameOverlong_ = false;
};

// Unstuffs one frame (without its delimiter) and checks its header and checksum.
FrameError decodeFrame(const std::vector<uint8_t>& wire, std::vector<uint8_t>& payload);

} // namespace simboard
