/*
 * Tests the input and output port lists and the port pages they open. It covers how a status token
 * lights a row's six glyphs, how lists are built once per identified frame, how glyphs follow the
 * status property as read and as changed, and how a port page's entries follow the port type it
 * reads. Most tests build the menu for a frame row through MenuPagesFixture, open pages by row
 * caption and check the lines the fake server receives. Others make pages directly on a
 * HostWindow. PNG grabs show that pages draw, and one test checks that two glyph update strategies
 * draw the same picture.
 */
#include "screens/PortPages.hpp"

#include <QImage>

#include "MenuPagesFixture.hpp"
#include "core/Qx3Property.hpp"
#include "screens/AudioPages.hpp"
#include "screens/Glyphs.hpp"
#include "screens/StyledLabel.hpp"
#include "screens/VideoStatusPage.hpp"

namespace {

using Lit = ScreenInOutPorts::GlyphStates;

// Read together, the cases light each of the first four glyphs from two bits of the byte. 30
// lights only HDCP, C0 only audio, 0C only signal and 03 only connected, while AA sets one bit of
// each pair and lights none. The letter lights muted and locked for U, muted for M, locked for L,
// and neither for T or X.
TEST(PortStatusTokens, LightTheGlyphsOfTheirBits)
{
    struct Case {
        const char* token;
        Lit lit; // HDCP, audio, signal, connected, muted, locked
    };
    const Case cases[] = {
        {"UFF", {1, 1, 1, 1, 1, 1}},
        {"U3F", {1, 0, 1, 1, 1, 1}},
        {"T00", {0, 0, 0, 0, 0, 0}},
        {"M-", {0, 0, 0, 0, 1, 0}},
        {"L0C", {0, 0, 1, 0, 0, 1}},
        {"TAA", {0, 0, 0, 0, 0, 0}}, // every fact known and false
        {"T03", {0, 0, 0, 1, 0, 0}},
        {"Tc0", {0, 1, 0, 0, 0, 0}},
        {"M30", {1, 0, 0, 0, 1, 0}},
        // Bad input: the letter still counts, the byte reads as nothing known.
        {"X", {0, 0, 0, 0, 0, 0}},
        {"U", {0, 0, 0, 0, 1, 1}},
        {"TZZ", {0, 0, 0, 0, 0, 0}},
        {"T-", {0, 0, 0, 0, 0, 0}},
        {"U-FF", {0, 0, 0, 0, 1, 1}},
        {"TF", {0, 0, 0, 0, 0, 0}},
        {"T+F", {0, 0, 0, 0, 0, 0}},
        {"T F", {0, 0, 0, 0, 0, 0}},
        {"Tx3", {0, 0, 0, 0, 0, 0}},
        {"T0xF", {0, 0, 0, 0, 0, 0}},
        {"", {0, 0, 0, 0, 0, 0}},
        // Only the last two characters are the byte.
        {"L12FF", {1, 1, 1, 1, 0, 1}},
    };
    for (const Case& c : cases) {
        // The token is streamed with the failure so the failing case can be named.
        EXPECT_EQ(ScreenInOutPorts::glyphStatesOf(QString::fromLatin1(c.token)), c.lit) << c.token;
    }
}

class PortPages : public MenuPagesFixture {
protected:
    // Finds the list through the main menu's row caption. qobject_cast gives null if that row's
    // target is some other kind of page.
    ScreenInOutPorts* list(bool inputs) const
    {
        return qobject_cast<ScreenInOutPorts*>(
            rowOf(pool->rootPage(), inputs ? "Input Ports" : "Output Ports")->target());
    }
    // The captions the page shows, as drawn.
    static QStringList shownCaptions(ScreenData* page)
    {
        QStringList found;
        // Rows whose caption label is hidden are skipped, so entries hidden for the current port
        // type do not count.
        for (DataLine* row : page->entries()) {
            if (!row->captionLabel()->isHidden()) {
                found.append(row->captionLabel()->text());
            }
        }
        return found;
    }
    static QString hoveredCaption(ScreenData* page)
    {
        for (DataLine* row : page->entries()) {
            if (page->items().current() == row->group()) {
                return row->captionLabel()->text();
            }
        }
        // Empty when the cursor is on no entry, e.g. on Back. This matches expected.value(0) for a
        // type that shows no entries.
        return QString();
    }
    // Per row, "1" lit, "0" unlit, "." not set yet, six characters each.
    static QStringList glyphStates(const ScreenInOutPorts* page)
    {
        QStringList rows;
        for (const std::vector<StyledLabel*>& glyphs : page->glyphLabels()) {
            QString states;
            for (StyledLabel* glyph : glyphs) {
                // An invalid property means the glyph was never given a state, which glyphStates
                // shows as '.'.
                const QVariant active = glyph->property("active");
                states += !active.isValid() ? QLatin1Char('.')
                          : active.toBool() ? QLatin1Char('1')
                                            : QLatin1Char('0');
            }
            rows.append(states);
        }
        return rows;
    }
    static QStringList glyphTexts(const ScreenInOutPorts* page, size_t row)
    {
        QStringList texts;
        // The row index is not bounds-checked; callers pass rows that exist.
        for (StyledLabel* glyph : page->glyphLabels()[row]) {
            texts.append(glyph->text());
        }
        return texts;
    }
};

TEST_F(PortPages, ListsNameEveryPortOfTheFrameWithItsId)
{
    build(1);
    for (bool inputs : {true, false}) {
        ScreenInOutPorts* page = list(inputs);
        // Frame row 1 gives 8 ports on each side.
        ASSERT_EQ(page->entries().size(), 8);
        const QString prefix = inputs ? "/I" : "/O";
        for (int i = 0; i < 8; ++i) {
            DataLine* row = page->entries()[i];
            EXPECT_EQ(row->caption(), QStringLiteral("Port %1").arg(i + 1));
            // The id is "/I" or "/O" plus the 1-based port number, e.g. "/I3" for the third input.
            EXPECT_EQ(row->portId(), prefix + QString::number(i + 1));
            EXPECT_TRUE(row->hasFixedPortId());
        }
        EXPECT_EQ(glyphTexts(page, 0), QStringList({Glyph::text(Glyph::Key), Glyph::text(Glyph::Music),
                                                    Glyph::text(Glyph::Signal), Glyph::text(Glyph::Plug),
                                                    Glyph::text(Glyph::EyeSlash), Glyph::text(Glyph::Lock)}));
        EXPECT_EQ(page->statusProperty()->path(),
                  inputs ? "/MEDIA/XP/VIDEO.SourcePortStatus" : "/MEDIA/XP/VIDEO.DestinationPortStatus");
        // Before the first status every glyph is white: the property is not set.
        EXPECT_EQ(glyphStates(page).first(), "......");
    }
    // A later identification (a reconnection) builds nothing again.
    ScreenInputPort* portPage = list(true)->inputPortPage();
    // A second identification of the frame must reuse the lists' rows and the port page, not
    // rebuild them.
    identify(1, 11);
    EXPECT_EQ(list(true)->entries().size(), 8);
    EXPECT_EQ(list(true)->inputPortPage(), portPage);
}

TEST_F(PortPages, ListWithoutAFrameOffersOnlyBack)
{
    HostWindow host;
    VariantManager unidentified(client.get());
    ScreenInOutPorts page(&host, true, client.get(), &unidentified);
    // Identifying with a variant manager that knows no frame makes no rows and no port page, and
    // the cursor falls back to Back.
    page.variantIdentified();
    EXPECT_TRUE(page.entries().isEmpty());
    EXPECT_EQ(page.inputPortPage(), nullptr);
    EXPECT_EQ(page.items().current(), page.backItem());
}

TEST_F(PortPages, GlyphsFollowTheStatusReadAndItsChanges)
{
    // Set before build, so the status the list reads on opening already holds five tokens.
    peer->values["/MEDIA/XP/VIDEO.SourcePortStatus"] = "UFF;U3F;T00;M-;L0C;";
    build(1);
    // Marks where the lines sent by opening the list start.
    const qsizetype from = peer->lines.size();
    ASSERT_TRUE(open({"Input Ports"}));
    ScreenInOutPorts* page = list(true);
    // Waits on row 5 because it takes the last token.
    ASSERT_TRUE(QTest::qWaitFor([&] { return glyphStates(page)[4] == "001001"; }, 5000));
    EXPECT_TRUE(linesFrom(from).contains("GET /MEDIA/XP/VIDEO.SourcePortStatus"));
    EXPECT_TRUE(linesFrom(from).contains("OPEN /MEDIA/XP/VIDEO"));
    // Fewer tokens than rows: the rows past them keep their glyphs.
    EXPECT_EQ(glyphStates(page),
              QStringList({"111111", "101111", "000000", "000010", "001001", "......", "......", "......"}));
    // A lit glyph is drawn white and an unlit one grey.
    EXPECT_EQ(page->glyphLabels()[0][0]->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_EQ(page->glyphLabels()[2][0]->palette().color(QPalette::WindowText),
              QColor(QStringLiteral("grey")));
    EXPECT_FALSE(ScreenTesting::grabPng(top(), "page-input-ports-status").isEmpty());

    // More tokens than rows (the daemon's frame may have more ports), bad tokens, no ";" at all.
    QStringList many(49, "TFF");
    many[1] = "X";
    many[2] = "TZZ";
    many[3] = "T-";
    peer->send("CHG /MEDIA/XP/VIDEO.SourcePortStatus=" + many.join(';') + ";;");
    ASSERT_TRUE(QTest::qWaitFor([&] { return glyphStates(page)[7] == "111100"; }, 5000));
    EXPECT_EQ(glyphStates(page),
              QStringList({"111100", "000000", "000000", "000000", "111100", "111100", "111100", "111100"}));
    // A single token with no ";" still updates row 0.
    peer->send("CHG /MEDIA/XP/VIDEO.SourcePortStatus=L0C");
    ASSERT_TRUE(QTest::qWaitFor([&] { return glyphStates(page)[0] == "001001"; }, 5000));
    // Another list's status is not this list's.
    peer->send("CHG /MEDIA/XP/VIDEO.DestinationPortStatus=UFF;UFF;");
    QTest::qWait(50);
    // The destination status is ignored by the input list, so row 1 keeps the state from the last
    // source status.
    EXPECT_EQ(glyphStates(page)[1], "000000");
}

TEST_F(PortPages, AudioOnlyOutputsShowTheirThreeGlyphsAndOpenTheAudioPage)
{
    // Frame row 20 gives 20 outputs, and Port 17 is an audio-only output.
    build(20);
    ScreenInOutPorts* page = list(false);
    ASSERT_EQ(page->entries().size(), 20);
    const QString none;
    // An audio-only row draws only the music, speaker-muted and lock glyphs and leaves the others
    // blank. A video row shows the eye-slash at the same place.
    EXPECT_EQ(glyphTexts(page, 16),
              QStringList({none, Glyph::text(Glyph::Music), none, none, Glyph::text(Glyph::SpeakerMuted),
                           Glyph::text(Glyph::Lock)}));
    EXPECT_EQ(glyphTexts(page, 15)[4], Glyph::text(Glyph::EyeSlash));
    EXPECT_EQ(page->entries()[16]->target(), page->outputAudioPage());
    EXPECT_EQ(page->entries()[15]->target(), page->outputPortPage());
    EXPECT_EQ(page->outputPortPage()->audioPage(), page->outputAudioPage());

    // Sixteen "TFF" tokens cover ports 1 to 16, so ports 17 to 20 get UFF, T00, M- and L-. UFF
    // still sets all six states on the audio-only row, even for its blank glyphs.
    peer->values["/MEDIA/XP/VIDEO.DestinationPortStatus"] = QString("TFF;").repeated(16) + "UFF;T00;M-;L-;";
    ASSERT_TRUE(open({"Output Ports"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return glyphStates(page)[19] == "000001"; }, 5000));
    EXPECT_EQ(glyphStates(page)[16], "111111");
    // Moves the cursor to row 18 before the grab, so the picture shows the cursor on an audio-only
    // row.
    ASSERT_TRUE(cursorTo(page->entries()[17]->group()));
    EXPECT_FALSE(ScreenTesting::grabPng(top(), "page-output-ports-audio-only").isEmpty());
    // Opening an audio-only row shows the audio page, titled with the port.
    ASSERT_TRUE(open({"Port 17"}));
    EXPECT_EQ(top(), page->outputAudioPage());
    EXPECT_EQ(top()->titleLabel()->text(), "PORT 17");
}

TEST_F(PortPages, EntriesFollowThePortTypeOfEachSide)
{
    build(1);
    ScreenInputPort* in = list(true)->inputPortPage();
    ScreenOutputPort* out = list(false)->outputPortPage();
    struct Case {
        const char* type;
        QStringList input;
        QStringList output;
    };
    const QStringList hdmi{"HDMI status", "HDMI settings"};
    const QStringList dp{"DisplayPort status", "DisplayPort settings"};
    const std::vector<Case> cases = {
        {"HDMI", hdmi, hdmi},
        {"HDMI+AUDIO", hdmi + QStringList{"Analog audio"}, hdmi + QStringList{"Analog audio"}},
        {"DP", dp, dp},
        {"DP+AUDIO", dp + QStringList{"Analog audio"}, dp + QStringList{"Analog audio"}},
        {"AUDIO", {"Analog audio"}, {"Analog audio"}},
        // A port without media, or a type nobody knows: only Back.
        {"", {}, {}},
        {"SDI", {}, {}},
    };
    for (const Case& c : cases) {
        for (ScreenData* page : std::initializer_list<ScreenData*>{in, out}) {
            // The id "/X3" makes the "X3" key below this page's own port type.
            page->setPortId("/X3");
            page->updateValue("/MEDIA/PORTS/VIDEO/X3.PortType", QString::fromLatin1(c.type));
            const QStringList& expected = page == in ? c.input : c.output;
            EXPECT_EQ(shownCaptions(page), expected) << c.type;
            // The cursor on the first shown entry, else on Back.
            EXPECT_EQ(hoveredCaption(page), expected.value(0)) << c.type;
            if (expected.isEmpty()) {
                EXPECT_EQ(page->items().current(), page->backItem()) << c.type;
            }
        }
    }
    // The version reaches the child pages and leaves the entries alone.
    in->updateValue("/MEDIA/PORTS/VIDEO/I1.PortType", "DP+AUDIO");
    // The type and version reach the status page without changing the entries the type set.
    in->updateValue("/MEDIA/PORTS/VIDEO/I1.PortVersion", "V20");
    EXPECT_EQ(in->statusPage()->type(), "DP+AUDIO");
    EXPECT_EQ(in->statusPage()->version(), "V20");
    EXPECT_TRUE(in->statusPage()->isInput());
    EXPECT_EQ(shownCaptions(in), dp + QStringList{"Analog audio"});
    out->updateValue("/MEDIA/PORTS/VIDEO/O1.PortVersion", "V10");
    EXPECT_FALSE(out->statusPage()->isInput());
    EXPECT_EQ(out->statusPage()->version(), "V10");
    // Other keys change nothing.
    in->updateValue("/MEDIA/PORTS/VIDEO/I1.PortName", "HDMI");
    EXPECT_EQ(shownCaptions(in), dp + QStringList{"Analog audio"});

    // An output page made without an audio page has two entries whatever the type.
    HostWindow host;
    // Made with a null audio page, this output page never offers the analog audio entry.
    ScreenOutputPort bare(&host, nullptr, client.get());
    bare.updateValue("/MEDIA/PORTS/VIDEO/O1.PortType", "HDMI+AUDIO");
    EXPECT_EQ(shownCaptions(&bare), hdmi);
}

TEST_F(PortPages, APortPageWaitsForItsOwnPortsType)
{
    QMap<QString, QString>& v = peer->values;
    // Only ports 2 and 5 get types, so each opening must read its own port's node.
    v["/MEDIA/PORTS/VIDEO/I2.PortType"] = "HDMI";
    v["/MEDIA/PORTS/VIDEO/I2.PortVersion"] = "V10";
    v["/MEDIA/PORTS/VIDEO/I5.PortType"] = "DP+AUDIO";
    v["/MEDIA/PORTS/VIDEO/I5.PortVersion"] = "V20";
    build(1);
    ScreenInputPort* portPage = list(true)->inputPortPage();
    ASSERT_TRUE(open({"Input Ports", "Port 2"}));
    EXPECT_EQ(top(), portPage);
    EXPECT_EQ(top()->titleLabel()->text(), "PORT 2");
    // The entries appear only once port 2's type has been read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shownCaptions(portPage).isEmpty(); }, 5000));
    EXPECT_EQ(shownCaptions(portPage), QStringList({"HDMI status", "HDMI settings"}));
    EXPECT_FALSE(ScreenTesting::grabPng(top(), "page-input-port-hdmi").isEmpty());

    // Back to the list, so the same port page opens again for port 5.
    NavigationManager::instance().hide(top());
    const qsizetype from = peer->lines.size();
    ASSERT_TRUE(open({"Port 5"}));
    // Port 2's entries are gone before port 5's type arrives.
    EXPECT_TRUE(shownCaptions(portPage).isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shownCaptions(portPage).isEmpty(); }, 5000));
    EXPECT_EQ(shownCaptions(portPage),
              QStringList({"DisplayPort status", "DisplayPort settings", "Analog audio"}));
    EXPECT_EQ(hoveredCaption(portPage), "DisplayPort status");
    // Opening reads every key of the port's node with a wildcard and opens the node for changes.
    EXPECT_TRUE(linesFrom(from).contains("GET /MEDIA/PORTS/VIDEO/I5.*"));
    EXPECT_TRUE(linesFrom(from).contains("OPEN /MEDIA/PORTS/VIDEO/I5"));
    EXPECT_EQ(portPage->statusPage()->version(), "V20");
    EXPECT_FALSE(ScreenTesting::grabPng(top(), "page-input-port-dp-audio").isEmpty());

