/*
 * Turns the identity record's add-on hardware version words into one list of input-board versions
 * and one of output-board versions for a frame. readCardTypes reads the twenty words and passes
 * them to appendCardTypes; checkCardMap passes in words that were already read. appendCardTypes
 * asks cardVersionIndex which word belongs to each board. On the 48x48 frame that index comes from
 * the board's kind code, which is built from the nibbles of its port masks and looked up in the
 * two kind tables.
 */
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

// These are a board's four port bits. For example, nibble(0xFFFF0, 1) shifts right by 4 and masks
// with 0xF, which gives 0xF.
uint32_t nibble(uint64_t mask, uint32_t board)
{
    return static_cast<uint32_t>(mask >> (4 * board)) & 0xFu;
}

// Example, row 60132617, input board 4: audio 0xFFFF gives nibble 0, video gives 0xF and
// DisplayPort gives 0. The code is 0x0F0, which inputKinds48 maps to word 1.
uint16_t kindCode(uint64_t audio, uint64_t video, uint64_t displayPort, uint32_t board)
{
    return static_cast<uint16_t>(nibble(audio, board) | nibble(video, board) << 4 |
                                 nibble(displayPort, board) << 8);
}

// This is a linear scan in which the first entry with the code wins. Null means the kind is not in
// the table.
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
    // Entries 2 to 21 are read in order. The first failing read returns at once, before anything
    // is appended.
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

uint16_t FrameDescriptor::boardKindCode(uint32_t board, bool isOutput) const
{
    return isOutput ? kindCode(audioOutputs, videoOutputs, displayPortOutputs, board)
                    : kindCode(audioInputs, videoInputs, displayPortInputs, board);
}

int FrameDescriptor::cardVersionIndex(uint32_t board, bool isOutput) const
{
    // For types 0 to 2, input boards 0, 1, 2 and 3 take words 0, 1, 4 and 5, and output boards 0,
    // 1 and 2 take words 2, 3 and 6. From input board 10 on, the index reaches 20 and is rejected.
    if (frameType >= 0 && frameType <= 2) {
        // Groups of four words: two input boards, then two output boards.
        const uint32_t index = board % 2 + 4 * (board / 2) + (isOutput ? 2 : 0);
        return index < cardVersionWordCount ? static_cast<int>(index) : -1;
    }
    if (frameType == 3) {
        const BoardKind* kind = isOutput ? findKind(outputKinds48, boardKindCode(board, true))
                                         : findKind(inputKinds48, boardKindCode(board, false));
        return kind != nullptr ? kind->wordIndex : -1;
    }
    return -1;
}

ErrorCode FrameDescriptor::appendCardTypes(const CardVersionWords& words, std::vector<uint32_t>& inputKinds,
                                           std::vector<uint32_t>& outputKinds) const
{
    // The type is checked before any board, so an unknown type appends nothing.
    if (frameType < 0 || frameType > 3) {
        std::puts("mokaruli: frame type unknown");
        std::fflush(stdout);
        return ErrorCode(1);
    }
    // All input boards are appended before any output board. A board without an index stops with
    // code 1, and the entries already appended stay in the lists.
    for (bool isOutput : {false, true}) {
        std::vector<uint32_t>& kinds = isOutput ? outputKinds : inputKinds;
        const uint32_t boards = isOutput ? outputBoardCount() : inputBoardCount();
        for (uint32_t board = 0; board < boards; ++board) {
            const int index = cardVersionIndex(board, isOutput);
            if (index < 0) {
                // Only the 48x48 frame prints the rejected kind code. On the other types, an index
                // past the twenty words fails without output.
                if (frameType == 3) {
                    std::printf(isOutput ? "mokaruli: output card unknown: %.4x\n"
                                         : "mokaruli: input card unknown: %.4x\n",
                                boardKindCode(board, isOutput));
                    std::fflush(stdout);
                }
                return ErrorCode(1);
            }
            kinds.push_back(words[static_cast<size_t>(index)]);
        }
    }
    return ErrorCode::success;
}

ErrorCode FrameDescriptor::checkCardMap(const FrameDescriptor* row, const CardVersionWords& words,
                                        std::vector<uint32_t>& inputBoards,
                                        std::vector<uint32_t>& outputBoards)
{
    // Both lists are cleared first, so the null-row failure also leaves them empty.
    inputBoards.clear();
    outputBoards.clear();
    if (row == nullptr) {
        std::puts("mokaruli: frame type unknown");
        std::fflush(stdout);
        return ErrorCode(1);
    }
    return row->appendCardTypes(words, inputBoards, outputBoards);
}
