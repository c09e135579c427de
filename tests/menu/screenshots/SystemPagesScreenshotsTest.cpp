/*
 * Builds the real menu through Pool against a loopback server, fills the server with values and
 * walks every page. A PNG of each page is saved once its value rows have left their placeholder
 * text. SetUp wires the stack in dependency order: server, client, variant and preset managers,
 * then the pool. It then identifies the frame by feeding a part number and add-on versions, and
 * TearDown destroys everything in reverse. The helpers open, picture and back act on whatever page
 * the navigation singleton has on top, so the order of the moves decides which page each caption
 * is looked up on.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <iterator>
#include <memory>

#include "FakeQx3Server.hpp"
#include "ScreenTesting.hpp"
#include "core/PresetManager.hpp"
#include "core/PropertyCatalogue.hpp"
#include "core/VariantManager.hpp"
#include "hardware/FrameDescriptor.hpp"
#include "screens/EdidScreens.hpp"
#include "screens/Games.hpp"
#include "screens/ItemLabel.hpp"
#include "screens/MyScroll.hpp"
#include "screens/NavigationManager.hpp"
#include "screens/Pool.hpp"
#include "screens/PropertyDisplayLabels.hpp"
#include "screens/ScreenData.hpp"
#include "screens/ScreenRoot.hpp"
#include "screens/ScreenWarning.hpp"
#include "screens/SystemPages.hpp"

namespace {

// The menu's pages as the pool builds them for a frame with supply units, their values from a
// loopback peer: one PNG per page.
class PagePictures : public testing::Test {
protected:
    // The catalogue is filled once for the whole suite, before any fixture is built.
    static void SetUpTestSuite() { initPropertyCatalogue(); }
    void SetUp() override
    {
        NavigationManager::instance().clear();
        // The application object must exist before any widget is created below.
        ScreenTesting::app();
        // Zero-length slides put each shown page in place at once. TearDown restores 300 ms.
        Screen::setSlideDurationMs(0);
        peer = std::make_unique<FakeQx3Server>();
        client = peer->connectClient();
        // If no client could connect, this assertion stops the test before the body runs.
        ASSERT_NE(client, nullptr);
        variant = std::make_unique<VariantManager>(client.get());
        presets = std::make_unique<PresetManager>(client.get(), variant.get());
        Pool::Services services;
        services.qx3 = client.get();
        services.presets = presets.get();
        services.variant = variant.get();
        // The services struct only gathers the three pointers. The fixture keeps the objects, and
        // TearDown drops the pool before them.
        pool = std::make_unique<Pool>(services);
        pool->buildScreens();
        variant->connectionStateChanged(true);
        // The frame is the one in row 17 of the frame descriptors. Entries 2 to 22, twenty-one in
        // all, get the same add-on version.
        variant->onValue("/.PartNumber", QString::number(frameDescriptorOfRow(17)->partNumber.value()));
        for (int entry = 2; entry <= 22; ++entry) {
            variant->onValue(QStringLiteral("/MANAGEMENT/UID.AddonHwVersion%1").arg(entry), "V11_0");
        }
        // Once identification is done, the pool's root page must be on top, so every test starts
        // its walk from the main menu.
        ASSERT_EQ(NavigationManager::instance().top(), pool->rootPage());
    }
    void TearDown() override
    {
        // Destruction runs in reverse of creation: the pool goes before the managers it was given,
        // and the client before the server it is connected to.
        pool.reset();
        presets.reset();
        variant.reset();
        client.reset();
        peer.reset();
        NavigationManager::instance().clear();
        // 300 ms is restored for any later test in the same process.
        Screen::setSlideDurationMs(300);
    }

    static Screen* top() { return NavigationManager::instance().top(); }
    // Opens the row of the caption on the top page, as its selection does.
    static void open(const QString& caption)
    {
        auto* page = qobject_cast<ScreenData*>(top());
        ASSERT_NE(page, nullptr);
        // Only the first row whose caption matches exactly is opened, and the comparison is
        // case-sensitive.
        for (DataLine* row : page->entries()) {
            if (row->caption() == caption) {
                // The row is opened through the page's own click handler, the same path a
                // selection takes.
                page->clicked(row);
                return;
            }
        }
        // A failure here leaves only this helper. The caller goes on, and its next steps act on
        // the unchanged top page.
        FAIL() << "no row " << caption.toStdString();
    }
    // The page's picture once every value row shows its value.
    static void picture(const QString& name)
    {
        auto* page = qobject_cast<ScreenData*>(top());
        // Pages that are not ScreenData have no entry rows to wait on, so they are grabbed at
        // once.
        if (page != nullptr) {
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    for (DataLine* row : page->entries()) {
                        // A row counts as still loading only when its caption is shown and its
                        // first value label still reads "TBD". Hidden rows and rows without labels
                        // never hold up the wait.
                        if (!row->captionLabel()->isHidden() && !row->displayLabels().isEmpty() &&
                            row->displayLabels().first()->text() == "TBD") {
                            return false;
                        }
                    }
                    return true;
                },
                5000))
                << name.toStdString();
        }
        // If the wait above times out, the expectation fails but the picture is still taken.
        const QString path = ScreenTesting::grabPng(top(), name);
        ASSERT_FALSE(path.isEmpty()) << name.toStdString();
        EXPECT_EQ(QImage(path).size(), top()->size() * top()->devicePixelRatio());
    }
    // The top page is popped by hiding it through the navigation manager.
    static void back() { NavigationManager::instance().hide(top()); }

    std::unique_ptr<FakeQx3Server> peer;
    std::unique_ptr<Qx3Manager> client;
    std::unique_ptr<VariantManager> variant;
    std::unique_ptr<PresetManager> presets;
    std::unique_ptr<Pool> pool;
};

TEST_F(PagePictures, EveryPageOfTheMenu)
{
    // Each key is a node path, a dot and a property name. The pages opened later show what this
    // map holds.
    QMap<QString, QString>& v = peer->values;
    v["/MANAGEMENT/NETWORK.IpAddress"] = "10.0.0.5";
    v["/MANAGEMENT/NETWORK.NetworkMask"] = "255.255.255.0";
    v["/MANAGEMENT/NETWORK.GatewayAddress"] = "10.0.0.1";
    v["/MANAGEMENT/NETWORK.DhcpEnabled"] = "false";
    v["/MANAGEMENT/NETWORK/SECURITY.SecureMode"] = "false";
    v["/MANAGEMENT/NETWORK.StaticIpAddress"] = "10.0.0.9";
    v["/MANAGEMENT/NETWORK.StaticNetworkMask"] = "255.255.255.0";
    v["/MANAGEMENT/NETWORK.StaticGatewayAddress"] = "10.0.1.1";
    v["/MANAGEMENT/NETWORK.LinkStatus"] = "1000 Mb/s full duplex";
    v["/MANAGEMENT/NETWORK.MacAddress"] = "00:1A:2B:3C:4D:5E";
    v["/MANAGEMENT/SERIAL.Enabled"] = "true";
    v["/MANAGEMENT/SERIAL.Baudrate"] = "19200";
    v["/MANAGEMENT/SERIAL.Protocol"] = "QX3";
    v["/MANAGEMENT/DATETIME.CurrentTime"] = "2026-12-13T08:30:00";
    v["/SYS/CECU/LCD.Brightness"] = "7";
    v["/SYS/CECU/BUZZER.Enabled"] = "true";
    v["/.SerialNumber"] = "12345678";
    v["/MANAGEMENT/POWER.Psu1"] = "running";
    v["/MANAGEMENT/POWER.Psu2"] = "stopped";
    v["/MANAGEMENT/DATETIME.Uptime"] = "3d 04:05:06";
    v["/MANAGEMENT/UID.HwVersion"] = "V12_0";
    v["/MANAGEMENT/UID.AddonHwVersion0"] = "V11_0";
    v["/MANAGEMENT/UID.AddonHwVersion1"] = "V10_3";
    v["/MANAGEMENT/UID.FirmwareVersion"] = "2.4.0b17";
    for (int n = 1; n <= 10; ++n) {
        v[QStringLiteral("/MANAGEMENT/UID.AdditionalFirmwareVersion%1").arg(n)] =
            QStringLiteral("1.%1.2b3").arg(n);
    }
    // The ninth entry is overwritten after the loop, so it reads "0.0.0b0" while the other nine
    // read 1.n.2b3, for example 1.4.2b3 when n is 4.
    v["/MANAGEMENT/UID.AdditionalFirmwareVersion9"] = "0.0.0b0";
    for (const char* group : {"F", "U", "D", "E"}) {
        const QString node = QStringLiteral("/EDID/%1").arg(QLatin1String(group));
        // Each EDID group lists two children, such as /EDID/F/F1 and /EDID/F/F2, but only the
        // first child gets its three property values.
        peer->nodes[node] = QStringList{node + "/" + group + "1", node + "/" + group + "2"};
        v[node + "/" + group + "1.PreferredResolution"] = "1920x1080p60";
        v[node + "/" + group + "1.MonitorName"] = "ZR-MONITOR";
        v[node + "/" + group + "1.AudioInfo"] = "PCM 2Ch 48kHz";
    }
    // Health values are a reading with its unit, followed by six semicolon-separated numbers.
    v["/SYS/CECU/HEALTH.Temperature0"] = "41.50 C;10;60;5;70;20;50";
    v["/SYS/CECU/HEALTH.Voltage0_5V0"] = "5.02 V;4.75;5.25;4.5;5.5;4.9;5.1";
    v["/SYS/CECU/HEALTH.Voltage1_3V3"] = "3.45 V;3.1;3.4;3.0;3.6;3.2;3.4";
    v["/SYS/CECU/HEALTH.Voltage2_1V8"] = "nan V;1.7;1.9;1.6;2.0;1.8;1.8";
    for (int i = 0; i <= 2; ++i) {
        // 38 + 14 * i gives 38.00, 52.00 and 66.00 C for the three sensors.
        v[QStringLiteral("/SYS/HSMB/HEALTH.Temperature%1").arg(i)] =
            QStringLiteral("%1.00 C;10;60;5;70;20;50").arg(38 + 14 * i);
    }
    v["/SYS/HSMB/HEALTH.Voltage0_3V3"] = "3.30 V;3.1;3.5;3.0;3.6;3.2;3.4";
    v["/SYS/HSMB/HEALTH.Voltage1_12V0"] = "12.10 V;11.5;12.5;11;13;12;12";
    // The two arrays pair up by index. The port values leave their last two fields empty.
    const char* ioRows[] = {"Voltage0_5V0", "Voltage1_5V0", "Voltage2_3V3",
                            "Voltage3_1V3", "Voltage5_3V3", "Temperature0"};
    const char* ioValues[] = {"5.01 V;4.75;5.25;4.5;5.5;;", "4.98 V;4.75;5.25;4.5;5.5;;",
                              "3.31 V;3.1;3.5;3.0;3.6;;",   "1.30 V;1.2;1.4;1.1;1.5;;",
                              "3.29 V;3.1;3.5;3.0;3.6;;",   "45.00 C;10;60;5;70;;"};
    for (int port = 1; port <= 4; ++port) {
        for (size_t i = 0; i < std::size(ioRows); ++i) {
            // Four ports times six rows give 24 keys, the first being
            // /SYS/IB1/PORT1/HEALTH.Voltage0_5V0.
            v[QStringLiteral("/SYS/IB1/PORT%1/HEALTH.%2").arg(port).arg(QLatin1String(ioRows[i]))] =
                ioValues[i];
        }
    }

    // The health pages take their rows from the reads of an identification: one more, now that
    // the values are there.
    variant->connectionStateChanged(false);
    variant->connectionStateChanged(true);
    // After the reconnect, the identification is fed again exactly as in SetUp.
    variant->onValue("/.PartNumber", QString::number(frameDescriptorOfRow(17)->partNumber.value()));
    for (int entry = 2; entry <= 22; ++entry) {
        variant->onValue(QStringLiteral("/MANAGEMENT/UID.AddonHwVersion%1").arg(entry), "V11_0");
    }
    picture("page-main-menu");
    // Each link is opened from the main menu and closed again, so every pass starts from the same
    // page. Spaces become dashes in the file name, so "Input Ports" gives page-input-ports.
    for (const char* link : {"Input Ports", "Output Ports", "EDID", "Health", "Presets"}) {
        open(link);
        picture(QStringLiteral("page-") + QString::fromLatin1(link).toLower().replace(' ', '-'));
        back();
    }
    open("EDID");
    // View is looked up on the EDID page just opened, and the viewer kinds below are looked up on
    // the View page.
    open("View");
    picture("page-edid-view");
    for (const char* kind : {"Factory EDIDs", "User EDIDs"}) {
        open(kind);
        // Only the first word goes into the file name: "Factory EDIDs" gives
        // page-edid-viewer-factory.
        picture(QStringLiteral("page-edid-viewer-") + QString::fromLatin1(kind).section(' ', 0, 0).toLower());
        back();
    }
    // This back leaves View, so Switch and Save are looked up on the EDID page. The back after
    // that loop returns to the main menu.
    back();
    for (const char* shared : {"Switch", "Save"}) {
        open(shared);
        picture(QStringLiteral("page-edid-") + QString::fromLatin1(shared).toLower());
        back();
    }
    back();
    open("Health");
    for (const char* link : {"Control Panel", "Motherboard", "IO ports"}) {
        open(link);
        picture(QStringLiteral("page-health-") + QString::fromLatin1(link).toLower().replace(' ', '-'));
        // The IO ports page has one more level, and that page is pictured before both are closed.
        if (QString::fromLatin1(link) == "IO ports") {
            open("IN1..4");
            picture("page-health-board-in1-4");
            back();
        }
        back();
    }
    back();
    open("System Settings");
    picture("page-system-settings");
    open("Network");
    picture("page-network");
    auto* network = qobject_cast<ScreenNetwork*>(top());
    ASSERT_NE(network, nullptr);
    network->savePressed();
    ASSERT_EQ(top(), network->subnetWarning());
    picture("page-network-subnet-warning");
    // Closing the warning returns to the network page.
    back();
    // The change message is sent only once the client holds a subscription to the network node
    // with this page as subscriber, so the page is listening when the change arrives.
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->isSubscribed("/MANAGEMENT/NETWORK", network); }, 5000));
    peer->send("CHG /MANAGEMENT/NETWORK.DhcpEnabled=true");
    // With DHCP on, the page is expected to hide its static address row. The wait ends when that
    // row's caption is hidden.
    ASSERT_TRUE(QTest::qWaitFor([&] { return network->staticIpLine()->captionLabel()->isHidden(); }, 5000));
    picture("page-network-dhcp");
    // This returns to System Settings, where the next three links and Device Info are found.
    back();
    for (const char* link : {"RS-232", "Time and Date", "Power redundancy"}) {
        open(link);
        picture(QStringLiteral("page-") + QString::fromLatin1(link).toLower().replace(' ', '-'));
        back();
    }
    // Device Info stays open while its two sub-pages are visited from it.
    open("Device Info");
    picture("page-device-info");
    for (const char* link : {"Hardware Versions", "Firmware Versions"}) {
        open(link);
        picture(QStringLiteral("page-") + QString::fromLatin1(link).toLower().replace(' ', '-'));
        back();
    }
    // The games are not reached through rows. They are shown directly, and each file is named
    // after its class, lowercased.
    for (Screen* game : {static_cast<Screen*>(Pool::game), static_cast<Screen*>(Pool::game2)}) {
        game->showMe();
        picture(QStringLiteral("page-") + QString::fromLatin1(game->metaObject()->className()).toLower());
        back();
    }
    // The shared EDID screens are shown the same way, outside the path through the EDID page.
    for (Screen* shared :
         {static_cast<Screen*>(Pool::edidViewerScreen), static_cast<Screen*>(Pool::edidSwitcherScreen),
          static_cast<Screen*>(Pool::edidSaverScreen)}) {
        shared->showMe();
        picture(QStringLiteral("page-") + QString::fromLatin1(shared->metaObject()->className()).toLower());
        back();
    }
}

// Mends the serial number's end hidden under the scroll bar: the whole serial, in the form the
// frames carry ("SN" and eight digits), is drawn inside what the page shows, with no ellipsis.
TEST_F(PagePictures, TheSerialNumberShowsWholeBesideTheScrollBar)
{
    // The first serial has no prefix. The other two have the form "SN" plus eight digits, ten
    // characters in all.
    for (const char* serial : {"12345678", "SN00000017", "SN99999999"}) {
        SCOPED_TRACE(serial);
        // The serial is set before the pages are opened, so Device Info reads this value on the
        // way in.
        peer->values["/.SerialNumber"] = serial;
        open("System Settings");
        open("Device Info");
        auto* page = qobject_cast<ScreenData*>(top());
        ASSERT_NE(page, nullptr);
        const QLabel* label = page->entries()[0]->displayLabels().first();
        // The serial is the first row's first value label. Waiting for its exact text also waits
        // out the placeholder.
        ASSERT_TRUE(QTest::qWaitFor([&] { return label->text() == QLatin1String(serial); }, 5000));
        ScreenTesting::settle();
        picture(QStringLiteral("page-device-info-") + QLatin1String(serial));
        const QWidget* viewport = page->scroll()->viewport();
        // This is the text's right edge in viewport coordinates: where the label's content starts,
        // mapped into the viewport, plus the width the font needs for the text.
        const int textRight = label->mapTo(viewport, label->contentsRect().topLeft()).x() +
                              label->fontMetrics().horizontalAdvance(label->text());
        // The viewport excludes the scroll bar, so staying within its width keeps the last
        // character clear of the bar.
        EXPECT_LE(textRight, viewport->width());
        // A contents rect narrower than the text's advance would leave room only for a shortened
        // text.
        EXPECT_GE(label->contentsRect().width(), label->fontMetrics().horizontalAdvance(label->text()));
        // Two backs return to the main menu, so the next serial opens the pages afresh.
        back();
        back();
    }
}

} // namespace