    // Back from an entry: the node is read again and the cursor goes to the first entry.
    // (The row keeps its first caption; its label shows the type.)
    ASSERT_TRUE(open({"xxx status"}));
    EXPECT_EQ(top(), portPage->statusPage());
    // Two steps down move the cursor from the first entry to the third.
    portPage->items().next();
    portPage->items().next();
    ASSERT_EQ(hoveredCaption(portPage), "Analog audio");
    const qsizetype back = peer->lines.size();
    // Returning from the status page reads the node again and puts the cursor back on the first
    // entry.
    NavigationManager::instance().hide(top());
    EXPECT_EQ(top(), portPage);
    EXPECT_TRUE(QTest::qWaitFor([&] { return hoveredCaption(portPage) == "DisplayPort status"; }, 5000));
    EXPECT_TRUE(linesFrom(back).contains("GET /MEDIA/PORTS/VIDEO/I5.*"));
}

TEST_F(PortPages, OutputPortPageConfiguresItsAudioPageToo)
{
    // The type is set before build, so the output page reads HDMI+AUDIO when port 2 opens.
    peer->values["/MEDIA/PORTS/VIDEO/O2.PortType"] = "HDMI+AUDIO";
    build(1);
    ScreenOutputPort* portPage = list(false)->outputPortPage();
    ASSERT_TRUE(open({"Output Ports", "Port 2"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownCaptions(portPage).size() == 3; }, 5000));
    EXPECT_EQ(shownCaptions(portPage), QStringList({"HDMI status", "HDMI settings", "Analog audio"}));
    EXPECT_EQ(portPage->statusPage()->type(), "HDMI+AUDIO");
    // The output page passes its type to the status page, marked as an output.
    EXPECT_FALSE(portPage->statusPage()->isInput());
    EXPECT_FALSE(ScreenTesting::grabPng(top(), "page-output-port-hdmi-audio").isEmpty());
}

