/*
 * Answers questions about ports, boards and chassis wiring from a descriptor's six port masks and
 * its frame type. Port counts are the population count of the audio and video masks taken
 * together, and board counts are those port counts rounded up to groups of four. Constant tables
 * indexed by frame type, used once knownType has passed, give the SPI multiplexer addresses,
 * board-present pins, port expanders and crosspoint lines. The per-board lists are cut down to the
 * board count. The wiring tables turn a front port into the crosspoint entries it maps to.
 */
#include "hardware/FrameDescriptor.hpp"

#include <array>
#include <span>

namespace {

// Frame types run from 0 to 3. Each per-type span table below has this many entries, and knownType
// guards the index.
constexpr int frameTypeCount = 4;

// Port masks are 64 bits wide; a port index from outside may be larger.
constexpr bool bitOf(uint64_t mask, uint8_t port)
{
    // Shifting a 64-bit value by 64 or more is undefined behaviour, so such ports are checked
    // first and read as absent.
    return port < 64 && ((mask >> port) & 1u) != 0;
}

uint32_t bitCount(uint64_t mask)
{
    return static_cast<uint32_t>(__builtin_popcountll(mask));
}

uint32_t boardsFor(uint32_t ports)
{
    // Rounds up: 20 ports give 5 boards, 21 give 6, and 0 gives 0.
    return (ports + FrameDescriptor::portsPerBoard - 1) / FrameDescriptor::portsPerBoard;
}

bool knownType(int32_t type)
{
    return type >= 0 && type < frameTypeCount;
}

// Per frame type 0, 1, 2, 3. Types 1 and 2 share one chassis layout.
constexpr std::array<uint8_t, 2> inputSpiMuxType0{4, 5};
constexpr std::array<uint8_t, 6> inputSpiMuxMultiU{193, 67, 194, 66, 195, 65};
constexpr std::array<uint8_t, 12> inputSpiMux48{227, 99, 226, 98, 225, 97, 163, 35, 162, 34, 161, 33};
constexpr std::array<std::span<const uint8_t>, frameTypeCount> inputSpiMux{
    inputSpiMuxType0, inputSpiMuxMultiU, inputSpiMuxMultiU, inputSpiMux48};

constexpr std::array<uint8_t, 2> outputSpiMuxType0{6, 7};
constexpr std::array<uint8_t, 6> outputSpiMuxMultiU{1, 131, 2, 130, 3, 129};
constexpr std::array<uint8_t, 12> outputSpiMux48{195, 67, 194, 66, 193, 65, 130, 3, 129, 2, 131, 1};
constexpr std::array<std::span<const uint8_t>, frameTypeCount> outputSpiMux{
    outputSpiMuxType0, outputSpiMuxMultiU, outputSpiMuxMultiU, outputSpiMux48};

constexpr std::array<uint8_t, 2> inputPresentType0{0, 1};
constexpr std::array<uint8_t, 6> inputPresentMultiU{2, 3, 1, 4, 0, 5};
constexpr std::array<uint8_t, 12> inputPresent48{8, 20, 9, 21, 10, 22, 11, 23, 12, 16, 13, 17};
constexpr std::array<std::span<const uint8_t>, frameTypeCount> inputPresentPins{
    inputPresentType0, inputPresentMultiU, inputPresentMultiU, inputPresent48};

constexpr std::array<uint8_t, 2> outputPresentType0{2, 3};
constexpr std::array<uint8_t, 6> outputPresentMultiU{11, 6, 10, 7, 9, 8};
constexpr std::array<uint8_t, 12> outputPresent48{14, 18, 15, 19, 0, 4, 1, 5, 2, 6, 3, 7};
constexpr std::array<std::span<const uint8_t>, frameTypeCount> outputPresentPins{
    outputPresentType0, outputPresentMultiU, outputPresentMultiU, outputPresent48};

constexpr std::array<uint8_t, 1> expandersType0{64};
constexpr std::array<uint8_t, 3> expandersMultiU{72, 64, 200};
// 7-bit addresses, unlike the other types'.
constexpr std::array<uint8_t, 6> expanders48{28, 31, 36, 37, 38, 39};
constexpr std::array<std::span<const uint8_t>, frameTypeCount> portExpanders{expandersType0, expandersMultiU,
                                                                             expandersMultiU, expanders48};

constexpr std::array<uint8_t, 2> crosspointSpiMuxMultiU{64, 0};
constexpr std::array<uint8_t, 4> crosspointSpiMux48{160, 192, 128, 224};
constexpr std::array<const char*, 2> crosspointLinesMultiU{"XP0", "XP1"};
constexpr std::array<const char*, 4> crosspointLines48{"SPI_XP_D0", "SPI_XP_D1", "SPI_XP_D2", "SPI_XP_CLK"};

// Chip ports per front port. Types 1 and 2 take two consecutive entries per port (the 16-input
// frame starts at entry 16); type 3 one entry per port.
constexpr std::array<uint8_t, 48> inputWiringMultiU{
    46, 47, 37, 38, 36, 39, 44, 45, 35, 34, 41, 40, 33, 32, 43, 42, 31, 28, 14, 15, 22, 23, 30, 29,
    24, 25, 19, 18, 17, 16, 26, 27, 21, 20, 4,  5,  6,  7,  13, 12, 8,  9,  3,  2,  1,  0,  10, 11};
constexpr std::array<uint8_t, 48> outputWiringMultiU{
    21, 20, 23, 22, 31, 30, 28, 29, 5,  4,  15, 14, 12, 13, 6,  7,  36, 37, 47, 46, 38, 39, 45, 44,
    11, 10, 1,  0,  17, 16, 8,  9,  43, 42, 32, 34, 33, 35, 41, 40, 25, 24, 26, 27, 18, 19, 3,  2};
constexpr std::array<uint8_t, 48> inputWiring48{
    0,  3,  2,  1,  5,  13, 6,  4,  8,  17, 9,  16, 7,  20, 14, 12, 10, 19, 11, 18, 15, 29, 22, 21,
    24, 27, 26, 25, 30, 28, 37, 23, 33, 35, 41, 32, 38, 36, 39, 31, 40, 42, 43, 34, 44, 47, 46, 45};
constexpr std::array<uint8_t, 48> outputWiring48{
    26, 2, 24, 3,  27, 18, 32, 25, 16, 11, 0,  17, 34, 33, 40, 19, 10, 9,  8,  1, 41, 42, 43, 35,
    13, 5, 14, 12, 46, 39, 45, 47, 15, 7,  21, 4,  38, 37, 23, 44, 20, 29, 28, 6, 31, 22, 30, 36};

// The first `boards` entries, or the last ones where the chassis fills its slots from the end.
void takeBoards(std::span<const uint8_t> slots, uint32_t boards, bool fromEnd, std::vector<uint8_t>& list)
{
    // The board count is clamped to the table length, so a count larger than the table takes every
    // entry and no more.
    const size_t count = boards < slots.size() ? boards : slots.size();
    // Example: type 1 with 16 inputs has 4 input boards, so fromEnd keeps the last four of {193,
    // 67, 194, 66, 195, 65}, which are {194, 66, 195, 65}.
    const auto first = fromEnd ? slots.end() - static_cast<std::ptrdiff_t>(count) : slots.begin();
    // assign replaces whatever the caller's list held.
    list.assign(first, first + static_cast<std::ptrdiff_t>(count));
}

// Both chips of a pair see the port on the same two chip ports.
CrosspointPortMapping pairMapping(std::span<const uint8_t> wiring, size_t first)
{
    // Two entries are needed from first on; when there are fewer, the result is the empty mapping.
    if (first + 1 >= wiring.size()) {
        return CrosspointPortMapping::empty();
    }
    const uint8_t a = wiring[first];
    const uint8_t b = wiring[first + 1];
    // The first values are 0, 0, 1, 1, each paired with a wiring value. Example: type 2 input port
    // 0 reads entries 0 and 1, which are 46 and 47, giving (0,46), (0,47), (1,46), (1,47).
    return CrosspointPortMapping{{{{0, a}, {0, b}, {1, a}, {1, b}}}};
}

CrosspointPortMapping quadMapping(std::span<const uint8_t> wiring, size_t index)
{
    if (index >= wiring.size()) {
        return CrosspointPortMapping::empty();
    }
    const uint8_t a = wiring[index];
    // One wiring entry a is repeated with the first values 2, 1, 0, 3 in that order. Example:
    // inputWiring48[1] is 3, giving (2,3), (1,3), (0,3), (3,3).
    return CrosspointPortMapping{{{{2, a}, {1, a}, {0, a}, {3, a}}}};
}

} // namespace

