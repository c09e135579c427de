/*
 * Tests the whole menu as the pool builds it, on a fixture whose fake peer answers reads from its
 * value table. Each test rebuilds the menu for a frame row and identifies that frame. It then
 * navigates by caption path with open, cursorTo and press, and checks either the rows' captions,
 * bound property paths and target classes, or the exact SET and CALL lines the peer received.
 * linesAfter waits until the expected number of writes has arrived and then a little longer, so
 * one extra write also shows. The frame row decides optional rows such as Power redundancy, and
 * peer values seeded before a page opens decide what its rows and editors show.
 */
#include "screens/SystemPages.hpp"

#include <gtest/gtest.h>

#include <QTest>
#include <functional>
#include <memory>

#include "FakeQx3Server.hpp"
#include "MenuPagesFixture.hpp"
#include "ScreenTesting.hpp"
#include "core/PresetManager.hpp"
#include "core/PropertyCatalogue.hpp"
#include "core/Qx3Property.hpp"
#include "core/VariantManager.hpp"
#include "hardware/FrameDescriptor.hpp"
#include "screens/EdidScreens.hpp"
#include "screens/Games.hpp"
#include "screens/ItemLabel.hpp"
#include "screens/ItemSlider.hpp"
#include "screens/ItemWheelLabels.hpp"
#include "screens/NavigationManager.hpp"
#include "screens/Pool.hpp"
#include "screens/PortPages.hpp"
#include "screens/PresetScreens.hpp"
#include "screens/PropertyDisplayLabels.hpp"
#include "screens/ScreenChoose.hpp"
#include "screens/ScreenRoot.hpp"
#include "screens/ScreenSlider.hpp"
#include "screens/ScreenWarning.hpp"
#include "screens/ScreenWheelEditors.hpp"

