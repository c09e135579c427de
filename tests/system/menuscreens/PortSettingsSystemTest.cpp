/*
 * Runs system tests of the port settings and audio pages against a simulated chassis daemon. The
 * daemon is reached through a relay that records what the client sends (`sent`) and what comes
 * back (`answered`). SetUp patches the chassis identity image, starts the daemon and connects a
 * Qx3Manager to the relay's port. It then builds the screen pool and creates the four pages. Each
 * test opens a page, moves its cursor by key presses and edits a row in the shared choose or
 * slider editor. It then checks the relay's writes, the daemon's read-back value, sometimes a
 * board log, and the page's labels. After every key press the slide animation is jumped to its
 * end, so the screen on top of the navigation stack is settled before the next step.
 */
#include <gtest/gtest.h>

#include <QPropertyAnimation>
#include <QTest>
#include <iostream>
#include <memory>
#include <vector>

#include "PageRows.hpp"
#include "QtEventLoop.hpp"
#include "RecordingQx3Relay.hpp"
#include "ScreenTesting.hpp"
#include "SimControlClient.hpp"
#include "SimDaemon.hpp"
#include "SimIdentity.hpp"
#include "TempRoot.hpp"
#include "TestMain.hpp"
#include "UidImageBuilder.hpp"
#include "VethNetwork.hpp"
#include "core/PresetManager.hpp"
#include "core/PropertyCatalogue.hpp"
#include "core/Qx3Manager.hpp"
#include "core/Qx3Property.hpp"
#include "core/VariantManager.hpp"
#include "hardware/FrameDescriptor.hpp"
#include "screens/AudioPages.hpp"
#include "screens/ItemLabel.hpp"
#include "screens/ItemSlider.hpp"
#include "screens/NavigationManager.hpp"
#include "screens/Pool.hpp"
#include "screens/PropertyDisplayLabels.hpp"
#include "screens/ScreenChoose.hpp"
#include "screens/ScreenSlider.hpp"
#include "screens/StyledLabel.hpp"
#include "screens/VideoSettingsPages.hpp"

namespace {

// Prefix of the daemon's video port nodes; a port such as "I1" or a subnode such as "O1/SETTINGS"
// is appended to it.
const std::string portNode = "/MEDIA/PORTS/VIDEO/";

// The port settings and audio pages on the simulated chassis, opened as their port page opens
// them and edited by keys: each write seen by the relay, its value read back at the daemon and,
// where the board gets it, in the board's log. The chassis' second input board is hardware 2.0.
class PortSettingsSystemTest : public testing::Test {
protected:
    // Runs once before the suite's tests, so the application object and the property catalogue
    // exist before any fixture builds screens.
    static void SetUpTestSuite()
    {
        ScreenTesting::app();
        initPropertyCatalogue();
    }

    // Row of the frame tables that the identity image, the frame descriptor and the daemon's
    // ZR2S_SIM_FRAME all use, so the three agree; the DisplayPort subclass overrides it.
    virtual unsigned frameRow() const { return 1; }

