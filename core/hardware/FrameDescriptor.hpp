#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ErrorCode/ErrorCode.hpp"
#include "hardware/CrosspointPortMapping.hpp"
#include "hardware/PartNumber.hpp"

class Log;
class UidRecord;

// One row of the frame table: the fixed model data of one chassis. Port masks hold bit i for port
// i + 1; a port exists when its audio or video bit is set, and ports are numbered without gaps.
// Port indexes of the operations are 0-based.
struct FrameDescriptor {
    PartNumber partNumber;
    uint64_t audioInputs;
    uint64_t audioOutputs;
    uint64_t videoInputs;
    uint64_t videoOutputs;
    uint64_t displayPortInputs;
    uint64_t displayPortOutputs;
    // 0 1U, 1 multi-U with 16 inputs, 2 multi-U with 24 inputs, 3 the 48x48 frame.
    int32_t frameType;
    // The POWER node reads the supply units' state on expander pins 15 and 14.
    uint8_t psuStateLines;
    // 1 the M21x48 family; any other value ADN4612.
    int32_t crosspointChips;
    // 1: 8 ports, 2 and 3: 16, 4: 24, 5: 32, 6: 48; any other value: 0.
    int32_t sizeCodeValue;

    // Input and output boards carry four ports each: board k holds ports 4k to 4k + 3.
    static constexpr uint32_t portsPerBoard = 4;

    uint32_t inputCount() const;
    uint32_t outputCount() const;
    // The emulated and dynamic EDID slot counts.
    uint32_t videoInputCount() const;
    uint32_t videoOutputCount() const;
    uint32_t inputBoardCount() const;
    uint32_t outputBoardCount() const;

    void getPortFlags(uint8_t port, bool isOutput, bool& audio, bool& video, bool& displayPort) const;
    // 0 beyond the count or neither, 1 video only, 2 audio only, 3 video and audio.
    int portMediaKind(uint8_t port, bool isOutput) const;
    // 0 beyond the count or without video, 1 a video port, 2 a DisplayPort video port.
    int videoPortKind(uint8_t port, bool isOutput) const;
    bool portHasAudio(uint8_t port, bool isOutput) const;

    uint64_t videoMask(bool isInput) const;
    uint64_t audioMask(bool isInput) const;
    uint64_t mediaPortMask(bool isInput) const;

    bool isMultiU() const { return frameType != 0; }
    bool is48x48() const { return frameType == 3; }
    bool isAlternate8x8Model() const;
    bool hasPsuStateLines() const { return psuStateLines != 0; }
    int32_t crosspointChipType() const { return crosspointChips; }
    int32_t sizeCode() const { return sizeCodeValue; }
    // The front panel's button layout: the size code (0 gives the 8x8 panel).
    int32_t frontLayoutId() const { return sizeCodeValue; }
    // Whether the frame wires the supply units' state lines (the power redundancy setting).
    bool hasSpareGpio() const { return psuStateLines != 0; }
    uint32_t maxPortCount() const;

    // Each replaces the list with one entry per board of the direction (SPI multiplexer address or
    // board-present expander pin); false for an unknown frame type.
    bool getInputSpiMuxAddresses(std::vector<uint8_t>& list) const;
    bool getOutputSpiMuxAddresses(std::vector<uint8_t>& list) const;
    bool getInputCardPresentPins(std::vector<uint8_t>& list) const;
    bool getOutputCardPresentPins(std::vector<uint8_t>& list) const;
    // 8-bit addresses on types 0 to 2, 7-bit ones on type 3 (the boot doubles those).
    bool getPortExpanderAddresses(std::vector<uint8_t>& list) const;
    // False for the 1U frame, whose crosspoint chips sit on I2C.
    bool getCrosspointSpiMuxAddresses(std::vector<uint8_t>& list) const;
    bool getCrosspointLineNames(std::vector<std::string>& list) const;

    // The empty mapping beyond the direction's count and on the 1U frame.
    CrosspointPortMapping translateInputPort(uint8_t port) const;
    CrosspointPortMapping translateOutputPort(uint8_t port) const;

    // The boards' hardware version words: the identity record's add-on entries 2 to 21.
    static constexpr uint8_t firstCardVersionEntry = 2;
    static constexpr unsigned cardVersionWordCount = 20;
    using CardVersionWords = std::array<uint32_t, cardVersionWordCount>;

    // Appends the hardware version word of every input board to inputKinds and of every output
    // board to outputKinds, read from the record's add-on entries. A failed read appends nothing
    // and is returned as it comes; otherwise as appendCardTypes.
    ErrorCode readCardTypes(UidRecord& record, std::vector<uint32_t>& inputKinds,
                            std::vector<uint32_t>& outputKinds) const;
    // The same from words already read. The multi-U and 1U frames keep two input and then two
    // output boards per group of four words; the 48x48 frame keeps one word per board kind, the
    // kind told by the board's port masks. An unknown board kind or frame type prints a line on
    // standard output and is code 1; what was appended before stays.
    ErrorCode appendCardTypes(const CardVersionWords& words, std::vector<uint32_t>& inputKinds,
                              std::vector<uint32_t>& outputKinds) const;
    // The board map as the front panel builds it from the boards' versions it was told: both
    // lists are replaced by the words of the row's input and output boards, sorted into slots as
    // appendCardTypes does. A null row prints the unknown frame type line and is code 1.
    static ErrorCode checkCardMap(const FrameDescriptor* row, const CardVersionWords& words,
                                  std::vector<uint32_t>& inputBoards, std::vector<uint32_t>& outputBoards);
    // The index into those words that holds a board's version; -1 for an unknown board kind
    // or frame type.
    int cardVersionIndex(uint32_t board, bool isOutput) const;
    // A 48x48 board's kind: audio nibble | video nibble << 4 | DisplayPort nibble << 8.
    uint16_t boardKindCode(uint32_t board, bool isOutput) const;
};

// The frame table: one row per chassis model, looked up by the product part number.
constexpr unsigned frameTableRowCount = 33;
// 1-based; null outside the table.
const FrameDescriptor* frameDescriptorOfRow(unsigned row);
// 0 for a descriptor that is not a table row.
unsigned frameTableRowOf(const FrameDescriptor* descriptor);

// The part number of the table's 8x8 frame (row 1), the fallback for unknown chassis.
extern const PartNumber frame8x8PartNumber;

// The last row with that part number; null when none has it.
const FrameDescriptor* findFrameDescriptor(PartNumber partNumber);

// The process-wide frame: selected once at boot from the product part number. 0 when the table
// has it; -1 when the 8x8 frame was taken instead (logged).
int selectFrameDescriptor(PartNumber partNumber);
// Null before the selection.
const FrameDescriptor* currentFrameDescriptor();
// Where the selection logs; null (the start) means the core log.
void setFrameSelectionLog(Log* log);
