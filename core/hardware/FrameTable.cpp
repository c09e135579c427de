/*
 * Holds the constant frame table, checks at compile time that its part numbers are unique, and
 * keeps the process-wide frame selection. selectFrameDescriptor looks the part number up with
 * findFrameDescriptor and stores a pointer to the matching row. When no row matches, it logs to
 * the selection log (or the core log) and stores row 1 instead. Both the selection and the log
 * pointer are atomics. Every descriptor pointer stored points into the static table, so it stays
 * valid for the whole process.
 */
#include <array>
#include <atomic>

#include "Log/LogPool.hpp"
#include "hardware/FrameDescriptor.hpp"

namespace {

// The columns in the order the model sheet lists them; the struct keeps the masks first.
constexpr FrameDescriptor row(uint32_t partNumber, int32_t type, int32_t chips, int32_t sizeCode,
                              uint64_t audioIn, uint64_t audioOut, uint64_t videoIn, uint64_t videoOut,
                              uint64_t displayPortIn, uint64_t displayPortOut, bool psu)
{
    // Reorders the sheet's columns into the struct's field order, and turns the supply flag into
    // psuStateLines 1 or 0.
    return FrameDescriptor{PartNumber(partNumber),
                           audioIn,
                           audioOut,
                           videoIn,
                           videoOut,
                           displayPortIn,
                           displayPortOut,
                           type,
                           static_cast<uint8_t>(psu ? 1 : 0),
                           chips,
                           sizeCode};
}

constexpr bool withPsu = true;
constexpr bool noPsu = false;

// Part numbers: the 8x8 frame keeps its historic number; the others are 60132600 + row. Rows 1, 3
// and 33 hold the same data but are separate models: they stay separate rows.
// clang-format off
constexpr std::array<FrameDescriptor, frameTableRowCount> frameTable = {
    //  part       type chips size audio in    audio out       video in        video out       DP in           DP out
    row(60132508, 0, 0, 1, 0xFF,       0xFF,           0xFF,           0xFF,           0,              0,              noPsu),
    row(60132602, 2, 1, 0, 0xFF,       0xFF,           0xFFFFFF,       0xFFFFFF,       0,              0,              noPsu),
    row(60132603, 0, 0, 1, 0xFF,       0xFF,           0xFF,           0xFF,           0,              0,              noPsu),
    row(60132604, 1, 1, 2, 0,          0,              0xFFFF,         0xFFFF,         0,              0,              noPsu),
    row(60132605, 1, 1, 2, 0,          0,              0xFFFF,         0xFFFF,         0,              0,              withPsu),
    row(60132606, 1, 1, 0, 0xF,        0xF000F,        0xFFFF,         0xFFFF,         0,              0,              noPsu),
    row(60132607, 1, 1, 0, 0xF,        0xF000F,        0xFFFF,         0xFFFF,         0,              0,              withPsu),
    row(60132608, 2, 1, 4, 0,          0,              0xFFFFFF,       0xFFFFFF,       0,              0,              noPsu),
    row(60132609, 2, 1, 4, 0,          0,              0xFFFFFF,       0xFFFFFF,       0,              0,              withPsu),
    row(60132610, 2, 1, 0, 0xFF,       0xFF,           0xFFFFFF,       0xFFFFFF,       0,              0,              withPsu),
    row(60132611, 0, 0, 1, 0,          0,              0xFF,           0xFF,           0,              0,              noPsu),
    row(60132612, 0, 0, 0, 0x3,        0x3,            0xFF,           0xFF,           0,              0,              noPsu),
    row(60132613, 0, 0, 0, 0x3,        0x3,            0xFF,           0xF,            0,              0,              noPsu),
    row(60132614, 0, 0, 0, 0,          0x3,            0xF,            0xF,            0,              0,              noPsu),
    row(60132615, 0, 0, 1, 0xF,        0xF,            0xFF,           0xFF,           0xFF,           0,              noPsu),
    row(60132616, 2, 1, 4, 0xFF0F00,   0xFF,           0xFFFFFF,       0xFFFFFF,       0xFFF,          0,              withPsu),
    row(60132617, 3, 1, 6, 0xFFFF,     0xFFFF,         0xFFFFFFFFFFFF, 0xFFFFFFFFFFFF, 0,              0,              withPsu),
    row(60132618, 0, 0, 1, 0,          0x3,            0xFF,           0xFF,           0xF,            0,              noPsu),
    row(60132619, 2, 1, 4, 0,          0,              0xFFFFFF,       0xFFFFFF,       0xFFF,          0,              withPsu),
    row(60132620, 1, 1, 3, 0xFF00,     0xF000F,        0xFFFF,         0xFFFF,         0xFF,           0,              withPsu),
    row(60132621, 3, 1, 5, 0xFFFF,     0xFF000000FF,   0xFFFFFFFF,     0xFFFFFFFF,     0,              0,              withPsu),
    row(60132622, 3, 1, 5, 0xFF0F00,   0xFF000000FF,   0xFFFFFFFF,     0xFFFFFFFF,     0xFFFF,         0,              withPsu),
    row(60132623, 3, 1, 6, 0xFF0000FF, 0xFFFFFFFF,     0xFFFFFFFFFFFF, 0xFFFFFFFFFFFF, 0xFFFFFF,       0xFFFFFF,       withPsu),
    row(60132624, 0, 0, 1, 0xF,        0xFF,           0xFF,           0xFF,           0xFF,           0xFF,           noPsu),
    row(60132625, 2, 1, 4, 0xFF,       0xFFFFFF,       0xFFFFFF,       0xFFFFFF,       0xFFFFFF,       0xFFFFFF,       withPsu),
    row(60132626, 3, 1, 6, 0xFFFF,     0xFFFFFFFFFFFF, 0xFFFFFFFFFFFF, 0xFFFFFFFFFFFF, 0xFFFFFFFFFFFF, 0xFFFFFFFFFFFF, withPsu),
    row(60132627, 1, 1, 0, 0xF,        0xF0F,          0xFFFF,         0xFF,           0,              0,              withPsu),
    row(60132628, 3, 1, 6, 0xFFFF,     0xFFFF,         0xFFFFFFFFFFFF, 0xFFFFFFFFFFFF, 0xFFFFFFFFFFFF, 0,              withPsu),
    row(60132629, 0, 0, 1, 0xFF,       0xFF,           0xFF,           0xFF,           0xF0,           0xF0,           noPsu),
    row(60132630, 1, 1, 2, 0,          0,              0xFFFF,         0xFFFF,         0xFFFF,         0,              withPsu),
    row(60132631, 1, 1, 0, 0xFFFF,     0xFFFF,         0xFFFF,         0xFFFF,         0xFF00,         0xFFF0,         noPsu),
    row(60132632, 2, 1, 4, 0xFFFFFF,   0xFFFFFF,       0xFFFFFF,       0xFFFFFF,       0xFFF,          0xFFFF,         withPsu),
    row(60132633, 0, 0, 1, 0xFF,       0xFF,           0xFF,           0xFF,           0,              0,              noPsu),
};
// clang-format on

constexpr bool partNumbersDistinct()
{
    // Every pair of rows is compared once. The function is constexpr, so the static_assert below
    // runs it during compilation.
    for (unsigned i = 0; i < frameTable.size(); ++i) {
        for (unsigned j = i + 1; j < frameTable.size(); ++j) {
            if (frameTable[i].partNumber == frameTable[j].partNumber) {
                return false;
            }
        }
    }
    return true;
}
// A duplicate part number stops the build, so at most one row can match a lookup.
static_assert(partNumbersDistinct(), "every frame model has its own part number");

// This is the log selectFrameDescriptor writes to; null stands for the core log.
std::atomic<Log*> selectionLog{nullptr};
// Holds the selected row, or null until selectFrameDescriptor runs; it only ever points into
// frameTable.
std::atomic<const FrameDescriptor*> selected{nullptr};

} // namespace

