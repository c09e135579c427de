/*
 * Checks the video status page: the static bandwidthText formatting, the row texts composed from
 * received STATUS and EMBEDDEDAUDIO values, the rows configure shows per port type and direction,
 * the title taken from the port id, and, through the menu, the reads and subscriptions made for
 * the opened port. The fixture pairs a HostWindow with one page. receive feeds values straight
 * into updateValue, with bare names counted as STATUS properties of I1. The menu test also shows
 * that the page is reused across ports and keeps its old texts until new values arrive.
 */
#include "screens/VideoStatusPage.hpp"

#include <utility>
#include <vector>

#include "MenuPagesFixture.hpp"
#include "screens/PortPages.hpp"

namespace {

TEST(VideoStatusBandwidth, IsComputedInSinglePrecisionThenWritten)
{
    struct Case {
        int colorDepth;
        float pixelClock;
        const char* shown;
    };
    // The expected texts fit depth × 3 × 5 × 0.25 × clock / 1000 with two decimals, e.g. 10 bpc at
    // 594 MHz is 22.275, shown as 22.27. A zero depth or clock gives 0.00.
    const Case cases[] = {
        // In double precision this one would show 4.46.
        {8, 148.5f, "4.45 GBps"},   {8, 594.00f, "17.82 GBps"}, {10, 594.00f, "22.27 GBps"},
        {12, 297.0f, "13.36 GBps"}, {8, 25.175f, "0.76 GBps"},  {0, 148.5f, "0.00 GBps"},
        {8, 0.0f, "0.00 GBps"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScreenVideoStatus::bandwidthText(c.colorDepth, c.pixelClock), c.shown)
            << c.colorDepth << " bpc " << c.pixelClock << " MHz";
    }
    // The same formula in double precision rounds 4.455 up to 4.46, which pins the 4.45 above to
    // float arithmetic.
    EXPECT_EQ(QString::number(8 * 3 * 5 * 0.25 * 148.5 / 1000, 'f', 2), "4.46");
}

class VideoStatusPage : public MenuPagesFixture {
protected:
    // Each test gets its own host window and a page made with it, on top of the base fixture's
    // setup.
    void SetUp() override
    {
        MenuPagesFixture::SetUp();
        host = std::make_unique<HostWindow>();
        page = std::make_unique<ScreenVideoStatus>(host.get(), client.get());
    }
    void TearDown() override
    {
        // The page is released before the host window it was created with, then the base fixture
        // is torn down.
        page.reset();
        host.reset();
        MenuPagesFixture::TearDown();
    }
    using Values = std::vector<std::pair<const char*, const char*>>;
    // Names with a slash are passed as full paths. Others get the I1 STATUS prefix, so ColorDepth
    // becomes /MEDIA/PORTS/VIDEO/I1/STATUS.ColorDepth and STATUS.SignalType becomes
    // .../STATUS.STATUS.SignalType.
    void receive(const Values& values)
    {
        for (const auto& [name, value] : values) {
            const QString key = QString::fromLatin1(name);
            page->updateValue(key.contains('/') ? key : "/MEDIA/PORTS/VIDEO/I1/STATUS." + key,
                              QString::fromLatin1(value));
        }
    }
    // A missing caption yields the text no row, so the comparison fails with a readable value
    // instead of touching a null row.
    QString text(const char* caption) const
    {
        DataLine* row = rowOf(page.get(), caption);
        return row != nullptr ? shown(row) : QStringLiteral("no row");
    }

