#include <cstdio>

#include "hardware/FrameDescriptor.hpp"
#include "hardware/UidRecord.hpp"

namespace {

struct BoardKind {
    uint16_t code;
    uint8_t wordIndex;
};

// Board kind codes of the 48x48 frame: audio nibble | video nibble << 4 | DisplayPort nibble << 8.
constexpr BoardKind inputKinds48[] = {{0x0FF, 0}, {0x0F0, 1}, {0x0F3, 2}, {0xFFF, 3}, {0xFF0, 4}};
constexpr BoardKind outputKinds48[] = {{0x00F, 5}, {0x0F0, 6}, {0x0F3, 7}, {0x0FF, 8}, {0xFFF, 9}};

uint32_t nibble(uint64_t mask, uint32_t board)
{
    return static_cast<uint32_t>(mask >> (4 * board)) & 0xFu;
}

uint16_t kindCode(uint64_t audio, uint64_t video, uint64_t displayPort, uint32_t board)
{
    return static_cast<uint16_t>(nibble(audio, board) | nibble(video, board) << 4 |
                                 nibble(displayPort, board) << 8);
}

template <size_t N> const BoardKind* findKind(const BoardKind (&kinds)[N], uint16_t code)
{
    for (const BoardKind& kind : kinds) {
        if (kind.code == code) {
            return &kind;
        }
    }
    return nullptr;
}

} // namespace

ErrorCode FrameDescriptor::readCardTypes(UidRecord& record, std::vector<uint32_t>& inputKinds,
                                         std::vector<uint32_t>& outputKinds) const
{
    CardVersionWords words{};
    for (unsigned index = 0; index < cardVersionWordCount; ++index) {
        uint8_t bytes[4] = {};
        const ErrorCode result =
            record.getAddonHwVersion(bytes, static_cast<uint8_t>(firstCardVersionEntry + index));
        if (result.failed()) {
            return result;
        }
        // Bit 0 of the word is bit 0 of byte 0.
        words[index] = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                       static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    }
    return appendCardTypes(words, inputKinds, outputKinds);
}

ErrorCode FrameDescriptor::appendCardTypes(const CardVersionWords& words, std::vector<uint32_t>& inputKinds,
                                           std::vector<uint32_t>& outputKinds) const
{
    if (frameType >= 0 && frameType <= 2) {
        // Groups of four words: two input boards, then two output boards.
        for (uint32_t board = 0; board < inputBoardCount(); ++board) {
            const uint32_t index = board % 2 + 4 * (board / 2);
            if (index >= words.size()) {
                return ErrorCode(1);
            }
            inputKinds.push_back(words[index]);
        }
        for (uint32_t board = 0; board < outputBoardCount(); ++board) {
            const uint32_t index = board % 2 + 4 * (board / 2) + 2;
            if (index >= words.size()) {
                return ErrorCode(1);
            }
            outputKinds.push_back(words[index]);
        }
        return ErrorCode::success;
    }
    if (frameType == 3) {
        for (uint32_t board = 0; board < inputBoardCount(); ++board) {
            const uint16_t code = kindCode(audioInputs, videoInputs, displayPortInputs, board);
            const BoardKind* kind = findKind(inputKinds48, code);
            if (kind == nullptr) {
                std::printf("mokaruli: input card unknown: %.4x\n", code);
                std::fflush(stdout);
                return ErrorCode(1);
            }
            inputKinds.push_back(words[kind->wordIndex]);
        }
        for (uint32_t board = 0; board < outputBoardCount(); ++board) {
            const uint16_t code = kindCode(audioOutputs, videoOutputs, displayPortOutputs, board);
            const BoardKind* kind = findKind(outputKinds48, code);
            if (kind == nullptr) {
                std::printf("mokaruli: output card unknown: %.4x\n", code);
                std::fflush(stdout);
                return ErrorCode(1);
            }
            outputKinds.push_back(words[kind->wordIndex]);
        }
        return ErrorCode::success;
    }
    std::puts("mokaruli: frame type unknown");
    std::fflush(stdout);
    return ErrorCode(1);
}
