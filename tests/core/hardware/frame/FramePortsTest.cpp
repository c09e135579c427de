/*
 * Tests the per-port answers a FrameDescriptor derives from its audio, video and DisplayPort masks
 * and its port counts, and the per-board address and pin lists chosen by its frame type. The port
 * cases run as a parameterised suite, one named test per row and port. The list cases go through
 * listOf, which prefills the list so each getter is seen to replace its contents, and which
 * reports whether the frame type has that list at all. Ports are numbered from 0 in code and from
 * 1 in the case comments.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FrameRows.hpp"
#include "hardware/FrameDescriptor.hpp"

namespace {

// One port as the I/O manager and the EDID management see it.
struct PortCase {
    unsigned row;
    bool isOutput;
    uint8_t port;
    // In these cases 1 means video only, 2 audio only, 3 both and 0 no port. For example, row 6
    // output 16, the 17th, gives 2.
    int mediaKind;
    // 0 means no video, 1 video and 2 DisplayPort video, as row 15's inputs show.
    int videoKind;
    bool audio;
};

// Lets gtest print a failing parameter as its row, direction and port instead of raw bytes.
void PrintTo(const PortCase& value, std::ostream* out)
{
    *out << "row " << value.row << (value.isOutput ? " output " : " input ") << int{value.port};
}

class FramePort : public testing::TestWithParam<PortCase> {};

TEST_P(FramePort, KindsFollowTheMasksAndTheCount)
{
    const PortCase& expected = GetParam();
    const FrameDescriptor& frame = row(expected.row);
    EXPECT_EQ(frame.portMediaKind(expected.port, expected.isOutput), expected.mediaKind);
    EXPECT_EQ(frame.videoPortKind(expected.port, expected.isOutput), expected.videoKind);
    EXPECT_EQ(frame.portHasAudio(expected.port, expected.isOutput), expected.audio);
}

INSTANTIATE_TEST_SUITE_P(
    Ports, FramePort,
    testing::Values(
        // Row 6: 16 inputs, 20 outputs; outputs 17 to 20 carry audio only, 1 to 4 audio and video.
        PortCase{6, true, 0, 3, 1, true}, PortCase{6, true, 4, 1, 1, false},
        PortCase{6, true, 15, 1, 1, false}, PortCase{6, true, 16, 2, 0, true},
        PortCase{6, true, 19, 2, 0, true}, PortCase{6, true, 20, 0, 0, false},
        PortCase{6, false, 3, 3, 1, true}, PortCase{6, false, 4, 1, 1, false},
        PortCase{6, false, 16, 0, 0, false},
        // Row 15: inputs 1 to 8 are DisplayPort, 1 to 4 with audio; its outputs are not.
        PortCase{15, false, 0, 3, 2, true}, PortCase{15, false, 3, 3, 2, true},
        PortCase{15, false, 4, 1, 2, false}, PortCase{15, false, 7, 1, 2, false},
        PortCase{15, true, 0, 3, 1, true}, PortCase{15, false, 8, 0, 0, false},
        // Row 14: four inputs without audio, outputs 1 and 2 with it.
        PortCase{14, false, 0, 1, 1, false}, PortCase{14, true, 1, 3, 1, true},
        PortCase{14, true, 2, 1, 1, false}, PortCase{14, true, 4, 0, 0, false},
        // Row 31: the DisplayPort outputs start at output 5.
        PortCase{31, true, 3, 3, 1, true}, PortCase{31, true, 4, 3, 2, true},
        // The 48x48 frame: the last port exists, the next does not; indexes past the 64-bit masks.
        PortCase{23, true, 23, 3, 2, true}, PortCase{23, false, 47, 1, 1, false},
        PortCase{23, true, 47, 1, 1, false}, PortCase{23, false, 48, 0, 0, false},
        PortCase{23, true, 63, 0, 0, false}, PortCase{23, true, 64, 0, 0, false},
        PortCase{23, false, 255, 0, 0, false}),
    [](const testing::TestParamInfo<PortCase>& testInfo) {
        // Names read like Row6Output16, so a failure names its port directly.
        return "Row" + std::to_string(testInfo.param.row) + (testInfo.param.isOutput ? "Output" : "Input") +
               std::to_string(testInfo.param.port);
    });

TEST(FramePortFlags, ReportTheBitsOfAllThreeMasks)
{
    bool audio = false;
    bool video = false;
    bool displayPort = false;
    // Every call writes all three outputs. Row 29 input 4 has all three bits set, and output 3
    // lacks only DisplayPort.
    row(29).getPortFlags(4, false, audio, video, displayPort);
    EXPECT_TRUE(audio && video && displayPort);
    row(29).getPortFlags(3, true, audio, video, displayPort);
    EXPECT_TRUE(audio && video);
    EXPECT_FALSE(displayPort);
    // Past the width of the masks every flag is clear, not a shifted-out bit.
    audio = video = displayPort = true;
    // All three flags are preset true, so for port 200, far past the 64-bit masks, the call must
    // write false instead of leaving them alone.
    row(26).getPortFlags(200, true, audio, video, displayPort);
    EXPECT_FALSE(audio || video || displayPort);
}

TEST(FramePortCounts, VideoCountsCountOnlyVideoPorts)
{
    // Row 6's four audio-only outputs, ports 16 to 19, are left out, so 16 of its 20 outputs carry
    // video. Row 27 likewise has 8 video outputs out of 12.
    EXPECT_EQ(row(6).videoOutputCount(), 16u);
    EXPECT_EQ(row(6).outputCount(), 20u);
    EXPECT_EQ(row(13).videoOutputCount(), 4u);
    EXPECT_EQ(row(27).videoOutputCount(), 8u);
    EXPECT_EQ(row(27).outputCount(), 12u);
    EXPECT_EQ(row(21).videoOutputCount(), 32u);
}

enum class List { InputSpiMux, OutputSpiMux, InputPresent, OutputPresent, Expanders, CrosspointSpiMux };

// Runs the one getter for the chosen list and returns what it left. known is false when the frame
// type has no such list.
std::vector<uint8_t> listOf(const FrameDescriptor& frame, List list, bool& known)
{
    std::vector<uint8_t> entries{0xEE}; // every operation replaces what the list held
    switch (list) {
    case List::InputSpiMux:
        known = frame.getInputSpiMuxAddresses(entries);
        break;
    case List::OutputSpiMux:
        known = frame.getOutputSpiMuxAddresses(entries);
        break;
    case List::InputPresent:
        known = frame.getInputCardPresentPins(entries);
        break;
    case List::OutputPresent:
        known = frame.getOutputCardPresentPins(entries);
        break;
    case List::Expanders:
        known = frame.getPortExpanderAddresses(entries);
        break;
    case List::CrosspointSpiMux:
        known = frame.getCrosspointSpiMuxAddresses(entries);
        break;
    }
    return entries;
}

struct ListCase {
    unsigned row;
    List list;
    std::vector<uint8_t> expected;
};

TEST(FrameBoardLists, OneEntryPerBoardFromTheFrameTypesList)
{
    // Row 4's 16 inputs use the last four of row 8's six input slots: {194, 66, 195, 65} is the
    // tail of {193, 67, 194, 66, 195, 65}. Its outputs use the first four output slots, and row
    // 6's five output boards take the first five. Rows 4 and 8 share expanders and crosspoint
    // addresses. Row 21 likewise takes the first eight input entries and the first ten output
    // entries of row 17.
    const std::vector<ListCase> cases{
        // Type 0, 8 ports each way; row 13 has a single output board.
        {1, List::InputSpiMux, {4, 5}},
        {1, List::OutputSpiMux, {6, 7}},
        {1, List::InputPresent, {0, 1}},
        {1, List::OutputPresent, {2, 3}},
        {1, List::Expanders, {64}},
        {13, List::OutputSpiMux, {6}},
        {13, List::OutputPresent, {2}},
        // Type 1 with 16 inputs takes the last four input slots, the first four output slots.
        {4, List::InputSpiMux, {194, 66, 195, 65}},
        {4, List::InputPresent, {1, 4, 0, 5}},
        {4, List::OutputSpiMux, {1, 131, 2, 130}},
        {4, List::OutputPresent, {11, 6, 10, 7}},
        {4, List::Expanders, {72, 64, 200}},
        {4, List::CrosspointSpiMux, {64, 0}},
        // Type 1 with 20 outputs: five output boards.
        {6, List::OutputSpiMux, {1, 131, 2, 130, 3}},
        {6, List::OutputPresent, {11, 6, 10, 7, 9}},
        // Type 2, 24 ports: every entry.
        {8, List::InputSpiMux, {193, 67, 194, 66, 195, 65}},
        {8, List::InputPresent, {2, 3, 1, 4, 0, 5}},
        {8, List::OutputSpiMux, {1, 131, 2, 130, 3, 129}},
        {8, List::OutputPresent, {11, 6, 10, 7, 9, 8}},
        {8, List::Expanders, {72, 64, 200}},
        {8, List::CrosspointSpiMux, {64, 0}},
        // Type 3: 48 ports fill all twelve slots; 32 inputs and 40 outputs the first ones.
        {17, List::InputSpiMux, {227, 99, 226, 98, 225, 97, 163, 35, 162, 34, 161, 33}},
        {17, List::OutputSpiMux, {195, 67, 194, 66, 193, 65, 130, 3, 129, 2, 131, 1}},
        {17, List::InputPresent, {8, 20, 9, 21, 10, 22, 11, 23, 12, 16, 13, 17}},
        {17, List::OutputPresent, {14, 18, 15, 19, 0, 4, 1, 5, 2, 6, 3, 7}},
        {17, List::Expanders, {28, 31, 36, 37, 38, 39}},
        {17, List::CrosspointSpiMux, {160, 192, 128, 224}},
        {21, List::InputSpiMux, {227, 99, 226, 98, 225, 97, 163, 35}},
        {21, List::OutputPresent, {14, 18, 15, 19, 0, 4, 1, 5, 2, 6}},
    };
    // known starts false, so each case proves its getter reported success.
    for (const ListCase& testCase : cases) {
        bool known = false;
        EXPECT_EQ(listOf(row(testCase.row), testCase.list, known), testCase.expected)
            << "row " << testCase.row << " list " << static_cast<int>(testCase.list);
        EXPECT_TRUE(known);
    }
}

TEST(FrameBoardLists, TheOneUFrameHasNoCrosspointSpiAddressesOrLines)
{
    bool known = true;
    listOf(row(1), List::CrosspointSpiMux, known);
    EXPECT_FALSE(known);
    std::vector<std::string> names;
    EXPECT_FALSE(row(1).getCrosspointLineNames(names));
    EXPECT_TRUE(row(4).getCrosspointLineNames(names));
    EXPECT_EQ(names, (std::vector<std::string>{"XP0", "XP1"}));
    // names is reused, and exactly four are expected here, so each call replaces the list rather
    // than appending to row 4's two.
    EXPECT_TRUE(row(23).getCrosspointLineNames(names));
    EXPECT_EQ(names, (std::vector<std::string>{"SPI_XP_D0", "SPI_XP_D1", "SPI_XP_D2", "SPI_XP_CLK"}));
}

TEST(FrameBoardLists, AnUnknownFrameTypeHasNoLists)
{
    // 4 is one past the highest frame type in the table and -1 is negative. With either, every
    // list getter, the line names and the input wiring report nothing.
    for (int32_t type : {4, -1}) {
        FrameDescriptor frame = row(17);
        frame.frameType = type;
        for (List list : {List::InputSpiMux, List::OutputSpiMux, List::InputPresent, List::OutputPresent,
                          List::Expanders, List::CrosspointSpiMux}) {
            bool known = true;
            listOf(frame, list, known);
            EXPECT_FALSE(known) << "type " << type << " list " << static_cast<int>(list);
        }
        std::vector<std::string> names;
        EXPECT_FALSE(frame.getCrosspointLineNames(names));
        EXPECT_TRUE(frame.translateInputPort(0).isEmpty());
    }
}

} // namespace