    std::unique_ptr<HostWindow> host;
    std::unique_ptr<ScreenVideoStatus> page;
};

// A present HDMI signal with everything known, in the daemon's forms.
const std::vector<std::pair<const char*, const char*>> hdmiSignal = {
    {"Connected", "true"},
    {"SignalPresent", "true"},
    {"SignalType", "HDMI"},
    {"ActiveHdcpVersion", "2"},
    {"Hdcp2StreamType", "1"},
    {"ActiveResolution", "1920x1080p60"},
    {"ColorDepth", "8"},
    {"ColorSpace", "RGB"},
    {"/MEDIA/PORTS/VIDEO/I1/EMBEDDEDAUDIO.AudioType", "PCM"},
    {"/MEDIA/PORTS/VIDEO/I1/EMBEDDEDAUDIO.SamplingFreq", "48"},
    {"PixelClock", "148.5"},
    {"TotalResolution", "2200x1125"},
    {"Scrambling", "false"},
};

TEST_F(VideoStatusPage, ComposesItsTextsFromTheValuesReceived)
{
    struct Case {
        const char* name;
        const char* type;
        Values after; // received after the HDMI signal above
        std::vector<std::pair<const char*, const char*>> shown;
    };
    // YUV_422 shows 12 bpc although ColorDepth stays 8. YUV_444 at 10 bpc gives 37.5 × 148.5 /
    // 1000 = 5.56875, shown as 5.57. An unknown ActiveHdcpVersion such as 7 leaves the previous
    // HDCP 2.3 Type1 text. A clock or depth that does not parse, 8.5 included, gives 0.00 GBps
    // while the raw text still appears with its unit.
    const std::vector<Case> cases = {
        {"hdmi",
         "HDMI+AUDIO",
         {},
         {{"5V present", "present"},
          {"Signal present", "present"},
          {"Signal type", "HDMI"},
          {"Bandwidth", "4.45 GBps"},
          {"HDCP", "HDCP 2.3 Type1"},
          {"Resolution", "1920x1080p60"},
          {"Color depth", "8 bpc"},
          {"Color space", "RGB"},
          {"Audio type", "PCM"},
          {"Sampling f.", "48 kHz"},
          {"Pixel clock", "148.5 MHz"},
          {"Total resolution", "2200x1125"},
          {"Scrambling", "disabled"}}},
        {"no signal",
         "HDMI",
         {{"SignalPresent", "false"}, {"Connected", "false"}},
         {{"5V present", "not present"},
          {"Signal present", "not present"},
          {"Signal type", "-"},
          {"Bandwidth", "-"},
          {"Lane counts", "-"},
          {"HDCP", "-"},
          {"Resolution", "-"},
          {"Color depth", "-"},
          {"Color space", "-"},
          {"Audio type", "-"},
          {"Sampling f.", "-"},
          {"Pixel clock", "-"},
          {"Total resolution", "-"},
          {"Scrambling", "-"}}},
        {"4:2:2 is 12 bpc",
         "HDMI",
         {{"ColorSpace", "YUV_422"}},
         {{"Color depth", "12 bpc"}, {"Color space", "YCbCr 4:2:2"}}},
        {"4:4:4",
         "HDMI",
         {{"ColorSpace", "YUV_444"}, {"ColorDepth", "10"}},
         {{"Color depth", "10 bpc"}, {"Color space", "YCbCr 4:4:4"}, {"Bandwidth", "5.57 GBps"}}},
        {"4:2:0 and an unknown space", "HDMI", {{"ColorSpace", "YUV_420"}}, {{"Color space", "YCbCr 4:2:0"}}},
        {"unknown space as it is", "HDMI", {{"ColorSpace", "XYZ"}}, {{"Color space", "XYZ"}}},
        {"HDCP 2 type 0", "HDMI", {{"Hdcp2StreamType", "0"}}, {{"HDCP", "HDCP 2.3 Type0"}}},
        {"HDCP 1.4 and none", "HDMI", {{"ActiveHdcpVersion", "1"}}, {{"HDCP", "HDCP 1.4"}}},
        {"no HDCP", "HDMI", {{"ActiveHdcpVersion", "0"}}, {{"HDCP", "no HDCP"}}},
        {"an unknown HDCP value keeps the text",
         "HDMI",
         {{"ActiveHdcpVersion", "7"}},
         {{"HDCP", "HDCP 2.3 Type1"}}},
        {"no audio",
         "HDMI",
         {{"/MEDIA/PORTS/VIDEO/I1/EMBEDDEDAUDIO.AudioType", ""}},
         {{"Audio type", "No audio"}, {"Sampling f.", "-"}}},
        {"a clock that is no number",
         "HDMI",
         {{"PixelClock", "abc"}},
         {{"Bandwidth", "0.00 GBps"}, {"Pixel clock", "abc MHz"}}},
        {"a depth that is no number",
         "HDMI",
         {{"ColorDepth", "8.5"}},
         {{"Bandwidth", "0.00 GBps"}, {"Color depth", "8.5 bpc"}}},
        {"a clock of nan", "HDMI", {{"PixelClock", "nan"}}, {{"Bandwidth", "0.00 GBps"}}},
        {"scrambling", "HDMI", {{"Scrambling", "true"}}, {{"Scrambling", "enabled"}}},
        {"4K HDMI", "HDMI", {{"PixelClock", "594.00"}}, {{"Bandwidth", "17.82 GBps"}}},
        {"DisplayPort link",
         "DP",
         {{"DpLinkRate", "HBR2"}, {"DpLaneCount", "4"}},
         {{"Bandwidth", "HBR2"}, {"Lane counts", "4"}}},
        {"DisplayPort link lost",
         "DP+AUDIO",
         {{"DpLinkRate", "-"}, {"DpLaneCount", "-"}},
         {{"Bandwidth", "Link lost"}, {"Lane counts", "Link lost"}}},
        // Connected and SignalPresent count from STATUS only; other names and keys change nothing.
        {"another node's presence",
         "HDMI",
         {{"/MEDIA/PORTS/VIDEO/I1/EMBEDDEDAUDIO.SignalPresent", "false"},
          {"/MEDIA/PORTS/VIDEO/I1/EMBEDDEDAUDIO.Connected", "false"},
          {"/MEDIA/PORTS/VIDEO/I1/STATUS.Unknown", "x"},
          {"STATUS.SignalType", "DVI"},
          {"", "false"},
          {"/MEDIA/PORTS/VIDEO/I1/STATUS.Signal.Type", "DVI"}},
         {{"5V present", "present"}, {"Signal present", "present"}, {"Signal type", "HDMI"}}},
    };
    // Assigning a new page drops the one from the previous case, so each case starts empty as an
    // input with no version; c.after then overrides parts of hdmiSignal.
    for (const Case& c : cases) {
        page = std::make_unique<ScreenVideoStatus>(host.get(), client.get());
        page->configure(QString::fromLatin1(c.type), QString(), true);
        receive(hdmiSignal);
        receive(c.after);
        for (const auto& [caption, expected] : c.shown) {
            EXPECT_EQ(text(caption), QString::fromLatin1(expected)) << c.name << ": " << caption;
        }
    }
}

TEST_F(VideoStatusPage, ConfigureShowsTheRowsOfThePortKind)
{
    struct Case {
        const char* type;
        bool isInput;
        const char* connectedCaption;
        bool connectedShown;
        bool lanesShown;
        bool scramblingShown;
    };
    // Outputs caption the first row HPD present and show it for HDMI and DP alike, while a DP
    // input hides it. Lane counts follows DP and Scrambling follows HDMI in either direction.
    const Case cases[] = {
        {"HDMI", true, "5V present", true, false, true},
        {"DP", true, "5V present", false, true, false},
        {"HDMI+AUDIO", false, "HPD present", true, false, true},
        {"DP+AUDIO", false, "HPD present", true, true, false},
    };
    // A row counts as shown when its caption label is not hidden.
    const auto isShown = [this](const char* caption) {
        return !rowOf(page.get(), caption)->captionLabel()->isHidden();
    };
    // One page serves every case, so each configure must also undo the visibility the previous
    // case set.
    for (const Case& c : cases) {
        page->configure(QString::fromLatin1(c.type), "V20", c.isInput);
        EXPECT_EQ(rowOf(page.get(), "5V present")->captionLabel()->text(), c.connectedCaption) << c.type;
        EXPECT_EQ(isShown("5V present"), c.connectedShown) << c.type;
        EXPECT_EQ(isShown("Lane counts"), c.lanesShown) << c.type;
        EXPECT_EQ(isShown("Scrambling"), c.scramblingShown) << c.type;
        EXPECT_TRUE(isShown("Link Status") && isShown("Advanced")) << c.type;
    }
    // An empty type keeps the last one: the version alone changes no row.
    page->configure(QString(), "V10", true);
    EXPECT_EQ(page->type(), "DP+AUDIO");
    EXPECT_EQ(page->version(), "V10");
    EXPECT_FALSE(isShown("5V present"));
}

TEST_F(VideoStatusPage, IsTitledByItsPort)
{
    // The number after the letter is cut to three digits, and an empty id leaves two spaces in the
    // title.
    const std::pair<const char*, const char*> cases[] = {{"/I3", "PORT 3 STATUS"},
                                                         {"/O7", "PORT 7 STATUS"},
                                                         {"/O12", "PORT 12 STATUS"},
                                                         {"/I1234", "PORT 123 STATUS"},
                                                         {"", "PORT  STATUS"}};
    for (const auto& [portId, title] : cases) {
        page->setPortId(QString::fromLatin1(portId));
        EXPECT_EQ(page->titleLabel()->text(), title) << portId;
    }
}

// Through the menu: the page reads both nodes of the port it was opened for, and keeps the last
// port's texts until the new port's arrive.
TEST_F(VideoStatusPage, ReadsItsPortAndKeepsTheLastPortsTextsMeanwhile)
{
    // PortType gives each port page its type. Only I1 gets status values, bare names filed under
    // its STATUS node as receive does, so I2 answers no status.
    QMap<QString, QString>& v = peer->values;
    v["/MEDIA/PORTS/VIDEO/I1.PortType"] = "HDMI+AUDIO";
    v["/MEDIA/PORTS/VIDEO/I2.PortType"] = "HDMI";
    for (const auto& [name, value] : hdmiSignal) {
        const QString key = QString::fromLatin1(name);
        v[key.startsWith('/') ? key : "/MEDIA/PORTS/VIDEO/I1/STATUS." + key] = QString::fromLatin1(value);
    }
    // The values are in place before the menu is built, so the first reads already find them.
    build(1);
    // Marks the peer's line count so only requests sent from here on are checked.
    const qsizetype from = peer->lines.size();
    ASSERT_TRUE(open({"Input Ports", "Port 1"}));
    // The port page's first row has to be visible before its status entry is opened.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !topPage()->entries()[0]->captionLabel()->isHidden(); }, 5000));
    ASSERT_TRUE(open({"xxx status"}));
    auto* status = qobject_cast<ScreenVideoStatus*>(top());
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->titleLabel()->text(), "PORT 1 STATUS");
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(rowOf(status, "Bandwidth")) == "4.45 GBps"; }, 5000));
    const QStringList lines = linesFrom(from);
    // Both nodes of the port are read in full with GET and opened for change notifications.
    for (const char* line :
         {"GET /MEDIA/PORTS/VIDEO/I1/STATUS.*", "GET /MEDIA/PORTS/VIDEO/I1/EMBEDDEDAUDIO.*",
          "OPEN /MEDIA/PORTS/VIDEO/I1/STATUS", "OPEN /MEDIA/PORTS/VIDEO/I1/EMBEDDEDAUDIO"}) {
        EXPECT_TRUE(lines.contains(line)) << line;
    }
    EXPECT_EQ(shown(rowOf(status, "HDCP")), "HDCP 2.3 Type1");
    EXPECT_EQ(shown(rowOf(status, "Audio type")), "PCM");
    EXPECT_EQ(shown(rowOf(status, "Sampling f.")), "48 kHz");
    EXPECT_FALSE(ScreenTesting::grabPng(top(), "page-video-status-hdmi").isEmpty());

    // A change notification while on top recomposes.
    peer->send("CHG /MEDIA/PORTS/VIDEO/I1/STATUS.SignalPresent=false");
    // With SignalPresent false, bandwidth falls back to -, as in the no signal case.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(rowOf(status, "Bandwidth")) == "-"; }, 5000));
    EXPECT_FALSE(ScreenTesting::grabPng(top(), "page-video-status-no-signal").isEmpty());
    peer->send("CHG /MEDIA/PORTS/VIDEO/I1/STATUS.SignalPresent=true");
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(rowOf(status, "Bandwidth")) == "4.45 GBps"; }, 5000));

    // Port 2 answers nothing of its status: port 1's texts stay.
    NavigationManager::instance().hide(top());
    NavigationManager::instance().hide(top());
    ASSERT_TRUE(open({"Port 2"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !topPage()->entries()[0]->captionLabel()->isHidden(); }, 5000));
    // A second marker so that only Port 2's requests are searched.
    const qsizetype second = peer->lines.size();
    ASSERT_TRUE(open({"xxx status"}));
    // The same status page object is reused for the new port.
    EXPECT_EQ(top(), status);
    EXPECT_EQ(status->titleLabel()->text(), "PORT 2 STATUS");
    EXPECT_TRUE(linesFrom(second, "GET /MEDIA/PORTS/VIDEO/I2/EMBEDDEDAUDIO.*")
                    .contains("GET /MEDIA/PORTS/VIDEO/I2/STATUS.*"));
    // Nothing arrives for I2, so port 1's bandwidth and resolution are still shown.
    EXPECT_EQ(shown(rowOf(status, "Bandwidth")), "4.45 GBps");
    EXPECT_EQ(shown(rowOf(status, "Resolution")), "1920x1080p60");
}

} // namespace