    void SetUp() override
    {
        // Without a network namespace or veth pair of its own the daemon cannot run, so the test
        // is skipped instead of failing.
        if (!TestMain::networkError().empty()) {
            GTEST_SKIP() << "no network namespace of our own: " << TestMain::networkError();
        }
        if (!veth_.error().empty()) {
            GTEST_SKIP() << veth_.error();
        }
        // Drops any screens a previous test left on the navigation stack.
        NavigationManager::instance().clear();
        const FrameDescriptor* descriptor = frameDescriptorOfRow(frameRow());
        ASSERT_NE(descriptor, nullptr);
        UidImageFields fields = uidFieldsOfRow(frameRow());
        // A negative index means the frame has no version entry for that card, and the image keeps
        // the row's default versions.
        const int index = descriptor->cardVersionIndex(1, false);
        if (index >= 0) {
            fields.addonHwVersions[static_cast<size_t>(FrameDescriptor::firstCardVersionEntry + index)] =
                shortHwVersion(2, 0);
        }
        const std::vector<uint8_t> image = buildUidImage(fields);
        // Written into the temporary root before the daemon is started, so the patched image is in
        // place when the daemon comes up.
        root_.writeFile("/sim/eeprom-i2c0-57.bin", std::string(image.begin(), image.end()));
        // The daemon's own output is printed when it fails to start or never prints its ready
        // line.
        ASSERT_TRUE(daemon_.start({{"ZR2S_SIM_FRAME", std::to_string(frameRow())}}) &&
                    daemon_.waitFor("Ready to accept DEBUGPROTOCOL connections on port 6666!"))
            << daemon_.output;

        relay_ = std::make_unique<RecordingQx3Relay>(QStringLiteral("127.0.0.1"), 6107);
        ASSERT_TRUE(relay_->listen());
        Qx3ClientSettings settings;
        settings.port = QString::number(relay_->port());
        settings.reconnectIntervalMs = 100;
        // 600000 ms is ten minutes, longer than any test here runs.
        settings.openRetryIntervalMs = 600000;
        client_ = std::make_unique<Qx3Manager>(settings);
        // Connection state reaches the navigation manager the same way it would in the running
        // menu.
        QObject::connect(client_.get(), &Qx3Manager::connectionStateChanged, &NavigationManager::instance(),
                         &NavigationManager::connectionStateChanged);
        variant_ = std::make_unique<VariantManager>(client_.get());
        presets_ = std::make_unique<PresetManager>(client_.get(), variant_.get());
        Pool::Services services;
        services.qx3 = client_.get();
        services.presets = presets_.get();
        services.variant = variant_.get();
        pool_ = std::make_unique<Pool>(services);
        pool_->buildScreens();
        client_->connectToServer();
        // Pages are created only after the client is connected.
        ASSERT_TRUE(pumpUntil([&] { return client_->isConnected(); }));
        inSettings_ = new ScreenInVideoSettings(pool_.get(), client_.get());
        outSettings_ = new ScreenOutVideoSettings(pool_.get(), client_.get());
        inAudio_ = new ScreenInAudio(pool_.get(), client_.get());
        outAudio_ = new ScreenOutAudio(pool_.get(), client_.get());
    }

    void TearDown() override
    {
        // Torn down users first: the pool holds the three services, the presets hold the variant
        // manager and client, and the variant manager holds the client. The relay goes last, after
        // the client that talks to it.
        pool_.reset();
        presets_.reset();
        variant_.reset();
        client_.reset();
        relay_.reset();
        NavigationManager::instance().clear();
    }

    static Screen* top() { return NavigationManager::instance().top(); }
    static void settle(Screen* screen)
    {
        // Jumping the slide animation to its duration finishes the transition at once, instead of
        // waiting for it in real time.
        screen->slideAnimation()->setCurrentTime(screen->slideAnimation()->duration());
    }
    static void press(Qt::Key key)
    {
        // The key goes to the widget that owns focus last, which is the screen being edited. The
        // top screen is settled afterwards because the key may push or pop a screen.
        QTest::keyClick(NavigationManager::instance().focusOwners().last(), key);
        settle(top());
    }
    static bool cursorTo(Collection* group)
    {
        Screen* page = top();
        // Starting from the first item makes the search independent of where the cursor was. At
        // most 30 Down presses are tried, and false is returned when the group is never reached,
        // for example because the row is hidden.
        page->items().reset();
        for (int i = 0; i < 30 && page->items().current() != group; ++i) {
            press(Qt::Key_Down);
        }
        return page->items().current() == group;
    }
    static QString shown(DataLine* row) { return row->displayLabels().first()->text(); }

