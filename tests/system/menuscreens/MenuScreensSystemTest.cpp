/*
 * Drives menu screens against the simulated daemon. A RecordingQx3Relay sits between the
 * Qx3Manager and the daemon, so tests compare the exact GET, OPEN, CLOSE, CALL and SET lines the
 * screens send. Simulated hardware is changed through the sim control channel and the veth
 * network, and the labels must follow. The base fixture boots one daemon per test with frame row
 * 17 and connects the client. The derived fixture builds the full menu Pool on top of it and moves
 * through pages by keys. Daemon values are checked through askQx3 and qx3Value, which bypass the
 * relay.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPropertyAnimation>
#include <QRegularExpression>
#include <QTest>
#include <csignal>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>

#include "QtEventLoop.hpp"
#include "RecordingQx3Relay.hpp"
#include "ScreenTesting.hpp"
#include "SimControlClient.hpp"
#include "SimDaemon.hpp"
#include "TempRoot.hpp"
#include "TestData.hpp"
#include "TestMain.hpp"
#include "VethNetwork.hpp"
#include "core/PresetManager.hpp"
#include "core/PropertyCatalogue.hpp"
#include "core/Qx3Manager.hpp"
#include "core/Qx3Property.hpp"
#include "core/VariantManager.hpp"
#include "hardware/FrameDescriptor.hpp"
#include "screens/ItemLabel.hpp"
#include "screens/ItemSlider.hpp"
#include "screens/ItemWheelLabels.hpp"
#include "screens/NavigationManager.hpp"
#include "screens/Pool.hpp"
#include "screens/PropertyDisplayLabels.hpp"
#include "screens/ScreenChoose.hpp"
#include "screens/ScreenData.hpp"
#include "screens/ScreenRoot.hpp"
#include "screens/ScreenSlider.hpp"
#include "screens/ScreenWarning.hpp"
#include "screens/ScreenWheelEditors.hpp"
#include "screens/SystemPages.hpp"

namespace {

// The daemon's fixed ports meet no other program in a namespace of our own.
[[maybe_unused]] const bool isolated = TestMain::useNetworkNamespace();

// Replies starting with "pr " or "pw " count as an existing property; any other reply counts as
// missing.
bool exists(const std::string& path)
{
    const std::string answer = askQx3("GET " + path);
    return answer.rfind("pr ", 0) == 0 || answer.rfind("pw ", 0) == 0;
}

// A real EDID from the shared test data whose audio formats are at least two, as hex.
std::optional<std::string> realEdidWithAudio(const std::function<bool(const std::string&)>& accepts)
{
    // Scans the .bin files in name order. Each must have a .txt companion that mentions AC-3;
    // files whose companion is missing or lacks it are skipped without counting.
    const QString directory = QString::fromStdString(testDataDirectory()) + QStringLiteral("/edid-real");
    const QStringList files = QDir(directory).entryList({QStringLiteral("*.bin")}, QDir::Files, QDir::Name);
    int tried = 0;
    for (const QString& name : files) {
        QFile text(directory + QLatin1Char('/') +
                   QString(name).replace(QStringLiteral(".bin"), QStringLiteral(".txt")));
        if (!text.open(QIODevice::ReadOnly) || !text.readAll().contains("AC-3")) {
            continue;
        }
        QFile file(directory + QLatin1Char('/') + name);
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        // The callback receives the EDID as upper-case hex and may act on the daemon with it. A
        // rejected EDID therefore stays wherever the callback put it.
        const std::string hex = file.readAll().toHex().toUpper().toStdString();
        if (accepts(hex)) {
            return hex;
        }
        // Only ten files that passed the filter are tried before giving up with nullopt.
        if (++tried == 10) {
            break;
        }
    }
    return std::nullopt;
}

class MenuScreensSystemTest : public testing::Test {
protected:
    // The application and the property catalogue are made once per suite, before any SetUp.
    static void SetUpTestSuite()
    {
        ScreenTesting::app();
        initPropertyCatalogue();
    }

    void SetUp() override
    {
        if (!TestMain::networkError().empty()) {
            GTEST_SKIP() << "no network namespace of our own: " << TestMain::networkError();
        }
        // The veth network gives eth0 the addresses the tests expect. Without it there is nothing
        // to check.
        if (!veth_.error().empty()) {
            GTEST_SKIP() << veth_.error();
        }
        // Pages left by the previous test would otherwise still be on the navigation stack.
        NavigationManager::instance().clear();
        ASSERT_TRUE(boot()) << daemon_.output;
        // The client connects to the relay's own port; the relay forwards to the daemon on 6107
        // and records both directions.
        relay_ = std::make_unique<RecordingQx3Relay>(QStringLiteral("127.0.0.1"), 6107);
        ASSERT_TRUE(relay_->listen());
        Qx3ClientSettings settings;
        settings.port = QString::number(relay_->port());
        settings.reconnectIntervalMs = 100;
        // An unanswered OPEN (a node this daemon lacks) is not sent again during a test.
        settings.openRetryIntervalMs = 600000;
        client_ = std::make_unique<Qx3Manager>(settings);
        // Screens learn of connection changes only through this link.
        QObject::connect(client_.get(), &Qx3Manager::connectionStateChanged, &NavigationManager::instance(),
                         &NavigationManager::connectionStateChanged);
        // The host window is made before connecting, so pages created in tests have a parent
        // ready.
        host_ = std::make_unique<HostWindow>();
        client_->connectToServer();
        // Every test starts with the client connected through the relay.
        ASSERT_TRUE(pumpUntil([&] { return client_->isConnected(); }));
    }

    void TearDown() override
    {
        // Torn down in the reverse order of creation: the screens' host first, then the client,
        // then its relay.
        host_.reset();
        client_.reset();
        relay_.reset();
        NavigationManager::instance().clear();
    }

    bool boot()
    {
        // Frame row 17 is the one SystemPagesSystemTest falls back to when the daemon lacks a part
        // number.
        return daemon_.start({{"ZR2S_SIM_FRAME", "17"}}) &&
               daemon_.waitFor("Ready to accept DEBUGPROTOCOL connections on port 6666!");
    }
    // Sends one sim control line under the temporary root. The tests expect "OK" for each accepted
    // command.
    std::string control(const std::string& line) const { return simControl(root_.path(), line); }

    // The client's lines as the daemon got them, from index on, signatures stripped.
    QStringList sentFrom(qsizetype from) const
    {
        // A signed line such as "0007#GET /X" becomes "GET /X". Lines without a '#' at index 4 are
        // kept whole.
        QStringList lines;
        for (qsizetype i = from; i < relay_->sent.size(); ++i) {
            QString line = QString::fromUtf8(relay_->sent[i]);
            if (line.size() > 5 && line[4] == QLatin1Char('#')) {
                line = line.mid(5);
            }
            lines.append(line);
        }
        return lines;
    }
    // Compares whole reply lines the relay saw from the daemon, such as "o- /MANAGEMENT/NETWORK".
    bool answered(const QByteArray& line) const { return relay_->answered.contains(line); }
    static void settle(Screen* screen)
    {
        // Jumps the slide animation to its end, so the page is in its final place without waiting
        // for the animation.
        screen->slideAnimation()->setCurrentTime(screen->slideAnimation()->duration());
    }
    void png(const QString& name)
    {
        // An empty result means the grab or the write of the picture failed.
        EXPECT_FALSE(ScreenTesting::grabPng(host_.get(), name).isEmpty()) << name.toStdString();
    }

    // Members are built in declaration order, so the veth network exists before the daemon is
    // started.
    TempRoot root_;
    VethNetwork veth_;
    SimDaemon daemon_{ZR2S_CORE_SIM};
    std::unique_ptr<RecordingQx3Relay> relay_;
    std::unique_ptr<Qx3Manager> client_;
    std::unique_ptr<HostWindow> host_;
};

TEST_F(MenuScreensSystemTest, ATestPageReadsOncePerPathFollowsTheDeviceAndRereadsWhenUncovered)
{
    // U1 holds a real display's EDID, set by a second client.
    std::string audioInfo;
    // The callback loads each candidate into slot U1 through the daemon and accepts it once
    // AudioInfo has text after its first comma. "A,B" is accepted; "A," and "A" are not.
    const std::optional<std::string> edid = realEdidWithAudio([&](const std::string& hex) {
        askQx3("CALL /EDID/U/U1:setData(" + hex + ")");
        audioInfo = qx3Value("/EDID/U/U1.AudioInfo");
        return audioInfo.find(',') != std::string::npos && audioInfo.find(',') + 1 < audioInfo.size();
    });
    // Without such an EDID the audio row is still read and subscribed, but its cycling is not
    // checked.
    if (!edid) {
        std::cout << "no real EDID with two audio formats from " << testDataDirectory()
                  << "/edid-real: U1's AudioInfo row shows what the slot holds" << std::endl;
    }

    Qx3Property temperature(propBoardTemperature0);
    Qx3Property audio(propEdidAudioInfo);
    // The root page sits under page. above is opened from page's link row and covers it.
    ScreenData root(host_.get(), client_.get());
    ScreenData page(host_.get(), client_.get());
    ScreenData above(host_.get(), client_.get());
    above.addPropertyEntry("IP", &propNetworkIpAddress, nullptr, nullptr);
    auto* ip = page.addPropertyEntry("IP", &propNetworkIpAddress, nullptr, nullptr);
    auto* mask = page.addPropertyEntry("Subnet", &propNetworkNetworkMask, nullptr, nullptr);
    auto* time = page.addPropertyEntry("Time", &propCurrentTime, nullptr,
                                       new PropertyDisplayLabelTimeAndDate(&page, true));
    auto* date = page.addPropertyEntry("Date", &propCurrentTime, nullptr,
                                       new PropertyDisplayLabelTimeAndDate(&page, false));
    auto* temp = page.addPropertyEntry("CECU Temperature0", &temperature, nullptr,
                                       new PropertyDisplayLabelVoltageAndTemperature(&page));
    auto* psu1 =
        page.addPropertyEntry("PSU1", &propPsu1, nullptr, new PropertyDisplayLabelPowerSupplyState(&page));
    page.addPropertyEntry("PSU2", &propPsu2, nullptr, new PropertyDisplayLabelPowerSupplyState(&page));
    auto* formats =
        page.addPropertyEntry("U1 Audio", &audio, nullptr, new PropertyDisplayLabelAudioInfo(&page));
    auto* link = page.addEntry("Link", &above);
    // Passing /CECU makes the row read /SYS/CECU/HEALTH.Temperature0, as the expected lines show.
    temp->setPortId("/CECU", true);
    formats->setPortId("/EDID/U/U1", true);
    // Rows whose path this daemon lacks are still read and subscribed; their values are not checked.
    auto present = [](const char* path) {
        // Missing paths are logged, and the checks that depend on them are skipped.
        const bool there = exists(path);
        if (!there) {
            std::cout << "not checked, the daemon lacks " << path << std::endl;
        }
        return there;
    };
    const bool hasTime = present("/MANAGEMENT/DATETIME.CurrentTime");
    const bool hasPsu = present("/MANAGEMENT/POWER.Psu1");
    page.setTitle("Test page");
    page.enableBack();
    page.setPortId(QString());
    above.setPortId(QString());

    // start is taken only after the root has settled, so only lines caused by showing page are
    // counted.
    root.showMe();
    settle(&root);
    const qsizetype start = relay_->sent.size();
    page.showMe();
    settle(&page);
    // All GETs come first, in row order, followed by one OPEN per node in order of first use. Time
    // and Date share a single GET, and PSU1 and PSU2 share a single OPEN.
    const QStringList onTop = {"GET /MANAGEMENT/NETWORK.IpAddress",
                               "GET /MANAGEMENT/NETWORK.NetworkMask",
                               "GET /MANAGEMENT/DATETIME.CurrentTime",
                               "GET /SYS/CECU/HEALTH.Temperature0",
                               "GET /MANAGEMENT/POWER.Psu1",
                               "GET /MANAGEMENT/POWER.Psu2",
                               "GET /EDID/U/U1.AudioInfo",
                               "OPEN /MANAGEMENT/NETWORK",
                               "OPEN /MANAGEMENT/DATETIME",
                               "OPEN /SYS/CECU/HEALTH",
                               "OPEN /MANAGEMENT/POWER",
                               "OPEN /EDID/U/U1"};
    // Waits for at least as many lines as expected, then compares them exactly, so extra or
    // reordered lines fail.
    ASSERT_TRUE(pumpUntil([&] { return sentFrom(start).size() >= onTop.size(); }))
        << sentFrom(start).join('|').toStdString();
    EXPECT_EQ(sentFrom(start), onTop);
    for (const char* node : {"/MANAGEMENT/NETWORK", "/SYS/CECU/HEALTH", "/EDID/U/U1"}) {
        // "o- " answers confirm each OPEN reached the daemon. DATETIME and POWER are awaited only
        // where they exist.
        EXPECT_TRUE(pumpUntil([&] { return answered(QByteArray("o- ") + node); })) << node;
    }
    if (hasTime) {
        EXPECT_TRUE(pumpUntil([&] { return answered("o- /MANAGEMENT/DATETIME"); }));
    }
    if (hasPsu) {
        EXPECT_TRUE(pumpUntil([&] { return answered("o- /MANAGEMENT/POWER"); }));
    }
    auto text = [](DataLine* row) { return row->displayLabels().first()->text(); };
    EXPECT_TRUE(pumpUntil([&] { return text(ip) == "10.0.0.5"; })) << text(ip).toStdString();
    EXPECT_EQ(text(mask), "255.255.255.0");
    if (hasTime) {
        EXPECT_TRUE(pumpUntil([&] {
            return QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(text(time)).hasMatch();
        })) << text(time).toStdString();
        EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d$").match(text(date)).hasMatch())
            << text(date).toStdString();
    }
    if (edid) {
        EXPECT_TRUE(pumpUntil([&] { return text(formats) != "TBD"; }));
        // The label first shows the first entry of AudioInfo; one tick moves it to the second.
        EXPECT_EQ(text(formats), QString::fromStdString(audioInfo).split(',', Qt::SkipEmptyParts).first());
        static_cast<PropertyDisplayLabelAudioInfo*>(formats->displayLabels().first())->tick();
        EXPECT_EQ(text(formats), QString::fromStdString(audioInfo).split(',', Qt::SkipEmptyParts).at(1))
            << "the formats cycle";
    }
    // A label's "state" property carries its level, which the temperature checks compare.
    auto state = [](DataLine* row) { return row->displayLabels().first()->property("state").toString(); };
    EXPECT_TRUE(pumpUntil([&] { return state(temp) == "normal"; })) << text(temp).toStdString();
    // The cursor on the temperature row keeps it in view for the pictures.
    while (page.items().current() != temp->group()) {
        // D is pressed until the temperature row is current, so that row stays in view in the
        // pictures.
        QTest::keyClick(&page, Qt::Key_D);
    }
    ScreenTesting::settle();
    png("test-page-normal");

    // The address of eth0 changes: the label follows the change notification.
    ASSERT_TRUE(VethNetwork::ip("addr add 10.0.0.7/16 dev eth0"));
    ASSERT_TRUE(VethNetwork::ip("addr del 10.0.0.5/24 dev eth0"));
    EXPECT_TRUE(pumpUntil([&] { return text(ip) == "10.0.0.7"; }, 10000)) << text(ip).toStdString();

    // The measured temperature crosses its limits.
    const QStringList limits = QString::fromStdString(qx3Value("/SYS/CECU/HEALTH.Temperature0")).split(';');
    // Fields 2 and 4 of the value are used as the warning and error high limits, so at least five
    // fields are required.
    ASSERT_GE(limits.size(), 5) << qx3Value("/SYS/CECU/HEALTH.Temperature0");
    const double warnHigh = limits[2].toDouble();
    const double errHigh = limits[4].toDouble();
    // The midpoint rounded to the nearest integer. With limits of 70 and 80, it would be (70 + 80)
    // / 2 + 0.5 = 75.5, set as 75.
    ASSERT_EQ(control("cecu temp " + std::to_string(static_cast<int>((warnHigh + errHigh) / 2 + 0.5))), "OK");
    EXPECT_TRUE(pumpUntil([&] { return state(temp) == "warning"; }, 15000)) << text(temp).toStdString();
    png("test-page-warning");
    // Five above the error limit, truncated: 80 would give 85.
    ASSERT_EQ(control("cecu temp " + std::to_string(static_cast<int>(errHigh + 5))), "OK");
    EXPECT_TRUE(pumpUntil([&] { return state(temp) == "error"; }, 15000)) << text(temp).toStdString();
    png("test-page-error");
    // With the ADC file absent, the reading becomes nan, and the state stays at error.
    ASSERT_EQ(control("cecu file adc1.1 absent"), "OK");
    EXPECT_TRUE(pumpUntil([&] { return text(temp) == "nan"; }, 15000)) << text(temp).toStdString();
    EXPECT_EQ(state(temp), "error");

    // A power supply fails and comes back.
    if (hasPsu) {
        ASSERT_EQ(control("psu 1 fail"), "OK");
        EXPECT_TRUE(pumpUntil([&] { return text(psu1) == "stopped"; }, 15000)) << text(psu1).toStdString();
        ASSERT_EQ(control("psu 1 ok"), "OK");
        EXPECT_TRUE(pumpUntil([&] { return text(psu1) == "running"; }, 15000)) << text(psu1).toStdString();
        EXPECT_EQ(state(psu1), "running");
        png("test-page-psu-running");
    }

    // The clock ticks.
    if (hasTime) {
        // A change within five seconds shows that the label follows the daemon's clock, not a
        // single reading.
        const QString before = text(time);
        EXPECT_TRUE(pumpUntil([&] { return text(time) != before; }, 5000));
    }

    // Covered by the page its link opens: one CLOSE per node; uncovered: read again.
    const qsizetype coverStart = relay_->sent.size();
    // The cursor is moved to the link row; Return opens above on top of page.
    while (page.items().current() != link->group()) {
        QTest::keyClick(&page, Qt::Key_Down);
    }
    QTest::keyClick(&page, Qt::Key_Return);
    settle(&above);
    ASSERT_EQ(NavigationManager::instance().top(), &above);
    // page closes each of its five nodes, then above reads and opens NETWORK again. A covered page
    // therefore drops its subscriptions even where the covering page uses the same node.
    const QStringList covered = {"CLOSE /MANAGEMENT/NETWORK", "CLOSE /MANAGEMENT/DATETIME",
                                 "CLOSE /SYS/CECU/HEALTH",    "CLOSE /MANAGEMENT/POWER",
                                 "CLOSE /EDID/U/U1",          "GET /MANAGEMENT/NETWORK.IpAddress",
                                 "OPEN /MANAGEMENT/NETWORK"};
    ASSERT_TRUE(pumpUntil([&] { return sentFrom(coverStart).size() >= covered.size(); }));
    EXPECT_EQ(sentFrom(coverStart), covered);
    const qsizetype backStart = relay_->sent.size();
    // Escape closes above, which closes NETWORK. page, uncovered, sends its whole onTop sequence
    // again.
    QTest::keyClick(&above, Qt::Key_Escape);
    settle(&above);
    ASSERT_TRUE(pumpUntil([&] { return sentFrom(backStart).size() >= 1 + onTop.size(); }));
    EXPECT_EQ(sentFrom(backStart), QStringList({"CLOSE /MANAGEMENT/NETWORK"}) + onTop);
}

TEST_F(MenuScreensSystemTest, AfterTheDaemonRestartsOnlyTheTopPageReadsAgain)
{
    // covered holds a NETWORK subscription under top, which holds the temperature row; only top
    // may read again after the restart.
    ScreenData covered(host_.get(), client_.get());
    ScreenData top(host_.get(), client_.get());
    Qx3Property temperature(propBoardTemperature0);
    covered.addPropertyEntry("IP", &propNetworkIpAddress, nullptr, nullptr);
    auto* time = top.addPropertyEntry("CECU Temperature0", &temperature, nullptr,
                                      new PropertyDisplayLabelVoltageAndTemperature(&top));
    time->setPortId("/CECU", true);
    covered.setPortId(QString());
    top.setPortId(QString());
    covered.showMe();
    settle(&covered);
    // covered must be subscribed before top covers it; otherwise its absence after the restart
    // would prove nothing.
    ASSERT_TRUE(pumpUntil([&] { return client_->isSubscribed("/MANAGEMENT/NETWORK", &covered); }));
    top.showMe();
    settle(&top);
    ASSERT_TRUE(pumpUntil([&] { return time->displayLabels().first()->text() != "TBD"; }));

    bool down = false;
    QObject::connect(client_.get(), &Qx3Manager::connectionStateChanged,
                     [&](bool up) { down = down || !up; });
    // A kill leaves no clean shutdown, so the client sees the connection drop.
    ASSERT_EQ(::kill(daemon_.pid(), SIGKILL), 0);
    // The test expects waitExit to report a signal death as 128 plus the signal number.
    EXPECT_EQ(daemon_.waitExit(10000), 128 + SIGKILL);
    ASSERT_TRUE(pumpUntil([&] { return down; }));
    daemon_.output.clear(); // the first boot's ready line must not count for the second
    ASSERT_TRUE(boot()) << daemon_.output;
    // start is taken before the relay listens again, so every line of the new connection is
    // counted.
    const qsizetype start = relay_->sent.size();
    ASSERT_TRUE(relay_->listen());
    ASSERT_TRUE(pumpUntil([&] { return client_->isConnected(); }, 10000));
    // The fixed pause afterwards lets trailing lines arrive before the comparison.
    ASSERT_TRUE(pumpUntil([&] { return sentFrom(start).filter("GET ").size() >= 1; }));
    pumpFor(100);
    // The client may renew its own subscriptions first; the pages' part is the top page's alone.
    const QStringList lines = sentFrom(start);
    // Exactly one GET across the whole reconnection, the top page's temperature, and no NETWORK
    // line of any kind.
    EXPECT_EQ(lines.filter("GET "), QStringList({"GET /SYS/CECU/HEALTH.Temperature0"}));
    EXPECT_TRUE(lines.filter("/MANAGEMENT/NETWORK").isEmpty()) << lines.join('|').toStdString();
    // The top page renews its subscription as CLOSE, then GET, then OPEN, which are the last three
    // lines.
    EXPECT_EQ(lines.mid(lines.size() - 3),
              QStringList(
                  {"CLOSE /SYS/CECU/HEALTH", "GET /SYS/CECU/HEALTH.Temperature0", "OPEN /SYS/CECU/HEALTH"}));
}

TEST_F(MenuScreensSystemTest, StandbyYesSendsTheCallAndTheOperationChangeClosesTheDialog)
{
    // The skip message includes the daemon's reply to the GET.
    if (!exists("/MANAGEMENT/POWER.Operation")) {
        GTEST_SKIP() << "the daemon has no /MANAGEMENT/POWER.Operation: "
                     << askQx3("GET /MANAGEMENT/POWER.Operation");
    }
    // The root page gives the dialog something to return to when it is hidden.
    Screen root(host_.get());
    root.showMe();
    settle(&root);
    ScreenEnterStandby dialog(host_.get(), client_.get());
    dialog.showMe();
    settle(&dialog);
    // The dialog must be subscribed to POWER before Return; otherwise the Operation change would
    // not reach it.
    ASSERT_TRUE(pumpUntil([&] { return client_->isSubscribed("/MANAGEMENT/POWER", &dialog); }));
    png("standby-question");
    const qsizetype start = relay_->sent.size();
    // Two presses of Return send two identical standby calls. The text changes at once, before any
    // answer.
    QTest::keyClick(&dialog, Qt::Key_Return);
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_EQ(dialog.textLabel()->text(), "Entering standby...");
    ASSERT_TRUE(pumpUntil([&] { return sentFrom(start).size() >= 2; }));
    EXPECT_EQ(sentFrom(start).mid(0, 2),
              QStringList({"CALL /MANAGEMENT/POWER:standby()", "CALL /MANAGEMENT/POWER:standby()"}));
    // It is the daemon's Operation change, not the key press, that hides the dialog.
    EXPECT_TRUE(pumpUntil([&] { return NavigationManager::instance().top() == &root; }, 10000))
        << "the Operation change hides the dialog";
    EXPECT_EQ(qx3Value("/MANAGEMENT/POWER.Operation"), "STANDBY");
    // Wakes the daemon directly, and the check below confirms that it left standby.
    askQx3("CALL /MANAGEMENT/POWER:wakeUp()");
    EXPECT_TRUE(pumpUntil([&] { return qx3Value("/MANAGEMENT/POWER.Operation") != "STANDBY"; }, 10000))
        << qx3Value("/MANAGEMENT/POWER.Operation");
}

TEST_F(MenuScreensSystemTest, FactoryResetYesSendsTheCallAndLeavesAtOnce)
{
    Screen root(host_.get());
    root.showMe();
    settle(&root);
    // Unlike the standby dialog, this one hides itself on Return without waiting for the daemon.
    ScreenResetToFactoryDefaults dialog(host_.get(), client_.get());
    dialog.showMe();
    settle(&dialog);
    // Records whether the connection dropped at any point after the reset call.
    bool closed = false;
    QObject::connect(client_.get(), &Qx3Manager::connectionStateChanged,
                     [&](bool up) { closed = closed || !up; });
    const qsizetype start = relay_->sent.size();
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_EQ(NavigationManager::instance().top(), &root) << "hidden at once";
    ASSERT_TRUE(pumpUntil([&] { return sentFrom(start).size() >= 1; }));
    EXPECT_EQ(sentFrom(start).first(), "CALL /SYS:factoryDefaults()");
    QByteArray answer;
    // Stops at the first reply mentioning factoryDefaults, or once the connection has dropped,
    // within 20000.
    const bool got = pumpUntil(
        [&] {
            for (const QByteArray& line : relay_->answered) {
                if (line.contains("/SYS:factoryDefaults")) {
                    answer = line;
                    return true;
                }
            }
            return closed;
        },
        20000);
    // A reply starting with "mE" is taken to mean the daemon has no such method, so the rest of
    // the test is skipped.
    if (answer.startsWith("mE")) {
        GTEST_SKIP() << "the daemon lacks /SYS:factoryDefaults: " << answer.toStdString();
    }
    EXPECT_TRUE(got);
    EXPECT_TRUE(pumpUntil([&] { return closed; }, 20000)) << "the client reports the closed connection";
}

} // namespace

namespace {

// The whole menu on this daemon, driven by keys: what each system page writes, the daemon keeps.
class SystemPagesSystemTest : public MenuScreensSystemTest {
protected:
    void SetUp() override
    {
        MenuScreensSystemTest::SetUp();
        // A skip or fatal failure in the base SetUp leaves no client, so nothing more is built.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        variant_ = std::make_unique<VariantManager>(client_.get());
        presets_ = std::make_unique<PresetManager>(client_.get(), variant_.get());
        Pool::Services services;
        services.qx3 = client_.get();
        services.presets = presets_.get();
        services.variant = variant_.get();
        // The Pool builds every menu page from these services.
        pool_ = std::make_unique<Pool>(services);
        pool_->buildScreens();
        // Called directly, as the client's signal would, so the variant manager starts identifying
        // the frame.
        variant_->connectionStateChanged(true);
        if (!exists("/.PartNumber")) {
            std::cout << "the daemon has no /.PartNumber yet: the frame is told in-process" << std::endl;
            // Without the part number node, the part number of frame row 17, the one booted, and
            // "V11_0" for every version entry from first to last are fed in directly.
            variant_->onValue("/.PartNumber", QString::number(frameDescriptorOfRow(17)->partNumber.value()));
            for (int entry = VariantManager::firstVersionEntry; entry <= VariantManager::lastVersionEntry;
                 ++entry) {
                variant_->onValue(QStringLiteral("/MANAGEMENT/UID.AddonHwVersion%1").arg(entry), "V11_0");
            }
        }
        // After this, the root page must reach the top of the stack within ten seconds. The
        // failure message shows where identification stopped.
        pool_->connectionStateChanged(true);
        ASSERT_TRUE(pumpUntil([&] { return top() == pool_->rootPage(); }, 10000))
            << "the frame is identified: " << variant_->identified() << " pending "
            << Screen::pendingEntries() << " top " << top()->title().toStdString() << " "
            << sentFrom(0).join('|').toStdString();
    }
    void TearDown() override
    {
        pool_.reset();
        presets_.reset();
        variant_.reset();
        MenuScreensSystemTest::TearDown();
    }

    static Screen* top() { return NavigationManager::instance().top(); }
    static void press(Qt::Key key)
    {
        // The key goes to the last focus owner, and the new top is settled so the next press meets
        // a page at rest.
        QTest::keyClick(NavigationManager::instance().focusOwners().last(), key);
        settle(top());
    }
    // Opens the rows of the captions one after the other by keys, from the main menu.
    static bool open(const QStringList& captions)
    {
        for (const QString& caption : captions) {
            auto* page = qobject_cast<ScreenData*>(top());
            DataLine* row = nullptr;
            // If the top is not a ScreenData, the list is empty and the caption is reported
            // missing. Where captions repeat, the last matching row is used.
            for (DataLine* each : page != nullptr ? page->entries() : QList<DataLine*>()) {
                row = each->caption() == caption ? each : row;
            }
            if (row == nullptr) {
                ADD_FAILURE() << "no row " << caption.toStdString();
                return false;
            }
            // The cursor is reset before moving, then at most 20 Down presses are made. Return is
            // pressed on whatever row is current when the loop ends.
            page->items().reset();
            for (int i = 0; i < 20 && page->items().current() != row->group(); ++i) {
                press(Qt::Key_Down);
            }
            press(Qt::Key_Return);
        }
        return true;
    }
    void backToRoot()
    {
        // Each page is hidden and the newly exposed one settled, until the root page is on top.
        while (top() != pool_->rootPage()) {
            NavigationManager::instance().hide(top());
            settle(top());
        }
    }
    static void shot(const QString& name)
    {
        // Grabs the top page itself, not the whole host window.
        EXPECT_FALSE(ScreenTesting::grabPng(top(), name).isEmpty()) << name.toStdString();
    }
    bool present(const char* path)
    {
        if (exists(path)) {
            return true;
        }
        std::cout << "not checked, the daemon lacks " << path << std::endl;
        return false;
    }

    std::unique_ptr<VariantManager> variant_;
    std::unique_ptr<PresetManager> presets_;
    std::unique_ptr<Pool> pool_;
};

TEST_F(SystemPagesSystemTest, BrightnessBuzzerSerialAndClockWritesReachTheDaemon)
{
    if (present("/SYS/CECU/LCD.Brightness")) {
        ASSERT_TRUE(open({"System Settings", "Display Brightness"}));
        ScreenSlider* slider = Pool::sliderScreen;
        // The slider must first show the daemon's value; that value then decides the direction of
        // the steps.
        const int before = QString::fromStdString(qx3Value("/SYS/CECU/LCD.Brightness")).toInt();
        ASSERT_TRUE(pumpUntil([&] { return slider->slider()->value() == before; }));
        // At 8 or below the value goes up with D, otherwise down with A. From 5, two D presses
        // send changeBrightness(1) twice and end at 7.
        const Qt::Key key = before <= 8 ? Qt::Key_D : Qt::Key_A;
        const int step = before <= 8 ? 1 : -1;
        const qsizetype start = relay_->sent.size();
        press(key);
        // After one press, the bar must show the device's new value before the second press.
        ASSERT_TRUE(pumpUntil([&] { return slider->slider()->value() == before + step; }))
            << "the bar follows the device";
        press(key);
        const QString call = QStringLiteral("CALL /SYS/CECU/LCD:changeBrightness(%1)").arg(step);
        EXPECT_TRUE(pumpUntil([&] {
            return sentFrom(start) == QStringList({call, call});
        })) << sentFrom(start).join('|').toStdString();
        EXPECT_TRUE(pumpUntil([&] { return slider->slider()->value() == before + 2 * step; }));
        EXPECT_EQ(qx3Value("/SYS/CECU/LCD.Brightness"), std::to_string(before + 2 * step));
        shot("system-brightness");
        // Return leaves the slider, then backToRoot unwinds the rest of the stack.
        press(Qt::Key_Return);
        backToRoot();
    }

    if (present("/SYS/CECU/BUZZER.Enabled")) {
        // Setting On first makes Down then Return land on Off, whatever the daemon held before.
        askQx3("SET /SYS/CECU/BUZZER.Enabled=true");
        ASSERT_TRUE(open({"System Settings", "Buzzer"}));
        ASSERT_TRUE(pumpUntil([&] { return Pool::chooseScreen->currentText() == "On"; }));
        press(Qt::Key_Down);
        press(Qt::Key_Return);
        EXPECT_TRUE(pumpUntil([&] { return qx3Value("/SYS/CECU/BUZZER.Enabled") == "false"; }));
        EXPECT_TRUE(pumpUntil([&] { return Pool::chooseScreen->currentText() == "Off"; }));
        EXPECT_TRUE(sentFrom(0).contains("SET /SYS/CECU/BUZZER.Enabled=false"));
        backToRoot();
    }

    if (present("/MANAGEMENT/SERIAL.Baudrate")) {
        ASSERT_TRUE(open({"System Settings", "RS-232", "Baud Rate"}));
        ASSERT_TRUE(pumpUntil([&] { return !Pool::chooseScreen->currentText().isEmpty(); }));
        press(Qt::Key_Down);
        press(Qt::Key_Return);
        // One Down from the daemon's starting rate must select 19200.
        EXPECT_TRUE(pumpUntil([&] { return qx3Value("/MANAGEMENT/SERIAL.Baudrate") == "19200"; }))
            << qx3Value("/MANAGEMENT/SERIAL.Baudrate");
        EXPECT_TRUE(pumpUntil([&] { return Pool::chooseScreen->currentText() == "19200"; }));
        backToRoot();
        ASSERT_TRUE(open({"System Settings", "RS-232"}));
        auto* page = qobject_cast<ScreenData*>(top());
        ASSERT_NE(page, nullptr);
        // Row 1 of the RS-232 page shows the stored rate.
        EXPECT_TRUE(
            pumpUntil([&] { return page->entries()[1]->displayLabels().first()->text() == "19200"; }));
        shot("system-rs232");
        backToRoot();
    }

    if (present("/MANAGEMENT/DATETIME.CurrentTime")) {
        ASSERT_TRUE(open({"System Settings", "Time and Date", "Date"}));
        ScreenSetDate* editor = Pool::setDateScreen;
        ASSERT_TRUE(pumpUntil([&] { return !editor->timePart().isEmpty(); }));
        // One year on, saved; the daemon's clock follows.
        const int year = editor->yearWheel()->text().toInt();
        // Return, Up, Return is expected to raise the year wheel by one.
        press(Qt::Key_Return);
        press(Qt::Key_Up);
        press(Qt::Key_Return);
        const qsizetype start = relay_->sent.size();
        // Three Down presses followed by Return must send a setTime call.
        for (int i = 0; i < 3; ++i) {
            press(Qt::Key_Down);
        }
        press(Qt::Key_Return);
        ASSERT_TRUE(pumpUntil([&] { return !sentFrom(start).filter("setTime").isEmpty(); }));
        // The prefix check passes once the daemon's time string starts with the new year.
        EXPECT_TRUE(pumpUntil([&] {
            return qx3Value("/MANAGEMENT/DATETIME.CurrentTime").rfind(std::to_string(year + 1), 0) == 0;
        })) << qx3Value("/MANAGEMENT/DATETIME.CurrentTime");
        backToRoot();
    }
}

TEST_F(SystemPagesSystemTest, NetworkSaveAppliesOneSubnetAndRefusesAnother)
{
    if (!present("/MANAGEMENT/NETWORK.StaticIpAddress")) {
        GTEST_SKIP() << "the daemon has no network settings";
    }
    askQx3("SET /MANAGEMENT/NETWORK.DhcpEnabled=false");
    askQx3("SET /MANAGEMENT/NETWORK.StaticNetworkMask=255.255.255.0");
    askQx3("SET /MANAGEMENT/NETWORK.StaticGatewayAddress=10.0.0.1");
    ASSERT_TRUE(open({"System Settings", "Network"}));
    auto* network = qobject_cast<ScreenNetwork*>(top());
    ASSERT_NE(network, nullptr);
    auto shown = [](DataLine* row) { return row->displayLabels().first()->text(); };
    EXPECT_TRUE(pumpUntil([&] { return shown(network->entries()[0]) == "10.0.0.5"; }))
        << "the veth's address";
    ASSERT_TRUE(pumpUntil([&] { return shown(network->staticGatewayLine()) == "10.0.0.1"; }));
    EXPECT_EQ(shown(network->dhcpLine()), "Disabled");
    EXPECT_FALSE(network->staticIpLine()->captionLabel()->isHidden());

    // Static IP 10.0.0.9 through the editor.
    ASSERT_TRUE(open({"Static IP"}));
    ScreenSetIp* editor = Pool::setIpScreen;
    // The editor's four wheels, joined with dots, must show the stored static address before they
    // are changed.
    const QString stored = QString::fromStdString(qx3Value("/MANAGEMENT/NETWORK.StaticIpAddress"));
    ASSERT_TRUE(pumpUntil([&] {
        QStringList octets;
        for (int i = 0; i < 4; ++i) {
            octets.append(editor->octetWheel(i)->text());
        }
        return octets.join('.') == stored;
    })) << stored.toStdString();
    editor->octetWheel(0)->setValue("10");
    editor->octetWheel(1)->setValue("0");
    editor->octetWheel(2)->setValue("0");
    editor->octetWheel(3)->setValue("9");
    // At most ten Down presses reach the save item; saving returns to the network page.
    for (int i = 0; i < 10 && editor->items().current() != editor->saveItem(); ++i) {
        press(Qt::Key_Down);
    }
    press(Qt::Key_Return);
    ASSERT_EQ(top(), network);
    EXPECT_TRUE(pumpUntil([&] { return qx3Value("/MANAGEMENT/NETWORK.StaticIpAddress") == "10.0.0.9"; }));
    ASSERT_TRUE(pumpUntil([&] { return shown(network->staticIpLine()) == "10.0.0.9"; }));

    // A gateway on another subnet: only security is applied and the page stays.
    ASSERT_TRUE(pumpUntil([&] { return client_->isSubscribed("/MANAGEMENT/NETWORK", network); }));
    // Set behind the page's back; the page shows it only because it is subscribed again after the
    // editor closed.
    askQx3("SET /MANAGEMENT/NETWORK.StaticGatewayAddress=10.0.1.1");
    ASSERT_TRUE(pumpUntil([&] { return shown(network->staticGatewayLine()) == "10.0.1.1"; }));
    qsizetype start = relay_->sent.size();
    network->items().reset();
    while (network->items().current() != network->saveItem()) {
        press(Qt::Key_Down);
    }
    press(Qt::Key_Return);
    // The warning page opens, and only the security settings are applied.
    EXPECT_EQ(top(), network->subnetWarning());
    shot("system-network-subnet-warning");
    ASSERT_TRUE(pumpUntil([&] { return !sentFrom(start).filter("applySettings").isEmpty(); }));
    // The fixed pause lets a late second applySettings show up before the exact comparison.
    pumpFor(100);
    EXPECT_EQ(sentFrom(start).filter("applySettings"),
              QStringList({"CALL /MANAGEMENT/NETWORK/SECURITY:applySettings()"}));
    press(Qt::Key_Return); // Back
    ASSERT_EQ(top(), network);

    // Corrected: both are applied, the page closes and the file holds the settings.
    ASSERT_TRUE(pumpUntil([&] { return client_->isSubscribed("/MANAGEMENT/NETWORK", network); }));
    askQx3("SET /MANAGEMENT/NETWORK.StaticGatewayAddress=10.0.0.1");
    ASSERT_TRUE(pumpUntil([&] { return shown(network->staticGatewayLine()) == "10.0.0.1"; }));
    start = relay_->sent.size();
    network->items().reset();
    while (network->items().current() != network->saveItem()) {
        press(Qt::Key_Down);
    }
    press(Qt::Key_Return);
    EXPECT_EQ(top()->title(), "System Settings");
    // Network settings are applied first, then security, and the page returns to System Settings.
    ASSERT_TRUE(pumpUntil([&] { return sentFrom(start).filter("applySettings").size() == 2; }));
    EXPECT_EQ(sentFrom(start).filter("applySettings"),
              QStringList({"CALL /MANAGEMENT/NETWORK:applySettings()",
                           "CALL /MANAGEMENT/NETWORK/SECURITY:applySettings()"}));
    // The daemon writes the settings to etc/network.conf under the temporary root. The test waits
    // until that file holds the address, the gateway and the mask.
    const QString file = QString::fromStdString(root_.path()) + QStringLiteral("/etc/network.conf");
    EXPECT_TRUE(pumpUntil([&] {
        QFile conf(file);
        const QByteArray text = conf.open(QIODevice::ReadOnly) ? conf.readAll() : QByteArray();
        return text.contains("10.0.0.9") && text.contains("10.0.0.1") && text.contains("255.255.255.0");
    })) << file.toStdString();
    // No applySettings reply may start with "mE".
    for (const QByteArray& line : relay_->answered) {
        EXPECT_FALSE(line.contains("applySettings") && line.startsWith("mE")) << line.toStdString();
    }
}

} // namespace
