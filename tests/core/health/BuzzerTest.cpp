/*
 * Tests the buzzer in three layers. BuzzLogic turns Morse or pattern texts into a queue of on/off
 * units. EzrBuzzer plays that queue on a GPIO line, one unit per UnitMs of timer time.
 * EzrBuzzerNode exposes the buzzer as a node with morse and pattern methods and a stored Enabled
 * setting. The fixtures advance time by hand through ManualTimerService, and a RecordingLine shows
 * which levels reached the line. BuzzerNodeTest derives from BuzzerTest, so its node wraps the
 * same buzzer, line and timers.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Gpio/DummyGpio.hpp"
#include "ManualTimerService.hpp"
#include "RecordingLog.hpp"
#include "SettingsStore.hpp"
#include "TempRoot.hpp"
#include "hardware/health/BuzzLogic.hpp"
#include "hardware/health/EzrBuzzer.hpp"
#include "hardware/health/EzrBuzzerNode.hpp"

namespace {

// A line that records each level written and can refuse writes.
class RecordingLine : public DummyGpio {
public:
    ErrorCode setHigh() override { return drive(true); }
    ErrorCode setLow() override { return drive(false); }

    std::string writes;
    bool failing = false;

private:
    ErrorCode drive(bool level)
    {
        writes += level ? '1' : '0';
        // A failing line still records the level it was asked for, so a retried write shows up as
        // a second character.
        return failing ? ErrorCode(5) : ErrorCode();
    }
};

// Every unit the queue plays, drained.
std::string drain(BuzzLogic& logic)
{
    // Stops once queued() reports nothing left, so the result holds exactly the units the last
    // text added.
    std::string units;
    while (logic.queued() > 0) {
        units += logic.nextBit() ? '1' : '0';
    }
    return units;
}

TEST(BuzzLogicTest, TextsBecomeUnits)
{
    // In the units, 1 is sound and 0 is silence. SOS is S (10101), a three-unit gap, O (11011011),
    // a gap, S and a closing gap: 27 units. A space adds two zeros after a letter's gap, so E E is
    // 1000, 00, 1000. A character outside the table, such as '~', adds nothing. A pattern keeps
    // only its 0s and 1s, so 1x0 1 gives 101.
    struct Case {
        const char* text;
        bool morse;
        const char* units;
    } cases[] = {
        {"SOS", true, "101010001101101100010101000"},
        {"sos", true, "101010001101101100010101000"},
        {"E E", true, "1000001000"},
        {"T", true, "11000"},
        {"0", true, "11011011011011000"},
        {"\x04", true, "1010101101011000"},
        {"A~", true, "1011000"},
        {"1x0 1", false, "101"},
        {"", false, ""},
    };
    // One logic serves every case; each drain empties it, so no case sees units left over from the
    // one before.
    BuzzLogic logic;
    for (const Case& c : cases) {
        if (c.morse) {
            logic.addMorse(c.text);
        } else {
            logic.addPattern(c.text);
        }
        EXPECT_EQ(drain(logic), c.units) << c.text;
    }
    EXPECT_FALSE(logic.nextBit()) << "an empty queue is silence";
}

TEST(BuzzLogicTest, EveryTableCharacterHasACode)
{
    BuzzLogic logic;
    const std::string characters = " ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,?-/@+='()\"\x04";
    // The size is checked first so that a shortened list cannot pass unnoticed.
    ASSERT_EQ(characters.size(), 50u);
    for (const char c : characters) {
        EXPECT_FALSE(logic.morseUnits(std::string(1, c)).empty()) << int(c);
    }
}

class BuzzerTest : public ::testing::Test {
protected:
    // Runs n units and returns the line's writes since the last call.
    std::string play(int units)
    {
        line.writes.clear();
        // Each unit lasts UnitMs, so ticking units × UnitMs plays exactly that many units. The
        // writes are cleared first so only this call's levels are returned.
        timers.tick(static_cast<uint64_t>(units) * EzrBuzzer::UnitMs);
        return line.writes;
    }

    ManualTimerService timers;
    RecordingLine line;
    RecordingLog log;
    EzrBuzzer buzzer{&line, timers, &log};
};

TEST_F(BuzzerTest, TheLineChangesOnlyWhenTheUnitDoes)
{
    timers.tick(0);
    EXPECT_EQ(play(10), "") << "an idle buzzer writes nothing";
    buzzer.playShortBeep();
    // A run of sound units gives one high write, and the end of the run gives one low write,
    // rather than one write per unit.
    EXPECT_EQ(play(10), "10");
    buzzer.playLongBeep();
    buzzer.playShortBeep();
    EXPECT_EQ(play(10), "1010");
}

TEST_F(BuzzerTest, AFailedWriteIsTriedAgain)
{
    timers.tick(0);
    buzzer.play("111", false);
    line.failing = true;
    // The high write fails, so outputState stays false and the next unit must write high again
    // even though the unit's value has not changed.
    EXPECT_EQ(play(1), "1");
    EXPECT_FALSE(buzzer.outputState());
    line.failing = false;
    EXPECT_EQ(play(1), "1") << "the line is not yet high";
    EXPECT_TRUE(buzzer.outputState());
    // The third 1 needs no write; the low comes once the pattern runs out.
    EXPECT_EQ(play(5), "0");
}

TEST_F(BuzzerTest, ADisabledBuzzerRunsItsQueueSilently)
{
    timers.tick(0);
    buzzer.setEnabled(false);
    buzzer.playShortBeep();
    // While disabled, the queue is still consumed at the normal rate. After four units it is empty
    // and nothing was written, so re-enabling has nothing left to play.
    EXPECT_EQ(play(4), "");
    EXPECT_EQ(buzzer.queuedUnits(), 0u);
    buzzer.setEnabled(true);
    EXPECT_EQ(play(4), "");
}

TEST_F(BuzzerTest, TheQueueHoldsTwoMinutes)
{
    const std::string minute(600, '1');
    // Two 600-unit texts fill the queue to exactly maxQueuedUnits, so every further unit is
    // refused.
    EXPECT_TRUE(buzzer.play(minute, false));
    EXPECT_TRUE(buzzer.play(minute, false));
    EXPECT_FALSE(buzzer.play("1", false)) << "full";
    EXPECT_EQ(buzzer.queuedUnits(), EzrBuzzer::maxQueuedUnits);
    buzzer.playShortBeep();
    buzzer.playShortBeep();
    // Both beeps are refused for lack of room, but the full queue is logged only once.
    EXPECT_EQ(log.countContaining("Buzzer queue full"), 1) << "logged once";
    // tick(0) plays one unit and frees one slot, so a two-unit text is still refused while a
    // one-unit text fits.
    timers.tick(0); // one unit played
    EXPECT_FALSE(buzzer.play("11", false)) << "a text that does not fit whole is refused whole";
    EXPECT_TRUE(buzzer.play("1", false));
    EXPECT_EQ(buzzer.queuedUnits(), EzrBuzzer::maxQueuedUnits);
}

class BuzzerNodeTest : public BuzzerTest {
protected:
    void SetUp() override
    {
        // The node joins a parent, and tick(0) starts the buzzer's timing before any test queues a
        // text.
        parent->addChild(node);
        timers.tick(0);
    }
    void TearDown() override { parent->removeChild(node); }

    Qx3ErrorCode call(const char* method, const char* arguments)
    {
        // The buffer is seeded with non-empty text so that the check below proves each method
        // writes an empty result.
        char result[64] = "untouched";
        const Qx3ErrorCode code = node->callMethod(method, arguments, result, sizeof result);
        EXPECT_STREQ(result, "");
        return code;
    }

    TempRoot root;
    SettingsStore store{root};
    std::shared_ptr<Qx3Node> parent = std::make_shared<Qx3Node>("CECU");
    std::shared_ptr<EzrBuzzerNode> node = std::make_shared<EzrBuzzerNode>(&buzzer);
};

TEST_F(BuzzerNodeTest, MethodsQueueTheirTexts)
{
    node->loadSettings();
    EXPECT_TRUE(buzzer.isEnabled()) << "a new installation beeps";
    EXPECT_EQ(call("morse", "SOS"), Qx3Error::success);
    EXPECT_EQ(buzzer.queuedUnits(), 27u);
    EXPECT_EQ(call("pattern", "1,0,1"), Qx3Error::success) << "the whole text, commas included";
    EXPECT_EQ(buzzer.queuedUnits(), 30u);
    // S O S: nine elements, then the pattern.
    EXPECT_EQ(play(30), "101010101010101010101");
    EXPECT_EQ(play(2), "0");
}

TEST_F(BuzzerNodeTest, DisabledMethodsSucceedAndQueueNothing)
{
    node->loadSettings();
    char value[] = "false";
    // 5 is the length of the text "false"; the property also receives the buffer's full size.
    ASSERT_EQ(node->setProperty("Enabled", value, 5, sizeof value), Qx3Error::success);
    EXPECT_FALSE(buzzer.isEnabled());
    EXPECT_EQ(call("morse", "SOS"), Qx3Error::success);
    EXPECT_EQ(buzzer.queuedUnits(), 0u);
    char on[] = "true";
    ASSERT_EQ(node->setProperty("Enabled", on, 4, sizeof on), Qx3Error::success);
    EXPECT_EQ(play(30), "") << "nothing of the earlier call plays";

    parent->removeChild(node);
    // After a store restart, the new node reads the persisted value. The last SET was true, so
    // loadSettings re-enables a buzzer that was disabled directly just before.
    store.restart();
    node = std::make_shared<EzrBuzzerNode>(&buzzer);
    parent->addChild(node);
    buzzer.setEnabled(false);
    node->loadSettings();
    EXPECT_TRUE(buzzer.isEnabled()) << "the stored true";
}

TEST_F(BuzzerNodeTest, ACallThatDoesNotFitIsRefusedWhole)
{
    node->loadSettings();
    // A pattern one unit longer than the queue can ever hold is refused with invalidValue and
    // queues nothing.
    const std::string tooLong(EzrBuzzer::maxQueuedUnits + 1, '1');
    EXPECT_EQ(call("pattern", tooLong.c_str()), Qx3Error::invalidValue);
    EXPECT_EQ(buzzer.queuedUnits(), 0u);
    const std::string zeros(200, '0'); // 2000 units of Morse
    // Each '0' is 17 units in the table above, so 200 of them exceed the queue; the text is
    // refused without queueing any part of it.
    EXPECT_EQ(call("morse", zeros.c_str()), Qx3Error::invalidValue);
    EXPECT_EQ(buzzer.queuedUnits(), 0u);
    // The letters x and y map to X and Y, and the comma is in the table, so this text fits and is
    // accepted.
    EXPECT_EQ(call("morse", "x,y"), Qx3Error::success);
}

} // namespace
