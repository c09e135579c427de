/*
 * Pins every row of the frame table to its part number, type, crosspoint chip type, port counts
 * and PSU flag, and checks that the masks, board counts and lookups derived from them agree.
 * Lookups go both ways: findFrameDescriptor maps a part number to the row's own object, and
 * frameTableRowOf maps that object back to its 1-based row. selectFrameDescriptor sets the current
 * frame and logs through the sink given to setFrameSelectionLog. It falls back to row 1 for any
 * part number no row holds.
 */
#include <gtest/gtest.h>

#include <string>

#include "RecordingLog.hpp"
#include "hardware/FrameDescriptor.hpp"

namespace {

// The model sheet's columns that the masks and codes must reproduce, one line per row.
struct RowCase {
    unsigned row;
    uint32_t partNumber;
    int32_t type;
    int32_t chips;
    uint32_t maxPorts;
    uint32_t inputs;
    uint32_t outputs;
    bool psu;
};

void PrintTo(const RowCase& value, std::ostream* out)
{
    *out << "row " << value.row;
}

class FrameTableRow : public testing::TestWithParam<RowCase> {};

TEST_P(FrameTableRow, MasksAndCodesMatchTheModelSheet)
{
    const RowCase& expected = GetParam();
    const FrameDescriptor* frame = frameDescriptorOfRow(expected.row);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->partNumber.value(), expected.partNumber);
    EXPECT_EQ(frame->frameType, expected.type);
    EXPECT_EQ(frame->crosspointChipType(), expected.chips);
    EXPECT_EQ(frame->maxPortCount(), expected.maxPorts);
    EXPECT_EQ(frame->inputCount(), expected.inputs);
    EXPECT_EQ(frame->outputCount(), expected.outputs);
    // Four ports per board, rounded up: 20 outputs give (20 + 3) / 4 = 5 boards, and 4 give 1.
    EXPECT_EQ(frame->inputBoardCount(), (expected.inputs + 3) / 4);
    EXPECT_EQ(frame->outputBoardCount(), (expected.outputs + 3) / 4);
    EXPECT_EQ(frame->hasPsuStateLines(), expected.psu);
    EXPECT_EQ(frame->isMultiU(), expected.type != 0);
    EXPECT_EQ(frame->is48x48(), expected.type == 3);
    // Ports are numbered without gaps: the port masks are runs of ones from bit 0.
    EXPECT_EQ(frame->mediaPortMask(true), (uint64_t{1} << expected.inputs) - 1);
    // 24 ports give 0xFFFFFF and 48 give 2^48 − 1, which is why the shift is done on a 64-bit
    // value.
    EXPECT_EQ(frame->mediaPortMask(false), (uint64_t{1} << expected.outputs) - 1);
    // The lookup finds the row by its own part number.
    EXPECT_EQ(findFrameDescriptor(expected.partNumber), frame);
    EXPECT_EQ(frameTableRowOf(frame), expected.row);
}

// Size code 0 (rows 2, 6, 7, 10, 12, 13, 14, 27, 31) has no maximum port count, ports or not.
INSTANTIATE_TEST_SUITE_P(
    AllRows, FrameTableRow,
    testing::Values(
        RowCase{1, 60132508, 0, 0, 8, 8, 8, false}, RowCase{2, 60132602, 2, 1, 0, 24, 24, false},
        RowCase{3, 60132603, 0, 0, 8, 8, 8, false}, RowCase{4, 60132604, 1, 1, 16, 16, 16, false},
        RowCase{5, 60132605, 1, 1, 16, 16, 16, true}, RowCase{6, 60132606, 1, 1, 0, 16, 20, false},
        RowCase{7, 60132607, 1, 1, 0, 16, 20, true}, RowCase{8, 60132608, 2, 1, 24, 24, 24, false},
        RowCase{9, 60132609, 2, 1, 24, 24, 24, true}, RowCase{10, 60132610, 2, 1, 0, 24, 24, true},
        RowCase{11, 60132611, 0, 0, 8, 8, 8, false}, RowCase{12, 60132612, 0, 0, 0, 8, 8, false},
        RowCase{13, 60132613, 0, 0, 0, 8, 4, false}, RowCase{14, 60132614, 0, 0, 0, 4, 4, false},
        RowCase{15, 60132615, 0, 0, 8, 8, 8, false}, RowCase{16, 60132616, 2, 1, 24, 24, 24, true},
        RowCase{17, 60132617, 3, 1, 48, 48, 48, true}, RowCase{18, 60132618, 0, 0, 8, 8, 8, false},
        RowCase{19, 60132619, 2, 1, 24, 24, 24, true}, RowCase{20, 60132620, 1, 1, 16, 16, 20, true},
        RowCase{21, 60132621, 3, 1, 32, 32, 40, true}, RowCase{22, 60132622, 3, 1, 32, 32, 40, true},
        RowCase{23, 60132623, 3, 1, 48, 48, 48, true}, RowCase{24, 60132624, 0, 0, 8, 8, 8, false},
        RowCase{25, 60132625, 2, 1, 24, 24, 24, true}, RowCase{26, 60132626, 3, 1, 48, 48, 48, true},
        RowCase{27, 60132627, 1, 1, 0, 16, 12, true}, RowCase{28, 60132628, 3, 1, 48, 48, 48, true},
        RowCase{29, 60132629, 0, 0, 8, 8, 8, false}, RowCase{30, 60132630, 1, 1, 16, 16, 16, true},
        RowCase{31, 60132631, 1, 1, 0, 16, 16, false}, RowCase{32, 60132632, 2, 1, 24, 24, 24, true},
        RowCase{33, 60132633, 0, 0, 8, 8, 8, false}),
    [](const testing::TestParamInfo<RowCase>& testInfo) {
        return "Row" + std::to_string(testInfo.param.row);
    });