    // The settings page configured from the daemon's port node, as the port page does, then on top.
    template <typename Page> void openSettings(Page* page, const std::string& port)
    {
        // The port type and the port version are passed in two calls, each with the other argument
        // empty, both read live from the daemon.
        page->configure(QString::fromStdString(qx3Value(portNode + port + ".PortType")), QString());
        page->configure(QString(), QString::fromStdString(qx3Value(portNode + port + ".PortVersion")));
        open(page, port);
    }
    static void open(ScreenData* page, const std::string& port)
    {
        // The port gets a leading slash, so "I5" becomes "/I5".
        page->setPortId(QString::fromStdString("/" + port));
        page->showMe();
        settle(page);
    }
    // Hides the pages of this test and their editors, whatever is below them.
    void closeAll()
    {
        const QList<Screen*> ours = {inSettings_, outSettings_,       inAudio_,
                                     outAudio_,   Pool::chooseScreen, Pool::sliderScreen};
        // Pops at most eight screens and stops at the first top screen that is not one of these,
        // so screens below them stay.
        for (int i = 0; i < 8 && ours.contains(top()); ++i) {
            Screen* was = top();
            NavigationManager::instance().hide(was);
            settle(was);
        }
    }
    // The menu's SET and CALL lines from the index on, signatures stripped.
    QStringList writesFrom(qsizetype from) const
    {
        QStringList lines;
        for (qsizetype i = from; i < relay_->sent.size(); ++i) {
            QString line = QString::fromUtf8(relay_->sent[i]);
            // A line whose fifth character is '#' loses its first five characters, so "abcd#SET
            // X=1" becomes "SET X=1". Lines other than SET and CALL are dropped.
            if (line.size() > 5 && line[4] == QLatin1Char('#')) {
                line = line.mid(5);
            }
            if (line.startsWith(QLatin1String("SET ")) || line.startsWith(QLatin1String("CALL "))) {
                lines.append(line);
            }
        }
        return lines;
    }
    bool heard(const QByteArray& start, qsizetype from) const
    {
        // A prefix match lets a caller test for a notification of a property without knowing its
        // new value, as the VolumedB check does.
        for (qsizetype i = from; i < relay_->answered.size(); ++i) {
            if (relay_->answered[i].startsWith(start)) {
                return true;
            }
        }
        return false;
    }
    // On the page on top, the row's choice editor once it shows the port's value, then the
    // choice: the writes that followed.
    QStringList choose(const QString& caption, const QString& choice, QStringList* choices = nullptr)
    {
        // Every failure is reported with ADD_FAILURE and yields an empty list, so the caller's
        // EXPECT_EQ also fails, but the test goes on to its next case.
        auto* page = qobject_cast<ScreenData*>(top());
        DataLine* row = page != nullptr ? shownRow(page, caption) : nullptr;
        if (row == nullptr || !cursorTo(row->group())) {
            ADD_FAILURE() << "no row " << caption.toStdString();
            return {};
        }
        press(Qt::Key_Return);
        // The editor must be on top and must have read the port's current value within 5000 ms
        // before a choice is made.
        if (top() != Pool::chooseScreen ||
            !pumpUntil([] { return !Pool::chooseScreen->currentText().isEmpty(); }, 5000)) {
            ADD_FAILURE() << caption.toStdString() << ": the editor read no value";
            return {};
        }
        ChooseLine* wanted = nullptr;
        QStringList listed;
        // Only visible lines count. The first visible line whose text equals the choice is taken,
        // and later duplicates are ignored.
        for (ChooseLine* line : Pool::chooseScreen->lines()) {
            if (!line->textLabel->isHidden()) {
                listed.append(line->textLabel->text());
                wanted = wanted == nullptr && line->textLabel->text() == choice ? line : wanted;
            }
        }
        if (choices != nullptr) {
            listed.removeDuplicates();
            *choices = listed;
        }
        if (wanted == nullptr || !cursorTo(wanted->group)) {
            ADD_FAILURE() << caption.toStdString() << ": no choice " << choice.toStdString();
            return {};
        }
        // Index taken before the confirming key, so only writes caused by the choice are returned.
        const qsizetype from = relay_->sent.size();
        press(Qt::Key_Return);
        // Waits up to 3 s for the first write, then 100 ms more so that a second write would also
        // be caught and show up as a mismatch.
        pumpUntil([&] { return !writesFrom(from).isEmpty(); }, 3000);
        pumpFor(100);
        const QStringList sent = writesFrom(from);
        // The chooser is hidden explicitly, leaving the settings page on top for the next edit.
        NavigationManager::instance().hide(Pool::chooseScreen);
        settle(top());
        return sent;
    }
    std::string control(const std::string& line) const { return simControl(root_.path(), line); }
    bool boardLogHas(const std::string& board, const std::string& text) const
    {
        // Polls the board's log for up to 5 s, because the board receives the value after the
        // daemon does.
        return pumpUntil([&] { return control("board " + board + " log").find(text) != std::string::npos; },
                         5000);
    }
    static bool daemonSays(const std::string& path, const std::string& value)
    {
        return pumpUntil([&] { return qx3Value(path) == value; }, 5000);
    }
    // The daemon gives levels with two decimals.
    static bool daemonLevelIs(const std::string& path, int level)
    {
        // Compared as a number, so "51.00" reads as 51.0 and equals 51.
        return pumpUntil([&] { return QString::fromStdString(qx3Value(path)).toDouble() == level; }, 5000);
    }
    static void shot(const QString& name)
    {
        EXPECT_FALSE(ScreenTesting::grabPng(top(), name).isEmpty()) << name.toStdString();
    }

