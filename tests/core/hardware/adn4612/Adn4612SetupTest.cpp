/*
 * Checks how Adn4612ChipSetup brings the four chips up. With no override files, each chip is
 * soft-reset and given fixed start-up settings. A full set of per-chip override files instead
 * replaces those settings with masked register writes, read line by line. Paths that are not
 * regular files count as no override file, and a partial set prints a warning and configures only
 * the chips that have a file. A last test checks that Adn4612Node's SwReset property writes only
 * the reset register, on the next poll.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "ChildProcess.hpp"
#include "ChipBench.hpp"
#include "FileShapes.hpp"
#include "hardware/adn4612/Adn4612ChipSetup.hpp"
#include "hardware/adn4612/Adn4612Node.hpp"

namespace {

using Writes = std::vector<Adn4612Model::Write>;

class Adn4612Setup : public ChipBench {
protected:
    // Compares a sample of the start-up registers. In the registers checked, chip 0 differs from
    // the others only in the first and fourth register of each transmitter's block of eight, so
    // for transmitter 11 those are 0x78 and 0x7B.
    void expectStartupSettings(unsigned chip)
    {
        Adn4612Model& m = model(chip);
        EXPECT_EQ(m.peek(0x08), 0xB0) << "chip " << chip;
        EXPECT_EQ(m.peek(0x09), 0x02);
        EXPECT_EQ(m.peek(0x0A), 0x16);
        EXPECT_EQ(m.peek(0x0B), 0x08);
        const uint8_t first = chip == 0 ? 0x50 : 0x75;
        const uint8_t fourth = chip == 0 ? 0x00 : 0x9C;
        for (unsigned t = 0; t < 12; ++t) {
            EXPECT_EQ(m.peek(static_cast<uint8_t>(0x20 + 8 * t)), first)
                << "chip " << chip << " transmitter " << t;
            EXPECT_EQ(m.peek(static_cast<uint8_t>(0x23 + 8 * t)), fourth)
                << "chip " << chip << " transmitter " << t;
        }
        EXPECT_EQ(m.peek(0x86), 0x00) << "receivers off";
        EXPECT_EQ(m.peek(0x97), 0x3F);
        EXPECT_EQ(m.peek(0x95), 0x00);
    }
};

TEST_F(Adn4612Setup, WithoutOverrideFilesEveryChipGetsTheStartupSettingsStepByStep)
{
    for (unsigned chip = 0; chip < chipCount; ++chip) {
        model(chip).poke(0xC0, 0x77); // gone with the soft reset
    }
    Adn4612ChipSetup setup(driverPointers);
    testing::internal::CaptureStdout();
    // configure returns false when no override file was used, and prints nothing in that case.
    EXPECT_FALSE(setup.configure());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    for (unsigned chip = 0; chip < chipCount; ++chip) {
        expectStartupSettings(chip);
        EXPECT_EQ(model(chip).peek(0xC0), 0x00);
        EXPECT_EQ(model(chip).writes().at(0), (Adn4612Model::Write{0x00, 0x01})) << "reset first";
    }
    // Every chip is reset before any chip gets its invert masks.
    const auto messages = wire();
    // lastReset ends at the index of the last reset message, and firstMask at the first three-byte
    // write to register 0x08. firstMask starts at the message count, and the firstMask > i test
    // keeps only the earliest such write.
    size_t lastReset = 0;
    size_t firstMask = messages.size();
    for (size_t i = 0; i < messages.size(); ++i) {
        if (messages[i] == std::vector<uint8_t>{0x02, 0x00, 0x01}) {
            lastReset = i;
        }
        if (messages[i].size() == 3 && messages[i][0] == 0x02 && messages[i][1] == 0x08 && firstMask > i) {
            firstMask = i;
        }
    }
    EXPECT_LT(lastReset, firstMask);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(Adn4612Setup, OverrideFilesReplaceTheSettingsLineByLine)
{
    for (unsigned chip = 0; chip < chipCount; ++chip) {
        model(chip).poke(0x20, 0xA3);
        // Each line is register, mask and value in hex. Over the poked 0xA3, "20 0F 05" keeps the
        // bits outside the mask and takes 0x05 inside it, giving (0xA3 & 0xF0) | 0x05 = 0xA5. The
        // comment line, the text line, the two-field "21 FF" line and the empty line write
        // nothing, and lowercase hex is accepted.
        root.writeFile(Adn4612ChipSetup::overridePath(static_cast<uint8_t>(chip)), "# 20 FF FF is a comment\n"
                                                                                   "20 0F 05\n"
                                                                                   "not a line\n"
                                                                                   "21 FF\n"
                                                                                   "\n"
                                                                                   "22 ff 3c\n");
    }
    Adn4612ChipSetup setup(driverPointers);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(setup.configure());
    const std::string out = testing::internal::GetCapturedStdout();
    // The file names as the daemon's working directory sees them.
    EXPECT_NE(out.find("Found xp config file xp1.killmepls\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Found xp config file xp4.killmepls\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Invalid number of killmepls files!!!"), std::string::npos) << out;
    for (unsigned chip = 0; chip < chipCount; ++chip) {
        // Only the override lines reach the chips: when overrides are in use, no soft reset and no
        // start-up settings are written.
        EXPECT_EQ(model(chip).writes(), (Writes{{0x20, 0xA5}, {0x22, 0x3C}})) << "chip " << chip;
    }
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(Adn4612Setup, APartialSetOfOverrideFilesLeavesTheOtherChipsUnconfiguredWithTheWarningOnly)
{
    // Only chip 0 has a file, so the set is incomplete.
    root.writeFile(Adn4612ChipSetup::overridePath(0), "10 FF 42\n");
    Adn4612ChipSetup setup(driverPointers);
    testing::internal::CaptureStdout();
    // configure still reports that overrides were used.
    EXPECT_TRUE(setup.configure());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Invalid number of killmepls files!!!"), std::string::npos) << out;
    EXPECT_EQ(model(0).writes(), (Writes{{0x10, 0x42}}));
    for (unsigned chip = 1; chip < chipCount; ++chip) {
        // Chips without a file get no writes at all, neither the reset nor the start-up settings.
        EXPECT_TRUE(model(chip).writes().empty()) << "chip " << chip;
    }
    // The printed warning is all: no log line.
    EXPECT_TRUE(log.lines().empty());
}

// A FIFO at an override file's path held the start in open() until some writer came; a directory
// was taken for an empty file (override files "in use", no line). What is no regular file, or too
// large to be one, is no override file: the chips get their start-up settings.
TEST_F(Adn4612Setup, OverrideFilesThatAreNoFilesAreAbsentMendsHangAtStart)
{
    FileShapes make{root};
    const struct {
        const char* name;
        std::function<void(const std::string&)> make;
    } cases[] = {
        {"FIFOs", [&](const std::string& path) { make.fifo(path); }},
        {"directories", [&](const std::string& path) { make.directory(path); }},
        {"1 GiB sparse files", [&](const std::string& path) { make.sparse(path); }},
    };
    // All four paths get the same shape in each case, so no chip has a usable override file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (unsigned chip = 0; chip < chipCount; ++chip) {
            c.make(Adn4612ChipSetup::overridePath(static_cast<uint8_t>(chip)));
        }
        // The whole outcome is folded into one string, so a single comparison covers the return
        // value, the printed text, two sample start-up registers of every chip, and the log.
        const std::string answer = answerInChildProcess(
            [&] {
                Adn4612ChipSetup setup(driverPointers);
                testing::internal::CaptureStdout();
                const bool used = setup.configure();
                const std::string out = testing::internal::GetCapturedStdout();
                bool startup = true;
                for (unsigned chip = 0; chip < chipCount; ++chip) {
                    startup = startup && model(chip).peek(0x08) == 0xB0 && model(chip).peek(0x86) == 0x00;
                }
                return std::string(used ? "overrides used" : "no overrides") + "; printed \"" + out + "\"; " +
                       (startup ? "start-up settings" : "other settings") + "; " +
                       std::to_string(log.lines().size()) + " log lines";
            },
            10000);
        EXPECT_EQ(answer, "no overrides; printed \"\"; start-up settings; 0 log lines");
        // unlink removes FIFOs and sparse files and rmdir removes directories; the other call
        // fails and its result is ignored. Clearing the paths lets the next case create its own
        // shape there.
        for (unsigned chip = 0; chip < chipCount; ++chip) {
            const std::string path =
                root.hostPath(Adn4612ChipSetup::overridePath(static_cast<uint8_t>(chip)));
            ::unlink(path.c_str());
            ::rmdir(path.c_str());
        }
    }
}

class Adn4612NodeReset : public Adn4612Setup {
protected:
    // Copies the text into a 16-byte buffer and passes its length and capacity as a SET of the
    // SwReset property. Returns true when the node answers with error code 0. snprintf cuts longer
    // text to 15 characters.
    bool setSwReset(Adn4612Node& node, const char* text)
    {
        char value[16];
        std::snprintf(value, sizeof(value), "%s", text);
        return node.setProperty("SwReset", value, static_cast<uint32_t>(std::strlen(value)), sizeof(value)) ==
               Qx3ErrorCode(0);
    }
};

// "true" writes 1 to the reset register on the next poll, "false" writes 0; nothing else is
// written, so the chip stays without its settings until the next start-up.
TEST_F(Adn4612NodeReset, SwResetWritesTheResetRegisterOnlyAndTheChipIsNotConfiguredAgain)
{
    // The chips are configured first, so register 0x20 holds its start-up value. clearRecords then
    // drops those writes, so only the node's writes appear.
    Adn4612ChipSetup setup(driverPointers);
    testing::internal::CaptureStdout();
    setup.configure();
    testing::internal::GetCapturedStdout();
    Adn4612Node node(driverPointers[2], "XP2");
    clearRecords();

    // With no SET yet, the poll has no change to act on.
    node.pollSwReset();
    EXPECT_TRUE(model(2).writes().empty()) << "nothing changed";
    ASSERT_TRUE(setSwReset(node, "true"));
    EXPECT_TRUE(model(2).writes().empty()) << "acted upon by the poll, not by the SET";
    node.pollSwReset();
    EXPECT_EQ(model(2).writes(), (Writes{{0x00, 0x01}}));
    EXPECT_EQ(model(2).peek(0x20), 0x00) << "the chip lost its settings";
    node.pollSwReset();
    EXPECT_EQ(model(2).writes().size(), 1u) << "the same value again changes nothing";

    ASSERT_TRUE(setSwReset(node, "false"));
    node.pollSwReset();
    EXPECT_EQ(model(2).writes(), (Writes{{0x00, 0x01}, {0x00, 0x00}}));
    EXPECT_EQ(model(2).peek(0x20), 0x00) << "not configured again";
    // The node was built on chip 2's driver, so the other chips see no writes.
    for (unsigned chip : {0u, 1u, 3u}) {
        EXPECT_TRUE(model(chip).writes().empty()) << "chip " << chip;
    }
}

} // namespace