TEST(FrameTable, RowAccessOutsideTheTableGivesNothing)
{
    // Rows are 1-based, so 0 and one past the count are both outside the table.
    EXPECT_EQ(frameDescriptorOfRow(0), nullptr);
    EXPECT_EQ(frameDescriptorOfRow(frameTableRowCount + 1), nullptr);
    EXPECT_EQ(frameTableRowOf(nullptr), 0u);
    // A copy has the row's data but is not the row.
    const FrameDescriptor copy = *frameDescriptorOfRow(4);
    // frameTableRowOf goes by address, so a copy with equal fields is not found.
    EXPECT_EQ(frameTableRowOf(&copy), 0u);
}

TEST(FrameTable, PartNumbersNoRowHoldsAreNotFound)
{
    // Rows 2 to 33 hold 60132600 plus the row number, and row 1 holds 60132508. These values probe
    // the gaps around them: the two numbers below row 2's, one above row 33's and one near row
    // 1's, plus zero and an unrelated value.
    for (uint32_t unknown : {0u, 60132600u, 60132601u, 60132634u, 60132510u, 12345678u}) {
        EXPECT_EQ(findFrameDescriptor(unknown), nullptr) << unknown;
    }
}

// Rows 1, 3 and 33 hold the same data; only the part number tells them apart.
TEST(FrameTable, TheSameDataUnderThreePartNumbersStaysThreeModels)
{
    const FrameDescriptor* fallback = frameDescriptorOfRow(1);
    const FrameDescriptor* alternate = frameDescriptorOfRow(3);
    const FrameDescriptor* last = frameDescriptorOfRow(33);
    // Row 1 carries the named 8x8 part number, and it is the row that selection falls back to.
    EXPECT_EQ(frame8x8PartNumber, fallback->partNumber);
    EXPECT_EQ(findFrameDescriptor(alternate->partNumber), alternate);
    EXPECT_EQ(findFrameDescriptor(last->partNumber), last);
    EXPECT_FALSE(fallback->isAlternate8x8Model());
    EXPECT_TRUE(alternate->isAlternate8x8Model());
    EXPECT_FALSE(last->isAlternate8x8Model());
    for (unsigned row = 1; row <= frameTableRowCount; ++row) {
        EXPECT_EQ(frameDescriptorOfRow(row)->isAlternate8x8Model(), row == 3) << "row " << row;
    }
}

TEST(FrameSelection, KnownPartNumberSelectsItsRowSilently)
{
    RecordingLog log;
    setFrameSelectionLog(&log);
    EXPECT_EQ(selectFrameDescriptor(60132623), 0);
    EXPECT_EQ(currentFrameDescriptor(), frameDescriptorOfRow(23));
    EXPECT_TRUE(log.lines().empty());
    // The log is a local object, so it is detached before the test ends to leave no pointer to it
    // for later tests.
    setFrameSelectionLog(nullptr);
}

TEST(FrameSelection, UnknownOrUnreadablePartNumberFallsBackToRowOne)
{
    for (uint32_t unknown : {0u, 99999999u}) {
        RecordingLog log;
        setFrameSelectionLog(&log);
        // Row 17 is selected first, so row 1 afterwards can only come from the fallback.
        selectFrameDescriptor(60132617);
        // Zero and a number no row holds take the same path: the call returns -1, selects row 1
        // and writes exactly one log line.
        EXPECT_EQ(selectFrameDescriptor(unknown), -1);
        EXPECT_EQ(currentFrameDescriptor(), frameDescriptorOfRow(1));
        const std::vector<RecordingLog::Line> expected{{4, "SW", 0, "Unknown frame. Falling back to 8x8."}};
        EXPECT_EQ(log.lines(), expected);
        setFrameSelectionLog(nullptr);
    }
}

} // namespace