    TempRoot root_;
    VethNetwork veth_;
    // Members are constructed in declaration order, so the root and the veth pair exist before the
    // daemon. They are destroyed in reverse, so the daemon goes first.
    SimDaemon daemon_{ZR2S_CORE_SIM};
    std::unique_ptr<RecordingQx3Relay> relay_;
    std::unique_ptr<Qx3Manager> client_;
    std::unique_ptr<VariantManager> variant_;
    std::unique_ptr<PresetManager> presets_;
    std::unique_ptr<Pool> pool_;
    ScreenInVideoSettings* inSettings_ = nullptr;
    ScreenOutVideoSettings* outSettings_ = nullptr;
    ScreenInAudio* inAudio_ = nullptr;
    ScreenOutAudio* outAudio_ = nullptr;
};

TEST_F(PortSettingsSystemTest, HdmiInputsOfV10AndV20BoardsOfferTheirChoices)
{
    // find returning 0 means the version starts with "V2". This confirms that the SetUp patch
    // reached I5 and not I1.
    ASSERT_EQ(qx3Value(portNode + "I5.PortVersion").find("V2"), 0u) << "the record's second input board";
    ASSERT_EQ(qx3Value(portNode + "I1.PortVersion").find("V2"), std::string::npos);
    struct Case {
        const char* port;
        QStringList rows;
        const char* shot;
    };
    // The audio row lists "Analog input" only when I1's port type includes AUDIO.
    const QString audio = qx3Value(portNode + "I1.PortType").find("AUDIO") != std::string::npos
                              ? "Audio source: Disable|Video|Analog input"
                              : "Audio source: Disable|Video";
    // Each row reads "Caption: choice|choice". The 2.0 board lacks "HDCP 1.4 only" and "Forced
    // On".
    const Case cases[] = {
        {"I1",
         {"HDCP: Disable|HDCP 1.4 only|HDCP 2.3 or HDCP 1.4|High Value mode",
          "Hotplug: Auto|Forced On|Forced Off", audio},
         "port-settings-input-v10"},
        {"I5",
         {"HDCP: Disable|HDCP 2.3 or HDCP 1.4|High Value mode", "Hotplug: Auto|Forced Off", audio},
         "port-settings-input-v20"},
    };
    for (const Case& c : cases) {
        openSettings(inSettings_, c.port);
        EXPECT_EQ(shownRows(inSettings_), c.rows) << c.port;
        // c.port + 1 skips the port's first character, so "I5" gives "Port 5 Settings".
        EXPECT_EQ(inSettings_->title(), QStringLiteral("Port %1 Settings").arg(c.port + 1));
        const std::string hpd = portNode + c.port + "/SETTINGS.EnableHPD";
        DataLine* hotplug = shownRow(inSettings_, "Hotplug");
        ASSERT_NE(hotplug, nullptr);
        // The row must show the daemon's starting value before the edit, so the later change is
        // known to come from the choice.
        EXPECT_TRUE(pumpUntil([&] { return shown(hotplug) == "Auto"; })) << shown(hotplug).toStdString();
        shot(c.shot);
        EXPECT_EQ(choose("Hotplug", "Forced Off"),
                  QStringList{QString::fromStdString("SET " + hpd + "=OFF")});
        EXPECT_TRUE(daemonSays(hpd, "OFF")) << qx3Value(hpd);
        EXPECT_TRUE(pumpUntil([&] { return shown(hotplug) == "Forced Off"; }))
            << shown(hotplug).toStdString();
        // Closing everything lets the next case open its page from the same stack.
        closeAll();
    }
}

TEST_F(PortSettingsSystemTest, OutputSignalTypeAndClockRateReachTheDaemonAndTheBoard)
{
    openSettings(outSettings_, "O1");
    EXPECT_EQ(shownRows(outSettings_).size(), 5) << shownRows(outSettings_).join(',').toStdString();
    DataLine* signal = shownRow(outSettings_, "Signal Type");
    ASSERT_NE(signal, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return shown(signal) == "Auto"; })) << shown(signal).toStdString();
    // Clearing the output board's log means the later search sees only entries written after the
    // choice.
    ASSERT_EQ(control("board out 0 0 log clear"), "OK");
    // Only notifications after this index count, so a stale notification cannot pass the check.
    const qsizetype answers = relay_->answered.size();
    QStringList choices;
    EXPECT_EQ(choose("Signal Type", "DVI", &choices),
              QStringList{"SET /MEDIA/PORTS/VIDEO/O1/SETTINGS.ForcedSignalType=DVI"});
    EXPECT_EQ(choices, (QStringList{"Auto", "HDMI", "DVI"}));
    EXPECT_TRUE(daemonSays(portNode + "O1/SETTINGS.ForcedSignalType", "DVI"));
    EXPECT_TRUE(boardLogHas("out 0 0", "96:forcedSignalType: SignalType_Dvi"))
        << control("board out 0 0 log");
    // The daemon's CHG notification must reach the client through the relay, which is what updates
    // the row.
    EXPECT_TRUE(
        pumpUntil([&] { return heard("CHG /MEDIA/PORTS/VIDEO/O1/SETTINGS.ForcedSignalType=DVI", answers); }));
    EXPECT_TRUE(pumpUntil([&] { return shown(signal) == "DVI"; })) << shown(signal).toStdString();

    // "Forced 1/40" is written as ON.
    EXPECT_EQ(choose("TMDS Clock Rate", "Forced 1/40"),
              QStringList{"SET /MEDIA/PORTS/VIDEO/O1/SETTINGS.ForcedHdmi2TmdsClockRate=ON"});
    EXPECT_TRUE(daemonSays(portNode + "O1/SETTINGS.ForcedHdmi2TmdsClockRate", "ON"));
    DataLine* clock = shownRow(outSettings_, "TMDS Clock Rate");
    EXPECT_TRUE(pumpUntil([&] { return shown(clock) == "Forced 1/40"; })) << shown(clock).toStdString();
    shot("port-settings-output-hdmi");
}