namespace {

// The whole menu as the pool builds it, its client on a loopback peer that answers reads from
// its value table.
class SystemPages : public MenuPagesFixture {
protected:
    // The menu built anew and the frame of the row identified, its boards at mixed versions:
    // the main menu on top.
    void build(unsigned row)
    {
        // The fixture rebuilds the pool, and identification follows. The menu starts on the main
        // page, and the assertion stops the test if anything else is on top.
        MenuPagesFixture::build(row);
        identify(row);
        ASSERT_EQ(top(), pool->rootPage());
    }
    static void pressAll(std::initializer_list<Qt::Key> keys)
    {
        for (Qt::Key key : keys) {
            press(key);
        }
    }
    // The frame of the row, as a (re)connection reports it, the boards at V11_1 to V20_1.
    void identify(unsigned row)
    {
        // Dropping the connection before raising it makes every call look like a reconnection, so
        // calling build or identify again exercises the repeat path. Each entry gets "V<entry % 10
        // + 10>_1", e.g. entry 15 gives V15_1.
        variant->connectionStateChanged(false);
        variant->connectionStateChanged(true);
        variant->onValue("/.PartNumber", QString::number(frameDescriptorOfRow(row)->partNumber.value()));
        for (int entry = 2; entry <= 22; ++entry) {
            variant->onValue(QStringLiteral("/MANAGEMENT/UID.AddonHwVersion%1").arg(entry),
                             QStringLiteral("V%1_1").arg(entry % 10 + 10));
        }
    }
    void backToRoot()
    {
        // Hides one page at a time, so pages opened from pages unwind in order down to the main
        // menu.
        while (top() != pool->rootPage()) {
            NavigationManager::instance().hide(top());
        }
    }
    // The lines after the first n once `count` writes are in (at most 5 s), with whatever
    // follows within a short while, so that an extra write shows too.
    QStringList linesAfter(qsizetype n, qsizetype count)
    {
        (void)QTest::qWaitFor([&] { return writes(peer->lines.mid(n)).size() >= count; }, 5000);
        QTest::qWait(30);
        return peer->lines.mid(n);
    }
};

struct RowCase {
    QString caption;
    QString path;       // the bound property's path; empty for a link
    const char* target; // the class of the screen the row opens; null for none
};

// Checks one page row by row, in order. The row count is asserted first so that indexing by the
// expected list stays in range.
void expectRows(ScreenData* page, const std::vector<RowCase>& rows)
{
    ASSERT_EQ(page->entries().size(), static_cast<qsizetype>(rows.size())) << page->title().toStdString();
    for (size_t i = 0; i < rows.size(); ++i) {
        DataLine* row = page->entries()[static_cast<qsizetype>(i)];
        const RowCase& want = rows[i];
        EXPECT_EQ(row->caption(), want.caption);
        // The path comes from the first display label's bound property. Links, and rows whose
        // label has no binding, compare as an empty string.
        const QString path =
            row->displayLabels().isEmpty() || row->displayLabels().first()->boundProperty() == nullptr
                ? QString()
                : row->displayLabels().first()->boundProperty()->path();
        EXPECT_EQ(path, want.path) << want.caption.toStdString();
        // EXPECT_STREQ treats two null pointers as equal, so a row with no target matches a null
        // expected class.
        EXPECT_STREQ(row->target() != nullptr ? row->target()->metaObject()->className() : nullptr,
                     want.target)
            << want.caption.toStdString();
    }
}

TEST_F(SystemPages, EveryPageHasItsRowsBindingsAndTargets)
{
    build(1);
    ScreenData* root = pool->rootPage();
    expectRows(root, {{"System Settings", "", "ScreenSystemSettings"},
                      {"Input Ports", "", "ScreenInOutPorts"},
                      {"Output Ports", "", "ScreenInOutPorts"},
                      {"EDID", "", "ScreenEdid"},
                      {"Health", "", "ScreenHealth"},
                      {"Presets", "", "ScreenPreset"}});
    // Input and Output Ports open the same screen class, and only listsInputs tells the two apart.
    EXPECT_TRUE(static_cast<ScreenInOutPorts*>(root->entries()[1]->target())->listsInputs());
    EXPECT_FALSE(static_cast<ScreenInOutPorts*>(root->entries()[2]->target())->listsInputs());
    auto* presetsPage = static_cast<ScreenData*>(root->entries()[5]->target());
    // The Presets page links to the pool's shared load and save screens, not to copies of its own.
    EXPECT_EQ(presetsPage->entries()[0]->target(), static_cast<Screen*>(Pool::loadPresetScreen));
    EXPECT_EQ(presetsPage->entries()[1]->target(), static_cast<Screen*>(Pool::savePresetScreen));

    auto* settings = static_cast<ScreenSystemSettings*>(root->entries()[0]->target());
    expectRows(settings, {{"Network", "", "ScreenNetwork"},
                          {"RS-232", "", "ScreenRs232"},
                          {"Time and Date", "", "ScreenTimeAndDate"},
                          {"Display Brightness", "/SYS/CECU/LCD.Brightness", "ScreenSlider"},
                          {"Buzzer", "/SYS/CECU/BUZZER.Enabled", "ScreenChoose"},
                          {"Power redundancy", "", "ScreenPowerSupplyState"},
                          {"Device Info", "", "ScreenDeviceInfo"},
                          {"Enter Standby Mode", "", "ScreenEnterStandby"},
                          {"Restore Factory Defaults", "", "ScreenResetToFactoryDefaults"}});
    // Both icons of the brightness row use this one glyph. The slider's range is 0 to 10 in steps
    // of 1.
    const QString sun = QString(QChar(0xF185));
    EXPECT_EQ(
        settings->entries()[3]->config(),
        (QMap<QString, QString>{
            {"SmallIcon", sun}, {"BigIcon", sun}, {"MinValue", "0"}, {"MaxValue", "10"}, {"StepSize", "1"}}));

    auto* network = static_cast<ScreenNetwork*>(settings->entries()[0]->target());
    expectRows(network, {{"IP", "/MANAGEMENT/NETWORK.IpAddress", nullptr},
                         {"Subnet", "/MANAGEMENT/NETWORK.NetworkMask", nullptr},
                         {"Gateway", "/MANAGEMENT/NETWORK.GatewayAddress", nullptr},
                         {"DHCP", "/MANAGEMENT/NETWORK.DhcpEnabled", "ScreenChoose"},
                         {"Security", "/MANAGEMENT/NETWORK/SECURITY.SecureMode", "ScreenChoose"},
                         {"Static IP", "/MANAGEMENT/NETWORK.StaticIpAddress", "ScreenSetIp"},
                         {"Static Subnet", "/MANAGEMENT/NETWORK.StaticNetworkMask", "ScreenSetIp"},
                         {"Static Gateway", "/MANAGEMENT/NETWORK.StaticGatewayAddress", "ScreenSetIp"},
                         {"Link Status", "/MANAGEMENT/NETWORK.LinkStatus", nullptr},
                         {"MAC", "/MANAGEMENT/NETWORK.MacAddress", nullptr}});
    // The accessors return these rows by position (3, 4 and 7), which the network page's save
    // check relies on.
    EXPECT_EQ(network->dhcpLine(), network->entries()[3]);
    EXPECT_EQ(network->securityLine(), network->entries()[4]);
    EXPECT_EQ(network->staticGatewayLine(), network->entries()[7]);
    EXPECT_FALSE(network->saveItem()->isDisabled());

    expectRows(static_cast<ScreenData*>(settings->entries()[1]->target()),
               {{"Control", "/MANAGEMENT/SERIAL.Enabled", "ScreenChoose"},
                {"Baud Rate", "/MANAGEMENT/SERIAL.Baudrate", "ScreenChoose"},
                {"Protocol", "/MANAGEMENT/SERIAL.Protocol", "ScreenChoose"}});
    auto* clock = static_cast<ScreenData*>(settings->entries()[2]->target());
    expectRows(clock, {{"Time", "/MANAGEMENT/DATETIME.CurrentTime", "ScreenSetTime"},
                       {"Date", "/MANAGEMENT/DATETIME.CurrentTime", "ScreenSetDate"}});
    auto* psu = static_cast<ScreenData*>(settings->entries()[5]->target());
    expectRows(psu,
               {{"PSU1", "/MANAGEMENT/POWER.Psu1", nullptr}, {"PSU2", "/MANAGEMENT/POWER.Psu2", nullptr}});
    EXPECT_NE(qobject_cast<PropertyDisplayLabelPowerSupplyState*>(psu->entries()[0]->displayLabels().first()),
              nullptr);
    auto* info = static_cast<ScreenData*>(settings->entries()[6]->target());
    expectRows(info, {{"Frame Serial Number", "/.SerialNumber", nullptr},
                      {"Hardware Versions", "", "ScreenHardwareInfo"},
                      {"Firmware Versions", "", "ScreenFirmwareInfo"},
                      {"", "", "Game"},
                      {"", "", "Game2"}});
    // The two caption-less Device Info rows open the pool's two game screens.
    EXPECT_EQ(info->entries()[3]->target(), static_cast<Screen*>(Pool::game));
    EXPECT_EQ(info->entries()[4]->target(), static_cast<Screen*>(Pool::game2));
}

TEST_F(SystemPages, EveryLinkOpensItsPageUnderTheRowCaptionAndBackOrEscapeReturns)
{
    // Row 17 is a frame with a power supply row, so Power redundancy is reachable in the cases
    // below.
    build(17);
    // Escape and the disabled Back keep the main menu.
    press(Qt::Key_Escape);
    EXPECT_EQ(top(), pool->rootPage());
    // The main menu's Back is disabled, which leaves Escape as the only key that could leave it,
    // and Escape keeps it.
    EXPECT_TRUE(pool->rootPage()->backItem()->isDisabled());

    struct Case {
        QStringList path;
        QString title;
    };
    const Case cases[] = {
        {{"System Settings"}, "SYSTEM SETTINGS"},
        {{"Input Ports"}, "INPUT PORTS"},
        {{"Output Ports"}, "OUTPUT PORTS"},
        {{"EDID"}, "EDID"},
        {{"Health"}, "HEALTH"},
        {{"Presets"}, "PRESETS"},
        {{"System Settings", "Network"}, "NETWORK"},
        {{"System Settings", "RS-232"}, "RS-232"},
        {{"System Settings", "Time and Date"}, "TIME AND DATE"},
        {{"System Settings", "Power redundancy"}, "POWER REDUNDANCY"},
        {{"System Settings", "Device Info"}, "DEVICE INFO"},
        {{"System Settings", "Device Info", "Hardware Versions"}, "HARDWARE VERSIONS"},
        {{"System Settings", "Device Info", "Firmware Versions"}, "FIRMWARE VERSIONS"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(open(c.path)) << c.title.toStdString();
        Screen* page = top();
        EXPECT_EQ(page->titleLabel()->text(), c.title);
        EXPECT_FALSE(page->backItem()->isDisabled()) << c.title.toStdString();
        // The page just below the top of the navigation stack is where either way out has to
        // return.
        Screen* below =
            NavigationManager::instance().screens().at(NavigationManager::instance().screens().size() - 2);
        // Paths of even length leave by Escape and odd ones by the Back row. For example, System
        // Settings (length 1) uses Back and System Settings/Network (length 2) uses Escape, so
        // both ways are tried at more than one depth.
        if (c.path.size() % 2 == 0) {
            press(Qt::Key_Escape);
        } else {
            ASSERT_TRUE(cursorTo(page->backItem())) << c.title.toStdString();
            press(Qt::Key_Return);
        }
        EXPECT_EQ(top(), below) << c.title.toStdString();
        backToRoot();
    }

    // The caption-less rows at the end of Device Info open the games.
    ASSERT_TRUE(open({"System Settings", "Device Info"}));
    auto* info = topPage();
    for (int i : {3, 4}) {
        ASSERT_TRUE(cursorTo(info->entries()[i]->group()));
        // The game rows stay caption-less, so they are reached by cursor position and not by
        // caption.
        EXPECT_EQ(info->entries()[i]->captionLabel()->text(), "");
        press(Qt::Key_Return);
        EXPECT_EQ(top(), i == 3 ? static_cast<Screen*>(Pool::game) : static_cast<Screen*>(Pool::game2));
        // The games have no Back: Escape leaves them.
        press(Qt::Key_Escape);
        EXPECT_EQ(top(), info);
    }
}

TEST_F(SystemPages, EachEditingRowSendsExactlyItsWrite)
{
    build(1);
    // Every editor reads one of these seeded values when it opens. Each case's ready check waits
    // for that value, so the keys act on a known start.
    peer->values["/SYS/CECU/LCD.Brightness"] = "5";
    peer->values["/SYS/CECU/BUZZER.Enabled"] = "true";
    peer->values["/MANAGEMENT/NETWORK.DhcpEnabled"] = "false";
    peer->values["/MANAGEMENT/NETWORK/SECURITY.SecureMode"] = "false";
    peer->values["/MANAGEMENT/NETWORK.StaticIpAddress"] = "192.168.0.10";
    peer->values["/MANAGEMENT/NETWORK.StaticNetworkMask"] = "255.255.255.0";
    peer->values["/MANAGEMENT/NETWORK.StaticGatewayAddress"] = "192.168.0.1";
    peer->values["/MANAGEMENT/SERIAL.Enabled"] = "true";
    peer->values["/MANAGEMENT/SERIAL.Baudrate"] = "9600";
    peer->values["/MANAGEMENT/SERIAL.Protocol"] = "QX2";
    peer->values["/MANAGEMENT/DATETIME.CurrentTime"] = "2026-12-13T07:05:09";

    struct Case {
        QStringList path;
        std::function<bool()> ready; // the editor shows what it read
        QList<Qt::Key> keys;
        QStringList writes;
    };
    // The slider is ready once it shows the seeded brightness of 5.
    auto slider = [] { return Pool::sliderScreen->slider()->value() == 5; };
    auto choice = [](const char* text) {
        return [text] { return Pool::chooseScreen->currentText() == text; };
    };
    // The shared editor still shows the last address until the new one is read: all four count.
    auto address = [](const char* text) {
        return [text] {
            QStringList octets;
            for (int i = 0; i < 4; ++i) {
                octets.append(Pool::setIpScreen->octetWheel(i)->text());
            }
            return octets.join('.') == text;
        };
    };
    // The clock's own notification brings the half that the editor does not show.
    auto clock = [this] {
        peer->send("CHG /MANAGEMENT/DATETIME.CurrentTime=2026-12-13T07:05:09");
        return Pool::setTimeScreen->secondWheel()->text() == "09" &&
               Pool::setTimeScreen->datePart() == "2026-12-13";
    };
    auto day = [this] {
        peer->send("CHG /MANAGEMENT/DATETIME.CurrentTime=2026-12-13T07:05:09");
        return Pool::setDateScreen->dayWheel()->text() == "13" &&
               Pool::setDateScreen->timePart() == "07:05:09";
    };
    const QList<Qt::Key> toSecondLine = {Qt::Key_Down, Qt::Key_Return};
    const QList<Qt::Key> ipUpAndSave = {Qt::Key_Down, Qt::Key_Down,   Qt::Key_Down, Qt::Key_Return,
                                        Qt::Key_Up,   Qt::Key_Return, Qt::Key_Down, Qt::Key_Return};
    const Case cases[] = {
        {{"System Settings", "Display Brightness"},
         slider,
         {Qt::Key_D, Qt::Key_A, Qt::Key_Return},
         {"CALL /SYS/CECU/LCD:changeBrightness(1)", "CALL /SYS/CECU/LCD:changeBrightness(-1)"}},
        {{"System Settings", "Buzzer"}, choice("On"), toSecondLine, {"SET /SYS/CECU/BUZZER.Enabled=false"}},
        {{"System Settings", "Network", "DHCP"},
         choice("Disabled"),
         {Qt::Key_Return},
         {"SET /MANAGEMENT/NETWORK.DhcpEnabled=true"}},
        {{"System Settings", "Network", "Security"},
         choice("Disabled"),
         {Qt::Key_Return},
         {"SET /MANAGEMENT/NETWORK/SECURITY.SecureMode=true"}},
        {{"System Settings", "Network", "Static IP"},
         address("192.168.0.10"),
         ipUpAndSave,
         {"SET /MANAGEMENT/NETWORK.StaticIpAddress=192.168.0.11"}},
        {{"System Settings", "Network", "Static Subnet"},
         address("255.255.255.0"),
         ipUpAndSave,
         {"SET /MANAGEMENT/NETWORK.StaticNetworkMask=255.255.255.1"}},
        {{"System Settings", "Network", "Static Gateway"},
         address("192.168.0.1"),
         ipUpAndSave,
         {"SET /MANAGEMENT/NETWORK.StaticGatewayAddress=192.168.0.2"}},
        {{"System Settings", "RS-232", "Control"},
         choice("Enabled"),
         toSecondLine,
         {"SET /MANAGEMENT/SERIAL.Enabled=false"}},
        {{"System Settings", "RS-232", "Baud Rate"},
         choice("9600"),
         toSecondLine,
         {"SET /MANAGEMENT/SERIAL.Baudrate=19200"}},
        {{"System Settings", "RS-232", "Protocol"},
         choice("QX2"),
         toSecondLine,
         {"SET /MANAGEMENT/SERIAL.Protocol=P#2"}},
        {{"System Settings", "Time and Date", "Time"},
         clock,
         {Qt::Key_Return, Qt::Key_Up, Qt::Key_Return, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down,
          Qt::Key_Return},
         {"CALL /MANAGEMENT/DATETIME:setTime(2026-12-13T08:05:09)"}},
        {{"System Settings", "Time and Date", "Date"},
         day,
         {Qt::Key_Return, Qt::Key_Up, Qt::Key_Return, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down,
          Qt::Key_Return},
         {"CALL /MANAGEMENT/DATETIME:setTime(2027-12-13T07:05:09)"}},
        {{"System Settings", "Enter Standby Mode"},
         [] { return true; },
         {Qt::Key_Return},
         {"CALL " + methodStandby + "()"}},
        {{"System Settings", "Restore Factory Defaults"},
         [] { return true; },
         {Qt::Key_Return},
         {"CALL " + methodFactoryDefaults + "()"}},
    };
    for (const Case& c : cases) {
        const std::string name = c.path.join('/').toStdString();
        ASSERT_TRUE(open(c.path)) << name;
        // Without this wait, keys could act on the value a shared editor showed for the previous
        // case.
        ASSERT_TRUE(QTest::qWaitFor(c.ready, 5000)) << name;
        const qsizetype before = peer->lines.size();
        for (Qt::Key key : c.keys) {
            press(key);
        }
        // Only writes are compared, and linesAfter keeps collecting briefly after the expected
        // count, so a case that sends one write too many fails here.
        EXPECT_EQ(writes(linesAfter(before, c.writes.size())), c.writes) << name;
        backToRoot();
        // Lets the hides settle before the next case opens its path.
        QTest::qWait(10);
    }
}

TEST_F(SystemPages, NetworkSaveAppliesOnlyAddressesOnOneSubnetOrDhcp)
{
    build(1);
    struct Case {
        const char* dhcp;
        const char* ip;
        const char* mask; // null: never answered, the row keeps "TBD"
        const char* gateway;
        bool applied;
    };
    const Case cases[] = {
        {"false", "192.168.0.10", "255.255.255.0", "192.168.1.1", false},
        {"true", "192.168.0.10", "255.255.255.0", "192.168.1.1", true},
        {"false", "192.168.0.10", "255.255.255.0", "192.168.0.1", true},
        {"false", "192.168.0.10", "0.0.0.0", "10.1.1.1", true},
        {"false", "192.168.0.10", nullptr, "10.1.1.1", true},
        {"false", "192.168.0.10", "255.255.255.0", "not an address", false},
        {"false", "192.168.0.10", "255.255.0.0", "192.168.7.1", true},
    };
    // Secure mode is always on, so a security row reading "Enabled" shows that the page has its
    // answers. The security apply call is sent on every save, whether or not the network settings
    // are applied.
    peer->values["/MANAGEMENT/NETWORK/SECURITY.SecureMode"] = "true";
    const QString networkApply = "CALL /MANAGEMENT/NETWORK:applySettings()";
    const QString securityApply = "CALL /MANAGEMENT/NETWORK/SECURITY:applySettings()";
    for (const Case& c : cases) {
        const std::string name =
            std::string(c.dhcp) + " " + c.ip + " " + (c.mask ? c.mask : "-") + " " + c.gateway;
        peer->values["/MANAGEMENT/NETWORK.DhcpEnabled"] = c.dhcp;
        peer->values["/MANAGEMENT/NETWORK.StaticIpAddress"] = c.ip;
        if (c.mask != nullptr) {
            peer->values["/MANAGEMENT/NETWORK.StaticNetworkMask"] = c.mask;
        } else {
            peer->values.remove("/MANAGEMENT/NETWORK.StaticNetworkMask");
        }
        peer->values["/MANAGEMENT/NETWORK.StaticGatewayAddress"] = c.gateway;
        // Rebuilding per case drops the values the previous case's page had read, so the
        // missing-mask case really sees an unanswered row.
        build(1); // no value left from the case before
        ASSERT_TRUE(open({"System Settings", "Network"}));
        auto* network = qobject_cast<ScreenNetwork*>(top());
        ASSERT_NE(network, nullptr);
        // The static rows are answered last; while DHCP is on they are hidden and stay as they were.
        const bool dhcpOn = QString::fromLatin1(c.dhcp) == "true";
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return shown(network->securityLine()) == "Enabled" &&
                       (dhcpOn || shown(network->staticGatewayLine()) == c.gateway);
            },
            5000))
            << name;
        // A short pause lets any answer still in flight land before Save reads the rows.
        QTest::qWait(20);
        ASSERT_TRUE(cursorTo(network->saveItem())) << name;
        const qsizetype before = peer->lines.size();
        press(Qt::Key_Return);
        // Two writes are expected when the settings apply and one when they do not. The extra wait
        // in linesAfter still exposes an unexpected network apply.
        const QStringList sent = writes(linesAfter(before, c.applied ? 2 : 1));
        if (c.applied) {
            EXPECT_EQ(sent, QStringList({networkApply, securityApply})) << name;
            // On success neither the page nor its warning remains on top: the page closes itself.
            EXPECT_NE(top(), network) << name;
            EXPECT_NE(top(), network->subnetWarning()) << name;
        } else {
            EXPECT_EQ(sent, QStringList({securityApply})) << name;
            EXPECT_EQ(top(), network->subnetWarning()) << name;
            EXPECT_EQ(network->subnetWarning()->textLabel()->text(), "Not on the same subnet!");
            EXPECT_EQ(network->subnetWarning()->titleLabel()->text(), "");
            // Back from the warning to the page, which is still open.
            ASSERT_TRUE(cursorTo(network->subnetWarning()->backItem()));
            press(Qt::Key_Return);
            EXPECT_EQ(top(), network) << name;
        }
        backToRoot();
    }

    // Corrected while the page stays: the gateway the editor wrote comes back as a change.
    peer->values["/MANAGEMENT/NETWORK.DhcpEnabled"] = "false";
    peer->values["/MANAGEMENT/NETWORK.StaticNetworkMask"] = "255.255.255.0";
    peer->values["/MANAGEMENT/NETWORK.StaticGatewayAddress"] = "192.168.1.1";
    ASSERT_TRUE(open({"System Settings", "Network"}));
    auto* network = static_cast<ScreenNetwork*>(top());
    // The gateway starts on the wrong subnet, so the first save has to stop at the warning.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(network->staticGatewayLine()) == "192.168.1.1"; }, 5000));
    network->savePressed();
    ASSERT_EQ(top(), network->subnetWarning());
    network->subnetWarning()->backPressed();
    // The change notification below only reaches the page once it has re-subscribed after the
    // warning closed. Sending it earlier would be lost and leave the old gateway showing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->isSubscribed("/MANAGEMENT/NETWORK", network); }, 5000));
    peer->send("CHG /MANAGEMENT/NETWORK.StaticGatewayAddress=192.168.0.1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(network->staticGatewayLine()) == "192.168.0.1"; }, 5000));
    const qsizetype before = peer->lines.size();
    network->savePressed();
    EXPECT_EQ(writes(linesAfter(before, 2)), QStringList({networkApply, securityApply}));
    // With a matching gateway, Save now applies both calls and closes the page, leaving System
    // Settings on top.
    EXPECT_EQ(top()->title(), "System Settings") << "the page closed";
}

