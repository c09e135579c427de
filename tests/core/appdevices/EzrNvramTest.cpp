/*
 * Tests the static EzrNvram read and write of one word in the simulated physical memory. The
 * address depends on the SoC type chosen with setSocType, and the cases also cover survival of the
 * word across a restart of the simulation and the fixed failure values with their log lines. The
 * log and SoC type are static, so each test sets them in SetUp and resets them in TearDown so that
 * they do not carry into other tests.
 */
#include "app/EzrNvram.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>

#include "RecordingLog.hpp"
#include "SimChassisFixture.hpp"

namespace {

class EzrNvramTest : public SimChassisFixture {
protected:
    void SetUp() override
    {
        SimChassisFixture::SetUp();
        EzrNvram::setLog(&log);
    }
    void TearDown() override
    {
        EzrNvram::setLog(nullptr);
        // Resets the SoC choice so the next test does not inherit the i.MX6 setting.
        EzrNvram::setSocType(false);
        SimChassisFixture::TearDown();
    }

    RecordingLog log;
};

TEST_F(EzrNvramTest, WordOfEitherSocIsWrittenAndReadInItsRegisterPage)
{
    struct Case {
        bool isImx6;
        uint32_t address;
        uint32_t otherAddress;
    };
    // Each case names the word its SoC uses and the other SoC's word, which must stay untouched.
    const Case cases[] = {
        {true, 0x020CC068, 0x400A7068},
        {false, 0x400A7068, 0x020CC068},
    };
    uint32_t value = 0x13572468;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.isImx6 ? "i.MX6" : "other SoC");
        EzrNvram::setSocType(c.isImx6);
        // The previous case wrote its value to this case's other address, so the word is zeroed
        // first.
        ASSERT_TRUE(devices->memory->poke(c.otherAddress, 0));
        const unsigned mappingsBefore = devices->memory->mappingCount();

        EXPECT_EQ(EzrNvram::write(value), 0);
        uint32_t stored = 0;
        ASSERT_TRUE(devices->memory->peek(c.address, stored));
        EXPECT_EQ(stored, value);
        ASSERT_TRUE(devices->memory->peek(c.otherAddress, stored));
        EXPECT_EQ(stored, 0u) << "the other SoC's word is untouched";

        // The poke of value + 1 shows that read fetches the memory rather than returning the last
        // write.
        ASSERT_TRUE(devices->memory->poke(c.address, value + 1));
        EXPECT_EQ(EzrNvram::read(), value + 1);
        // The write and the read each map the memory once, so the count rises by 2.
        EXPECT_EQ(devices->memory->mappingCount(), mappingsBefore + 2) << "one mapping per access";
        // Inverting the value makes the second case store a different word.
        value = ~value;
    }
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(EzrNvramTest, WordSurvivesARestartOfTheSimulation)
{
    EzrNvram::setSocType(true);
    ASSERT_EQ(EzrNvram::write(0x00000006), 0);
    // A fresh simulation memory on the same host path still holds the word, so the stored value
    // persisted.
    SimNvramMemory restarted(root.hostPath("/sim"));
    uint32_t stored = 0;
    ASSERT_TRUE(restarted.peek(0x020CC068, stored));
    EXPECT_EQ(stored, 0x00000006u);
}

TEST_F(EzrNvramTest, FailuresAreLoggedAndAnsweredWithTheFailureValues)
{
    struct Case {
        const char* text;
        std::function<void()> breakIt;
    };
    const Case cases[] = {
        {"EzrNvram: Cannot open /dev/mem", [this] { devices->unregisterPaths(); }},
        {"EzrNvram: Cannot create mmap", [this] { devices->memory->failMappings(ENOMEM, 2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        c.breakIt();
        RecordingLog caseLog;
        EzrNvram::setLog(&caseLog);
        // Failed reads return all ones and failed writes return -1. Each call logs the same line
        // (level 3, SW, code 0), so two identical lines are expected.
        EXPECT_EQ(EzrNvram::read(), 0xFFFFFFFFu);
        EXPECT_EQ(EzrNvram::write(1), -1);
        const RecordingLog::Line expected{3, "SW", 0, c.text};
        EXPECT_EQ(caseLog.lines(), (std::vector<RecordingLog::Line>{expected, expected}));
        devices->registerPaths();
    }
}

} // namespace
