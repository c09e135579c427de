/*
 * Tests the input and output audio pages built on the port-settings fixture. It covers which rows
 * each page has and the properties, editors and slider configurations they bind, and how the
 * output page's Audio Mode rows depend on the port type. It also checks how levels are rounded for
 * display and follow change notifications, and which SET or CALL each slider step or choice sends.
 * Pages are created on the fixture's pool and client, pointed at a port with setPortId or opened
 * with openFor, and the lines the fake peer received are checked afterwards. Property objects are
 * shared between pages, so a page's bindings are read right after its own port is set.
 */
#include "screens/AudioPages.hpp"

#include "PortSettingsFixture.hpp"
#include "screens/StyledLabel.hpp"

namespace {

class AudioPages : public PortSettingsFixture {
protected:
    // A page's rows as "caption > path > editor class", the labels' paths after the first
    // joined with "+".
    static QStringList layout(ScreenData* page)
    {
        QStringList rows;
        for (DataLine* row : page->entries()) {
            QStringList paths;
            for (PropertyDisplayLabel* label : row->displayLabels()) {
                paths.append(label->boundProperty()->path());
            }
            // A row with no target editor prints "none", so read-only rows are visible in the
            // expected list.
            rows.append(row->caption() + " > " + paths.join('+') + " > " +
                        (row->target() != nullptr ? row->target()->metaObject()->className() : "none"));
        }
        return rows;
    }
};

// The node paths keep the trailing '.' or '/' that the expected strings append property names to.
const QString audioNode = "/MEDIA/PORTS/VIDEO/I4/ANALOGAUDIO.";
const QString outNode = "/MEDIA/PORTS/VIDEO/O2/";
const QString volumeDown = QString(QChar(0xF027));
const QString volumeUp = QString(QChar(0xF028));
using Config = QMap<QString, QString>;
// The slider configuration that both volume rows share. The secondary property is the dB value
// shown beside the percent, as the slider test's "-13 dB" shows.
const Config volumeConfig{{"SmallIcon", volumeDown},
                          {"BigIcon", volumeUp},
                          {"MinValue", "0"},
                          {"MaxValue", "100"},
                          {"StepSize", "10"},
                          {"MiddleCaption", "%"},
                          {"SecondaryPropName", "VolumedB"},
                          {"SecondaryPropCaption", "dB"}};
// Entries with empty values, such as IconSizeSame and GrowFromZero, count by their presence, and
// the map comparison checks that they are there.
const Config balanceConfig{{"SmallIcon", "L"},     {"BigIcon", "R"},     {"MinValue", "-100"},
                           {"MaxValue", "100"},    {"StepSize", "10"},   {"IconSizeSame", ""},
                           {"AxisFontSize", "14"}, {"GrowFromZero", ""}, {"MiddleCaption", "%"}};

TEST_F(AudioPages, RowsBindTheirPropertiesEditorsAndSliderConfigurations)
{
    build(1);
    auto* in = new ScreenInAudio(pool.get(), client.get());
    auto* out = new ScreenOutAudio(pool.get(), client.get());
    // The catalogue's properties are shared: each page is looked at after its own setPortId.
    in->setPortId("/I4");
    // The volume row binds two labels, percent then dB, joined by '+'. Every other row binds one.
    EXPECT_EQ(layout(in),
              (QStringList{
                  "Audio source > " + audioNode + "AudioMode > ScreenChoose",
                  "Analog Gain > " + audioNode + "Gain > ScreenSlider",
                  "Analog Volume > " + audioNode + "VolumePercent+" + audioNode + "VolumedB > ScreenSlider",
                  "Analog Balance > " + audioNode + "Balance > ScreenSlider",
              }));
    const QString outAnalog = outNode + "ANALOGAUDIO.";
    out->setPortId("/O2");
    // The output page has two Audio Mode rows on the same property, one with HDMI choices and one
    // with DP choices. The type test below shows which one stays visible.
    EXPECT_EQ(layout(out),
              (QStringList{
                  "Audio Present > " + outNode + "EMBEDDEDAUDIO.SignalPresent > none",
                  "Audio Type > " + outNode + "EMBEDDEDAUDIO.AudioType > none",
                  "Audio Mode > " + outNode + "EMBEDDEDAUDIO.AudioMode > ScreenChoose",
                  "Audio Mode > " + outNode + "EMBEDDEDAUDIO.AudioMode > ScreenChoose",
                  "Analog Mute > " + outAnalog + "Mute > ScreenChoose",
                  "Analog Volume > " + outAnalog + "VolumePercent+" + outAnalog + "VolumedB > ScreenSlider",
                  "Analog Balance > " + outAnalog + "Balance > ScreenSlider",
              }));
    // Entries 2 and 3 are those two Audio Mode rows, told apart only by their choice lists.
    EXPECT_EQ(choicesOf(out->entries()[2]->boundProperty()),
              (QStringList{"Off", "HDMI Only", "Analog Only", "HDMI and Analog"}));
    EXPECT_EQ(choicesOf(out->entries()[3]->boundProperty()),
              (QStringList{"Off", "DP Only", "Analog Only", "DP and Analog"}));
    EXPECT_EQ(choicesOf(out->entries()[4]->boundProperty()), (QStringList{"Unmuted", "Muted"}));
    EXPECT_EQ(choicesOf(in->entries()[0]->boundProperty()),
              (QStringList{"Disable", "Video", "Analog input"}));

    // Gain has its own range, -12..35 with step 1 and a dB caption, unlike the 10-step volume and
    // balance.
    EXPECT_EQ(in->entries()[1]->config(), (Config{{"SmallIcon", volumeDown},
                                                  {"BigIcon", volumeUp},
                                                  {"MinValue", "-12"},
                                                  {"MaxValue", "35"},
                                                  {"StepSize", "1"},
                                                  {"IconSizeSame", ""},
                                                  {"MiddleCaption", "dB"}}));
    EXPECT_EQ(in->entries()[2]->config(), volumeConfig);
    EXPECT_EQ(out->entries()[5]->config(), volumeConfig);
    EXPECT_EQ(in->entries()[3]->config(), balanceConfig);
    EXPECT_EQ(out->entries()[6]->config(), balanceConfig);
    // Choice rows and the read-only first output row carry one plain label, not the numeric kind.
    for (DataLine* row : {in->entries()[0], in->entries()[3], out->entries()[0], out->entries()[4]}) {
        EXPECT_EQ(row->displayLabels().size(), 1);
        EXPECT_EQ(dynamic_cast<PropertyDisplayLabelNumericValue*>(row->displayLabels().first()), nullptr);
    }
    // Every label of the level rows is numeric, which is what rounds the values in the levels
    // test.
    for (DataLine* row : {in->entries()[1], in->entries()[2], out->entries()[5]}) {
        for (PropertyDisplayLabel* label : row->displayLabels()) {
            EXPECT_NE(dynamic_cast<PropertyDisplayLabelNumericValue*>(label), nullptr)
                << row->caption().toStdString();
        }
    }
    // Only the output page reads the port node's type and version.
    const qsizetype before = peer->lines.size();
    openFor(out, "/O9");
    EXPECT_TRUE(linesFrom(before, "GET /MEDIA/PORTS/VIDEO/O9.*").contains("GET /MEDIA/PORTS/VIDEO/O9.*"));
    EXPECT_TRUE(peer->lines.mid(before).contains("OPEN /MEDIA/PORTS/VIDEO/O9"));
    NavigationManager::instance().hide(out);
    const qsizetype inBefore = peer->lines.size();
    // The input page subscribes to its ANALOGAUDIO node and never reads the port node's own
    // properties.
    openFor(in, "/I4");
    for (const QString& line : linesFrom(inBefore, "OPEN /MEDIA/PORTS/VIDEO/I4/ANALOGAUDIO")) {
        EXPECT_FALSE(line.startsWith("GET /MEDIA/PORTS/VIDEO/I4.")) << line.toStdString();
    }
}

TEST_F(AudioPages, OutputAudioModeRowFollowsThePortType)
{
    build(1);
    const QStringList audioOnly = {"Audio Present", "Audio Type", "Analog Mute", "Analog Volume",
                                   "Analog Balance"};
    // Puts the single Audio Mode row at index 2, after Audio Present and Audio Type.
    auto withMode = [&](const QString& choices) {
        QStringList rows = audioOnly;
        rows.insert(2, "Audio Mode " + choices);
        return rows;
    };
    const QString hdmiMode = "Off|HDMI Only|Analog Only|HDMI and Analog";
    const QString dpMode = "Off|DP Only|Analog Only|DP and Analog";
    struct Case {
        const char* name;
        QStringList types;
        QStringList rows;
    };
    // Unconfigured shows both rows. Inserting DP and then HDMI at index 2 leaves HDMI above DP.
    QStringList both = audioOnly;
    both.insert(2, "Audio Mode " + dpMode);
    both.insert(2, "Audio Mode " + hdmiMode);
    // A later type that is not an audio type, such as HDMI alone or an empty string, leaves the
    // rows of the earlier type in place.
    const Case cases[] = {
        {"unconfigured", {}, both},
        {"AUDIO", {"AUDIO"}, audioOnly},
        {"HDMI+AUDIO", {"HDMI+AUDIO"}, withMode(hdmiMode)},
        {"DP+AUDIO", {"DP+AUDIO"}, withMode(dpMode)},
        {"AUDIO then HDMI+AUDIO", {"AUDIO", "HDMI+AUDIO"}, withMode(hdmiMode)},
        {"DP+AUDIO then a video-only HDMI output", {"DP+AUDIO", "HDMI"}, withMode(dpMode)},
        {"AUDIO then an empty type", {"AUDIO", ""}, audioOnly},
    };
    for (const Case& c : cases) {
        auto* page = new ScreenOutAudio(pool.get(), client.get());
        for (const QString& type : c.types) {
            page->configure(type, QString());
        }
        QStringList rows;
        for (DataLine* row : page->entries()) {
            // Hidden rows are left out. Audio Mode rows are listed with their choices so the HDMI
            // and DP rows can be told apart.
            if (!row->captionLabel()->isHidden()) {
                rows.append(row->caption() == "Audio Mode"
                                ? row->caption() + " " + choicesOf(row->boundProperty()).join('|')
                                : row->caption());
            }
        }
        EXPECT_EQ(rows, c.rows) << c.name;
        // Each case builds and deletes its own page, so configure calls do not carry over between
        // cases.
        delete page;
    }

    // Opened for an audio-only output, the page learns the type from its own read; a changed
    // type and the version follow by notification.
    peer->values["/MEDIA/PORTS/VIDEO/O9.PortType"] = "AUDIO";
    peer->values["/MEDIA/PORTS/VIDEO/O9.PortVersion"] = "V10";
    peer->values["/MEDIA/PORTS/VIDEO/O9.Name"] = "Output 9";
    auto* page = new ScreenOutAudio(pool.get(), client.get());
    page->setTitle("Port 9");
    // openFor reads the peer's seeded values, and the title shows upper-cased.
    openFor(page, "/O9");
    EXPECT_EQ(page->titleLabel()->text(), "PORT 9");
    // The rows change only when the page's own read reply arrives, hence the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return captions(page) == audioOnly; }, 5000))
        << captions(page).join(',').toStdString();
    EXPECT_EQ(page->type(), "AUDIO");
    EXPECT_EQ(page->version(), "V10");
    EXPECT_FALSE(ScreenTesting::grabPng(page, "port-output-audio-only").isEmpty());
    peer->send("CHG /MEDIA/PORTS/VIDEO/O9.PortType=DP+AUDIO");
    peer->send("CHG /MEDIA/PORTS/VIDEO/O9.PortVersion=V20");
    // The type change was sent before the version, so once the version reads V20 the type is
    // checked as well.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->version() == "V20"; }, 5000));
    EXPECT_EQ(page->type(), "DP+AUDIO");
    EXPECT_EQ(captions(page), (QStringList{"Audio Present", "Audio Type", "Audio Mode", "Analog Mute",
                                           "Analog Volume", "Analog Balance"}));
    // Entry 3 is the DP row, which a DP+AUDIO type must show.
    EXPECT_FALSE(page->entries()[3]->captionLabel()->isHidden()) << "the DP choices";
}

TEST_F(AudioPages, LevelsShowWholeNumbersAndFollowNotifications)
{
    build(1);
    // Seeded before the page opens, so the first read returns these values.
    QMap<QString, QString>& v = peer->values;
    v[audioNode + "AudioMode"] = "ANALOG";
    v[audioNode + "Gain"] = "4.5";
    v[audioNode + "VolumePercent"] = "49.6";
    v[audioNode + "VolumedB"] = "-6.4";
    v[audioNode + "Balance"] = "-20";
    auto* in = new ScreenInAudio(pool.get(), client.get());
    openFor(in, "/I4");
    DataLine* volume = in->entries()[2];
    // Levels show as whole numbers: 49.6 shows as "50 %", -6.4 as "-6 dB", and a gain of 4.5 as "5
    // dB". Balance shows without a unit, and mode ANALOG shows as its choice "Analog input".
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(volume) == "50 %"; }, 5000))
        << shown(volume).toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return volume->displayLabels()[1]->text() == "-6 dB"; }, 5000));
    EXPECT_EQ(shown(in->entries()[0]), "Analog input");
    EXPECT_EQ(shown(in->entries()[1]), "5 dB");
    EXPECT_EQ(shown(in->entries()[3]), "-20");
    EXPECT_FALSE(ScreenTesting::grabPng(in, "port-input-audio").isEmpty());

    peer->send("CHG " + audioNode + "VolumePercent=60");
    peer->send("CHG " + audioNode + "VolumedB=-4.2");
    EXPECT_TRUE(QTest::qWaitFor([&] { return volume->displayLabels()[1]->text() == "-4 dB"; }, 5000));
    EXPECT_EQ(shown(volume), "60 %");
    // Another port's values reach no label.
    peer->send("CHG /MEDIA/PORTS/VIDEO/I3/ANALOGAUDIO.VolumePercent=10");
    // The short wait gives the change time to arrive if it were wrongly delivered.
    QTest::qWait(50);
    EXPECT_EQ(shown(volume), "60 %");
}