uint32_t FrameDescriptor::inputCount() const
{
    // A port exists when either its audio or its video bit is set, so audio-only ports count too.
    // Row 60132606's outputs, audio 0xF000F and video 0xFFFF, join to 0xFFFFF, which is 20
    // outputs.
    return bitCount(audioInputs | videoInputs);
}

uint32_t FrameDescriptor::outputCount() const
{
    return bitCount(audioOutputs | videoOutputs);
}

uint32_t FrameDescriptor::videoInputCount() const
{
    return bitCount(videoInputs);
}

uint32_t FrameDescriptor::videoOutputCount() const
{
    return bitCount(videoOutputs);
}

uint32_t FrameDescriptor::inputBoardCount() const
{
    return boardsFor(inputCount());
}

uint32_t FrameDescriptor::outputBoardCount() const
{
    return boardsFor(outputCount());
}

void FrameDescriptor::getPortFlags(uint8_t port, bool isOutput, bool& audio, bool& video,
                                   bool& displayPort) const
{
    // The mask helpers take isInput, hence the negation. The DisplayPort mask is picked directly
    // by direction.
    audio = bitOf(audioMask(!isOutput), port);
    video = bitOf(videoMask(!isOutput), port);
    displayPort = bitOf(isOutput ? displayPortOutputs : displayPortInputs, port);
}

