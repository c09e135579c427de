/*
 * Checks how each display label turns a received value string into the text it shows and, for
 * some, into a "state" property used for colouring. The labels show "TBD" until their first value.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

#include "ScreenTesting.hpp"
#include "screens/PropertyDisplayLabels.hpp"

namespace {

struct TextCase {
    const char* value;
    const char* shown;
};

// Sets each value in turn on the same label and compares the text shown, so each case also shows
// that the previous value leaves nothing behind.
void expectShown(PropertyDisplayLabel& label, const std::vector<TextCase>& cases)
{
    for (const TextCase& c : cases) {
        label.setText(QString::fromUtf8(c.value));
        EXPECT_EQ(label.text(), QString::fromUtf8(c.shown)) << "value '" << c.value << "'";
    }
}

// After the first value the text is shown exactly as given, including empty text, non-ASCII text,
// backslashes and quotes, and 2047 characters.
TEST(PropertyDisplayLabel, ShowsTBDUntilItsFirstValueThenTheTextUnchanged)
{
    HostWindow host;
    PropertyDisplayLabel label(&host);
    EXPECT_EQ(label.text(), "TBD");
    const QString long2047(2047, QLatin1Char('x'));
    expectShown(label, {{"10.0.0.5", "10.0.0.5"}, {"", ""}, {"41 °C", "41 °C"}, {"a\\\"b", "a\\\"b"}});
    label.setText(long2047);
    EXPECT_EQ(label.text(), long2047);
}

// Rounding sends halves away from zero (-3.5 to -4, 2.5 to 3) and clamps FLT_MAX-sized values to
// the int limits. Text that is not a number is shown unchanged with the unit. The unit follows a
// space, and with no unit nothing is added. Without rounding, 45.7 is kept as given.
TEST(PropertyDisplayLabelNumericValue, RoundsHalvesAwayFromZeroAndAddsTheUnit)
{
    HostWindow host;
    PropertyDisplayLabelNumericValue rounded(&host, true, "dB");
    EXPECT_EQ(rounded.text(), "TBD");
    expectShown(rounded, {{"-3.5", "-4 dB"},
                          {"12.49", "12 dB"},
                          {"2.5", "3 dB"},
                          {"abc", "abc dB"},
                          {"", " dB"},
                          {"nan", "nan dB"},
                          {"3.40282e+38", "2147483647 dB"},
                          {"-3.40282e+38", "-2147483648 dB"}});
    PropertyDisplayLabelNumericValue percent(&host, false, "%");
    expectShown(percent, {{"45", "45 %"}, {"45.7", "45.7 %"}});
    PropertyDisplayLabelNumericValue bare(&host, true, "");
    expectShown(bare, {{"7.5", "8"}, {"abc", "abc"}});
}

// The date label shows the part before "T", or the whole value when there is no "T". The time
// label shows the part after "T", or nothing when there is no "T".
TEST(PropertyDisplayLabelTimeAndDate, ShowsThePartBeforeOrAfterTheT)
{
    HostWindow host;
    PropertyDisplayLabelTimeAndDate date(&host, false);
    PropertyDisplayLabelTimeAndDate time(&host, true);
    expectShown(date, {{"2026-12-11T03:31:23", "2026-12-11"}, {"2026-12-11", "2026-12-11"}, {"", ""}});
    expectShown(time, {{"2026-12-11T03:31:23", "03:31:23"}, {"2026-12-11", ""}, {"", ""}, {"T", ""}});
}

struct MeasurementCase {
    const char* value;
    const char* shown;
    const char* state;
};

// Only the number before the unit is shown, with surrounding spaces trimmed. Against the limits
// 4.75;5.25;4.50;5.50, a value inside the first pair, boundaries included, is "normal", one inside
// the second pair is "warning" (4.60 and 4.50), and one outside both is "error". NaN is "error".
// Values with fewer than four limits, or with an empty limit, stay "normal".
TEST(PropertyDisplayLabelVoltageAndTemperature, ColoursTheNumberByTheLimitsItLiesWithin)
{
    const std::vector<MeasurementCase> cases = {
        {"5.02 V;4.75;5.25;4.50;5.50;0.00;6.00", "5.02", "normal"},
        {"4.75 V;4.75;5.25;4.50;5.50;0.00;6.00", "4.75", "normal"},
        {"5.25 V;4.75;5.25;4.50;5.50;0.00;6.00", "5.25", "normal"},
        {"4.60 V;4.75;5.25;4.50;5.50;0.00;6.00", "4.60", "warning"},
        {"4.50 V;4.75;5.25;4.50;5.50;0.00;6.00", "4.50", "warning"},
        {"4.40 V;4.75;5.25;4.50;5.50;0.00;6.00", "4.40", "error"},
        {"41.50 C;10;60;5;70;20;45", "41.50", "normal"},
        {"nan C;10;60;5;70;20;45", "nan", "error"},
        {" 65.00 C ;10;60;5;70", "65.00", "warning"},
        {"41.50 C", "41.50", "normal"},
        {"99.00 C;10;60;5", "99.00", "normal"},
        {"99.00 C;10;60;;70", "99.00", "normal"},
        {"", "", "normal"},
        {"C", "", "normal"},
        {"abc;1;2;3;4;5;6", "a", "error"},
    };
    HostWindow host;
    PropertyDisplayLabelVoltageAndTemperature label(&host);
    for (const MeasurementCase& c : cases) {
        label.setText(c.value);
        EXPECT_EQ(label.text(), c.shown) << c.value;
        EXPECT_EQ(label.property("state").toString(), c.state) << c.value;
    }
}

// Only the exact text "running" runs; case or trailing spaces make it "stopped". The text and the
// state always match.
TEST(PropertyDisplayLabelPowerSupplyState, OnlyExactlyRunningRuns)
{
    HostWindow host;
    PropertyDisplayLabelPowerSupplyState label(&host);
    for (const char* value : {"running", "failed", "Running", "", "running "}) {
        label.setText(value);
        const QString expected = QString(value) == "running" ? "running" : "stopped";
        EXPECT_EQ(label.text(), expected) << value;
        EXPECT_EQ(label.property("state").toString(), expected) << value;
    }
}

// The value is a comma-separated list of formats, and empty entries are dropped. The 750 ms timer
// only starts with the first value, and each tick moves to the next format, wrapping to the first.
// Each new value starts again from its first format. A single format stays on every tick, and an
// empty value stays empty.
TEST(PropertyDisplayLabelAudioInfo, CyclesThroughTheFormatsAndRestartsOnEachValue)
{
    HostWindow host;
    PropertyDisplayLabelAudioInfo label(&host);
    EXPECT_EQ(label.text(), "TBD");
    EXPECT_FALSE(label.timer().isActive());
    label.setText("2chLPCM,AAC,DTS,");
    EXPECT_TRUE(label.timer().isActive());
    EXPECT_EQ(label.timer().interval(), 750);
    QStringList seen{label.text()};
    for (int i = 0; i < 3; ++i) {
        label.tick();
        seen.append(label.text());
    }
    EXPECT_EQ(seen, QStringList({"2chLPCM", "AAC", "DTS", "2chLPCM"}));
    label.setText("AC3,,DD+");
    EXPECT_EQ(label.text(), "AC3");
    label.tick();
    EXPECT_EQ(label.text(), "DD+");
    label.setText("AAC");
    label.tick();
    EXPECT_EQ(label.text(), "AAC");
    label.setText("");
    EXPECT_EQ(label.text(), "");
    label.tick();
    EXPECT_EQ(label.text(), "");
}

} // namespace
