// The port lists, port pages and video status page walked on the simulated chassis: rows 1, 29
// (DisplayPort boards IB2 and OB2) and 20 (audio-only outputs 17 to 20).
#include <QImage>
#include <cstring>

#include "MenuWalkThrough.hpp"

namespace {

// White and grey pixels right of the row captions, where the status glyphs sit.
struct GlyphPixels {
    // Only counts, which the tests compare between two screenshots rather than against fixed
    // numbers.
    int white = 0;
    int grey = 0;
};

GlyphPixels glyphPixels(const char* shotName)
{
    GlyphPixels found;
    // Each test calls shot with the same name just before this and loads that file. A missing file
    // gives a null image with no size, so both counts stay zero.
    const QImage image(QStringLiteral(ZR2S_SCREENSHOT_DIR "/") + QString::fromLatin1(shotName) +
                       QStringLiteral(".png"));
    // Starts three eighths of the way across the image, for example at x = 120 on a 320-pixel-wide
    // image, to skip the captions on the left.
    const int left = image.width() * 3 / 8;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = left; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // White means every channel is above 240, and grey means every channel lies within 11
            // of 128, that is 117 to 139. Other colours are not counted.
            if (c.red() > 240 && c.green() > 240 && c.blue() > 240) {
                ++found.white;
            } else if (std::abs(c.red() - 128) < 12 && std::abs(c.green() - 128) < 12 &&
                       std::abs(c.blue() - 128) < 12) {
                ++found.grey;
            }
        }
    }
    return found;
}

std::string firstToken(const std::string& statusText)
{
    // The text before the first ';', or the whole text when there is none, since npos as the
    // length takes the rest.
    return statusText.substr(0, statusText.find(';'));
}

std::string tokenOf(const std::string& statusText, size_t index)
{
    // Splits on every ';'; an index past the last token gives an empty string instead of failing.
    const QStringList tokens = QString::fromStdString(statusText).split(QLatin1Char(';'));
    return index < static_cast<size_t>(tokens.size()) ? tokens[static_cast<qsizetype>(index)].toStdString()
                                                      : std::string();
}

class MenuWalkPorts : public MenuWalkThrough {
protected:
    // The menu on the main menu, or a skip naming what the daemon lacks; the test returns when
    // stopped() says so.
    void startOnMainMenu()
    {
        // Checked before the menu starts: without this property the menu never leaves its booting
        // page, so the test skips rather than timing out.
        if (!daemonHas("/.PartNumber")) {
            GTEST_SKIP() << "the daemon has no /.PartNumber: the menu stays behind \"Booting...\"";
        }
        ASSERT_TRUE(listen());
        ASSERT_TRUE(startMenu()) << menu_->output;
        ASSERT_TRUE(waitTop(QStringLiteral("Main Menu"))) << top().title.toStdString();
    }
    // GTEST_SKIP and ASSERT inside startOnMainMenu return only from that helper, so each test
    // checks this and returns itself.
    bool stopped() const { return IsSkipped() || HasFatalFailure(); }
    // The rows of a port list from the cursor down, without the mute glyph U+1F507 (the only
    // glyph outside the symbol font's private area, so the only one in the hovered text).
    QStringList walkPorts()
    {
        QStringList rows = walkDown();
        for (QString& row : rows) {
            // Keeps the first two blank-separated words: "Port 17 " followed by the glyph becomes
            // "Port 17", and "Back" stays "Back".
            row = row.section(QLatin1Char(' '), 0, 1);
        }
        return rows;
    }
    // The expected list: Port 1 up to Port count, then Back.
    static QStringList ports(int count)
    {
        QStringList rows;
        for (int n = 1; n <= count; ++n) {
            rows << QStringLiteral("Port %1").arg(n);
        }
        return rows << QStringLiteral("Back");
    }
    // The hovered text of a value row: its caption, a blank and what it shows.
    QString valueRow(const char* caption)
    {
        // A missing row yields a text that equals no wanted value, so waitValue keeps polling and
        // fails on timeout.
        if (!moveTo(QString::fromLatin1(caption))) {
            return QStringLiteral("no row ") + QString::fromLatin1(caption);
        }
        // Drops the caption and the blank after it: for the caption HDCP, "HDCP HDCP 2.3 Type1"
        // gives "HDCP 2.3 Type1".
        return top().hovered.mid(static_cast<qsizetype>(std::strlen(caption)) + 1);
    }
    bool waitValue(const char* caption, const QString& wanted, int timeoutMs = 8000)
    {
        // Moves to the row on each poll, so the hovered text is read again until it matches or the
        // timeout passes.
        return pumpUntil([&] { return valueRow(caption) == wanted; }, timeoutMs);
    }
};