TEST_F(AudioPages, EachSliderStepSendsOneCallOrSetWithinTheRange)
{
    build(1);
    auto* in = new ScreenInAudio(pool.get(), client.get());
    auto* out = new ScreenOutAudio(pool.get(), client.get());
    struct Case {
        ScreenData* page;
        const char* port;
        const char* caption;
        const char* value; // the level the device reports
        QList<Qt::Key> keys;
        QStringList writes;
    };
    const QString i4 = "/MEDIA/PORTS/VIDEO/I4/ANALOGAUDIO";
    const QString o2 = "/MEDIA/PORTS/VIDEO/O2/ANALOGAUDIO";
    // Volume and balance step by CALLs of ±10, and gain by a SET of value ±1. D steps up and A
    // steps down. A step past a range end sends nothing: volume 100 up, volume 0 down, balance
    // -100 down, gain 35 up, gain -12 down.
    const Case cases[] = {
        {in,
         "/I4",
         "Analog Volume",
         "50",
         {Qt::Key_D, Qt::Key_A},
         {"CALL " + i4 + ":stepVolumePercent(10)", "CALL " + i4 + ":stepVolumePercent(-10)"}},
        {in,
         "/I4",
         "Analog Volume",
         "100",
         {Qt::Key_D, Qt::Key_A},
         {"CALL " + i4 + ":stepVolumePercent(-10)"}},
        {in, "/I4", "Analog Volume", "0", {Qt::Key_A, Qt::Key_D}, {"CALL " + i4 + ":stepVolumePercent(10)"}},
        {in,
         "/I4",
         "Analog Balance",
         "0",
         {Qt::Key_A, Qt::Key_D},
         {"CALL " + i4 + ":stepBalance(-10)", "CALL " + i4 + ":stepBalance(10)"}},
        {in, "/I4", "Analog Balance", "-100", {Qt::Key_A}, {}},
        {in,
         "/I4",
         "Analog Gain",
         "5",
         {Qt::Key_D, Qt::Key_A},
         {"SET " + i4 + ".Gain=6", "SET " + i4 + ".Gain=4"}},
        {in, "/I4", "Analog Gain", "35", {Qt::Key_D, Qt::Key_A}, {"SET " + i4 + ".Gain=34"}},
        {in, "/I4", "Analog Gain", "-12", {Qt::Key_A, Qt::Key_D}, {"SET " + i4 + ".Gain=-11"}},
        {out, "/O2", "Analog Volume", "30", {Qt::Key_D}, {"CALL " + o2 + ":stepVolumePercent(10)"}},
        {out, "/O2", "Analog Balance", "10", {Qt::Key_A}, {"CALL " + o2 + ":stepBalance(-10)"}},
    };
    for (const Case& c : cases) {
        const std::string name = std::string(c.port) + " " + c.caption + " at " + c.value;
        DataLine* row = rowOf(c.page, c.caption);
        const QString path = row->boundProperty()->path();
        // Seeds the level under the row's own property name, the text after its last '.'. VolumedB
        // is set to -12.5, which the slider shows rounded as "-13 dB".
        peer->values[QStringLiteral("/MEDIA/PORTS/VIDEO") + c.port + "/ANALOGAUDIO." +
                     path.section('.', -1)] = c.value;
        peer->values[QStringLiteral("/MEDIA/PORTS/VIDEO") + c.port + "/ANALOGAUDIO.VolumedB"] = "-12.5";
        openFor(c.page, c.port);
        // Return on the row's group opens the shared slider screen, titled with the caption in
        // upper case.
        ASSERT_TRUE(cursorTo(rowOf(c.page, c.caption)->group())) << name;
        press(Qt::Key_Return);
        ASSERT_EQ(top(), Pool::sliderScreen) << name;
        EXPECT_EQ(Pool::sliderScreen->titleLabel()->text(), QString(c.caption).toUpper());
        // The slider must first take the device's level, or the steps would start from the wrong
        // value.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return Pool::sliderScreen->slider()->value() == QString(c.value).toInt(); }, 5000))
            << name;
        if (QString(c.caption) == "Analog Volume") {
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return Pool::sliderScreen->secondaryLabel()->text() == "-13 dB"; }, 5000))
                << Pool::sliderScreen->secondaryLabel()->text().toStdString();
        }
        const qsizetype before = peer->lines.size();
        for (Qt::Key key : c.keys) {
            press(key);
        }
        // With no write expected, an empty string goes to linesFrom. The rest compares the writes
        // in order, so a missing or extra step fails.
        EXPECT_EQ(writes(linesFrom(before, c.writes.isEmpty() ? QString() : c.writes.last())), c.writes)
            << name;
        if (QString(c.caption) == "Analog Balance" && QString(c.value) == "0") {
            EXPECT_FALSE(ScreenTesting::grabPng(Pool::sliderScreen, "port-audio-balance-slider").isEmpty());
        }
        // The slider is hidden before its page, so the next case opens a page from a clean stack.
        NavigationManager::instance().hide(Pool::sliderScreen);
        NavigationManager::instance().hide(c.page);
    }
}

