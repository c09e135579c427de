/*
 * Tests the MANUALRESET node, which drives one microcontroller reset line and a set of converter
 * reset lines from two boolean properties. A fake GPIO writes every level and direction change
 * into one shared journal, so tests can compare the exact order of writes. The fixture builds
 * eight converter lines, pins 11 down to 8 of two expanders, and sets values through setProperty
 * with a text buffer, as a client's SET would. The tests expect active-low writes, no writes at
 * construction, refusal of unparsable text, rollback after a failed write, and a node with no
 * converter lines.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Gpio/Gpio.hpp"
#include "RecordingLog.hpp"
#include "io/EzrManualResetNode.hpp"

namespace {

// Every write goes into one shared journal as "<line name>=<level>", every change of direction
// as "<line name> input" or "<line name> output"; a line told to fail refuses its writes and
// keeps its level. Lines start as outputs driven high, as the start leaves them.
class JournalGpio : public Gpio {
public:
    // The journal is held by reference and must outlive the line.
    JournalGpio(std::string name, std::vector<std::string>& journal)
        : name_(std::move(name)), journal_(journal)
    {
    }

    ErrorCode setInput() override
    {
        journal_.push_back(name_ + " input");
        output = false;
        return {};
    }
    // The direction is journalled before the level, so a failing line still records "output" and
    // then returns put's error.
    ErrorCode setOutput(bool level) override
    {
        journal_.push_back(name_ + " output");
        output = true;
        return write(level);
    }
    ErrorCode getDirection(uint32_t& direction) override
    {
        direction = output ? 1 : 0;
        return {};
    }
    ErrorCode readInput(bool& level) override
    {
        level = level_;
        return {};
    }
    ErrorCode readOutput(bool& level) override
    {
        level = level_;
        return {};
    }
    ErrorCode setHigh() override { return put(true); }
    ErrorCode setLow() override { return put(false); }

    // When set, put returns error 5 without changing level_ or journalling anything.
    bool fails = false;
    // Starts high, matching lines left driven high before the node exists.
    bool level_ = true;
    bool output = true;

private:
    ErrorCode put(bool level)
    {
        if (fails) {
            return ErrorCode(5);
        }
        level_ = level;
        journal_.push_back(name_ + "=" + (level ? "1" : "0"));
        return {};
    }

    std::string name_;
    std::vector<std::string>& journal_;
};

class ManualResetNodeTest : public testing::Test {
protected:
    // Two expanders: pins 11, 10, 9, 8 of the first, then of the second.
    ManualResetNodeTest()
    {
        for (int expander = 0; expander < 2; ++expander) {
            // Order of the lines: index 0 is "0.11", index 4 is "1.11" and index 5 is "1.10".
            for (int pin = 11; pin >= 8; --pin) {
                converters_.push_back(std::make_unique<JournalGpio>(
                    std::to_string(expander) + "." + std::to_string(pin), journal_));
                converterPointers_.push_back(converters_.back().get());
            }
        }
        // The node receives raw pointers; converters_ keeps ownership, and converterPointers_ is
        // not resized afterwards, so data() stays valid.
        node_ = std::make_shared<EzrManualResetNode>(&mcu_, converterPointers_.data(),
                                                     converterPointers_.size(), &log_);
    }

    // A client's SET: the answer code and the value read afterwards.
    std::string set(const char* name, const char* value)
    {
        // Copies value into a 16-byte buffer, truncating to 15 characters plus the terminator, and
        // passes both length and capacity.
        char text[16];
        std::strncpy(text, value, sizeof text - 1);
        text[sizeof text - 1] = '\0';
        const Qx3ErrorCode result = node_->setProperty(name, text, std::strlen(text), sizeof text);
        char now[16];
        (void)node_->findProperty(name)->toString(now, sizeof now);
        // Gives "code:value", e.g. "0:true"; the value is read back even after a refused SET.
        return std::to_string(result) + ":" + now;
    }

    std::vector<std::string> journal_;
    JournalGpio mcu_{"mcu", journal_};
    std::vector<std::unique_ptr<JournalGpio>> converters_;
    std::vector<Gpio*> converterPointers_;
    RecordingLog log_;
    std::shared_ptr<EzrManualResetNode> node_;
};

TEST_F(ManualResetNodeTest, NothingIsWrittenAtConstruction)
{
    EXPECT_TRUE(journal_.empty());
    EXPECT_STREQ(node_->getName(), "MANUALRESET");
    EXPECT_FALSE(node_->mcuReset().value());
    EXPECT_FALSE(node_->converterForceOutOfReset().value());
}

TEST_F(ManualResetNodeTest, TheMicrocontrollerLineFollowsMcuReset)
{
    EXPECT_EQ(set("McuReset", "false"), "0:false");
    EXPECT_TRUE(journal_.empty()) << "the same value is no change";
    // Active-low: true drives the line to 0.
    EXPECT_EQ(set("McuReset", "true"), "0:true");
    // "TRUE" parses as true and, as a repeat, writes nothing; "0" parses as false and writes 1.
    EXPECT_EQ(set("McuReset", "TRUE"), "0:true");
    EXPECT_EQ(set("McuReset", "0"), "0:false");
    EXPECT_EQ(journal_, (std::vector<std::string>{"mcu=0", "mcu=1"}));
    // Unparsable text gives code 4 and leaves both the value and the line unchanged.
    EXPECT_EQ(set("McuReset", "maybe"), "4:false");
    EXPECT_EQ(journal_.size(), 2u);
}

// Only levels are written: the lines stay the outputs the start made them.
TEST_F(ManualResetNodeTest, EveryConverterLineFollowsInExpanderOrder)
{
    EXPECT_EQ(set("DpConverterForceOutOfReset", "true"), "0:true");
    EXPECT_EQ(journal_, (std::vector<std::string>{"0.11=0", "0.10=0", "0.9=0", "0.8=0", "1.11=0", "1.10=0",
                                                  "1.9=0", "1.8=0"}));
    journal_.clear();
    EXPECT_EQ(set("DpConverterForceOutOfReset", "false"), "0:false");
    EXPECT_EQ(journal_, (std::vector<std::string>{"0.11=1", "0.10=1", "0.9=1", "0.8=1", "1.11=1", "1.10=1",
                                                  "1.9=1", "1.8=1"}));
}

TEST_F(ManualResetNodeTest, AFailedWriteIsRefusedAndTheLinesKeepTheOldLevel)
{
    mcu_.fails = true;
    // The failed write gives code 10, so the property stays false and the line stays high.
    EXPECT_EQ(set("McuReset", "true"), "10:false");
    EXPECT_TRUE(mcu_.level_);

    // The sixth converter line fails: the five before it go back high.
    converters_[5]->fails = true;
    EXPECT_EQ(set("DpConverterForceOutOfReset", "true"), "10:false");
    for (const auto& line : converters_) {
        EXPECT_TRUE(line->level_);
    }
    EXPECT_EQ(journal_.size(), 10u) << "five written, five put back";
    // One error for the microcontroller failure and one for the converter failure.
    ASSERT_EQ(log_.lines().size(), 2u);
    for (const auto& line : log_.lines()) {
        EXPECT_EQ(line.level, 3);
        EXPECT_EQ(line.source, "HW");
    }
    EXPECT_EQ(log_.lines()[1].text,
              "MANUALRESET: DpConverterForceOutOfReset=true not applied, reset line 5 not "
              "written");

    mcu_.fails = false;
    // The earlier failure left the property false, so true is a change and is written.
    EXPECT_EQ(set("McuReset", "true"), "0:true");
    EXPECT_FALSE(mcu_.level_);
}

TEST(ManualResetNode, NoExpanderLeavesTheConverterPropertyWithoutLines)
{
    std::vector<std::string> journal;
    JournalGpio mcu("mcu", journal);
    RecordingLog log;
    // A null array with count 0: the converter property has no lines to drive.
    EzrManualResetNode node(&mcu, nullptr, 0, &log);
    // With no lines to fail, setting true succeeds with code 0 and journals nothing.
    EXPECT_EQ(node.converterForceOutOfReset().setValue(true), 0u);
    EXPECT_TRUE(node.converterForceOutOfReset().value());
    EXPECT_TRUE(journal.empty());
}

} // namespace
