/*
 * Checks how Qx2CommandBuffer cuts the text read from a connection into braced commands and hands
 * each one to a CommandHandlerInterface. frame feeds a list of reads into a fresh buffer and
 * returns what the collecting handler received, so commands split over reads, stray text and
 * repeated braces can be checked case by case. The other tests drive the buffer directly to check
 * that pending text stays within maxPendingLength, both inside an open brace and outside any
 * brace.
 */
#include "protocols/qx2/Qx2CommandBuffer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class Collector : public CommandHandlerInterface {
public:
    void handleCommand(const String& command) override { commands.emplace_back(command.c_str()); }
    std::vector<std::string> commands;
};

std::vector<std::string> frame(const std::vector<const char*>& reads)
{
    Collector collector;
    Qx2CommandBuffer buffer(&collector);
    for (const char* text : reads) {
        buffer.append(text);
    }
    return collector.commands;
}

using Commands = std::vector<std::string>;

TEST(Qx2CommandBufferTest, FramesBracedCommands)
{
    // A '{' restarts the command, so "{{1@3}" and "{a{b}" keep only the last opening. Text before
    // a '{' and a '}' with no opening are dropped, CR/LF outside braces is ignored, and empty
    // reads change nothing.
    EXPECT_EQ(frame({"{I}{S}"}), (Commands{"{I}", "{S}"}));
    EXPECT_EQ(frame({"{GET", "SIZE}"}), (Commands{"{GETSIZE}"}));
    EXPECT_EQ(frame({"{{1@3}"}), (Commands{"{1@3}"}));
    EXPECT_EQ(frame({"{a{b}"}), (Commands{"{b}"}));
    EXPECT_EQ(frame({"1@3}"}), (Commands{}));
    EXPECT_EQ(frame({"x}{I}"}), (Commands{"{I}"}));
    EXPECT_EQ(frame({"{}"}), (Commands{"{}"}));
    EXPECT_EQ(frame({"{I", "", "}", "}"}), (Commands{"{I}"}));
    EXPECT_EQ(frame({"\r\n{PS}\r\n"}), (Commands{"{PS}"}));
}

TEST(Qx2CommandBufferTest, PendingTextIsBounded)
{
    Collector collector;
    Qx2CommandBuffer buffer(&collector);
    const std::string block(4096, 'x');
    buffer.append("{");
    for (int i = 0; i < 8; ++i) {
        // Eight blocks of 4096 bytes after an open brace go far past the bound. The pending text
        // must stay within maxPendingLength after each append.
        buffer.append(block.c_str());
        EXPECT_LE(buffer.getPending().length(), Qx2CommandBuffer::maxPendingLength);
    }
    buffer.append("}{I}");
    // The overlong command gets a malformed one (the protocol's error answer), the next is whole.
    EXPECT_EQ(collector.commands, (Commands{"{", "{I}"}));
}

TEST(Qx2CommandBufferTest, BraceLessFloodIsDroppedSilently)
{
    Collector collector;
    Qx2CommandBuffer buffer(&collector);
    const std::string block(5000, 'x');
    for (int i = 0; i < 4; ++i) {
        buffer.append(block.c_str());
    }
    buffer.append("}");
    EXPECT_TRUE(collector.commands.empty());
    // Text outside any brace is never kept, so 20000 bytes leave nothing pending and the later '}'
    // frames nothing.
    EXPECT_EQ(buffer.getPending().length(), 0u);
}

TEST(Qx2CommandBufferTest, CommandJustUnderTheBoundSurvivesLeadingGarbage)
{
    Collector collector;
    Qx2CommandBuffer buffer(&collector);
    buffer.append(std::string(6000, 'x').c_str());
    // '{' plus maxPendingLength - 2 bytes plus the closing '}' makes a command of exactly
    // maxPendingLength characters. The 6000 bytes of garbage before it count for nothing.
    const std::string command = "{" + std::string(Qx2CommandBuffer::maxPendingLength - 2, 'y');
    buffer.append(command.c_str());
    buffer.append("}");
    ASSERT_EQ(collector.commands.size(), 1u);
    EXPECT_EQ(collector.commands[0], command + "}");
}

} // namespace
