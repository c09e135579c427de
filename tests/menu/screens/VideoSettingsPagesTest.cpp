/*
 * Checks the input and output video settings pages against a fake peer. Each case replays
 * configure(type, version) steps on a new page and compares the shown rows, written as caption,
 * colon and the choices joined by '|'. setPortId must title the page and move every row's bound
 * property under the port's path. The last test fills the peer's value map first, then opens each
 * page for a port. It waits for each row to show the value it read, then expects one choice to
 * send exactly one SET. Change notifications update a row only once the page's OPEN has been
 * answered.
 */
#include "screens/VideoSettingsPages.hpp"

#include "PortSettingsFixture.hpp"

namespace {

// Adds nothing to PortSettingsFixture; TEST_F takes the suite name from this class.
class VideoSettingsPages : public PortSettingsFixture {};

// The rows as a port page configures them: type and version in the order they arrive.
struct Step {
    const char* type;
    const char* version;
};

// Variants of the same row that the cases combine, e.g. hdcpNo14 is hdcpAll without the 1.4 only
// choice and hotplugOnOff lacks Auto.
const QString hdcpAll = "HDCP: Disable|HDCP 1.4 only|HDCP 2.3 or HDCP 1.4|High Value mode";
const QString hdcpNo14 = "HDCP: Disable|HDCP 2.3 or HDCP 1.4|High Value mode";
const QString hotplugAutoOff = "Hotplug: Auto|Forced Off";
const QString hotplugAll = "Hotplug: Auto|Forced On|Forced Off";
const QString hotplugOnOff = "Hotplug: Forced On|Forced Off";
const QString laneCount = "Max lane count: 1|2|4";
const QString bandwidth = "Max bandwidth: RBR|HBR|HBR2";
const QString power = "Power enable: Enable|Disable";
const QString pattern = "Test pattern: Off|On";
const QString inConversion = "Conversion: Off|RGB to YUV422|RGB to YUV420";
const QString audioAnalog = "Audio source: Disable|Video|Analog input";
const QString audioEmbedded = "Audio source: Disable|Video";

TEST_F(VideoSettingsPages, InputRowsAndChoicesFollowTypeAndBoardVersion)
{
    build(1);
    struct Case {
        const char* name;
        std::vector<Step> steps;
        QStringList rows;
    };
    // With no version yet, every variant of a row is listed. A type alone already picks the audio
    // row, so HDMI keeps only audioEmbedded, while HDCP and hotplug wait for a version. With a
    // version, V20 narrows HDMI to hdcpNo14 and hotplugAutoOff, and V10 or V11 give hdcpAll and
    // hotplugAll. DP keeps hdcpAll and its link rows.
    const Case cases[] = {
        {"unconfigured",
         {},
         {hdcpAll, hdcpNo14, hotplugAutoOff, hotplugAll, hotplugOnOff, laneCount, bandwidth, power, pattern,
          inConversion, audioAnalog, audioEmbedded}},
        {"type only: the audio rows at once",
         {{"HDMI", ""}},
         {hdcpAll, hdcpNo14, hotplugAutoOff, hotplugAll, hotplugOnOff, laneCount, bandwidth, power, pattern,
          inConversion, audioEmbedded}},
        {"HDMI on V20", {{"HDMI", ""}, {"", "V20"}}, {hdcpNo14, hotplugAutoOff, audioEmbedded}},
        {"HDMI+AUDIO on V20", {{"HDMI+AUDIO", ""}, {"", "V20"}}, {hdcpNo14, hotplugAutoOff, audioAnalog}},
        {"HDMI+AUDIO on V10", {{"HDMI+AUDIO", ""}, {"", "V10"}}, {hdcpAll, hotplugAll, audioAnalog}},
        {"HDMI on V11", {{"HDMI", ""}, {"", "V11"}}, {hdcpAll, hotplugAll, audioEmbedded}},
        {"DP",
         {{"DP", ""}, {"", "V10"}},
         {hdcpAll, laneCount, bandwidth, power, pattern, inConversion, audioEmbedded}},
        {"DP+AUDIO on V20",
         {{"DP+AUDIO", ""}, {"", "V20"}},
         {hdcpAll, laneCount, bandwidth, power, pattern, inConversion, audioAnalog}},
        {"V20 HDMI, then a DP port",
         {{"HDMI", ""}, {"", "V20"}, {"DP", ""}, {"", "V20"}},
         {hdcpAll, laneCount, bandwidth, power, pattern, inConversion, audioEmbedded}},
        // A version ahead of its type is judged by the type stored before it.
        {"version before type",
         {{"DP", ""}, {"", "V10"}, {"", "V20"}, {"HDMI+AUDIO", ""}},
         {hdcpAll, laneCount, bandwidth, power, pattern, inConversion, audioAnalog}},
        {"version without any type",
         {{"", "V20"}},
         {hdcpAll, hdcpNo14, hotplugAutoOff, hotplugAll, hotplugOnOff, laneCount, bandwidth, power, pattern,
          inConversion, audioAnalog, audioEmbedded}},
        // Neither HDMI nor DP: the video rows stay as they were, the audio rows follow.
        {"unknown type keeps the video rows",
         {{"HDMI", ""}, {"", "V20"}, {"AUDIO", ""}, {"", "V10"}},
         {hdcpNo14, hotplugAutoOff, audioAnalog}},
        {"empty type", {{"HDMI+AUDIO", ""}, {"", "V10"}, {"", ""}}, {hdcpAll, hotplugAll, audioAnalog}},
    };
    // A new page per case, so no type or version stored by an earlier case reaches the next; each
    // page is deleted after its comparison.
    for (const Case& c : cases) {
        auto* page = new ScreenInVideoSettings(pool.get(), client.get());
        for (const Step& step : c.steps) {
            // Trace for version before type: V10 and then V20 are both judged with DP stored, so
            // the DP rows stay. HDMI+AUDIO then arrives without a version and only swaps the audio
            // row to audioAnalog.
            page->configure(QString::fromLatin1(step.type), QString::fromLatin1(step.version));
        }
        EXPECT_EQ(shownRows(page), c.rows) << c.name;
        delete page;
    }
}

// The output page has no audio row, so a type alone never changes what it shows.
TEST_F(VideoSettingsPages, OutputRowsAndChoicesFollowTypeAndBoardVersion)
{
    build(1);
    const QString conversion422 = "Conversion: Passthrough|4:4:4 to 4:2:2";
    const QString conversionSplit = "Conversion: Passthrough|4:4:4 to 4:2:0|Left part|Right part";
    // The four HDMI-only rows, listed after whichever conversion row the version leaves.
    const QStringList hdmiRows = {"Signal Type: Auto|HDMI|DVI", "HDCP: Depends on input|Max. possible",
                                  "Scrambling: Auto|Forced On|Forced Off",
                                  "TMDS Clock Rate: Auto|Forced 1/10|Forced 1/40"};
    struct Case {
        const char* name;
        std::vector<Step> steps;
        QStringList rows;
    };
    // V20 keeps only conversion422 and V10 only conversionSplit, each beside the HDMI rows. DP and
    // DP+AUDIO leave just the power row, and AUDIO changes nothing. In version before type, V20 is
    // applied with HDMI stored, and DP afterwards has no version to act on.
    const Case cases[] = {
        {"unconfigured", {}, QStringList{conversion422, conversionSplit} + hdmiRows + QStringList{power}},
        {"type only",
         {{"HDMI", ""}},
         QStringList{conversion422, conversionSplit} + hdmiRows + QStringList{power}},
        {"HDMI on V20", {{"HDMI", ""}, {"", "V20"}}, QStringList{conversion422} + hdmiRows},
        {"HDMI+AUDIO on V10", {{"HDMI+AUDIO", ""}, {"", "V10"}}, QStringList{conversionSplit} + hdmiRows},
        {"DP", {{"DP", ""}, {"", "V20"}}, {power}},
        {"DP+AUDIO after HDMI", {{"HDMI", ""}, {"", "V10"}, {"DP+AUDIO", ""}, {"", "V10"}}, {power}},
        {"AUDIO keeps the rows", {{"DP", ""}, {"", "V10"}, {"AUDIO", ""}, {"", "V20"}}, {power}},
        {"version before type",
         {{"HDMI", ""}, {"", "V10"}, {"", "V20"}, {"DP", ""}},
         QStringList{conversion422} + hdmiRows},
    };
    // Same pattern as the input test: a fresh page per case, deleted after the comparison.
    for (const Case& c : cases) {
        auto* page = new ScreenOutVideoSettings(pool.get(), client.get());
        for (const Step& step : c.steps) {
            page->configure(QString::fromLatin1(step.type), QString::fromLatin1(step.version));
        }
        EXPECT_EQ(shownRows(page), c.rows) << c.name;
        delete page;
    }
}

TEST_F(VideoSettingsPages, PortIdRetargetsEveryRowAndTitlesThePage)
{
    build(1);
    auto* in = new ScreenInVideoSettings(pool.get(), client.get());
    auto* out = new ScreenOutVideoSettings(pool.get(), client.get());
    struct Case {
        ScreenData* page;
        QString portId;
        QString title;
    };
    // The same two pages are reused, so each id replaces the last. The title takes at most three
    // digits of the number, so /O1234 gives PORT 123.
    const Case cases[] = {
        {in, "/I12", "PORT 12 SETTINGS"},     {in, "/I3", "PORT 3 SETTINGS"},
        {out, "/O1", "PORT 1 SETTINGS"},      {out, "/O48", "PORT 48 SETTINGS"},
        {out, "/O1234", "PORT 123 SETTINGS"},
    };
    for (const Case& c : cases) {
        c.page->setPortId(c.portId);
        EXPECT_EQ(c.page->titleLabel()->text(), c.title);
        // The trailing slash makes the prefix check exact for the id, e.g. /MEDIA/PORTS/VIDEO/I1
        // without it would also accept rows bound under I12.
        for (DataLine* row : c.page->entries()) {
            EXPECT_TRUE(row->boundProperty()->path().startsWith("/MEDIA/PORTS/VIDEO" + c.portId + "/"))
                << row->boundProperty()->path().toStdString();
        }
    }
    // Each page keeps the last id it was given, not the first.
    EXPECT_EQ(in->portId(), "/I3");
    EXPECT_EQ(out->portId(), "/O1234");
}

TEST_F(VideoSettingsPages, PageReadsItsRowsAndEachChoiceSendsOneSet)
{
    build(1);
    // The peer answers reads from this map, so each row has a current value to show; O1 and O3 get
    // identical output values.
    QMap<QString, QString>& v = peer->values;
    for (const char* port : {"O1", "O3"}) {
        const QString node = QStringLiteral("/MEDIA/PORTS/VIDEO/%1/SETTINGS.").arg(port);
        v[node + "Conversion"] = "OFF";
        v[node + "ForcedSignalType"] = "AUTO";
        v[node + "HdcpMode"] = "AUTO";
        v[node + "ForcedScrambling"] = "AUTO";
        v[node + "ForcedHdmi2TmdsClockRate"] = "AUTO";
    }
    // HdcpVersion 2 is what the I2 HDCP row must show as HDCP 2.3 or HDCP 1.4 before it is edited.
    v["/MEDIA/PORTS/VIDEO/I2/SETTINGS.HdcpVersion"] = "2";
    v["/MEDIA/PORTS/VIDEO/I2/SETTINGS.EnableHPD"] = "AUTO";
    v["/MEDIA/PORTS/VIDEO/I2/ANALOGAUDIO.AudioMode"] = "HDMI";
    v["/MEDIA/PORTS/VIDEO/I5/SETTINGS.DpMaxLinkRate"] = "HBR";
    v["/MEDIA/PORTS/VIDEO/I5/SETTINGS.EnablePower"] = "true";
    v["/MEDIA/PORTS/VIDEO/I5/EMBEDDEDAUDIO.AudioMode"] = "HDMI";
    auto* in = new ScreenInVideoSettings(pool.get(), client.get());
    auto* out = new ScreenOutVideoSettings(pool.get(), client.get());

    struct Case {
        ScreenData* page;
        const char* port;
        Step config;
        const char* caption;
        const char* current;
        const char* choice;
        QString write;
    };
    const QString prefix = "SET /MEDIA/PORTS/VIDEO/";
    // Each case pairs a shown choice with the value it sends: Forced 1/40 goes out as ON, High
    // Value mode as 3, a disabled power as false and a disabled audio source as OFF. HDMI+AUDIO on
    // I2 writes its audio under ANALOGAUDIO, DP on I5 under EMBEDDEDAUDIO.
    const Case cases[] = {
        {out,
         "/O3",
         {"HDMI", "V10"},
         "TMDS Clock Rate",
         "Auto",
         "Forced 1/40",
         prefix + "O3/SETTINGS.ForcedHdmi2TmdsClockRate=ON"},
        {out,
         "/O1",
         {"HDMI", "V20"},
         "Signal Type",
         "Auto",
         "DVI",
         prefix + "O1/SETTINGS.ForcedSignalType=DVI"},
        {out,
         "/O1",
         {"HDMI", "V20"},
         "Conversion",
         "Passthrough",
         "4:4:4 to 4:2:2",
         prefix + "O1/SETTINGS.Conversion=422"},
        {out,
         "/O3",
         {"HDMI", "V10"},
         "Conversion",
         "Passthrough",
         "Right part",
         prefix + "O3/SETTINGS.Conversion=RIGHT"},
        {out,
         "/O3",
         {"HDMI", "V10"},
         "HDCP",
         "Depends on input",
         "Max. possible",
         prefix + "O3/SETTINGS.HdcpMode=ALWAYS"},
        {in,
         "/I2",
         {"HDMI+AUDIO", "V20"},
         "HDCP",
         "HDCP 2.3 or HDCP 1.4",
         "High Value mode",
         prefix + "I2/SETTINGS.HdcpVersion=3"},
        {in,
         "/I2",
         {"HDMI+AUDIO", "V20"},
         "Hotplug",
         "Auto",
         "Forced Off",
         prefix + "I2/SETTINGS.EnableHPD=OFF"},
        {in,
         "/I2",
         {"HDMI+AUDIO", "V20"},
         "Audio source",
         "Video",
         "Analog input",
         prefix + "I2/ANALOGAUDIO.AudioMode=ANALOG"},
        {in, "/I5", {"DP", "V10"}, "Max bandwidth", "HBR", "HBR2", prefix + "I5/SETTINGS.DpMaxLinkRate=HBR2"},
        {in,
         "/I5",
         {"DP", "V10"},
         "Power enable",
         "Enable",
         "Disable",
         prefix + "I5/SETTINGS.EnablePower=false"},
        {in,
         "/I5",
         {"DP", "V10"},
         "Audio source",
         "Video",
         "Disable",
         prefix + "I5/EMBEDDEDAUDIO.AudioMode=OFF"},
    };
    for (const Case& c : cases) {
        const std::string name = std::string(c.port) + " " + c.caption;
        // configure is called on the concrete page type; a case holds only the in or out page, so
        // whatever is not the input page is the output one.
        if (auto* page = qobject_cast<ScreenInVideoSettings*>(c.page)) {
            page->configure(c.config.type, c.config.version);
        } else {
            static_cast<ScreenOutVideoSettings*>(c.page)->configure(c.config.type, c.config.version);
        }
        openFor(c.page, c.port);
        ASSERT_EQ(top(), c.page) << name;
        // The row shows the value it read before it is edited.
        DataLine* row = shownRow(c.page, c.caption);
        ASSERT_NE(row, nullptr) << name;
        // The value arrives only after the page's read is answered, so the test polls for up to
        // five seconds before choosing.
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown(row) == c.current; }, 5000)) << name;
        // choose returns the lines sent for this edit; exactly one SET is expected and nothing
        // else.
        EXPECT_EQ(choose(c.caption, c.current, c.choice), QStringList{c.write}) << name;
        // Hidden before the next case so the next openFor puts the page on top again, possibly for
        // another port.
        NavigationManager::instance().hide(c.page);
    }

    // The value written comes back as a change notification, and only then the row changes.
    in->configure("DP", "V10");
    openFor(in, "/I5");
    DataLine* rate = shownRow(in, "Max bandwidth");
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(rate) == "HBR"; }, 5000));
    // A notification reaches the page once its OPEN is answered.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return client->isSubscribed("/MEDIA/PORTS/VIDEO/I5/SETTINGS", in); }, 5000));
    // Sent only after the subscription is seen, since the existing comment above holds that
    // earlier notifications do not reach the page.
    peer->send("CHG /MEDIA/PORTS/VIDEO/I5/SETTINGS.DpMaxLinkRate=HBR2");
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown(rate) == "HBR2"; }, 5000));
    // UHBR10 is not among the row's choices, yet the row shows it as received.
    peer->send("CHG /MEDIA/PORTS/VIDEO/I5/SETTINGS.DpMaxLinkRate=UHBR10");
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown(rate) == "UHBR10"; }, 5000)) << "shown as received";
    // Only a non-empty screenshot is required.
    EXPECT_FALSE(ScreenTesting::grabPng(in, "port-input-settings-dp").isEmpty());
    NavigationManager::instance().hide(in);

    // The output page opened for O3 as HDMI on V10 must show the seeded Auto before its
    // screenshot.
    out->configure("HDMI", "V10");
    openFor(out, "/O3");
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(shownRow(out, "Signal Type")) == "Auto"; }, 5000));
    EXPECT_FALSE(ScreenTesting::grabPng(out, "port-output-settings-hdmi").isEmpty());
}

} // namespace
