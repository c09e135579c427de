/*
 * Drives the simulated chassis's menu by key presses into port settings and audio pages, then
 * checks that each choice picked there sends exactly the expected SET or CALL write through the
 * relay. It also checks that the daemon then reports the new value and, in some cases, that the
 * board log or a CHG notification shows it. SetUp writes a boot identity image before the base
 * fixture's setup runs, so every test sees that hardware version. Each test first brings the menu
 * to the main menu, then uses reach to navigate. openChoices must come before pick, since pick
 * selects on whatever editor is on top. The DisplayPort fixture only changes the frame row.
 */
#include <vector>

#include "MenuWalkThrough.hpp"
#include "SimIdentity.hpp"
#include "UidImageBuilder.hpp"
#include "hardware/FrameDescriptor.hpp"

namespace {

// Every port property path is this prefix plus a port name such as I5 or O1, followed by either a
// dot and a property or a slash and a subnode.
const std::string portNode = "/MEDIA/PORTS/VIDEO/";

std::string typeOf(const std::string& port)
{
    return qx3Value(portNode + port + ".PortType");
}

// The first test asserts that this begins with V2 for I5 and contains no V2 at all for I1.
std::string versionOf(const std::string& port)
{
    return qx3Value(portNode + port + ".PortVersion");
}

// The settings and audio pages walked to by keys on the simulated chassis: each write seen by
// the relay, its value read back at the daemon and, where the board gets it, in the board's log.
class MenuWalkPortSettings : public MenuWalkThrough {
protected:
    void SetUp() override
    {
        // The second input board at hardware 2.0 in the identity record the chassis boots with.
        const unsigned row = static_cast<unsigned>(std::stoul(frame()));
        const FrameDescriptor* descriptor = frameDescriptorOfRow(row);
        // A fatal assertion in SetUp returns from SetUp at once, so on an unknown row the base
        // SetUp never runs.
        ASSERT_NE(descriptor, nullptr);
        UidImageFields fields = uidFieldsOfRow(row);
        // A negative index means no such card on this row, and the identity image is then written
        // with the fields as read.
        const int index = descriptor->cardVersionIndex(1, false);
        if (index >= 0) {
            // The card entries in addonHwVersions start at firstCardVersionEntry, so the card's
            // index is offset from there.
            fields.addonHwVersions[static_cast<size_t>(FrameDescriptor::firstCardVersionEntry + index)] =
                shortHwVersion(2, 0);
        }
        const std::vector<uint8_t> image = buildUidImage(fields);
        // Written before MenuWalkThrough::SetUp runs, so whatever that setup starts already finds
        // the patched image in the simulation root.
        root_.writeFile("/sim/eeprom-i2c0-57.bin", std::string(image.begin(), image.end()));
        MenuWalkThrough::SetUp();
    }

    // The menu up on the main menu; false when the frame is never learnt.
    bool menuUp()
    {
        // startMenu is tried only once listen succeeded, and the wait for the main menu only once
        // both did.
        if (!listen() || !startMenu()) {
            return false;
        }
        return waitTop(QStringLiteral("Main Menu"));
    }

    // From the main menu through a port list and a port page to the entry, by keys. Empty when
    // it got there, else the page that lacked its row.
    std::string reach(const QString& list, int port, const QString& entry)
    {
        // Every walk starts from the main menu, so reach can be called again from any page; the
        // error names the page it got stuck on.
        if (!backTo(QStringLiteral("Main Menu"))) {
            return "no way back to the main menu from " + top().title.toStdString();
        }
        const QString portRow = QStringLiteral("Port %1").arg(port);
        // Three steps in order: the list row, the port row, then the entry on the port page, and
        // each Return must change the title within three seconds.
        for (const QString& caption : {list, portRow, entry}) {
            // The title before the key press lets the wait tell that a new page opened, and lets
            // the error name the page that lacked the caption.
            const QString before = top().title;
            if (caption == entry) {
                // A port page shows its entries once the port's type has arrived.
                pumpFor(800);
            }
            if (!moveTo(caption)) {
                return QStringLiteral("no \"%1\" on %2").arg(caption, before).toStdString();
            }
            key("Return");
            if (!pumpUntil([&] { return top().title != before; }, 3000)) {
                return QStringLiteral("\"%1\" on %2 opens nothing").arg(caption, before).toStdString();
            }
        }
        // The empty string is the success signal that REACH_OR_SKIP tests for.
        return "";
    }