int FrameDescriptor::portMediaKind(uint8_t port, bool isOutput) const
{
    // Ports at or past the direction's count give 0, even if a mask has a bit set there.
    if (port >= (isOutput ? outputCount() : inputCount())) {
        return 0;
    }
    bool audio = false;
    bool video = false;
    bool displayPort = false;
    getPortFlags(port, isOutput, audio, video, displayPort);
    if (video) {
        return audio ? 3 : 1;
    }
    return audio ? 2 : 0;
}

int FrameDescriptor::videoPortKind(uint8_t port, bool isOutput) const
{
    if (port >= (isOutput ? outputCount() : inputCount())) {
        return 0;
    }
    bool audio = false;
    bool video = false;
    bool displayPort = false;
    getPortFlags(port, isOutput, audio, video, displayPort);
    if (!video) {
        return 0;
    }
    return displayPort ? 2 : 1;
}

bool FrameDescriptor::portHasAudio(uint8_t port, bool isOutput) const
{
    // This uses the same range check as portMediaKind, followed by the audio bit of the direction.
    return port < (isOutput ? outputCount() : inputCount()) && bitOf(audioMask(!isOutput), port);
}

uint64_t FrameDescriptor::videoMask(bool isInput) const
{
    return isInput ? videoInputs : videoOutputs;
}

uint64_t FrameDescriptor::audioMask(bool isInput) const
{
    return isInput ? audioInputs : audioOutputs;
}

uint64_t FrameDescriptor::mediaPortMask(bool isInput) const
{
    return videoMask(isInput) | audioMask(isInput);
}

uint32_t FrameDescriptor::maxPortCount() const
{
    // Size codes 2 and 3 both give 16 ports. Code 0 and any code past 6 give 0.
    switch (sizeCodeValue) {
    case 1:
        return 8;
    case 2:
    case 3:
        return 16;
    case 4:
        return 24;
    case 5:
        return 32;
    case 6:
        return 48;
    default:
        return 0;
    }
}