// Skipping the re-polish of glyphs whose state stays must not change a pixel.
TEST_F(PortPages, RepolishingOnlyChangedGlyphsDrawsTheSamePicture)
{
    build(17);
    HostWindow host;
    ScreenInOutPorts changedOnly(&host, true, client.get(), variant.get());
    ScreenInOutPorts everyGlyph(&host, true, client.get(), variant.get());
    everyGlyph.setRepolishUnchanged(true);
    changedOnly.variantIdentified();
    everyGlyph.variantIdentified();
    // Frame row 17 gives 48 input rows here.
    ASSERT_EQ(changedOnly.glyphLabels().size(), 48U);
    const QString key = "/MEDIA/XP/VIDEO.SourcePortStatus";
    QStringList tokens(48, "T00");
    // The steps go from all rows unlit, to only row 3 changed, to rows 0, 1 and 3 changed, to a
    // single token that changes row 0 alone, so most glyphs keep their state between steps.
    const QStringList statuses = {
        tokens.join(';'),
        (tokens.mid(0, 3) + QStringList{"UFF"} + tokens.mid(4)).join(';'),
        (QStringList{"M-", "L0C"} + tokens.mid(2, 1) + QStringList{"U3F"} + tokens.mid(4)).join(';'),
        "TFF;",
    };
    int step = 0;
    for (const QString& status : statuses) {
        changedOnly.updateValue(key, status);
        everyGlyph.updateValue(key, status);
        for (ScreenInOutPorts* page : {&changedOnly, &everyGlyph}) {
            // Each page gets the full screen size before the grab, so the two pictures match in
            // size.
            page->setGeometry(0, 0, Screen::Width, Screen::Height);
            page->show();
        }
        const QString a =
            ScreenTesting::grabPng(&changedOnly, QStringLiteral("glyphs-changed-only-%1").arg(step));
        const QString b = ScreenTesting::grabPng(&everyGlyph, QStringLiteral("glyphs-every-%1").arg(step));
        ASSERT_FALSE(a.isEmpty());
        ASSERT_FALSE(b.isEmpty());
        EXPECT_EQ(QImage(a), QImage(b)) << "status " << step;
        ++step;
    }
}

} // namespace