// Row 1 is the 8x8 frame, which is also the row selectFrameDescriptor falls back to.
const PartNumber frame8x8PartNumber = frameTable[0].partNumber;

const FrameDescriptor* frameDescriptorOfRow(unsigned row)
{
    // Rows are 1-based: 0 and anything past 33 give null, and row 33 is frameTable[32].
    if (row < 1 || row > frameTable.size()) {
        return nullptr;
    }
    return &frameTable[row - 1];
}

unsigned frameTableRowOf(const FrameDescriptor* descriptor)
{
    // Rows are matched by address, not by contents. A copy of a row, even with equal data, gives
    // 0, as does any pointer outside the table.
    for (unsigned index = 0; index < frameTable.size(); ++index) {
        if (&frameTable[index] == descriptor) {
            return index + 1;
        }
    }
    return 0;
}

bool FrameDescriptor::isAlternate8x8Model() const
{
    // Row 3 (index 2) holds the same data as rows 1 and 33, so only its part number tells it
    // apart.
    return partNumber == frameTable[2].partNumber;
}

const FrameDescriptor* findFrameDescriptor(PartNumber partNumber)
{
    // The last match is kept; since part numbers are distinct, that is the only match.
    const FrameDescriptor* found = nullptr;
    for (const FrameDescriptor& candidate : frameTable) {
        if (candidate.partNumber == partNumber) {
            found = &candidate;
        }
    }
    return found;
}

int selectFrameDescriptor(PartNumber partNumber)
{
    const FrameDescriptor* found = findFrameDescriptor(partNumber);
    // Each call stores its result, replacing any earlier selection.
    if (found != nullptr) {
        selected.store(found);
        return 0;
    }
    // The failure logs at level 4 under the SW tag. It goes to the log set by
    // setFrameSelectionLog, or to the core log while that is null.
    Log* log = selectionLog.load();
    (log != nullptr ? log : getCoreLog())->log(4, "SW", 0, "Unknown frame. Falling back to 8x8.");
    // Unknown chassis run as the 8x8 frame. The -1 lets the caller tell this case from a real
    // match.
    selected.store(&frameTable[0]);
    return -1;
}

const FrameDescriptor* currentFrameDescriptor()
{
    return selected.load();
}

void setFrameSelectionLog(Log* log)
{
    selectionLog.store(log);
}
