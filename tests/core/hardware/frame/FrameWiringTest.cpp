/*
 * Tests how front ports are wired to crosspoint chip ports. translateInputPort and
 * translateOutputPort give four connections: the same chip port on all four chips for 48x48
 * frames, and two chip ports repeated on chips 0 and 1 for multi-U frames. Ports past the count,
 * and every port of a 1U frame, give the empty mapping. chipPortsOf flattens one direction's
 * mappings so later tests can check that each table uses every chip port once and that the
 * 16-input frame reuses part of the 24-input table.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "FrameRows.hpp"
#include "hardware/FrameDescriptor.hpp"

namespace {

using Connection = CrosspointPortMapping::Connection;

// Copies the given connections in order into the fixed array. Any slots not given stay as a
// default-constructed mapping has them.
CrosspointPortMapping mapping(std::initializer_list<Connection> connections)
{
    CrosspointPortMapping result;
    std::copy(connections.begin(), connections.end(), result.connections.begin());
    return result;
}

TEST(FrameWiring, PortsReachTheChipsAsWired)
{
    struct Case {
        unsigned row;
        bool isOutput;
        uint8_t port;
        CrosspointPortMapping expected;
    };
    // Row 4's input 0 meets the same chip ports as row 8's input 8, which the last test checks for
    // all sixteen inputs.
    const std::vector<Case> cases{
        // 48x48: one chip port, the same on all four chips, chips in the order 2, 1, 0, 3.
        {17, false, 0, mapping({{2, 0}, {1, 0}, {0, 0}, {3, 0}})},
        {17, true, 0, mapping({{2, 26}, {1, 26}, {0, 26}, {3, 26}})},
        {17, false, 47, mapping({{2, 45}, {1, 45}, {0, 45}, {3, 45}})},
        {21, true, 39, mapping({{2, 44}, {1, 44}, {0, 44}, {3, 44}})},
        // Multi-U: two chip ports on each of two chips; the 16-input frame uses the table's second part.
        {4, false, 0, mapping({{0, 31}, {0, 28}, {1, 31}, {1, 28}})},
        {4, false, 15, mapping({{0, 10}, {0, 11}, {1, 10}, {1, 11}})},
        {4, true, 0, mapping({{0, 21}, {0, 20}, {1, 21}, {1, 20}})},
        {8, false, 0, mapping({{0, 46}, {0, 47}, {1, 46}, {1, 47}})},
        {8, true, 23, mapping({{0, 3}, {0, 2}, {1, 3}, {1, 2}})},
        {6, true, 19, mapping({{0, 41}, {0, 40}, {1, 41}, {1, 40}})},
    };
    for (const Case& testCase : cases) {
        const FrameDescriptor& frame = row(testCase.row);
        const CrosspointPortMapping found = testCase.isOutput ? frame.translateOutputPort(testCase.port)
                                                              : frame.translateInputPort(testCase.port);
        EXPECT_EQ(found, testCase.expected)
            << "row " << testCase.row << (testCase.isOutput ? " output " : " input ") << int{testCase.port};
    }
}

TEST(FrameWiring, PortsBeyondTheCountAndTheOneUFrameReachNoChip)
{
    // The empty mapping has 0xFF and 0x31 in every connection. The cases take each direction
    // exactly at its count, such as row 21 input 32 with 32 inputs, and also far past it.
    const CrosspointPortMapping empty = mapping({{0xFF, 0x31}, {0xFF, 0x31}, {0xFF, 0x31}, {0xFF, 0x31}});
    EXPECT_EQ(CrosspointPortMapping::empty(), empty);
    EXPECT_EQ(row(1).translateInputPort(0), empty);
    EXPECT_EQ(row(1).translateOutputPort(7), empty);
    EXPECT_EQ(row(4).translateInputPort(16), empty);
    EXPECT_EQ(row(6).translateOutputPort(20), empty);
    EXPECT_EQ(row(21).translateInputPort(32), empty);
    EXPECT_EQ(row(21).translateOutputPort(40), empty);
    EXPECT_EQ(row(17).translateOutputPort(48), empty);
    EXPECT_EQ(row(17).translateInputPort(255), empty);
}

// Every chip port of a wiring table serves exactly one front port: the table is a permutation of 0-47.
std::vector<uint8_t> chipPortsOf(const FrameDescriptor& frame, bool isOutput)
{
    std::vector<uint8_t> ports;
    const uint32_t count = isOutput ? frame.outputCount() : frame.inputCount();
    for (uint32_t port = 0; port < count; ++port) {
        const CrosspointPortMapping found = isOutput ? frame.translateOutputPort(static_cast<uint8_t>(port))
                                                     : frame.translateInputPort(static_cast<uint8_t>(port));
        // A 48x48 frame contributes one chip port per front port once all four chips agree. A
        // multi-U frame contributes two once chip 1 is seen to repeat chip 0's pair. Either way,
        // 48 or 24 ports yield 48 values.
        if (frame.is48x48()) {
            ports.push_back(found.connections[0].chipPort);
            for (const Connection& connection : found.connections) {
                EXPECT_EQ(connection.chipPort, found.connections[0].chipPort);
            }
        } else {
            ports.push_back(found.connections[0].chipPort);
            ports.push_back(found.connections[1].chipPort);
            EXPECT_EQ(found.connections[2].chipPort, found.connections[0].chipPort);
            EXPECT_EQ(found.connections[3].chipPort, found.connections[1].chipPort);
        }
    }
    return ports;
}

TEST(FrameWiring, EachWiringTableIsAPermutationOfTheChipPorts)
{
    // Row 8 (24 ports, multi-U) and row 17 (48 ports, 48x48) walk every entry of their tables.
    for (unsigned rowNumber : {8u, 17u}) {
        for (bool isOutput : {false, true}) {
            std::vector<uint8_t> ports = chipPortsOf(row(rowNumber), isOutput);
            // After sorting, each of 0 to 47 appearing exactly once becomes equality with the list
            // 0 to 47, and a repeated or skipped chip port breaks it.
            std::sort(ports.begin(), ports.end());
            std::vector<uint8_t> all(48);
            for (uint8_t i = 0; i < 48; ++i) {
                all[i] = i;
            }
            EXPECT_EQ(ports, all) << "row " << rowNumber << (isOutput ? " outputs" : " inputs");
        }
    }
}

TEST(FrameWiring, TheSixteenInputFrameUsesTheSecondPartOfTheTwentyFourInputTable)
{
    const std::vector<uint8_t> sixteen = chipPortsOf(row(4), false);
    const std::vector<uint8_t> twentyFour = chipPortsOf(row(8), false);
    // 16 inputs with two chip ports each make 32 values. They must equal row 8's values from index
    // 16 on, that is from its input 8, and a set size of 32 shows that none repeats.
    ASSERT_EQ(sixteen.size(), 32u);
    EXPECT_TRUE(std::equal(sixteen.begin(), sixteen.end(), twentyFour.begin() + 16));
    EXPECT_EQ(std::set<uint8_t>(sixteen.begin(), sixteen.end()).size(), 32u);
}

} // namespace