TEST_F(PortSettingsSystemTest, InputLevelsStepByCallsAndGainBySets)
{
    // The analog rows exist only on a port whose type includes AUDIO.
    ASSERT_NE(qx3Value(portNode + "I4.PortType").find("AUDIO"), std::string::npos);
    const std::string audio = portNode + "I4/ANALOGAUDIO";
    struct Case {
        const char* row;
        Qt::Key key;
        const char* property;
        std::string write; // "%" stands for the stepped value
        int step;
        const char* start;
    };
    // Volume and balance are sent as CALLs carrying the signed step, and gain as a SET carrying
    // the new absolute value. D raises a level and A lowers it.
    const Case cases[] = {
        {"Analog Volume", Qt::Key_D, "VolumePercent", "CALL " + audio + ":stepVolumePercent(10)", 10, "50"},
        {"Analog Balance", Qt::Key_A, "Balance", "CALL " + audio + ":stepBalance(-10)", -10, "0"},
        {"Analog Gain", Qt::Key_D, "Gain", "SET " + audio + ".Gain=%", 1, "0"},
    };
    for (const Case& c : cases) {
        const std::string path = audio + "." + c.property;
        // Halfway, where a step either way is in range.
        const std::string set = askQx3("SET " + path + "=" + c.start);
        ASSERT_EQ(set.rfind("pw ", 0), 0u) << set;
        const int before = std::stoi(qx3Value(path));
        // The decibel value before the change, to prove that a volume step moves it.
        const std::string decibels = qx3Value(audio + ".VolumedB");
        open(inAudio_, "I4");
        DataLine* row = shownRow(inAudio_, c.row);
        ASSERT_TRUE(row != nullptr && cursorTo(row->group())) << c.row;
        press(Qt::Key_Return);
        ASSERT_EQ(top(), Pool::sliderScreen) << c.row;
        // The slider must show the daemon's value before the key is pressed, so the step starts
        // from a known level.
        ASSERT_TRUE(pumpUntil([&] { return Pool::sliderScreen->slider()->value() == before; })) << c.row;
        ASSERT_EQ(control("board in 0 3 log clear"), "OK");
        const qsizetype from = relay_->sent.size();
        const qsizetype answers = relay_->answered.size();
        press(c.key);
        std::string write = c.write;
        // For gain, starting at 0 with step 1, "SET ….Gain=%" becomes "SET ….Gain=1".
        if (const size_t at = write.find('%'); at != std::string::npos) {
            write.replace(at, 1, std::to_string(before + c.step));
        }
        ASSERT_TRUE(pumpUntil([&] { return !writesFrom(from).isEmpty(); }, 3000)) << c.row;
        pumpFor(100);
        EXPECT_EQ(writesFrom(from), QStringList{QString::fromStdString(write)}) << c.row;
        const std::string after = std::to_string(before + c.step);
        EXPECT_TRUE(daemonLevelIs(path, before + c.step)) << qx3Value(path);
        // The notification moves the slider and its label.
        EXPECT_TRUE(pumpUntil([&] { return Pool::sliderScreen->slider()->value() == before + c.step; }))
            << c.row;
        // With volume 50 and step 10, the label must start with "60 ".
        EXPECT_TRUE(Pool::sliderScreen->valueLabel()->text().startsWith(QString::fromStdString(after + " ")))
            << Pool::sliderScreen->valueLabel()->text().toStdString();
        if (std::string(c.property) == "VolumePercent") {
            EXPECT_TRUE(pumpUntil(
                [&] { return heard(QByteArray::fromStdString("CHG " + audio + ".VolumedB="), answers); }));
            const std::string nowDb = qx3Value(audio + ".VolumedB");
            EXPECT_NE(nowDb, decibels);
            EXPECT_TRUE(pumpUntil([&] {
                // The decibel label is the daemon's value rounded to a whole number, so "-12.40"
                // must show as "-12 dB".
                return Pool::sliderScreen->secondaryLabel()->text() ==
                       QString::number(std::llround(std::stod(nowDb))) + " dB";
            })) << Pool::sliderScreen->secondaryLabel()->text().toStdString();
            EXPECT_TRUE(boardLogHas("in 0 3", "47:")) << control("board in 0 3 log");
            shot("port-settings-input-volume-slider");
            // Back on the page, its row shows both levels.
            NavigationManager::instance().hide(Pool::sliderScreen);
            settle(top());
            EXPECT_TRUE(pumpUntil([&] { return shown(row) == QString::fromStdString(after + " %"); }))
                << shown(row).toStdString();
            shot("port-settings-input-audio");
        }
        // Leaves only the screens below this test's pages for the next case.
        closeAll();
    }
}

