#include "MenuWalkThrough.hpp"

#include <QImage>

namespace {

// The lines of a first connection, in the connection table's order: the frame's part number,
// the pool's subscription to the display node, then the state managers'.
const QList<QByteArray> firstConnectionLines{
    "0000#GET /.PartNumber",
    "OPEN /SYS/CECU/LCD",
    "OPEN /MEDIA/XP/VIDEO",
    "OPEN /MEDIA/XP/VIDEO",
    "0001#GET /MEDIA/XP/VIDEO.DestinationConnectionStatus",
    "0002#GET /MEDIA/XP/VIDEO.DestinationPortStatus",
    "OPEN /SYS/CECU/LCD",
    "OPEN /SYS/CECU/LCD",
    "0003#GET /SYS/CECU/LCD.ControlLock",
    "0004#GET /SYS/CECU/LCD.AutoTake",
    "OPEN /MANAGEMENT/POWER",
    "0005#GET /MANAGEMENT/POWER.Operation",
    "OPEN /MANAGEMENT/BOOTLOADER",
    "OPEN /MANAGEMENT/BOOTLOADER",
    "0006#GET /MANAGEMENT/BOOTLOADER.Status",
    "0007#GET /MANAGEMENT/BOOTLOADER.Progress",
};

TEST_F(MenuWalkThrough, BootingUntilThePresetListsKnowTheFrameThenTheMainMenu)
{
    ASSERT_TRUE(startMenu()) << menu_->output;
    // No connection yet: the booting screen over the main menu.
    ASSERT_TRUE(waitTop(QStringLiteral("Booting..."))) << menu_->output;
    EXPECT_EQ(top().className, QStringLiteral("ScreenReconnecting"));
    EXPECT_EQ(top().text, QStringLiteral("Please wait..."));
    shot("menuwalk-booting");

    ASSERT_TRUE(listen());
    ASSERT_TRUE(pumpUntil([&] { return relay_->sent.size() >= firstConnectionLines.size(); }, 10000))
        << menu_->output;
    pumpFor(300);
    EXPECT_EQ(relay_->sent.mid(0, firstConnectionLines.size()), firstConnectionLines);
    EXPECT_EQ(countSent("GET /SYS/CECU/LCD.ControlLock"), 1) << "the panel state's reads go out once";
    EXPECT_EQ(countSent("GET /SYS/CECU/LCD.AutoTake"), 1);

    if (!daemonHas("/.PartNumber")) {
        EXPECT_EQ(top().title, QStringLiteral("Booting...")) << "the frame is never identified";
        GTEST_SKIP() << "the daemon has no /.PartNumber: the preset lists never learn the frame";
    }
    // The part number, then the boards' versions, then the preset lists let the menu through.
    ASSERT_TRUE(pumpUntil([&] { return sent("GET /MANAGEMENT/UID.AddonHwVersion22"); }));
    ASSERT_TRUE(waitTop(QStringLiteral("Main Menu"))) << top().title.toStdString();
    EXPECT_EQ(top().className, QStringLiteral("ScreenRoot"));
    shot("menuwalk-main-menu");
}

TEST_F(MenuWalkThrough, PresetsFromTheListsAndFromThePanel)
{
    if (!daemonHas("/.PartNumber")) {
        GTEST_SKIP() << "the daemon has no /.PartNumber: the preset lists never learn the frame";
    }
    ASSERT_TRUE(daemonHas("/MEDIA/PRESET.Button1AssignedPreset"));
    // Two presets before the menu starts, Zeta on button 2.
    EXPECT_NE(ask("CALL /MEDIA/PRESET:create(Zeta,VIDEO)").find("mO "), std::string::npos);
    EXPECT_NE(ask("CALL /MEDIA/PRESET:create(alpha,VIDEO)").find("mO "), std::string::npos);
    EXPECT_NE(ask("SET /MEDIA/PRESET.Button2AssignedPreset=Zeta").find("Zeta"), std::string::npos);
    ASSERT_TRUE(listen());
    ASSERT_TRUE(startMenu()) << menu_->output;
    ASSERT_TRUE(waitTop(QStringLiteral("Main Menu"))) << top().title.toStdString();

    // Beta comes from a second client while the menu runs; it routes input 2 to output 1.
    EXPECT_NE(ask("CALL /MEDIA/XP/VIDEO:switch(I2:O1)").find("mO "), std::string::npos);
    EXPECT_NE(ask("CALL /MEDIA/PRESET:create(Beta,VIDEO)").find("mO "), std::string::npos);
    EXPECT_NE(ask("CALL /MEDIA/PRESET/Beta:save()").find("mO "), std::string::npos);
    EXPECT_NE(ask("CALL /MEDIA/XP/VIDEO:switch(I1:O1)").find("mO "), std::string::npos);

    // The panel's Load preset button (F5 on the desktop) opens the load list: the assigned
    // preset first with its button, then the names by character code.
    ASSERT_TRUE(key("F5"));
    ASSERT_TRUE(waitTop(QStringLiteral("Load Preset"))) << top().title.toStdString();
    ASSERT_TRUE(pumpUntil([&] { return top().hovered == QStringLiteral("Zeta 2"); }))
        << top().hovered.toStdString();
    EXPECT_EQ(walkDown().mid(0, 3), (QStringList{"Zeta 2", "Beta", "alpha"}));
    shot("menuwalk-load-list");

    // The panel in load mode: a free button warns, an assigned one asks, Take loads it.
    ASSERT_TRUE(panel_.press(2, sourceCode(4)));
    ASSERT_TRUE(waitTop(QStringLiteral("WARNING"))) << top().title.toStdString();
    EXPECT_EQ(top().text, QStringLiteral("There's no preset assigned for Button4"));
    shot("menuwalk-panel-preset-warning");
    panel_.press(2, sourceCode(2));
    ASSERT_TRUE(waitTop(QStringLiteral("Load preset"))) << top().title.toStdString();
    EXPECT_TRUE(top().text.contains(QStringLiteral("\"Zeta\""))) << top().text.toStdString();
    shot("menuwalk-panel-preset-confirmation");
    // The panel's load: the method path with its own "()" and empty arguments.
    ASSERT_TRUE(key("T"));
    ASSERT_TRUE(pumpUntil([&] { return sent("CALL /MEDIA/PRESET/Zeta:load()()"); })) << menu_->output;
    EXPECT_TRUE(pumpUntil([&] { return answered("mO /MEDIA/PRESET/Zeta:load"); }));

    // From the list: Beta, Yes: its load, and the crosspoint's change comes back.
    ASSERT_TRUE(key("F5"));
    ASSERT_TRUE(waitTop(QStringLiteral("Load Preset")));
    ASSERT_TRUE(moveTo(QStringLiteral("Beta")));
    ASSERT_TRUE(key("Return"));
    // The dialog takes the row's caption as its title.
    ASSERT_TRUE(waitTop(QStringLiteral("Beta"))) << top().title.toStdString();
    EXPECT_EQ(top().text, QStringLiteral("Do you want to load preset \"Beta\"?"));
    ASSERT_TRUE(moveTo(QStringLiteral("Yes")));
    shot("menuwalk-load-confirmation");
    const qsizetype answersBefore = relay_->answered.size();
    ASSERT_TRUE(key("Return"));
    ASSERT_TRUE(pumpUntil([&] { return sent("CALL /MEDIA/PRESET/Beta:load()"); })) << menu_->output;
    EXPECT_TRUE(pumpUntil(
        [&] { return answered("CHG /MEDIA/XP/VIDEO.DestinationConnectionStatus", answersBefore); }));
    EXPECT_NE(ask("GET /MEDIA/XP/VIDEO.DestinationConnectionStatus").find("=I2;"), std::string::npos);

    // The save list: a row per button; Button4, Yes: the preset made for button 4.
    ASSERT_TRUE(key("Escape"));
    ASSERT_TRUE(key("F6"));
    ASSERT_TRUE(waitTop(QStringLiteral("Save Preset"))) << top().title.toStdString();
    pumpFor(300);
    // A row per button, a free one as its placeholder, each with its badge; then the others.
    EXPECT_EQ(walkDown(), (QStringList{"Button1 1", "Zeta 2", "Button3 3", "Button4 4", "Button5 5",
                                       "Button6 6", "Button7 7", "Button8 8", "Beta", "alpha", "Back"}));
    shot("menuwalk-save-list");
    ASSERT_TRUE(moveTo(QStringLiteral("Button4 4")));
    ASSERT_TRUE(key("Return"));
    ASSERT_TRUE(pumpUntil([&] { return top().text.contains(QStringLiteral("\"Button4\"")); }))
        << top().text.toStdString();
    ASSERT_TRUE(moveTo(QStringLiteral("Yes")));
    ASSERT_TRUE(key("Return"));
    ASSERT_TRUE(pumpUntil([&] { return sent("CALL /MEDIA/PRESET:createButtonAssignedPreset(4,VIDEO)"); }))
        << menu_->output;
    EXPECT_TRUE(pumpUntil(
        [] { return ask("GET /MEDIA/PRESET.Button4AssignedPreset").find("=Button4") != std::string::npos; }));
    ASSERT_TRUE(key("F5"));
    ASSERT_TRUE(waitTop(QStringLiteral("Load Preset")));
    EXPECT_TRUE(pumpUntil([&] { return moveTo(QStringLiteral("Button4 4")); }))
        << "the load list gains Button4";
    shot("menuwalk-load-list-with-button4");

    // The panel's save after a row of the save list was opened: the dialog's title names the
    // preset it asks about, not the row opened before.
    ASSERT_TRUE(key("Escape"));
    ASSERT_TRUE(key("F6"));
    ASSERT_TRUE(waitTop(QStringLiteral("Save Preset"))) << top().title.toStdString();
    ASSERT_TRUE(panel_.press(2, sourceCode(5)));
    ASSERT_TRUE(pumpUntil([&] { return top().text.contains(QStringLiteral("\"Button5\"")); }))
        << top().text.toStdString();
    EXPECT_EQ(top().title, QStringLiteral("Button5"));
    shot("menuwalk-panel-save-confirmation");
}

TEST_F(MenuWalkThrough, DeviceMessagesAndTheLockedPanel)
{
    ASSERT_TRUE(listen());
    ASSERT_TRUE(startMenu()) << menu_->output;
    ASSERT_TRUE(pumpUntil([&] { return sent("OPEN /SYS/CECU/LCD"); }, 10000)) << menu_->output;
    ASSERT_TRUE(
        pumpUntil([&] { return answered("o- /SYS/CECU/LCD") || answered("n- /SYS/CECU/LCD"); }, 5000));

    // A second client's message pops up over whatever is shown, and goes again.
    EXPECT_NE(ask("SET /SYS/CECU/LCD.Message=Hello from the rack").find("Message="), std::string::npos);
    ASSERT_TRUE(pumpUntil([&] { return top().message == QStringLiteral("Hello from the rack"); }))
        << menu_->output;
    shot("menuwalk-device-message");
    EXPECT_TRUE(pumpUntil([&] { return top().message.isEmpty(); }, 5000)) << "the popup hides after its time";
    // The longest message the property takes is shown whole (the PNG shows its last word).
    const std::string longest = "Maintenance at 14:00, switch sources by hand. The rack goes dark";
    ASSERT_EQ(longest.size(), 64u);
    EXPECT_NE(ask("SET /SYS/CECU/LCD.Message=" + longest).find("Message="), std::string::npos);
    ASSERT_TRUE(pumpUntil([&] { return top().message == QString::fromStdString(longest); })) << menu_->output;
    shot("menuwalk-device-message-64");
    EXPECT_TRUE(pumpUntil([&] { return top().message.isEmpty(); }, 5000));
    // An empty message shows nothing.
    ask("SET /SYS/CECU/LCD.Message=");
    pumpFor(500);
    EXPECT_TRUE(top().message.isEmpty());

    // Locked from outside: a panel key shows the warning and switches nothing.
    EXPECT_NE(ask("SET /SYS/CECU/LCD.ControlLock=1").find("ControlLock="), std::string::npos);
    ASSERT_TRUE(pumpUntil([&] { return answered("CHG /SYS/CECU/LCD.ControlLock"); }));
    pumpFor(200);
    const qsizetype sentBefore = relay_->sent.size();
    ASSERT_TRUE(panel_.press(2, sourceCode(1)));
    ASSERT_TRUE(waitTop(QStringLiteral("Warning"))) << top().title.toStdString();
    EXPECT_EQ(top().text, QStringLiteral("Front panel is locked."));
    shot("menuwalk-panel-locked");
    EXPECT_TRUE(pumpUntil([&] { return top().title != QStringLiteral("Warning"); }, 5000))
        << "the warning goes after its time";
    EXPECT_FALSE(sent("CALL /MEDIA/XP/VIDEO:connect", sentBefore));
    ask("SET /SYS/CECU/LCD.ControlLock=0");
}

TEST_F(MenuWalkThrough, ReconnectsAfterTheDaemonIsKilledAndReadsThePageAgain)
{
    ASSERT_TRUE(listen());
    ASSERT_TRUE(startMenu()) << menu_->output;
    ASSERT_TRUE(pumpUntil([&] { return relay_->sent.size() >= firstConnectionLines.size(); }, 10000));
    const bool identified = daemonHas("/.PartNumber");
    if (identified) {
        ASSERT_TRUE(waitTop(QStringLiteral("Main Menu")));
    }
    const QString pageBefore = top().title;

    ASSERT_EQ(::kill(daemon_->pid(), SIGKILL), 0);
    daemon_->waitExit(5000);
    ASSERT_TRUE(waitTop(QStringLiteral("Reconnecting..."))) << top().title.toStdString();
    EXPECT_EQ(top().text, QStringLiteral("Attempting to reconnect."));
    shot("menuwalk-reconnecting");

    const qsizetype sentBefore = relay_->sent.size();
    ASSERT_TRUE(bootDaemon()) << daemon_->output;
    ASSERT_TRUE(listen());
    // Read again: the connection's lines once more.
    ASSERT_TRUE(pumpUntil([&] { return sent("GET /MANAGEMENT/BOOTLOADER.Progress", sentBefore); }, 10000));
    EXPECT_TRUE(sent("GET /.PartNumber", sentBefore));
    EXPECT_TRUE(sent("GET /SYS/CECU/LCD.ControlLock", sentBefore));
    if (!identified) {
        GTEST_SKIP() << "the daemon has no /.PartNumber: the menu stays behind \"Reconnecting...\"";
    }
    ASSERT_TRUE(waitTop(pageBefore)) << top().title.toStdString();
    shot("menuwalk-reconnected");
}

// The receivers open their nodes again themselves after a restart of the daemon: a data page,
// the standby dialog and the slider (whose node the device message shares) follow the device
// again, and neither connection logs anything above info.
TEST_F(MenuWalkThrough, ARestartUnderADataPageTheStandbyDialogAndTheSliderLogsNothingAboveInfo)
{
    if (!daemonHas("/.PartNumber")) {
        GTEST_SKIP() << "the daemon has no /.PartNumber: the menu stays behind \"Booting...\"";
    }
    ASSERT_TRUE(listen());
    ASSERT_TRUE(startMenu()) << menu_->output;
    ASSERT_TRUE(waitTop(QStringLiteral("Main Menu"))) << top().title.toStdString();
    pumpFor(500);
    EXPECT_EQ(linesAboveInfo(), QStringList()) << "the first connection";
    const size_t connected = outputSize();
    const auto restartUnder = [&](const QString& title) {
        if (!daemon_->press('q') || daemon_->waitExit(10000) != 0 ||
            !waitTop(QStringLiteral("Reconnecting..."))) {
            return false;
        }
        return bootDaemon() && listen() && waitTop(title, 15000);
    };

    // A data page: its row shows a second client's change.
    ASSERT_TRUE(open({"System Settings", "RS-232"}));
    if (daemonHas("/MANAGEMENT/SERIAL.Baudrate")) {
        ASSERT_TRUE(moveTo(QStringLiteral("Baud Rate")));
        ASSERT_TRUE(restartUnder(QStringLiteral("RS-232"))) << top().title.toStdString();
        const std::string rate = qx3Value("/MANAGEMENT/SERIAL.Baudrate") == "9600" ? "19200" : "9600";
        askQx3("SET /MANAGEMENT/SERIAL.Baudrate=" + rate);
        EXPECT_TRUE(pumpUntil([&] { return top().hovered == QString::fromStdString("Baud Rate " + rate); }))
            << top().hovered.toStdString();
    } else {
        std::cout << "RS-232 not checked: the daemon has no /MANAGEMENT/SERIAL" << std::endl;
        ASSERT_TRUE(restartUnder(QStringLiteral("RS-232"))) << top().title.toStdString();
    }
    ASSERT_TRUE(backTo(QStringLiteral("System Settings")));

    // The standby dialog: the change of the operation state hides it.
    ASSERT_TRUE(open({"Enter Standby Mode"}));
    const QString dialog = top().title;
    ASSERT_TRUE(restartUnder(dialog)) << top().title.toStdString();
    askQx3("CALL /MANAGEMENT/POWER:standby()");
    EXPECT_TRUE(pumpUntil([&] { return top().title != dialog; })) << "the dialog hears of the change";
    askQx3("CALL /MANAGEMENT/POWER:wakeUp()");
    ASSERT_TRUE(backTo(QStringLiteral("System Settings"))) << top().title.toStdString();

    // The slider: the device message, on the slider's node, still pops up over it.
    ASSERT_TRUE(open({"Display Brightness"}));
    ASSERT_TRUE(restartUnder(QStringLiteral("Display Brightness"))) << top().title.toStdString();
    askQx3("SET /SYS/CECU/LCD.Message=Back again");
    EXPECT_TRUE(pumpUntil([&] { return top().message == QStringLiteral("Back again"); })) << menu_->output;

    EXPECT_EQ(linesAboveInfo(connected), QStringList()) << "three reconnections";
}

TEST_F(MenuWalkThrough, BootFailureNamesTheDevicesAddressUntilTheDaemonIsBack)
{
    // The daemon gone and a short time-out: the boot-failure screen with eth0's address.
    daemon_->press('q');
    ASSERT_EQ(daemon_->waitExit(10000), 0);
    ASSERT_TRUE(startMenu("connectionTimeoutMs=2000 failRefreshMs=1000")) << menu_->output;
    ASSERT_TRUE(waitTop(QStringLiteral("Booting Failed"), 10000)) << top().title.toStdString();
    // Line feeds and tabs come through the control socket as spaces.
    EXPECT_EQ(top().text,
              QStringLiteral(
                  "Download log files:  http://10.0.0.5/log Firmware upgrade:  http://10.0.0.5/firmware"));
    shot("menuwalk-boot-failed");

    // A new address reaches the screen within one refresh (the old one goes first: deleting a
    // primary address would take its secondaries with it).
    ASSERT_TRUE(VethNetwork::ip("addr del 10.0.0.5/24 dev eth0"));
    ASSERT_TRUE(VethNetwork::ip("addr add 10.0.0.7/24 dev eth0"));
    EXPECT_TRUE(pumpUntil([&] { return top().text.contains(QStringLiteral("http://10.0.0.7/log")); }, 2500))
        << top().text.toStdString();
    shot("menuwalk-boot-failed-new-address");

    // The daemon back: the screen goes.
    ASSERT_TRUE(bootDaemon()) << daemon_->output;
    ASSERT_TRUE(listen());
    EXPECT_TRUE(
        pumpUntil([&] { return top().valid && top().title != QStringLiteral("Booting Failed"); }, 10000))
        << top().title.toStdString();
}

TEST_F(MenuWalkThrough, AFrameWithoutPresetButtonsListsPresetPlaceholders)
{
    if (!daemonHas("/.PartNumber")) {
        GTEST_SKIP() << "the daemon has no /.PartNumber: the preset lists never learn the frame";
    }
    // Row 6's identity record, then a daemon that boots on it.
    ASSERT_EQ(simControl(root_.path(), "frame 6").rfind("OK", 0), 0u);
    daemon_->press('q');
    ASSERT_EQ(daemon_->waitExit(10000), 0);
    ASSERT_TRUE(bootDaemon()) << daemon_->output;
    ASSERT_TRUE(listen());
    ASSERT_TRUE(startMenu()) << menu_->output;
    ASSERT_TRUE(waitTop(QStringLiteral("Main Menu"))) << top().title.toStdString();
    ASSERT_TRUE(key("F6"));
    ASSERT_TRUE(waitTop(QStringLiteral("Save Preset"))) << top().title.toStdString();
    pumpFor(300);
    // No button carries a number: placeholders without badges.
    EXPECT_EQ(walkDown(), (QStringList{"Preset1", "Preset2", "Preset3", "Preset4", "Preset5", "Preset6",
                                       "Preset7", "Preset8", "Back"}));
    shot("menuwalk-save-list-row6");
}

TEST_F(MenuWalkThrough, SystemPagesWriteToTheDaemon)
{
    if (!daemonHas("/.PartNumber")) {
        GTEST_SKIP() << "the daemon has no /.PartNumber: the menu stays behind \"Booting...\"";
    }
    ASSERT_TRUE(listen());
    ASSERT_TRUE(startMenu()) << menu_->output;
    ASSERT_TRUE(waitTop(QStringLiteral("Main Menu"))) << top().title.toStdString();
    if (!moveTo(QStringLiteral("System Settings"))) {
        GTEST_SKIP() << "the main menu has no System Settings yet";
    }
    shot("menuwalk-main-menu-rows");

    // Brightness: two steps of the encoder, two calls; the daemon's value and the backlight follow.
    ASSERT_TRUE(open({"System Settings", "Display Brightness"}));
    const int before = std::stoi(qx3Value("/SYS/CECU/LCD.Brightness"));
    const std::string backlight = root_.hostPath("/sys/class/backlight/backlight/brightness");
    const std::string backlightBefore = readWholeFile(backlight);
    const int step = before <= 8 ? 1 : -1;
    const qsizetype start = relay_->sent.size();
    pumpFor(400);
    detent(step);
    detent(step);
    const QByteArray call = "CALL /SYS/CECU/LCD:changeBrightness(" + QByteArray::number(step) + ")";
    EXPECT_TRUE(pumpUntil([&] { return relay_->sent.mid(start).size() == 2; }));
    EXPECT_EQ(withoutSignatures(relay_->sent.mid(start)), (QList<QByteArray>{call, call}));
    EXPECT_TRUE(
        pumpUntil([&] { return qx3Value("/SYS/CECU/LCD.Brightness") == std::to_string(before + 2 * step); }));
    EXPECT_TRUE(pumpUntil([&] { return readWholeFile(backlight) != backlightBefore; }, 3000)) << backlight;
    shot("menuwalk-brightness");
    ASSERT_TRUE(backTo(QStringLiteral("System Settings")));

    // Buzzer Off.
    askQx3("SET /SYS/CECU/BUZZER.Enabled=true");
    ASSERT_TRUE(open({"Buzzer"}));
    ASSERT_TRUE(moveTo(QStringLiteral("Off")));
    shot("menuwalk-buzzer");
    ASSERT_TRUE(key("Return"));
    EXPECT_TRUE(pumpUntil([&] { return sent("SET /SYS/CECU/BUZZER.Enabled=false"); }));
    EXPECT_TRUE(pumpUntil([] { return qx3Value("/SYS/CECU/BUZZER.Enabled") == "false"; }));
    ASSERT_TRUE(backTo(QStringLiteral("System Settings")));

    // RS-232 at 19200, kept by the daemon and shown on the page.
    if (daemonHas("/MANAGEMENT/SERIAL.Baudrate")) {
        ASSERT_TRUE(open({"RS-232", "Baud Rate"}));
        ASSERT_TRUE(moveTo(QStringLiteral("19200")));
        ASSERT_TRUE(key("Return"));
        EXPECT_TRUE(pumpUntil([] { return qx3Value("/MANAGEMENT/SERIAL.Baudrate") == "19200"; }));
        ASSERT_TRUE(backTo(QStringLiteral("RS-232")));
        EXPECT_TRUE(pumpUntil([&] { return moveTo(QStringLiteral("Baud Rate 19200")); }));
        shot("menuwalk-rs232");
    } else {
        std::cout << "RS-232 not walked: the daemon has no /MANAGEMENT/SERIAL" << std::endl;
    }
}

// The node lines of a GET: the ids of the slots of an EDID group, in the daemon's order.
QStringList nodeIds(const std::string& path)
{
    QStringList ids;
    for (const QString& line : QString::fromStdString(ask("GET " + path)).split(QStringLiteral("\r\n"))) {
        if (line.startsWith(QLatin1String("n- "))) {
            ids.append(line.section(QLatin1Char('/'), -1));
        }
    }
    return ids;
}

// The first real display EDID of the shared test data, as hex; empty without the data.
std::string firstRealEdid()
{
    const QString directory = QString::fromStdString(testDataDirectory()) + QStringLiteral("/edid-real");
    const QStringList files = QDir(directory).entryList({QStringLiteral("*.bin")}, QDir::Files, QDir::Name);
    if (files.isEmpty()) {
        return {};
    }
    QFile file(directory + QLatin1Char('/') + files.first());
    return file.open(QIODevice::ReadOnly) ? file.readAll().toHex().toUpper().toStdString() : std::string();
}

// The key of a node's first property whose name contains part, from a second client's read.
std::string healthKeyOf(const std::string& node, const std::string& part)
{
    const QStringList lines = QString::fromStdString(ask("GET " + node + ".*")).split(QStringLiteral("\r\n"));
    for (const QString& line : lines) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (line.startsWith(QLatin1String("pr ")) && equals > 3 &&
            line.left(equals).contains(QString::fromStdString(part))) {
            return line.mid(3, equals - 3).toStdString();
        }
    }
    return {};
}

