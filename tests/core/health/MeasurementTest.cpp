/*
 * Tests the measurement classes behind the health nodes. AnalogMeasurement takes its name from its
 * kind and its place among same-kind measurements linked with append(). It reads its channel
 * through an access interface or setValue, prints a value text carrying its limits and the range
 * seen so far, and on update() moves between normal, warning and error with a hysteresis, logging
 * one line per state change. PropertyMeasurement exposes a measurement as a read-only property,
 * and StatusMeasurement prints a boolean flag with optional extra flags and reports its changes.
 * FixedReadings supplies channel values, and RecordingLog collects what update() logs.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "HealthTestSupport.hpp"
#include "RecordingLog.hpp"
#include "hardware/health/AnalogMeasurement.hpp"
#include "hardware/health/AnalogMeasurementAccessInterface.hpp"
#include "hardware/health/PropertyMeasurement.hpp"
#include "hardware/health/StatusMeasurement.hpp"

namespace {

class FixedReadings : public AnalogMeasurementAccessInterface {
public:
    // Channels past the end of the vector read 0.
    float readValue(uint32_t channel) override { return channel < values.size() ? values[channel] : 0.0f; }
    uint32_t getChannelCount() override { return static_cast<uint32_t>(values.size()); }
    const char* getSourceName() override { return "TEST"; }
    // Four channels, all 0 until a test sets one.
    std::vector<float> values = std::vector<float>(4, 0.0f);
};

std::string nameOf(Measurement& measurement)
{
    char text[64];
    measurement.printName(text, sizeof text);
    return text;
}

std::string valueOf(Measurement& measurement)
{
    char text[200];
    measurement.printValue(text, sizeof text);
    return text;
}

TEST(MeasurementNames, FollowKindAndChainOrder)
{
    // The arguments after the channel are nominal, warning low, warning high, error low, error
    // high and hysteresis; the value text prints the four limits in that order.
    AnalogMeasurement t0(MeasurementTemperature, nullptr, 0, 40, 0, 70, 0, 80, 2);
    AnalogMeasurement v0(MeasurementVoltage, nullptr, 1, 5.0f, 4.7f, 5.3f, 4.5f, 5.5f, 0);
    AnalogMeasurement v1(MeasurementVoltage, nullptr, 2, 0.0f, 0, 0.3f, 0, 0.5f, 0);
    AnalogMeasurement t1(MeasurementTemperature, nullptr, 3, 40, 0, 70, 0, 80, 2);
    AnalogMeasurement v2(MeasurementVoltage, nullptr, 4, 1.2f, 1.1f, 1.3f, 1.0f, 1.4f, 0);
    AnalogMeasurement v3(MeasurementVoltage, nullptr, 5, 12.0f, 11, 12.5f, 10, 13, 0);
    AnalogMeasurement v4(MeasurementVoltage, nullptr, 6, 3.3f, 3.1f, 3.5f, 2.9f, 3.6f, 0);
    AnalogMeasurement* chain[] = {&t0, &v0, &v1, &t1, &v2, &v3, &v4};
    // Each measurement is appended to the one before it, forming a single chain of seven.
    for (size_t i = 1; i < std::size(chain); ++i) {
        ASSERT_TRUE(chain[i - 1]->append(*chain[i]));
    }
    // Indexes count only earlier measurements of the same kind, so the voltages run 0 to 4 across
    // the temperatures. A voltage name adds its nominal with V in place of the point; for example,
    // 12.0 gives 12V0 and 3.3 gives 3V3.
    const char* expected[] = {"Temperature0", "Voltage0_5V0",  "Voltage1_0V0", "Temperature1",
                              "Voltage2_1V2", "Voltage3_12V0", "Voltage4_3V3"};
    for (size_t i = 0; i < std::size(chain); ++i) {
        EXPECT_EQ(nameOf(*chain[i]), expected[i]);
    }
}

// Found by fuzz_health: a nominal past the range of a long was converted regardless.
TEST(MeasurementNames, ANominalBeyondTheTextIsShownAsZero)
{
    RecordingLog log;
    // Each nominal is past the range of a long, infinite, or the unknown value, and each one names
    // the voltage with 0V0.
    for (const float nominal : {6.09685e28f, -3.0e38f, std::numeric_limits<float>::infinity(), unknown}) {
        AnalogMeasurement m(MeasurementVoltage, nullptr, 0, nominal, 0, 1, 0, 1, 0);
        m.setLog(&log);
        EXPECT_EQ(nameOf(m), "Voltage0_0V0") << nominal;
        // With no access interface, setValue supplies the reading. 5.0 is beyond the error high of
        // 1, so each of the four measurements logs one line.
        m.setValue(5.0f);
        m.update();
    }
    ASSERT_EQ(log.lines().size(), 4u);
    EXPECT_EQ(log.lines()[0].text, "Voltage0_0V0,5.00");
}

TEST(MeasurementChain, AppendRefusesASecondNextAndLeavesBothChains)
{
    AnalogMeasurement a(MeasurementTemperature, nullptr, 0, 40, 0, 70, 0, 80, 2);
    AnalogMeasurement b(MeasurementTemperature, nullptr, 1, 40, 0, 70, 0, 80, 2);
    AnalogMeasurement c(MeasurementTemperature, nullptr, 2, 40, 0, 70, 0, 80, 2);
    // An unlinked measurement is index 0 of its kind.
    EXPECT_EQ(c.indexOfKind(), 0) << "an unlinked measurement";
    ASSERT_TRUE(a.append(b));
    // a already has a next, so appending c is refused and neither chain changes.
    EXPECT_FALSE(a.append(c));
    EXPECT_EQ(a.next(), &b);
    EXPECT_EQ(c.previous(), nullptr);
    EXPECT_EQ(b.indexOfKind(), 1);
    // c stays unlinked, so it is still index 0.
    EXPECT_EQ(c.indexOfKind(), 0);
}

TEST(MeasurementText, ValueTextCarriesLimitsAndSeenRange)
{
    FixedReadings readings;
    AnalogMeasurement m(MeasurementTemperature, &readings, 0, 40, 0, 70, 0, 80, 0);
    char fresh[200];
    m.printValue(fresh, sizeof fresh);
    char expectedFresh[200];
    // A fresh value text is 0.00, then the four limits, then the seen minimum starting at FLT_MAX
    // and the seen maximum starting at -FLT_MAX, so any first reading replaces both.
    std::snprintf(expectedFresh, sizeof expectedFresh, "0.00 C;0.00;70.00;0.00;80.00;%2.2f;%2.2f",
                  static_cast<double>(FLT_MAX), static_cast<double>(-FLT_MAX));
    EXPECT_STREQ(fresh, expectedFresh) << "never updated: the seen range prints the float limits";

    RecordingLog log;
    m.setLog(&log);
    for (const float v : {38.0f, 47.25f, 45.5f}) {
        readings.values[0] = v;
        m.update();
    }
    // Current value 45.50, with a seen minimum of 38.00 and maximum of 47.25 over the three
    // updates.
    EXPECT_EQ(valueOf(m), "45.50 C;0.00;70.00;0.00;80.00;38.00;47.25");
}

TEST(MeasurementText, PrintersKeepToTheCallersBuffer)
{
    FixedReadings readings;
    AnalogMeasurement m(MeasurementVoltage, &readings, 0, 12.0f, 11, 12.5f, 10, 13, 0);
    const std::string whole = valueOf(m);
    // Sizes 0, 1, 5, the exact length (no room for the terminator) and the length plus one.
    for (size_t size : {size_t{0}, size_t{1}, size_t{5}, whole.size(), whole.size() + 1}) {
        // Eight guard bytes past the given size reveal any write beyond it.
        std::vector<char> buffer(size + 8, '#');
        const size_t written = m.printValue(buffer.data(), size);
        for (size_t i = size; i < buffer.size(); ++i) {
            ASSERT_EQ(buffer[i], '#') << "size " << size << " byte " << i;
        }
        if (size > 0) {
            EXPECT_EQ(written, std::strlen(buffer.data()));
            // A buffer of size n holds the first n - 1 characters and a terminator, and the return
            // value is that written length.
            EXPECT_EQ(std::string(buffer.data()), whole.substr(0, size - 1));
        }
        std::vector<char> name(size + 8, '#');
        m.printName(name.data(), size);
        for (size_t i = size; i < name.size(); ++i) {
            ASSERT_EQ(name[i], '#') << "name, size " << size;
        }
    }
}

// One evaluation: the reading, the flags expected after it, and the level of the line it should
// log.
struct Step {
    float value;
    bool warning;
    bool error;
    int loggedLevel; // 0: nothing logged
};

void runSteps(AnalogMeasurement& m, FixedReadings& readings, RecordingLog& log,
              const std::vector<Step>& steps, const char* kindText)
{
    for (const Step& step : steps) {
        // The log size before the update shows whether this evaluation logged.
        const size_t before = log.lines().size();
        readings.values[0] = step.value;
        m.update();
        const std::vector<RecordingLog::Line> lines = log.lines();
        SCOPED_TRACE(std::to_string(step.value));
        EXPECT_EQ(m.isWarning(), step.warning);
        EXPECT_EQ(m.isError(), step.error);
        if (step.loggedLevel == 0) {
            EXPECT_EQ(lines.size(), before);
            continue;
        }
        ASSERT_EQ(lines.size(), before + 1) << "one line per evaluation, whatever changed";
        EXPECT_EQ(lines.back().level, step.loggedLevel);
        EXPECT_EQ(lines.back().source, "TEST");
        char text[64];
        // The logged text is the measurement name, a comma, and the value with two decimals.
        std::snprintf(text, sizeof text, "%s,%2.2f", kindText, static_cast<double>(step.value));
        EXPECT_EQ(lines.back().text, text);
    }
}

TEST(MeasurementStates, OuterBandEntersInnerBandLeaves)
{
    FixedReadings readings;
    RecordingLog log;
    // Warning band 0..70, error band 0..80 and hysteresis 2: a state is entered at its limit plus
    // 2 and left only below its limit minus 2.
    AnalogMeasurement m(MeasurementTemperature, &readings, 0, 40, 0, 70, 0, 80, 2);
    m.setLog(&log);
    // 78 is at least 70 + 2, so it warns; 82 reaches 80 + 2 and errors; 77.9 is below 80 - 2, so
    // it leaves error but is still above 70 and warns. 67.9 is below 70 - 2 and returns to normal;
    // 71 is under 72, so nothing changes; -2 reaches 0 - 2 on the low side.
    runSteps(m, readings, log,
             {
                 {40.0f, false, false, 0},
                 {78.0f, true, false, 2},
                 {82.0f, false, true, 3},  // error clears the warning, one line
                 {77.9f, true, false, 2},  // out of error into warning in one evaluation
                 {67.9f, false, false, 1}, // back to normal
                 {71.0f, false, false, 0}, // below the outer band
                 {-2.0f, false, true, 3},  // low side, with equality counting as beyond
             },
             "Temperature0");
}

TEST(MeasurementStates, WithoutHysteresisTheLimitItselfIsBeyond)
{
    FixedReadings readings;
    RecordingLog log;
    AnalogMeasurement m(MeasurementVoltage, &readings, 0, 5.0f, 4.7f, 5.3f, 4.5f, 5.5f, 0);
    m.setLog(&log);
    // With hysteresis 0, a reading equal to the error high of 5.5 already counts as beyond.
    readings.values[0] = 5.5f;
    m.update();
    EXPECT_TRUE(m.isError());
    readings.values[0] = 5.49f;
    m.update();
    EXPECT_FALSE(m.isError());
    EXPECT_TRUE(m.isWarning()) << "5.49 is beyond the inner warning band";
    // Two lines: one for entering error at 5.5, one for moving to warning at 5.49.
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0].text, "Voltage0_5V0,5.50");
}

TEST(MeasurementStates, UnknownReadingIsOneErrorAndKeepsTheSeenRange)
{
    FixedReadings readings;
    RecordingLog log;
    AnalogMeasurement m(MeasurementTemperature, &readings, 0, 40, 0, 75, 0, 85, 2);
    m.setLog(&log);
    readings.values[0] = 40.0f;
    m.update();
    readings.values[0] = 78.0f;
    m.update();
    ASSERT_TRUE(m.isWarning());
    const size_t before = log.lines().size();
    for (int i = 0; i < 3; ++i) {
        // Three unknown readings in a row.
        readings.values[0] = unknown;
        m.update();
    }
    EXPECT_TRUE(m.isError());
    EXPECT_FALSE(m.isWarning());
    ASSERT_EQ(log.lines().size(), before + 1) << "entered once, not every second";
    EXPECT_EQ(log.lines().back().level, 3);
    EXPECT_EQ(log.lines().back().text, "Temperature0,nan");
    // The unknown reading prints as nan, while the seen range keeps 40 and 78 from before.
    EXPECT_EQ(valueOf(m), "nan C;0.00;75.00;0.00;85.00;40.00;78.00");

    readings.values[0] = 41.0f;
    m.update();
    EXPECT_FALSE(m.isError());
    EXPECT_FALSE(m.isWarning());
    // 41 is inside both bands, so the measurement goes straight from error to normal and logs at
    // level 1.
    EXPECT_EQ(log.lines().back().level, 1);
}

TEST(PropertyMeasurementTest, ReadOnlyTextOfTheMeasurement)
{
    FixedReadings readings;
    RecordingLog log;
    AnalogMeasurement m(MeasurementTemperature, &readings, 0, 40, 0, 70, 0, 80, 2);
    m.setLog(&log);
    readings.values[0] = 45.5f;
    m.update();
    // The property takes its name and text from the measurement it points to.
    PropertyMeasurement property(&m);
    EXPECT_STREQ(property.getName(), "Temperature0");
    EXPECT_TRUE(property.isReadOnly());
    EXPECT_EQ(property.setFromString("12", 2), Qx3Error::accessDenied);
    char text[Property::textBufferSize];
    ASSERT_EQ(property.toString(text, sizeof text), Qx3Error::success);
    EXPECT_STREQ(text, "45.50 C;0.00;70.00;0.00;80.00;45.50;45.50");
    char small[6];
    // getValue gives the number alone; "45.50" and its terminator fill the six bytes exactly.
    ASSERT_EQ(property.getValue(small, sizeof small), Qx3Error::success);
    EXPECT_STREQ(small, "45.50");
}

// A status follows its flag (or, without one, the fallback), prints its extra flags where present,
// and reports a change once.
TEST(StatusMeasurementTest, FollowsItsFlagAndReportsEachChangeOnce)
{
    std::atomic<bool> flag{false};
    std::atomic<bool> first{true};
    std::atomic<bool> second{false};
    AnalogMeasurement voltage(MeasurementVoltage, nullptr, 0, 5.0f, 4.7f, 5.3f, 4.5f, 5.5f, 0.0f);
    StatusMeasurement fan(&flag, "Fan");
    // power has both extra flags present; onlySecond has no flag of its own and only its second
    // extra flag present.
    StatusMeasurement power(&flag, "Power", &first, &second,
                            StatusMeasurement::FirstExtraPresent | StatusMeasurement::SecondExtraPresent);
    StatusMeasurement onlySecond(nullptr, "Door", &first, &second, StatusMeasurement::SecondExtraPresent);
    ASSERT_TRUE(voltage.append(fan));
    ASSERT_TRUE(fan.append(power));
    ASSERT_TRUE(power.append(onlySecond));
    // Status numbering skips the voltage ahead of fan.
    EXPECT_EQ(nameOf(fan), "Status0_Fan") << "numbered among the statuses only";
    EXPECT_EQ(nameOf(power), "Status1_Power");
    EXPECT_EQ(nameOf(onlySecond), "Status2_Door");

    char text[64];
    EXPECT_EQ(fan.printValue(text, sizeof text), 0u) << "answers 0 whatever it wrote";
    // The value text is the state, then each extra flag in brackets, left empty where that flag is
    // not present.
    EXPECT_STREQ(text, "false [][]");
    power.printValue(text, sizeof text);
    EXPECT_STREQ(text, "false [true][false]");
    onlySecond.printValue(text, sizeof text);
    EXPECT_STREQ(text, "false [][false]") << "an absent flag is left out";

    // hasChanged compares the current state with the last reported one, and records the new state
    // when it reports a change.
    EXPECT_FALSE(fan.hasChanged()) << "false was the last reported state";
    flag.store(true);
    EXPECT_TRUE(fan.hasChanged());
    EXPECT_FALSE(fan.hasChanged()) << "recorded once reported";
    // update() takes the flag's state into what printValue shows.
    fan.update();
    fan.printValue(text, sizeof text);
    EXPECT_STREQ(text, "true [][]");
    flag.store(false);
    EXPECT_TRUE(fan.hasChanged());

    onlySecond.setFallback(true);
    // onlySecond has no flag, so its state comes from the fallback set here.
    EXPECT_TRUE(onlySecond.hasChanged()) << "without a flag the fallback counts";
    onlySecond.printValue(text, sizeof text);
    EXPECT_STREQ(text, "true [][false]");
    // Four bytes hold three characters and the terminator.
    EXPECT_EQ(fan.printValue(text, 4), 0u);
    EXPECT_STREQ(text, "fal") << "kept to the caller's buffer";
}

} // namespace