TEST_F(MenuWalkPorts, ListsLightTheirGlyphsFromTheCrosspointsStatus)
{
    startOnMainMenu();
    if (stopped()) {
        return;
    }
    ASSERT_TRUE(open({"Input Ports"}));
    ASSERT_TRUE(waitTop(QStringLiteral("Input Ports"), 5000, QStringLiteral("Port 1")));
    EXPECT_EQ(walkPorts(), ports(8));
    // The list must have asked the daemon for the source status it draws its glyphs from.
    EXPECT_TRUE(sent("GET /MEDIA/XP/VIDEO.SourcePortStatus"));
    ASSERT_TRUE(moveTo(QStringLiteral("Port 1")));
    pumpFor(500);
    shot("menuwalk-input-ports");
    // The count before any source is plugged in, which the later shots are compared against.
    const GlyphPixels before = glyphPixels("menuwalk-input-ports");

    const std::string plugged =
        simControl(root_.path(), "source plug IB1/1 format=VIC16 hdcp=2 type=1 audio=pcm freq=48");
    // A reply not starting with OK means that the simulation lacks the command, and the rest of
    // the test is skipped.
    if (plugged.rfind("OK", 0) != 0) {
        GTEST_SKIP() << "the simulation has no \"source plug\" (" << plugged << ")";
    }
    const std::string status = "/MEDIA/XP/VIDEO.SourcePortStatus";
    // Plug, signal, key and note: all four facts known and true.
    ASSERT_TRUE(pumpUntil([&] { return firstToken(qx3Value(status)).substr(1) == "FF"; }, 10000))
        << qx3Value(status);
    // The daemon's CHG for the status must reach the menu before the shot is taken.
    EXPECT_TRUE(pumpUntil([&] { return answered("CHG " + QByteArray::fromStdString(status)); }, 5000));
    pumpFor(500);
    shot("menuwalk-input-ports-source");
    const GlyphPixels lit = glyphPixels("menuwalk-input-ports-source");
    // Lit glyphs add white pixels, so the count must rise above the unplugged start.
    EXPECT_GT(lit.white, before.white);

    ASSERT_EQ(simControl(root_.path(), "source unplug IB1/1").rfind("OK", 0), 0u);
    ASSERT_TRUE(pumpUntil([&] { return firstToken(qx3Value(status)).substr(1) != "FF"; }, 10000));
    pumpFor(800);
    shot("menuwalk-input-ports-unplugged");
    const GlyphPixels grey = glyphPixels("menuwalk-input-ports-unplugged");
    // After the unplug the glyphs are drawn grey: fewer white pixels and more grey ones than when
    // the source was lit.
    EXPECT_LT(grey.white, lit.white);
    EXPECT_GT(grey.grey, lit.grey);
    ASSERT_TRUE(backTo(QStringLiteral("Main Menu")));

    // A second client locks O2 and mutes O1: the output list lights lock and mute.
    ASSERT_TRUE(open({"Output Ports"}));
    ASSERT_TRUE(waitTop(QStringLiteral("Output Ports"), 5000, QStringLiteral("Port 1")));
    pumpFor(500);
    shot("menuwalk-output-ports");
    const GlyphPixels open = glyphPixels("menuwalk-output-ports");
    const std::string destinations = "/MEDIA/XP/VIDEO.DestinationPortStatus";
    // Lock and mute are requested through a connection other than the menu's; a reply containing
    // "mO " counts as success.
    EXPECT_NE(ask("CALL /MEDIA/XP/VIDEO:lockDestination(O2)").find("mO "), std::string::npos);
    EXPECT_NE(ask("CALL /MEDIA/XP/VIDEO:muteDestination(O1)").find("mO "), std::string::npos);
    ASSERT_TRUE(pumpUntil(
        [&] {
            const std::string text = qx3Value(destinations);
            // The first token must start with M for the muted O1, and the second with L for the
            // locked O2.
            return tokenOf(text, 0).rfind('M', 0) == 0 && tokenOf(text, 1).rfind('L', 0) == 0;
        },
        5000))
        << qx3Value(destinations);
    pumpFor(800);
    shot("menuwalk-output-ports-lock-mute");
    // Lock and mute glyphs add white pixels over the plain output list.
    EXPECT_GT(glyphPixels("menuwalk-output-ports-lock-mute").white, open.white);
}