TEST_F(PortSettingsSystemTest, OutputAudioModeHdmiAndAnalog)
{
    ASSERT_EQ(qx3Value(portNode + "O2.PortType"), "HDMI+AUDIO");
    open(outAudio_, "O2");
    // The page reads the port type itself after opening, so the wait checks that read and not the
    // test's.
    ASSERT_TRUE(pumpUntil([&] { return outAudio_->type() == "HDMI+AUDIO"; }))
        << "its own read of the port node";
    QStringList choices;
    // "HDMI and Analog" is written as HDMI+ANALOG.
    EXPECT_EQ(choose("Audio Mode", "HDMI and Analog", &choices),
              QStringList{"SET /MEDIA/PORTS/VIDEO/O2/EMBEDDEDAUDIO.AudioMode=HDMI+ANALOG"});
    EXPECT_EQ(choices, (QStringList{"Off", "HDMI Only", "Analog Only", "HDMI and Analog"}));
    EXPECT_TRUE(daemonSays(portNode + "O2/EMBEDDEDAUDIO.AudioMode", "HDMI+ANALOG"));
    EXPECT_TRUE(pumpUntil([&] { return shown(shownRow(outAudio_, "Audio Mode")) == "HDMI and Analog"; }));
    shot("port-settings-output-audio");
}