TEST_F(AudioPages, EachChoiceSendsOneSetOfTheProtocolValue)
{
    build(1);
    QMap<QString, QString>& v = peer->values;
    // Both outputs start in HDMI mode and unmuted. Seeded before the pages open, the values become
    // each row's current choice.
    for (const char* port : {"O2", "O5"}) {
        v[QStringLiteral("/MEDIA/PORTS/VIDEO/%1/EMBEDDEDAUDIO.AudioMode").arg(port)] = "HDMI";
        v[QStringLiteral("/MEDIA/PORTS/VIDEO/%1/ANALOGAUDIO.Mute").arg(port)] = "false";
    }
    v["/MEDIA/PORTS/VIDEO/I4/ANALOGAUDIO.AudioMode"] = "OFF";
    auto* in = new ScreenInAudio(pool.get(), client.get());
    auto* out = new ScreenOutAudio(pool.get(), client.get());
    struct Case {
        ScreenData* page;
        const char* port;
        const char* type;
        const char* caption;
        const char* current;
        const char* choice;
        QString write;
    };
    // O5 is a DP port, yet "DP and Analog" sends HDMI+ANALOG, the same protocol value as the HDMI
    // choice. "Muted" sends true, and "Analog input" sends ANALOG.
    const Case cases[] = {
        {out, "/O2", "HDMI+AUDIO", "Audio Mode", "HDMI Only", "HDMI and Analog",
         "SET /MEDIA/PORTS/VIDEO/O2/EMBEDDEDAUDIO.AudioMode=HDMI+ANALOG"},
        {out, "/O5", "DP+AUDIO", "Audio Mode", "DP Only", "DP and Analog",
         "SET /MEDIA/PORTS/VIDEO/O5/EMBEDDEDAUDIO.AudioMode=HDMI+ANALOG"},
        {out, "/O5", "DP+AUDIO", "Audio Mode", "DP Only", "Off",
         "SET /MEDIA/PORTS/VIDEO/O5/EMBEDDEDAUDIO.AudioMode=OFF"},
        {out, "/O2", "HDMI+AUDIO", "Analog Mute", "Unmuted", "Muted",
         "SET /MEDIA/PORTS/VIDEO/O2/ANALOGAUDIO.Mute=true"},
        {in, "/I4", "", "Audio source", "Disable", "Analog input",
         "SET /MEDIA/PORTS/VIDEO/I4/ANALOGAUDIO.AudioMode=ANALOG"},
    };
    for (const Case& c : cases) {
        const std::string name = std::string(c.port) + " " + c.caption + " " + c.choice;
        if (c.page == out) {
            // The output page is configured with the port's type before opening, so the row for
            // that type is the visible one.
            out->configure(c.type, QString());
        }
        openFor(c.page, c.port);
        // Each choice must produce exactly one SET.
        EXPECT_EQ(choose(c.caption, c.current, c.choice), QStringList{c.write}) << name;
        if (c.page == out && QString(c.port) == "/O5") {
            // The row reads the port's value again and shows no choice the device did not report.
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return shown(shownRow(out, "Audio Mode")) == "DP Only"; }, 5000));
        }
        NavigationManager::instance().hide(c.page);
    }
}

} // namespace
