/*
 * Tests how a FrameDescriptor turns per-slot version words into board type lists. appendCardTypes
 * adds one word per board to the caller's lists. It picks the word by slot for 1U and multi-U
 * frames, and by board kind, read from the port masks, for 48x48 frames. checkCardMap fills lists
 * it empties first. The front-panel test ties the layout id to the size code, and spare GPIO to
 * the PSU-state flag, for every row.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hardware/FrameDescriptor.hpp"

namespace {

// Word i is 0x1000 + i, so every appended word names the add-on entry it came from.
FrameDescriptor::CardVersionWords numberedWords()
{
    FrameDescriptor::CardVersionWords words{};
    for (unsigned i = 0; i < words.size(); ++i) {
        words[i] = 0x1000 + i;
    }
    return words;
}

// Builds the words numberedWords puts at the given indexes, in order and with repeats, so {0, 1}
// gives 0x1000 and 0x1001.
std::vector<uint32_t> wordsAt(std::initializer_list<uint32_t> indexes)
{
    std::vector<uint32_t> words;
    for (uint32_t index : indexes) {
        words.push_back(0x1000 + index);
    }
    return words;
}

TEST(FrameCardTypes, EveryBoardGetsTheWordOfItsSlotOrKind)
{
    struct Case {
        unsigned row;
        std::vector<uint32_t> inputs;
        std::vector<uint32_t> outputs;
    };
    // Worked example for row 6: 16 inputs make four input boards and 20 outputs make five output
    // boards. Walking the four-word groups, the inputs take words 0, 1, 4 and 5, and the outputs
    // take 2, 3, 6, 7 and then 10 from the third group.
    const std::vector<Case> cases{
        // 1U and multi-U: groups of four words, two input boards then two output boards.
        {13, wordsAt({0, 1}), wordsAt({2})},
        {6, wordsAt({0, 1, 4, 5}), wordsAt({2, 3, 6, 7, 10})},
        {8, wordsAt({0, 1, 4, 5, 8, 9}), wordsAt({2, 3, 6, 7, 10, 11})},
        // 48x48: the word of the board's kind, told by its port masks.
        {23, wordsAt({3, 3, 4, 4, 4, 4, 0, 0, 1, 1, 1, 1}), wordsAt({9, 9, 9, 9, 9, 9, 8, 8, 6, 6, 6, 6})},
        {21, wordsAt({0, 0, 0, 0, 1, 1, 1, 1}), wordsAt({8, 8, 6, 6, 6, 6, 6, 6, 5, 5})},
        {17, wordsAt({0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1}), wordsAt({8, 8, 8, 8, 6, 6, 6, 6, 6, 6, 6, 6})},
    };
    for (const Case& testCase : cases) {
        // The lists are appended to, not replaced.
        std::vector<uint32_t> inputs{7};
        std::vector<uint32_t> outputs{7};
        const ErrorCode result =
            frameDescriptorOfRow(testCase.row)->appendCardTypes(numberedWords(), inputs, outputs);
        EXPECT_FALSE(result.failed()) << "row " << testCase.row;
        std::vector<uint32_t> expectedInputs{7};
        expectedInputs.insert(expectedInputs.end(), testCase.inputs.begin(), testCase.inputs.end());
        std::vector<uint32_t> expectedOutputs{7};
        expectedOutputs.insert(expectedOutputs.end(), testCase.outputs.begin(), testCase.outputs.end());
        EXPECT_EQ(inputs, expectedInputs) << "row " << testCase.row;
        EXPECT_EQ(outputs, expectedOutputs) << "row " << testCase.row;
    }
}

TEST(FrameCardTypes, AnUnknownBoardKindStopsWithWhatWasAppendedSoFar)
{
    struct Case {
        const char* what;
        FrameDescriptor frame;
        std::string printed;
        size_t inputs;
        size_t outputs;
    };
    // Each case edits a copy of a table row, so the table itself stays as the other tests expect.
    FrameDescriptor thirdInputOdd = *frameDescriptorOfRow(17);
    thirdInputOdd.audioInputs = 0xF5FF;
    FrameDescriptor firstOutputOdd = *frameDescriptorOfRow(21);
    firstOutputOdd.displayPortOutputs = 0x1;
    FrameDescriptor unknownType = *frameDescriptorOfRow(1);
    unknownType.frameType = 7;
    // Inputs are walked before outputs. An odd input board 2 leaves two inputs and no outputs. An
    // odd output board 0 on row 21 comes after all eight input boards have been appended. An
    // unknown frame type appends nothing. Each failure returns code 1.
    const std::vector<Case> cases{
        {"input board 2", thirdInputOdd, "mokaruli: input card unknown: 00f5\n", 2, 0},
        {"output board 0", firstOutputOdd, "mokaruli: output card unknown: 01ff\n", 8, 0},
        {"frame type", unknownType, "mokaruli: frame type unknown\n", 0, 0},
    };
    for (const Case& testCase : cases) {
        std::vector<uint32_t> inputs;
        std::vector<uint32_t> outputs;
        // The message goes to standard output, so output is captured around just this call.
        testing::internal::CaptureStdout();
        const ErrorCode result = testCase.frame.appendCardTypes(numberedWords(), inputs, outputs);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), testCase.printed) << testCase.what;
        EXPECT_EQ(result.getValue(), 1u) << testCase.what;
        EXPECT_EQ(inputs.size(), testCase.inputs) << testCase.what;
        EXPECT_EQ(outputs.size(), testCase.outputs) << testCase.what;
    }
}

} // namespace

TEST(FrameCardMap, ReplacesBothListsWithTheSlotSortingOfTheRow)
{
    for (unsigned row : {1u, 6u, 23u}) {
        const FrameDescriptor* frame = frameDescriptorOfRow(row);
        std::vector<uint32_t> expectedInputs;
        std::vector<uint32_t> expectedOutputs;
        // The expected lists come from appendCardTypes into empty lists, so checkCardMap must
        // clear the prefilled 7s rather than append after them.
        ASSERT_FALSE(frame->appendCardTypes(numberedWords(), expectedInputs, expectedOutputs).failed());
        std::vector<uint32_t> inputs{7, 7};
        std::vector<uint32_t> outputs{7};
        EXPECT_FALSE(FrameDescriptor::checkCardMap(frame, numberedWords(), inputs, outputs).failed());
        EXPECT_EQ(inputs, expectedInputs) << "row " << row;
        EXPECT_EQ(outputs, expectedOutputs) << "row " << row;
    }
    std::vector<uint32_t> inputs{7};
    std::vector<uint32_t> outputs{7};
    testing::internal::CaptureStdout();
    // With no frame it prints the unknown-type line and returns 1, and both lists still end up
    // empty.
    EXPECT_EQ(FrameDescriptor::checkCardMap(nullptr, numberedWords(), inputs, outputs).getValue(), 1u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "mokaruli: frame type unknown\n");
    EXPECT_TRUE(inputs.empty());
    EXPECT_TRUE(outputs.empty());
}

TEST(FrameFrontPanel, LayoutIsTheSizeCodeAndSpareGpioThePsuFlag)
{
    // Rows run from 1 to frameTableRowCount inclusive.
    for (unsigned row = 1; row <= frameTableRowCount; ++row) {
        const FrameDescriptor* frame = frameDescriptorOfRow(row);
        EXPECT_EQ(frame->frontLayoutId(), frame->sizeCode()) << "row " << row;
        EXPECT_EQ(frame->hasSpareGpio(), frame->hasPsuStateLines()) << "row " << row;
    }
    // Rows 1 and 2 differ in size code and rows 4 and 5 in the PSU-state flag, so both values of
    // each pairing are seen.
    EXPECT_EQ(frameDescriptorOfRow(1)->frontLayoutId(), 1);
    EXPECT_EQ(frameDescriptorOfRow(2)->frontLayoutId(), 0);
    EXPECT_FALSE(frameDescriptorOfRow(4)->hasSpareGpio());
    EXPECT_TRUE(frameDescriptorOfRow(5)->hasSpareGpio());
}