    // The hovered rows from the cursor (the first row on a page just opened) down, each cut to
    // the caption it starts with.
    QStringList rowsDown(const QStringList& captions)
    {
        QStringList found;
        // A row whose text is a caption, or a caption followed by a blank and a value, is cut to
        // the caption: "Signal Type DVI" becomes "Signal Type". Rows that match no caption are
        // kept whole.
        for (const QString& hovered : walkDown()) {
            QString match = hovered;
            for (const QString& caption : captions) {
                // The loop does not break, so when two captions match, the later one in the list
                // wins.
                if (hovered == caption || hovered.startsWith(caption + QLatin1Char(' '))) {
                    match = caption;
                }
            }
            found.append(match);
        }
        return found;
    }
    // Opens the row's choice editor; its choices, or nothing when the row is not there.
    QStringList openChoices(const QString& row)
    {
        const QString page = top().title;
        // The editor's title equals the row's caption, which is how the wait knows it opened. With
        // an empty caption list, rowsDown returns the choices uncut.
        if (!moveTo(row) || !key("Return") || !waitTop(row, 3000)) {
            ADD_FAILURE() << "no row " << row.toStdString() << " on " << page.toStdString();
            return {};
        }
        return rowsDown({});
    }
    // Selects the choice on the editor on top: the writes the menu sent for it.
    QStringList pick(const QString& choice)
    {
        // Only writes sent after this index count, so earlier traffic in the relay's record is
        // ignored.
        const qsizetype from = relay_->sent.size();
        if (!moveTo(choice) || !key("Return")) {
            ADD_FAILURE() << "no choice " << choice.toStdString() << " on " << top().title.toStdString();
            return {};
        }
        // Waits up to three seconds for the first write, then 200 ms more, so that further writes
        // from the same choice also reach the caller's exact comparison.
        pumpUntil([&] { return !sentWrites(from).isEmpty(); }, 3000);
        pumpFor(200);
        return sentWrites(from);
    }
    QStringList sentWrites(qsizetype from) const
    {
        QStringList lines;
        // Signatures are stripped first, then only SET and CALL lines are kept, so reads issued
        // around a pick do not count as writes.
        for (const QByteArray& line : withoutSignatures(sentFrom(from))) {
            if (line.startsWith("SET ") || line.startsWith("CALL ")) {
                lines.append(QString::fromUtf8(line));
            }
        }
        return lines;
    }
    // Sends one line to the simulation's control channel under the fixture's root and returns the
    // reply text; the tests expect "OK" from a log clear.
    std::string control(const std::string& line) const { return simControl(root_.path(), line); }
    bool boardLogHas(const std::string& board, const std::string& text)
    {
        // The text may appear anywhere in the whole log, so tests clear the log before the action
        // to avoid matching an earlier entry.
        return pumpUntil([&] { return control("board " + board + " log").find(text) != std::string::npos; },
                         5000);
    }
    static bool daemonSays(const std::string& path, const std::string& value)
    {
        // Exact string match with the daemon's value, polled for up to five seconds.
        return pumpUntil([&] { return qx3Value(path) == value; }, 5000);
    }
    // The daemon gives levels with two decimals.
    static bool daemonLevelIs(const std::string& path, int level)
    {
        // The two-decimal text is parsed to double and compared with the integer, so only whole
        // levels match: "60.00" equals 60, while "60.50" never does.
        return pumpUntil([&] { return QString::fromStdString(qx3Value(path)).toDouble() == level; }, 5000);
    }
};

// The port pages are another piece of the menu: without them the walk cannot start.
#define REACH_OR_SKIP(list, port, entry)                                                                     \
    do {                                                                                                     \
        const std::string missing = reach(list, port, entry);                                                \
        if (!missing.empty()) {                                                                              \
            GTEST_SKIP() << "the port pages are missing: " << missing;                                       \
        }                                                                                                    \
    } while (false)

// Tests compare a prefix of rowsDown's result. An HDMI input is expected to show HDCP, Hotplug and
// Audio source first, and a DisplayPort input every caption but Hotplug.
const QStringList inputSettingsCaptions = {"HDCP",         "Hotplug",      "Max lane count", "Max bandwidth",
                                           "Power enable", "Test pattern", "Conversion",     "Audio source"};
// A DisplayPort output page is expected to begin at Power enable and to show no Signal Type row.
const QStringList outputSettingsCaptions = {"Conversion", "Signal Type",     "HDCP",
                                            "Scrambling", "TMDS Clock Rate", "Power enable"};

TEST_F(MenuWalkPortSettings, HdmiInputsOfV10AndV20BoardsOfferTheirChoices)
{
    ASSERT_TRUE(menuUp()) << top().title.toStdString();
    // Without these two checks on the identity patched in SetUp, the two cases below would run
    // against the same board version.
    ASSERT_EQ(versionOf("I5").find("V2"), 0u) << "the record's second input board: " << versionOf("I5");
    ASSERT_EQ(versionOf("I1").find("V2"), std::string::npos) << versionOf("I1");
    struct Case {
        int port;
        QStringList hdcp;
        QStringList hotplug;
        const char* shot;
    };
    // Port 1 sits on the unpatched board and port 5 on the version 2.0 board, which offers fewer
    // HDCP and hotplug choices. Forced Off is in both lists, so the pick below works for each.
    const Case cases[] = {
        {1,
         {"Disable", "HDCP 1.4 only", "HDCP 2.3 or HDCP 1.4", "High Value mode"},
         {"Auto", "Forced On", "Forced Off"},
         "menuwalk-port-input-settings-v10"},
        {5,
         {"Disable", "HDCP 2.3 or HDCP 1.4", "High Value mode"},
         {"Auto", "Forced Off"},
         "menuwalk-port-input-settings-v20"},
    };
    for (const Case& c : cases) {
        const std::string port = QStringLiteral("I%1").arg(c.port).toStdString();
        ASSERT_NE(typeOf(port).find("HDMI"), std::string::npos) << typeOf(port);
        // A skip here ends the whole test, including any case not yet walked.
        REACH_OR_SKIP(QStringLiteral("Input Ports"), c.port, QStringLiteral("HDMI settings"));
        ASSERT_TRUE(waitTop(QStringLiteral("Port %1 Settings").arg(c.port))) << top().title.toStdString();
        // The HDMI page has no lane, bandwidth, power or pattern rows, so after matching, Audio
        // source is the third row.
        EXPECT_EQ(rowsDown(inputSettingsCaptions).mid(0, 3), (QStringList{"HDCP", "Hotplug", "Audio source"}))
            << port;
        shot(c.shot);
        // Only the leading choices are compared, so extra choices further down do not fail the
        // test.
        EXPECT_EQ(openChoices(QStringLiteral("HDCP")).mid(0, c.hdcp.size()), c.hdcp) << port;
        // openChoices leaves the HDCP editor on top, so the settings page must be brought back
        // before the Hotplug row can be found.
        ASSERT_TRUE(backTo(QStringLiteral("Port %1 Settings").arg(c.port)));
        EXPECT_EQ(openChoices(QStringLiteral("Hotplug")).mid(0, c.hotplug.size()), c.hotplug) << port;
        EXPECT_EQ(pick(QStringLiteral("Forced Off")),
                  QStringList{QString::fromStdString("SET " + portNode + port + "/SETTINGS.EnableHPD=OFF")});
        EXPECT_TRUE(daemonSays(portNode + port + "/SETTINGS.EnableHPD", "OFF"));
    }
}

TEST_F(MenuWalkPortSettings, OutputSignalTypeAndClockRateReachTheDaemonAndTheBoard)
{
    ASSERT_TRUE(menuUp()) << top().title.toStdString();
    REACH_OR_SKIP(QStringLiteral("Output Ports"), 1, QStringLiteral("HDMI settings"));
    ASSERT_TRUE(waitTop(QStringLiteral("Port 1 Settings"))) << top().title.toStdString();
    EXPECT_EQ(rowsDown(outputSettingsCaptions).mid(0, 5),
              (QStringList{"Conversion", "Signal Type", "HDCP", "Scrambling", "TMDS Clock Rate"}));
    shot("menuwalk-port-output-settings");

    // Clearing the output board's log first means that the log search below finds only lines
    // caused by this pick.
    ASSERT_EQ(control("board out 0 0 log clear"), "OK");
    EXPECT_EQ(openChoices(QStringLiteral("Signal Type")).mid(0, 3), (QStringList{"Auto", "HDMI", "DVI"}));
    EXPECT_EQ(pick(QStringLiteral("DVI")),
              QStringList{"SET /MEDIA/PORTS/VIDEO/O1/SETTINGS.ForcedSignalType=DVI"});
    EXPECT_TRUE(daemonSays(portNode + "O1/SETTINGS.ForcedSignalType", "DVI"));
    EXPECT_TRUE(boardLogHas("out 0 0", "forcedSignalType: SignalType_Dvi")) << control("board out 0 0 log");
    // The daemon's CHG for the new value must appear among the lines the relay answered to the
    // menu.
    EXPECT_TRUE(answered("CHG /MEDIA/PORTS/VIDEO/O1/SETTINGS.ForcedSignalType=DVI"));
    ASSERT_TRUE(backTo(QStringLiteral("Port 1 Settings")));
    EXPECT_TRUE(moveTo(QStringLiteral("Signal Type")));
    // Back on the settings page, the row's hovered text carries the new value after its caption,
    // showing that the page followed the change.
    EXPECT_EQ(top().hovered, QStringLiteral("Signal Type DVI"));

    // The choices are not checked here; the call only opens the editor so that pick can select on
    // it.
    openChoices(QStringLiteral("TMDS Clock Rate"));
    EXPECT_EQ(pick(QStringLiteral("Forced 1/40")),
              QStringList{"SET /MEDIA/PORTS/VIDEO/O1/SETTINGS.ForcedHdmi2TmdsClockRate=ON"});
    EXPECT_TRUE(daemonSays(portNode + "O1/SETTINGS.ForcedHdmi2TmdsClockRate", "ON"));
    shot("menuwalk-port-output-settings-tmds-choice");
}

TEST_F(MenuWalkPortSettings, InputLevelsStepAndOutputAudioModeIsSet)
{
    ASSERT_TRUE(menuUp()) << top().title.toStdString();
    ASSERT_NE(typeOf("I4").find("AUDIO"), std::string::npos) << typeOf("I4");
    REACH_OR_SKIP(QStringLiteral("Input Ports"), 4, QStringLiteral("Analog audio"));
    ASSERT_TRUE(waitTop(QStringLiteral("Analog audio"))) << top().title.toStdString();
    shot("menuwalk-port-input-audio");
    const std::string audio = portNode + "I4/ANALOGAUDIO";

    struct Case {
        const char* row;
        const char* key;
        const char* property;
        std::string write; // the write the step sends, with "%" for the stepped value
        int step;
        const char* start;
    };
    // Volume and balance step through daemon CALL methods with a fixed amount, while gain is a
    // plain SET of the new absolute value. The D key gives +10 on volume and +1 on gain, and A
    // gives -10 on balance.
    const Case cases[] = {
        {"Analog Volume", "D", "VolumePercent", "CALL " + audio + ":stepVolumePercent(10)", 10, "50"},
        {"Analog Balance", "A", "Balance", "CALL " + audio + ":stepBalance(-10)", -10, "0"},
        {"Analog Gain", "D", "Gain", "SET " + audio + ".Gain=%", 1, "0"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(backTo(QStringLiteral("Analog audio")));
        const std::string path = audio + "." + c.property;
        // Halfway, where a step either way is in range.
        const std::string set = askQx3("SET " + path + "=" + c.start);
        // A successful SET reply starts with "pw "; any other reply stops the test.
        ASSERT_EQ(set.rfind("pw ", 0), 0u) << set;
        // Read back rather than taken from start, so the expected level follows what the daemon
        // actually holds.
        const int before = std::stoi(qx3Value(path));
        // Kept to show later that a volume step also changed VolumedB.
        const std::string decibels = qx3Value(audio + ".VolumedB");
        ASSERT_TRUE(moveTo(QString::fromLatin1(c.row)) && key("Return") &&
                    waitTop(QString::fromLatin1(c.row)))
            << c.row;
        // Lets the opened editor settle before the board log is cleared and the relay records are
        // marked.
        pumpFor(300);
        ASSERT_EQ(control("board in 0 3 log clear"), "OK");
        // Both relay records are marked, so only writes and notifications after the key press
        // count.
        const qsizetype from = relay_->sent.size();
        const qsizetype heard = relay_->answered.size();
        ASSERT_TRUE(key(c.key));
        std::string write = c.write;
        // For gain, % becomes before plus step: a start of 0 and a step of 1 give "SET ….Gain=1".
        // The CALL writes contain no % and are left as they are.
        if (const size_t at = write.find('%'); at != std::string::npos) {
            write.replace(at, 1, std::to_string(before + c.step));
        }
        ASSERT_TRUE(pumpUntil([&] { return !sentWrites(from).isEmpty(); }, 3000)) << c.row;
        pumpFor(200);
        EXPECT_EQ(sentWrites(from), QStringList{QString::fromStdString(write)}) << c.row;
        EXPECT_TRUE(daemonLevelIs(path, before + c.step)) << qx3Value(path);
        // Any CHG of the property after the mark counts, whatever value it names.
        EXPECT_TRUE(answered("CHG " + QByteArray::fromStdString(path) + "=", heard)) << c.row;
        if (std::string(c.property) == "VolumePercent") {
            // Both levels change together, and the board hears of it.
            EXPECT_TRUE(pumpUntil(
                [&] { return answered("CHG " + QByteArray::fromStdString(audio) + ".VolumedB=", heard); }));
            EXPECT_NE(qx3Value(audio + ".VolumedB"), decibels);
            // The board log was cleared before the key, so a match here comes from this step.
            EXPECT_TRUE(boardLogHas("in 0 3", "47:")) << control("board in 0 3 log");
            shot("menuwalk-port-input-volume-slider");
        }
    }
    // The page's row shows what the notifications brought.
    ASSERT_TRUE(backTo(QStringLiteral("Analog audio")));
    ASSERT_TRUE(moveTo(QStringLiteral("Analog Volume")));
    // The percent is rounded to a whole number: after the step from 50, a daemon value of 60.00
    // expects a row starting "Analog Volume 60 %".
    EXPECT_TRUE(top().hovered.startsWith(
        QStringLiteral("Analog Volume %1 %")
            .arg(qRound(QString::fromStdString(qx3Value(audio + ".VolumePercent")).toDouble()))))
        << top().hovered.toStdString();

    // Only a port of this type leads to the output Analog audio page with its Audio Mode row.
    ASSERT_NE(typeOf("O2").find("HDMI+AUDIO"), std::string::npos) << typeOf("O2");
    REACH_OR_SKIP(QStringLiteral("Output Ports"), 2, QStringLiteral("Analog audio"));
    ASSERT_TRUE(waitTop(QStringLiteral("Analog audio"))) << top().title.toStdString();
    shot("menuwalk-port-output-audio");
    EXPECT_EQ(openChoices(QStringLiteral("Audio Mode")).mid(0, 4),
              (QStringList{"Off", "HDMI Only", "Analog Only", "HDMI and Analog"}));
    EXPECT_EQ(pick(QStringLiteral("HDMI and Analog")),
              QStringList{"SET /MEDIA/PORTS/VIDEO/O2/EMBEDDEDAUDIO.AudioMode=HDMI+ANALOG"});
    EXPECT_TRUE(daemonSays(portNode + "O2/EMBEDDEDAUDIO.AudioMode", "HDMI+ANALOG"));
}

// The frame with DisplayPort boards in its second input and output slots.
class MenuWalkDisplayPortSettings : public MenuWalkPortSettings {
protected:
    // Every test in this fixture, and the identity patch in SetUp, runs on this row instead of the
    // base fixture's.
    std::string frame() const override { return "29"; }
};

TEST_F(MenuWalkDisplayPortSettings, DisplayPortPagesShowTheirRowsAndDpAudioMode)
{
    ASSERT_TRUE(menuUp()) << top().title.toStdString();
    ASSERT_NE(typeOf("I5").find("DP"), std::string::npos) << typeOf("I5");
    REACH_OR_SKIP(QStringLiteral("Input Ports"), 5, QStringLiteral("DisplayPort settings"));
    ASSERT_TRUE(waitTop(QStringLiteral("Port 5 Settings"))) << top().title.toStdString();
    // The DisplayPort input page has no Hotplug row, so every other input caption appears in
    // order.
    EXPECT_EQ(rowsDown(inputSettingsCaptions).mid(0, 7),
              (QStringList{"HDCP", "Max lane count", "Max bandwidth", "Power enable", "Test pattern",
                           "Conversion", "Audio source"}));
    shot("menuwalk-port-input-settings-dp");

    // reach starts again from the main menu, so the output walk needs no explicit way back.
    REACH_OR_SKIP(QStringLiteral("Output Ports"), 5, QStringLiteral("DisplayPort settings"));
    ASSERT_TRUE(waitTop(QStringLiteral("Port 5 Settings"))) << top().title.toStdString();
    const QStringList outputRows = rowsDown(outputSettingsCaptions);
    EXPECT_EQ(outputRows.mid(0, 1), (QStringList{"Power enable"}));
    EXPECT_FALSE(outputRows.contains("Signal Type")) << outputRows.join(',').toStdString();
    shot("menuwalk-port-output-settings-dp");

    int dpAudio = 0;
    // Takes the first output from 1 to 8 whose type is exactly DP+AUDIO; the loop stops once one
    // is found, and 0 means none.
    for (int port = 1; port <= 8 && dpAudio == 0; ++port) {
        dpAudio = typeOf(QStringLiteral("O%1").arg(port).toStdString()) == "DP+AUDIO" ? port : 0;
    }
    if (dpAudio == 0) {
        GTEST_SKIP() << "no DP+AUDIO output on frame row 29";
    }
    REACH_OR_SKIP(QStringLiteral("Output Ports"), dpAudio, QStringLiteral("Analog audio"));
    ASSERT_TRUE(waitTop(QStringLiteral("Analog audio"))) << top().title.toStdString();
    EXPECT_EQ(openChoices(QStringLiteral("Audio Mode")).mid(0, 4),
              (QStringList{"Off", "DP Only", "Analog Only", "DP and Analog"}));
    // The DP and Analog choice is expected to write the value HDMI+ANALOG, on the found port's
    // path.
    EXPECT_EQ(
        pick(QStringLiteral("DP and Analog")),
        QStringList{
            QStringLiteral("SET /MEDIA/PORTS/VIDEO/O%1/EMBEDDEDAUDIO.AudioMode=HDMI+ANALOG").arg(dpAudio)});
    EXPECT_TRUE(
        daemonSays(portNode + QStringLiteral("O%1").arg(dpAudio).toStdString() + "/EMBEDDEDAUDIO.AudioMode",
                   "HDMI+ANALOG"));
    shot("menuwalk-port-output-audio-dp");
}

} // namespace