TEST_F(MenuWalkPorts, StatusPageOfAnHdmiSource)
{
    startOnMainMenu();
    if (stopped()) {
        return;
    }
    const std::string plugged =
        simControl(root_.path(), "source plug IB1/1 format=VIC16 hdcp=2 type=1 audio=pcm freq=48");
    if (plugged.rfind("OK", 0) != 0) {
        GTEST_SKIP() << "the simulation has no \"source plug\" (" << plugged << ")";
    }
    ASSERT_TRUE(open({"Input Ports", "Port 1"}));
    ASSERT_TRUE(waitTop(QStringLiteral("Port 1"), 5000));
    const std::string type = qx3Value("/MEDIA/PORTS/VIDEO/I1.PortType");
    // The port page's cursor lands on its first entry only once the port type has arrived; the
    // type is printed on failure to show why another entry is hovered.
    ASSERT_TRUE(pumpUntil([&] { return top().hovered == QStringLiteral("HDMI status"); }, 5000))
        << top().hovered.toStdString() << " for the type " << type;
    shot("menuwalk-input-port-1");
    ASSERT_TRUE(open({"HDMI status"}));
    ASSERT_TRUE(waitTop(QStringLiteral("Port 1 Status")));
    // Opening the status page must read both the STATUS and the EMBEDDEDAUDIO nodes with wildcard
    // GETs.
    EXPECT_TRUE(sent("GET /MEDIA/PORTS/VIDEO/I1/STATUS.*"));
    EXPECT_TRUE(sent("GET /MEDIA/PORTS/VIDEO/I1/EMBEDDEDAUDIO.*"));
    // The daemon's pixel clock is printed when the expected bandwidth text never appears.
    EXPECT_TRUE(waitValue("Bandwidth", QStringLiteral("4.45 GBps")))
        << qx3Value("/MEDIA/PORTS/VIDEO/I1/STATUS.PixelClock");
    EXPECT_TRUE(waitValue("HDCP", QStringLiteral("HDCP 2.3 Type1")));
    EXPECT_TRUE(waitValue("Audio type", QStringLiteral("PCM")));
    EXPECT_TRUE(waitValue("Sampling f.", QStringLiteral("48 kHz")));
    ASSERT_TRUE(moveTo(QStringLiteral("Signal present")));
    shot("menuwalk-video-status-hdmi");

    // The source goes: a change notification, "-" below "not present".
    ASSERT_EQ(simControl(root_.path(), "source unplug IB1/1").rfind("OK", 0), 0u);
    EXPECT_TRUE(waitValue("Signal present", QStringLiteral("not present")));
    // Once the signal is gone, value rows that need one show "-".
    EXPECT_TRUE(waitValue("Bandwidth", QStringLiteral("-")));
    EXPECT_TRUE(waitValue("Resolution", QStringLiteral("-")));
    shot("menuwalk-video-status-no-signal");
}

// Row 29: HDMI inputs on IB1, DisplayPort inputs on IB2.
class MenuWalkPortsRow29 : public MenuWalkPorts {
protected:
    std::string frame() const override { return "29"; }
};