TEST_F(SystemPages, StaticRowsFollowEveryDhcpValue)
{
    build(1);
    peer->values["/MANAGEMENT/NETWORK.DhcpEnabled"] = "true";
    peer->values["/MANAGEMENT/NETWORK.StaticIpAddress"] = "192.168.0.10";
    peer->values["/MANAGEMENT/NETWORK.StaticNetworkMask"] = "255.255.255.0";
    peer->values["/MANAGEMENT/NETWORK.StaticGatewayAddress"] = "192.168.0.1";
    ASSERT_TRUE(open({"System Settings", "Network"}));
    auto* network = static_cast<ScreenNetwork*>(top());
    const QStringList all = {"IP",        "Subnet",        "Gateway",        "DHCP",        "Security",
                             "Static IP", "Static Subnet", "Static Gateway", "Link Status", "MAC"};
    const QStringList withoutStatic = {"IP", "Subnet", "Gateway", "DHCP", "Security", "Link Status", "MAC"};
    // With DHCP on, the three static rows are hidden and the page shows seven captions.
    ASSERT_TRUE(QTest::qWaitFor([&] { return captions(network) == withoutStatic; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->isSubscribed("/MANAGEMENT/NETWORK", network); }, 5000));
    // The cursor passes from Security straight to Link Status.
    ASSERT_TRUE(cursorTo(network->securityLine()->group()));
    press(Qt::Key_Down);
    // Entry 8 is Link Status, so Down from Security skips the hidden static rows.
    EXPECT_EQ(network->items().current(), network->entries()[8]->group());

    // Values that came while the rows were hidden show once DHCP goes off.
    peer->send("CHG /MANAGEMENT/NETWORK.StaticGatewayAddress=192.168.0.254");
    QTest::qWait(20);
    peer->send("CHG /MANAGEMENT/NETWORK.DhcpEnabled=false");
    ASSERT_TRUE(QTest::qWaitFor([&] { return captions(network) == all; }, 5000));
    EXPECT_EQ(shown(network->staticIpLine()), "192.168.0.10");
    EXPECT_EQ(shown(network->staticSubnetLine()), "255.255.255.0");
    EXPECT_EQ(shown(network->staticGatewayLine()), "192.168.0.254");

    // Any DHCP text that reads as on hides the static rows, and anything else shows them.
    // "Disabled" shows them, while "on" hides them.
    for (const auto& [value, rows] :
         {std::pair{"true", withoutStatic}, std::pair{"false", all}, std::pair{"true", withoutStatic},
          std::pair{"Disabled", all}, std::pair{"on", withoutStatic}}) {
        peer->send(QStringLiteral("CHG /MANAGEMENT/NETWORK.DhcpEnabled=") + value);
        EXPECT_TRUE(QTest::qWaitFor([&] { return captions(network) == rows; }, 5000)) << value;
    }
    // Shown again, they are selectable.
    peer->send("CHG /MANAGEMENT/NETWORK.DhcpEnabled=false");
    ASSERT_TRUE(QTest::qWaitFor([&] { return captions(network) == all; }, 5000));
    EXPECT_TRUE(cursorTo(network->staticGatewayLine()->group()));

    // On-texts are matched without regard to case and cover enabled/enable, true, yes and on. "1",
    // "TBD" and the empty text count as off.
    for (const auto& [text, on] :
         {std::pair{"Enabled", true}, std::pair{"TRUE", true}, std::pair{"Yes", true},
          std::pair{"enable", true}, std::pair{"On", true}, std::pair{"Disabled", false},
          std::pair{"1", false}, std::pair{"TBD", false}, std::pair{"", false}}) {
        EXPECT_EQ(ScreenNetwork::isOnText(text), on) << text;
    }
    for (const auto& [text, address] :
         {std::pair{"192.168.0.10", 0xC0A8000Au}, std::pair{"255.255.255.0", 0xFFFFFF00u},
          std::pair{"0.0.0.0", 0u}, std::pair{"TBD", 0u}, std::pair{"1.2.3", 0u}, std::pair{"1.2.3.256", 0u},
          std::pair{"1.2.3.4.5", 0u}, std::pair{" 1.2.3.4", 0u}, std::pair{"1.2.3.-4", 0u},
          std::pair{"+1.2.3.4", 0u}, std::pair{"", 0u}}) {
        EXPECT_EQ(ScreenNetwork::addressOf(text), address) << text;
    }
}