// The frame with DisplayPort boards in its second input and output slots.
class DisplayPortSettingsSystemTest : public PortSettingsSystemTest {
protected:
    // Frame row 29 is passed to the identity image, the frame descriptor and the daemon alike.
    unsigned frameRow() const override { return 29; }
};

TEST_F(DisplayPortSettingsSystemTest, DisplayPortPagesShowTheirRowsAndDpAudioMode)
{
    ASSERT_NE(qx3Value(portNode + "I5.PortType").find("DP"), std::string::npos)
        << qx3Value(portNode + "I5.PortType");
    openSettings(inSettings_, "I5");
    QStringList captions;
    // section keeps the caption before the first colon, so only the row order and names are
    // compared.
    for (const QString& row : shownRows(inSettings_)) {
        captions.append(row.section(':', 0, 0));
    }
    EXPECT_EQ(captions, (QStringList{"HDCP", "Max lane count", "Max bandwidth", "Power enable",
                                     "Test pattern", "Conversion", "Audio source"}));
    shot("port-settings-input-dp");
    closeAll();

    ASSERT_NE(qx3Value(portNode + "O5.PortType").find("DP"), std::string::npos);
    openSettings(outSettings_, "O5");
    EXPECT_EQ(shownRows(outSettings_), QStringList{"Power enable: Enable|Disable"});
    shot("port-settings-output-dp");
    closeAll();

    int dpAudio = 0;
    // Looks through O1 to O8 for the first output whose type is exactly DP+AUDIO; the loop stops
    // at the first hit.
    for (int port = 1; port <= 8 && dpAudio == 0; ++port) {
        dpAudio =
            qx3Value(portNode + QStringLiteral("O%1").arg(port).toStdString() + ".PortType") == "DP+AUDIO"
                ? port
                : 0;
    }
    if (dpAudio == 0) {
        GTEST_SKIP() << "no DP+AUDIO output on frame row 29";
    }
    const std::string port = QStringLiteral("O%1").arg(dpAudio).toStdString();
    open(outAudio_, port);
    ASSERT_TRUE(pumpUntil([&] { return outAudio_->type() == "DP+AUDIO"; }));
    QStringList choices;
    // The DP page labels the choice "DP and Analog", but the value written is the same HDMI+ANALOG
    // as on the HDMI page.
    EXPECT_EQ(choose("Audio Mode", "DP and Analog", &choices),
              QStringList{
                  QString::fromStdString("SET " + portNode + port + "/EMBEDDEDAUDIO.AudioMode=HDMI+ANALOG")});
    EXPECT_EQ(choices, (QStringList{"Off", "DP Only", "Analog Only", "DP and Analog"}));
    EXPECT_TRUE(daemonSays(portNode + port + "/EMBEDDEDAUDIO.AudioMode", "HDMI+ANALOG"));
    shot("port-settings-output-audio-dp");
}

} // namespace
