/*
 * Implements the board's framing. encodeFrame prefixes the payload with its checksum and a zero,
 * stuffs away every zero byte and appends a 0x00 delimiter. FrameReader gathers received bytes up
 * to each delimiter, and take passes them to decodeFrame, which undoes the stuffing and checks the
 * header byte and the checksum.
 */
#include "SimBoardCodec.hpp"

namespace simboard {

std::vector<uint8_t> encodeFrame(const std::vector<uint8_t>& payload)
{
    unsigned sum = 0;
    for (uint8_t byte : payload) {
        sum += byte;
    }
    std::vector<uint8_t> block;
    block.reserve(payload.size() + 2);
    // The checksum is the low byte of the plain byte sum: payload {0xF0, 0x20} sums to 0x110 and
    // gives 0x10.
    block.push_back(static_cast<uint8_t>(sum & 0xFF));
    block.push_back(0x00);
    block.insert(block.end(), payload.begin(), payload.end());

    // Textbook stuffing: each group is a length byte and up to 254 non-zero bytes; a length
    // below 255 stands for a zero that followed the group, except at the very end.
    std::vector<uint8_t> wire;
    // Payload {0x05} becomes block {05 00 05} and then wire {02 05 02 05 00}: each length byte
    // counts itself plus the data bytes that follow it.
    wire.reserve(block.size() + block.size() / 254 + 3);
    size_t lengthAt = wire.size();
    wire.push_back(0);
    uint8_t length = 1;
    for (size_t i = 0; i < block.size(); ++i) {
        if (block[i] == 0) {
            wire[lengthAt] = length;
            lengthAt = wire.size();
            wire.push_back(0);
            length = 1;
            continue;
        }
        wire.push_back(block[i]);
        ++length;
        // After 254 data bytes the group is closed with 0xFF, which the decoder reads as carrying
        // no zero.
        if (length == 255) {
            wire[lengthAt] = length;
            lengthAt = wire.size();
            wire.push_back(0);
            length = 1;
        }
    }
    // The final group's length is filled in here. It implies no zero, because it ends the frame.
    wire[lengthAt] = length;
    wire.push_back(0x00);
    return wire;
}

const char* frameErrorText(FrameError error)
{
    switch (error) {
    case FrameError::None:
        return "none";
    case FrameError::Empty:
        return "empty";
    case FrameError::Stuffing:
        return "stuffing";
    case FrameError::Header:
        return "header";
    case FrameError::Checksum:
        return "checksum";
    case FrameError::TooLong:
        return "too long";
    }
    return "?";
}

FrameError decodeFrame(const std::vector<uint8_t>& wire, std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> block;
    size_t i = 0;
    while (i < wire.size()) {
        const uint8_t length = wire[i++];
        if (length == 0) {
            return FrameError::Stuffing;
        }
        for (uint8_t k = 1; k < length; ++k) {
            if (i >= wire.size() || wire[i] == 0) {
                return FrameError::Stuffing;
            }
            block.push_back(wire[i++]);
        }
        // Only a group shorter than 255 that is not the last one stands for a zero, matching the
        // encoder.
        if (length < 255 && i < wire.size()) {
            block.push_back(0x00);
        }
    }
    if (block.size() < 2) {
        return block.empty() ? FrameError::Empty : FrameError::Header;
    }
    if (block[1] != 0x00) {
        return FrameError::Header;
    }
    unsigned sum = 0;
    for (size_t k = 2; k < block.size(); ++k) {
        sum += block[k];
    }
    if ((sum & 0xFF) != block[0]) {
        return FrameError::Checksum;
    }
    payload.assign(block.begin() + 2, block.end());
    return FrameError::None;
}

bool FrameReader::push(uint8_t byte)
{
    if (byte != 0x00) {
        if (pending_.size() < maxFrameLength) {
            pending_.push_back(byte);
        } else {
            overlong_ = true;
        }
        return false;
    }
    // A zero with nothing collected is idle fill and ends no frame. An overlong frame whose bytes
    // were all dropped still ends at its delimiter, so that take can report TooLong.
    if (pending_.empty() && !overlong_) {
        return false; // idle fill
    }
    // The finished bytes move to frame_, so take can be called at any time before the next
    // delimiter; repeated calls decode the same frame again.
    frame_.swap(pending_);
    pending_.clear();
    frameOverlong_ = overlong_;
    overlong_ = false;
    return true;
}

FrameError FrameReader::take(std::vector<uint8_t>& payload)
{
    if (frameOverlong_) {
        return FrameError::TooLong;
    }
    return decodeFrame(frame_, payload);
}

} // namespace simboard