TEST_F(SystemPages, PowerRedundancyFollowsTheFrameAndItsRowsOnlyShowTheSupplies)
{
    const QStringList withPsu = {
        "Network",          "RS-232",      "Time and Date",      "Display Brightness",      "Buzzer",
        "Power redundancy", "Device Info", "Enter Standby Mode", "Restore Factory Defaults"};
    QStringList withoutPsu = withPsu;
    withoutPsu.removeAll("Power redundancy");
    // Of these frame rows, only 5 and 17 have power redundancy. Rebuilding for each row shows that
    // the row is added or left out by the frame, not by the previous build.
    for (const auto& [row, hasPsu] : {std::pair{1u, false}, std::pair{2u, false}, std::pair{5u, true},
                                      std::pair{33u, false}, std::pair{17u, true}}) {
        build(row);
        auto* settings = static_cast<ScreenSystemSettings*>(pool->rootPage()->entries()[0]->target());
        EXPECT_EQ(captions(settings), hasPsu ? withPsu : withoutPsu) << row;
        ASSERT_TRUE(open({"System Settings"}));
        ASSERT_TRUE(cursorTo(settings->entries()[4]->group()));
        press(Qt::Key_Down);
        // Entries still hold the hidden row, so without it Down from Buzzer (index 4) lands on
        // Device Info at index 6.
        EXPECT_EQ(settings->items().current(), settings->entries()[hasPsu ? 5 : 6]->group()) << row;
        backToRoot();
        // Identified again on a later connection: nothing changes.
        identify(row);
        // A second identification of the same frame must neither add nor drop the power row.
        EXPECT_EQ(captions(settings), hasPsu ? withPsu : withoutPsu) << row;
    }

    peer->values["/MANAGEMENT/POWER.Psu1"] = "running";
    peer->values["/MANAGEMENT/POWER.Psu2"] = "stopped";
    const qsizetype before = peer->lines.size();
    ASSERT_TRUE(open({"System Settings", "Power redundancy"}));
    ScreenData* psu = topPage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(psu->entries()[1]) == "stopped"; }, 5000));
    EXPECT_EQ(shown(psu->entries()[0]), "running");
    EXPECT_EQ(captions(psu), QStringList({"PSU1", "PSU2"}));
    // Opening the page read both supplies and opened the power node, so later changes can arrive.
    const QStringList reads = peer->lines.mid(before);
    EXPECT_TRUE(reads.contains("GET /MANAGEMENT/POWER.Psu1") &&
                reads.contains("GET /MANAGEMENT/POWER.Psu2") && reads.contains("OPEN /MANAGEMENT/POWER"))
        << reads.join('|').toStdString();
    // Only Back can be reached.
    EXPECT_EQ(psu->items().current(), psu->backItem());
    for (Qt::Key key : {Qt::Key_Up, Qt::Key_Up, Qt::Key_Down}) {
        press(key);
        EXPECT_EQ(psu->items().current(), psu->backItem());
    }
    // Waits for the subscription before sending the change, since a notification sent earlier
    // would not reach the page.
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->isSubscribed("/MANAGEMENT/POWER", psu); }, 5000));
    peer->send("CHG /MANAGEMENT/POWER.Psu1=stopped");
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown(psu->entries()[0]) == "stopped"; }, 5000));
}

} // namespace