// Red pixels of a screenshot, the colour of a value past its error limit.
int redPixels(const char* shotName)
{
    const QImage image(QStringLiteral(ZR2S_SCREENSHOT_DIR "/") + QString::fromLatin1(shotName) +
                       QStringLiteral(".png"));
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += c.red() > 200 && c.green() < 60 && c.blue() < 60 ? 1 : 0;
        }
    }
    return count;
}

TEST_F(MenuWalkThrough, EdidHealthVersionsAndGames)
{
    // A health page's rows are display-only: the encoder scrolls them to the last one, shown in
    // <shotName>-end.png, which differs from the page as it opened.
    const auto scrollToEnd = [this](const char* shotName) {
        for (int step = 0; step < 14; ++step) {
            detent(1);
        }
        EXPECT_EQ(top().hovered, QStringLiteral("Back"));
        const std::string end = std::string(shotName) + "-end";
        shot(end.c_str());
        // The captions' column only: the values may change between the two pictures.
        const auto captions = [](const std::string& name) {
            return QImage(QStringLiteral(ZR2S_SCREENSHOT_DIR "/") + QString::fromStdString(name) +
                          QStringLiteral(".png"))
                .copy(0, 30, 120, 170);
        };
        EXPECT_NE(captions(shotName), captions(end)) << shotName << ": the encoder does not scroll the rows";
    };
    if (!daemonHas("/.PartNumber")) {
        GTEST_SKIP() << "the daemon has no /.PartNumber: the menu stays behind \"Booting...\"";
    }
    ASSERT_TRUE(listen());
    ASSERT_TRUE(startMenu()) << menu_->output;
    ASSERT_TRUE(waitTop(QStringLiteral("Main Menu"))) << top().title.toStdString();
    if (!moveTo(QStringLiteral("EDID"))) {
        GTEST_SKIP() << "the main menu has no EDID row yet";
    }

    // A second client stores a real display's EDID in U1: the viewer shows what the daemon holds.
    const std::string edid = firstRealEdid();
    if (edid.empty()) {
        std::cout << "no real EDID in " << testDataDirectory() << "/edid-real: U1 shows what it holds"
                  << std::endl;
    } else {
        askQx3("CALL /EDID/U/U1:setData(" + edid + ")");
    }
    ASSERT_TRUE(open({"EDID", "View", "User EDIDs"}));
    EXPECT_TRUE(waitTop(QStringLiteral("User EDIDs"), 10000, QStringLiteral("Name U1")))
        << top().hovered.toStdString();
    for (const auto& [caption, suffix] :
         {std::pair{"Preferred Res.", ".PreferredResolution"}, std::pair{"Monitor Name", ".MonitorName"}}) {
        const QString value = QString::fromStdString(qx3Value(std::string("/EDID/U/U1") + suffix));
        const QString wanted = value.isEmpty() ? QString::fromLatin1(caption)
                                               : QString::fromLatin1(caption) + QLatin1Char(' ') + value;
        ASSERT_TRUE(moveTo(QString::fromLatin1(caption)));
        EXPECT_TRUE(pumpUntil([&] { return top().hovered == wanted; }, 5000))
            << top().hovered.toStdString() << " vs " << wanted.toStdString();
    }
    shot("menuwalk-edid-viewer-user");
    ASSERT_TRUE(backTo(QStringLiteral("EDID")));

    // The switcher: U1 onto the third emulated slot, then onto all of them.
    const QStringList factory = nodeIds("/EDID/F");
    const QStringList emulated = nodeIds("/EDID/E");
    ASSERT_GE(emulated.size(), 3) << ask("GET /EDID/E");
    // Scrolls the wheel of the row from its first option by steps detents.
    auto chooseOnWheel = [&](const char* row, qsizetype steps, const QString& wanted) {
        if (!moveTo(QString::fromLatin1(row)) || !key("Return")) {
            return false;
        }
        for (qsizetype i = 0; i < steps; ++i) {
            detent(1);
        }
        const auto atWanted = [&] { return top().hovered == QString::fromLatin1(row) + ' ' + wanted; };
        bool there = pumpUntil(atWanted, 3000);
        // On a loaded machine the wheel may take its options after the first detents: go on.
        for (int more = 0; more < 8 && !there; ++more) {
            detent(1);
            there = pumpUntil(atWanted, 1000);
        }
        key("Return");
        return there;
    };
    struct Switch {
        qsizetype destinationSteps;
        QString destination;
        QByteArray call;
    };
    const Switch switches[] = {{2, emulated[2], "CALL /EDID:switch(U1:" + emulated[2].toUtf8() + ")"},
                               {emulated.size(), QStringLiteral("All"), "CALL /EDID:switchAll(U1)"}};
    for (const Switch& sw : switches) {
        ASSERT_TRUE(open({"Switch"}));
        ASSERT_TRUE(pumpUntil([&] { return top().hovered.startsWith(QLatin1String("Name ")); }, 5000));
        ASSERT_TRUE(chooseOnWheel("Name", factory.size(), QStringLiteral("U1")))
            << top().hovered.toStdString();
        ASSERT_TRUE(chooseOnWheel("Destination", sw.destinationSteps, sw.destination))
            << top().hovered.toStdString();
        shot(sw.destination == "All" ? "menuwalk-edid-switch-all" : "menuwalk-edid-switch");
        const qsizetype from = relay_->sent.size();
        ASSERT_TRUE(moveTo(QStringLiteral("Switch")));
        ASSERT_TRUE(key("Return"));
        EXPECT_TRUE(pumpUntil([&] { return sent(sw.call, from); })) << sw.call.toStdString();
        EXPECT_TRUE(waitTop(QStringLiteral("EDID")));
    }
    const QStringList status = QString::fromStdString(qx3Value("/EDID.EdidStatus")).split(QLatin1Char(';'));
    EXPECT_TRUE(status.size() >= 3 && status.mid(0, 3).count(QStringLiteral("U1")) == 3)
        << qx3Value("/EDID.EdidStatus");

    // The saver copies a display's EDID into U5 once the display is plugged.
    const std::string plugged = simControl(root_.path(), "display plug OB1/2");
    if (plugged != "OK") {
        std::cout << "Save not walked: the simulation has no \"display plug\" command (" << plugged << ")"
                  << std::endl;
    } else {
        const QStringList dynamic = nodeIds("/EDID/D");
        const QStringList user = nodeIds("/EDID/U");
        ASSERT_TRUE(dynamic.contains("D2") && user.contains("U5"));
        ASSERT_TRUE(open({"Save"}));
        ASSERT_TRUE(chooseOnWheel("Name", dynamic.indexOf("D2"), QStringLiteral("D2")));
        ASSERT_TRUE(chooseOnWheel("Destination", user.indexOf("U5"), QStringLiteral("U5")));
        shot("menuwalk-edid-save");
        const qsizetype from = relay_->sent.size();
        ASSERT_TRUE(moveTo(QStringLiteral("Save")));
        ASSERT_TRUE(key("Return"));
        EXPECT_TRUE(pumpUntil([&] { return sent("CALL /EDID:copy(D2:U5)", from); }));
        EXPECT_TRUE(pumpUntil([] { return qx3Value("/EDID/U/U5.Data") == qx3Value("/EDID/D/D2.Data"); }));
    }
    ASSERT_TRUE(backTo(QStringLiteral("Main Menu")));

    // Health: the control unit's and the switching board's rows come from the daemon's nodes.
    ASSERT_TRUE(open({"Health"}));
    shot("menuwalk-health");
    // Their rows are display-only (the cursor stays on Back): a page with rows follows its node.
    for (const auto& [page, node] : {std::pair{"Control Panel", "CECU"}, std::pair{"Motherboard", "HSMB"}}) {
        const QByteArray read = QByteArray("GET /SYS/") + node + "/HEALTH.*";
        EXPECT_TRUE(sent(read)) << read.toStdString();
        const qsizetype from = relay_->sent.size();
        ASSERT_TRUE(open({page}));
        const QByteArray follow = QByteArray("OPEN /SYS/") + node + "/HEALTH";
        EXPECT_TRUE(pumpUntil([&] { return sent(follow, from); })) << follow.toStdString();
        pumpFor(300);
        const char* name = node == std::string("CECU") ? "menuwalk-health-cecu" : "menuwalk-health-hsmb";
        shot(name);
        if (node == std::string("HSMB")) {
            scrollToEnd(name);
        }
        ASSERT_TRUE(backTo(QStringLiteral("Health")));
    }
    ASSERT_TRUE(open({"IO ports"}));
    EXPECT_EQ(walkDown(), QStringList({"IN1..4", "IN5..8", "OUT1..4", "OUT5..8", "Back"}));
    const std::string measured = simControl(root_.path(), "status OB1/1 temperature=45 power3V3=330");
    ASSERT_TRUE(open({"OUT1..4"}));
    const std::string port1 = "/SYS/OB1/PORT1/HEALTH.Temperature0";
    bool boardValuesChecked = false;
    if (measured.rfind("OK", 0) != 0) {
        std::cout << "board values not set: the simulation has no \"status\" command (" << measured << ")"
                  << std::endl;
    } else if (!daemonHas(port1)) {
        std::cout << "board values not checked: the daemon has no " << port1 << std::endl;
    } else {
        // The rows are display-only: the daemon's reading is checked, the page's is in the picture.
        boardValuesChecked = true;
        EXPECT_TRUE(pumpUntil([&] { return qx3Value(port1).rfind("45.00", 0) == 0; }, 10000))
            << qx3Value(port1);
        const std::string rail = healthKeyOf("/SYS/OB1/PORT1/HEALTH", "_3V3");
        ASSERT_FALSE(rail.empty()) << ask("GET /SYS/OB1/PORT1/HEALTH.*");
        EXPECT_TRUE(pumpUntil([&] { return qx3Value(rail).rfind("3.30", 0) == 0; }, 10000)) << qx3Value(rail);
        pumpFor(1500);
        shot("menuwalk-health-out1-4");
        const int redBefore = redPixels("menuwalk-health-out1-4");
        // Above the rail's error limit: the cell turns red.
        ASSERT_EQ(simControl(root_.path(), "status OB1/1 power3V3=360").rfind("OK", 0), 0u);
        EXPECT_TRUE(pumpUntil([&] { return qx3Value(rail).rfind("3.60", 0) == 0; }, 10000)) << qx3Value(rail);
        pumpFor(1500);
        shot("menuwalk-health-out1-4-red");
        EXPECT_GT(redPixels("menuwalk-health-out1-4-red"), redBefore);
    }
    if (!boardValuesChecked) {
        shot("menuwalk-health-out1-4");
    }
    scrollToEnd("menuwalk-health-out1-4");
    ASSERT_TRUE(backTo(QStringLiteral("Main Menu")));

    // Versions: the frame's boards, and no row for an absent component but "Package".
    ASSERT_TRUE(open({"System Settings", "Device Info", "Hardware Versions"}));
    const QStringList hardware = walkDown();
    QStringList captions;
    for (const QString& row : hardware) {
        captions.append(row.section(QLatin1Char(' '), 0, 0));
    }
    EXPECT_EQ(captions, QStringList({"HSMB", "CECU", "ZRCP", "IB1", "IB2", "OB1", "OB2", "Back"}))
        << hardware.join(" | ").toStdString();
    // Every fitted board reports its version, the control unit and panel included.
    EXPECT_EQ(hardware.filter(QRegularExpression("^\\S+ V\\d")).size(), hardware.size() - 1)
        << hardware.join(" | ").toStdString();
    shot("menuwalk-hardware-versions");
    ASSERT_TRUE(backTo(QStringLiteral("Device Info")));
    ASSERT_TRUE(open({"Firmware Versions"}));
    pumpFor(500);
    const QStringList firmware = walkDown();
    EXPECT_TRUE(firmware.first().startsWith(QLatin1String("Package"))) << firmware.join(" | ").toStdString();
    // No installed component without its version.
    EXPECT_EQ(firmware.filter(QRegularExpression(" \\d+\\.\\d+\\.\\d+b\\d+$")).size(), firmware.size() - 1)
        << firmware.join(" | ").toStdString();
    if (qx3Value("/MANAGEMENT/UID.AdditionalFirmwareVersion9") == "0.0.0b0") {
        EXPECT_TRUE(firmware.filter(QRegularExpression("^VPP RX")).isEmpty())
            << firmware.join(" | ").toStdString();
    }
    shot("menuwalk-firmware-versions");
    ASSERT_TRUE(backTo(QStringLiteral("Device Info")));

    // The games behind the two caption-less rows; Escape leaves them.
    ASSERT_TRUE(moveTo(QString()));
    for (const char* game : {"Game", "Game2"}) {
        ASSERT_TRUE(key("Return"));
        ASSERT_TRUE(pumpUntil([&] { return top().className == QLatin1String(game); }, 3000)) << game;
        pumpFor(300);
        shot(game == std::string("Game") ? "menuwalk-game" : "menuwalk-game2");
        ASSERT_TRUE(key("Escape"));
        ASSERT_TRUE(waitTop(QStringLiteral("Device Info")));
        detent(1);
    }
}