TEST_F(MenuWalkPortsRow29, PortPagesFollowEachPortsType)
{
    startOnMainMenu();
    if (stopped()) {
        return;
    }
    ASSERT_TRUE(open({"Input Ports"}));
    ASSERT_TRUE(waitTop(QStringLiteral("Input Ports"), 5000, QStringLiteral("Port 1")));
    EXPECT_EQ(walkPorts(), ports(8));
    struct Page {
        int port;
        QStringList entries;
    };
    const std::string type1 = qx3Value("/MEDIA/PORTS/VIDEO/I1.PortType");
    const std::string type5 = qx3Value("/MEDIA/PORTS/VIDEO/I5.PortType");
    if (type1 != "HDMI+AUDIO" || type5 != "DP+AUDIO") {
        GTEST_SKIP() << "row 29's inputs 1 and 5 are " << type1 << " and " << type5;
    }
    // Ports 1 and 2 are on the HDMI board and port 5 on the DisplayPort board; the pages differ
    // only in their first two entries.
    const Page pages[] = {
        {1, {"HDMI status", "HDMI settings", "Analog audio", "Back"}},
        {2, {"HDMI status", "HDMI settings", "Analog audio", "Back"}},
        {5, {"DisplayPort status", "DisplayPort settings", "Analog audio", "Back"}},
    };
    for (const Page& page : pages) {
        ASSERT_TRUE(backTo(QStringLiteral("Input Ports")));
        // Marks the relay's record, so the GET for this port has to be sent after the page opens
        // rather than be left over from an earlier page.
        const qsizetype from = relay_->sent.size();
        ASSERT_TRUE(open({QStringLiteral("Port %1").arg(page.port)}));
        ASSERT_TRUE(waitTop(QStringLiteral("Port %1").arg(page.port)));
        const QByteArray read = QStringLiteral("GET /MEDIA/PORTS/VIDEO/I%1.*").arg(page.port).toUtf8();
        EXPECT_TRUE(pumpUntil([&] { return sent(read, from); })) << read.toStdString();
        // The cursor on the first entry once the type arrived.
        ASSERT_TRUE(pumpUntil([&] { return top().hovered == page.entries.first(); }, 5000))
            << top().hovered.toStdString();
        EXPECT_EQ(walkDown(), page.entries);
        shot(QStringLiteral("menuwalk-row29-input-port-%1").arg(page.port).toLatin1().constData());
    }

    // The DisplayPort input's status: no "5V present", its link rate and lanes.
    ASSERT_TRUE(open({"DisplayPort status"}));
    ASSERT_TRUE(waitTop(QStringLiteral("Port 5 Status")));
    pumpFor(800);
    const QStringList rows = walkDown();
    // Rows are matched by their starting caption: the DisplayPort page must omit 5V present and
    // Scrambling and show Lane counts.
    EXPECT_TRUE(rows.filter(QRegularExpression("^5V present")).isEmpty()) << rows.join(" | ").toStdString();
    EXPECT_FALSE(rows.filter(QRegularExpression("^Lane counts")).isEmpty()) << rows.join(" | ").toStdString();
    EXPECT_TRUE(rows.filter(QRegularExpression("^Scrambling")).isEmpty()) << rows.join(" | ").toStdString();
    EXPECT_EQ(valueRow("Signal present"), QStringLiteral("not present"));
    shot("menuwalk-row29-video-status-dp-no-signal");

    const std::string plugged = simControl(root_.path(), "source plug IB2/1 format=VIC16 link=hbr2 lanes=4");
    if (plugged.rfind("OK", 0) != 0) {
        GTEST_SKIP() << "no DisplayPort source on IB2/1 (" << plugged << ")";
    }
    // Read once, only for the failure message; the poll below reads the rate again each time.
    const QString rate = QString::fromStdString(qx3Value("/MEDIA/PORTS/VIDEO/I5/STATUS.DpLinkRate"));
    EXPECT_TRUE(waitValue("Signal present", QStringLiteral("present")));
    EXPECT_TRUE(pumpUntil(
        [&] {
            const QString now = QString::fromStdString(qx3Value("/MEDIA/PORTS/VIDEO/I5/STATUS.DpLinkRate"));
            // A daemon value of "-" is shown as Link lost; any other rate text must appear in the
            // row unchanged.
            return valueRow("Bandwidth") == (now == "-" ? QStringLiteral("Link lost") : now);
        },
        8000))
        << valueRow("Bandwidth").toStdString() << " vs " << rate.toStdString();
    const QString lanes = QString::fromStdString(qx3Value("/MEDIA/PORTS/VIDEO/I5/STATUS.DpLaneCount"));
    // The lane count follows the same rule: "-" from the daemon is shown as Link lost.
    EXPECT_TRUE(waitValue("Lane counts", lanes == "-" ? QStringLiteral("Link lost") : lanes));
    shot("menuwalk-row29-video-status-dp");
}

// Row 20: DisplayPort inputs, outputs 17 to 20 audio only.
class MenuWalkPortsRow20 : public MenuWalkPorts {
protected:
    std::string frame() const override { return "20"; }
};

TEST_F(MenuWalkPortsRow20, AudioOnlyOutputsOpenTheOutputAudioPage)
{
    startOnMainMenu();
    if (stopped()) {
        return;
    }
    ASSERT_TRUE(open({"Output Ports"}));
    ASSERT_TRUE(waitTop(QStringLiteral("Output Ports"), 5000, QStringLiteral("Port 1")));
    EXPECT_EQ(walkPorts(), ports(20));
    // U+1F507 is the mute glyph that walkPorts strips; on this row it marks the audio-only outputs
    // from 17 on.
    const QString muteGlyph = QString::fromUcs4(U"\U0001F507");
    ASSERT_TRUE(moveTo(QStringLiteral("Port 16")));
    // Port 16 must show no glyph, while Port 17 shows exactly its caption, a blank and the glyph.
    EXPECT_FALSE(top().hovered.contains(muteGlyph)) << top().hovered.toStdString();
    ASSERT_TRUE(moveTo(QStringLiteral("Port 17")));
    EXPECT_EQ(top().hovered, QStringLiteral("Port 17 ") + muteGlyph);
    pumpFor(500);
    shot("menuwalk-row20-output-ports");
    ASSERT_TRUE(key("Return"));
    ASSERT_TRUE(waitTop(QStringLiteral("Port 17"))) << top().title.toStdString();
    // Both titles are just the port name, so the page's class tells the audio-only page apart from
    // a normal output page.
    EXPECT_EQ(top().className, QStringLiteral("ScreenOutAudio"));
    shot("menuwalk-row20-output-audio-17");
    ASSERT_TRUE(backTo(QStringLiteral("Output Ports")));
    ASSERT_TRUE(moveTo(QStringLiteral("Port 16")));
    ASSERT_TRUE(key("Return"));
    ASSERT_TRUE(waitTop(QStringLiteral("Port 16")));
    EXPECT_EQ(top().className, QStringLiteral("ScreenOutputPort"));
}

} // namespace