bool FrameDescriptor::getInputSpiMuxAddresses(std::vector<uint8_t>& list) const
{
    if (!knownType(frameType)) {
        return false;
    }
    // The 16-input multi-U frame uses the upper input slots.
    takeBoards(inputSpiMux[frameType], inputBoardCount(), frameType == 1 || frameType == 2, list);
    return true;
}

bool FrameDescriptor::getOutputSpiMuxAddresses(std::vector<uint8_t>& list) const
{
    if (!knownType(frameType)) {
        return false;
    }
    // Output boards always take the first entries, including on types 1 and 2.
    takeBoards(outputSpiMux[frameType], outputBoardCount(), false, list);
    return true;
}

bool FrameDescriptor::getInputCardPresentPins(std::vector<uint8_t>& list) const
{
    if (!knownType(frameType)) {
        return false;
    }
    takeBoards(inputPresentPins[frameType], inputBoardCount(), frameType == 1 || frameType == 2, list);
    return true;
}

bool FrameDescriptor::getOutputCardPresentPins(std::vector<uint8_t>& list) const
{
    if (!knownType(frameType)) {
        return false;
    }
    takeBoards(outputPresentPins[frameType], outputBoardCount(), false, list);
    return true;
}

bool FrameDescriptor::getPortExpanderAddresses(std::vector<uint8_t>& list) const
{
    if (!knownType(frameType)) {
        return false;
    }
    // This list does not depend on the board count: every expander entry of the type is given.
    list.assign(portExpanders[frameType].begin(), portExpanders[frameType].end());
    return true;
}

bool FrameDescriptor::getCrosspointSpiMuxAddresses(std::vector<uint8_t>& list) const
{
    // Only types 1 to 3 have SPI crosspoint addresses. Type 0 and unknown types leave the list
    // untouched and return false.
    if (frameType == 1 || frameType == 2) {
        list.assign(crosspointSpiMuxMultiU.begin(), crosspointSpiMuxMultiU.end());
        return true;
    }
    if (frameType == 3) {
        list.assign(crosspointSpiMux48.begin(), crosspointSpiMux48.end());
        return true;
    }
    return false;
}

bool FrameDescriptor::getCrosspointLineNames(std::vector<std::string>& list) const
{
    if (frameType == 1 || frameType == 2) {
        list.assign(crosspointLinesMultiU.begin(), crosspointLinesMultiU.end());
        return true;
    }
    if (frameType == 3) {
        list.assign(crosspointLines48.begin(), crosspointLines48.end());
        return true;
    }
    return false;
}

CrosspointPortMapping FrameDescriptor::translateInputPort(uint8_t port) const
{
    // The count check comes first, so the wiring tables are read only for ports that exist.
    if (port >= inputCount()) {
        return CrosspointPortMapping::empty();
    }
    switch (frameType) {
    case 1:
        // Type 1 skips the first 16 entries. Port 0 reads entries 16 and 17 (31 and 28), and port
        // 15 reads entries 46 and 47, the last pair.
        return pairMapping(inputWiringMultiU, 2u * port + 16);
    case 2:
        return pairMapping(inputWiringMultiU, 2u * port);
    case 3:
        return quadMapping(inputWiring48, port);
    default:
        return CrosspointPortMapping::empty();
    }
}

CrosspointPortMapping FrameDescriptor::translateOutputPort(uint8_t port) const
{
    if (port >= outputCount()) {
        return CrosspointPortMapping::empty();
    }
    switch (frameType) {
    case 1:
    case 2:
        // Both multi-U types start outputs at entry 0. For example, port 3 reads entries 6 and 7,
        // which are 28 and 29.
        return pairMapping(outputWiringMultiU, 2u * port);
    case 3:
        return quadMapping(outputWiring48, port);
    default:
        return CrosspointPortMapping::empty();
    }
}