// Row 1 with an older Kinetis version in the identity record: the daemon updates the boards
// as it starts.
class MenuWalkDuringABoardUpdate : public MenuWalkThrough {
protected:
    std::string world() const override
    {
        // The board hardware words (IB1, IB2, OB1, OB2 from 152): version 2.0 makes an STM32
        // board, up to date, so that only IB2's four Kinetis ports are programmed.
        return "i2c poke 0 57 152 00010002\n"
               "i2c poke 0 57 160 00010002\n"
               "i2c poke 0 57 164 00010002\n"
               // Firmware slot 3 (512 + 8 * 3), the Kinetis version: 2.0.0b1, older than the package's.
               "i2c poke 0 57 536 0100000200000000\n";
    }
};

// Mends the menu left on "Booting..." after an update: the upgrade's status comes before the
// frame is known, so the upgrade screen covers the booting screen when the entries arrive; when
// the upgrade screen goes, the booting screen it uncovers goes too.
TEST_F(MenuWalkDuringABoardUpdate, AMenuStartedDuringTheUpdateReachesTheMainMenuMendsStuckBooting)
{
    ASSERT_TRUE(pumpUntil([] { return qx3Value("/MANAGEMENT/BOOTLOADER.Status") == "UPDATING"; }, 30000))
        << daemon_->output;
    ASSERT_TRUE(listen());
    ASSERT_TRUE(startMenu()) << menu_->output;
    ASSERT_TRUE(waitTop(QStringLiteral("Upgrading..."))) << top().title.toStdString();
    EXPECT_EQ(top().text, QStringLiteral("Please wait while upgrading."));
    ASSERT_TRUE(daemon_->waitFor("\nUpdating IO ports successfully finished.", 120000)) << daemon_->output;
    EXPECT_TRUE(waitTop(QStringLiteral("Main Menu"))) << top().title.toStdString();
    EXPECT_EQ(top().className, QStringLiteral("ScreenRoot"));
    // The frame was known while the upgrade screen still covered the booting screen.
    const std::string& console = menu_->output;
    ASSERT_TRUE(pumpUntil([&] {
        drainMenuOutput();
        return console.find("upgradeStateChanged false") != std::string::npos;
    })) << console;
    EXPECT_LT(console.find("variantIdentified"), console.find("upgradeStateChanged false")) << console;
}

} // namespace
