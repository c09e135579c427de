#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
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
    static void SetUpTestSuite() { initPropertyCatalogue(); }
    void SetUp() override
    {
        NavigationManager::instance().clear();
        ScreenTesting::app();
        Screen::setSlideDurationMs(0);
        peer = std::make_unique<FakeQx3Server>();
        client = peer->connectClient();
        ASSERT_NE(client, nullptr);
        variant = std::make_unique<VariantManager>(client.get());
        presets = std::make_unique<PresetManager>(client.get(), variant.get());
        Pool::Services services;
        services.qx3 = client.get();
        services.presets = presets.get();
        services.variant = variant.get();
        pool = std::make_unique<Pool>(services);
        pool->buildScreens();
        variant->connectionStateChanged(true);
        variant->onValue("/.PartNumber", QString::number(frameDescriptorOfRow(17)->partNumber.value()));
        for (int entry = 2; entry <= 22; ++entry) {
            variant->onValue(QStringLiteral("/MANAGEMENT/UID.AddonHwVersion%1").arg(entry), "V11_0");
        }
        ASSERT_EQ(NavigationManager::instance().top(), pool->rootPage());
    }
    void TearDown() override
    {
        pool.reset();
        presets.reset();
        variant.reset();
        client.reset();
        peer.reset();
        NavigationManager::instance().clear();
        Screen::setSlideDurationMs(300);
    }

    static Screen* top() { return NavigationManager::instance().top(); }
    // Opens the row of the caption on the top page, as its selection does.
    static void open(const QString& caption)
    {
        auto* page = qobject_cast<ScreenData*>(top());
        ASSERT_NE(page, nullptr);
        for (DataLine* row : page->entries()) {
            if (row->caption() == caption) {
                page->clicked(row);
                return;
            }
        }
        FAIL() << "no row " << caption.toStdString();
    }
    // The page's picture once every value row shows its value.
    static void picture(const QString& name)
    {
        auto* page = qobject_cast<ScreenData*>(top());
        if (page != nullptr) {
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    for (DataLine* row : page->entries()) {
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
        const QString path = ScreenTesting::grabPng(top(), name);
        ASSERT_FALSE(path.isEmpty()) << name.toStdString();
        EXPECT_EQ(QImage(path).size(), top()->size() * top()->devicePixelRatio());
    }
    static void back() { NavigationManager::instance().hide(top()); }

    std::unique_ptr<FakeQx3Server> peer;
    std::unique_ptr<Qx3Manager> client;
    std::unique_ptr<VariantManager> variant;
    std::unique_ptr<PresetManager> presets;
    std::unique_ptr<Pool> pool;
};

TEST_F(PagePictures, EveryPageOfTheMenu)
{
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

    picture("page-main-menu");
    for (const char* link : {"Input Ports", "Output Ports", "EDID", "Health", "Presets"}) {
        open(link);
        picture(QStringLiteral("page-") + QString::fromLatin1(link).toLower().replace(' ', '-'));
        back();
    }
    open("System Settings");
    picture("page-system-settings");
    open("Network");
    picture("page-network");
    auto* network = qobject_cast<ScreenNetwork*>(top());
    ASSERT_NE(network, nullptr);
    network->savePressed();
    ASSERT_EQ(top(), network->subnetWarning());
    picture("page-network-subnet-warning");
    back();
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->isSubscribed("/MANAGEMENT/NETWORK", network); }, 5000));
    peer->send("CHG /MANAGEMENT/NETWORK.DhcpEnabled=true");
    ASSERT_TRUE(QTest::qWaitFor([&] { return network->staticIpLine()->captionLabel()->isHidden(); }, 5000));
    picture("page-network-dhcp");
    back();
    for (const char* link : {"RS-232", "Time and Date", "Power redundancy"}) {
        open(link);
        picture(QStringLiteral("page-") + QString::fromLatin1(link).toLower().replace(' ', '-'));
        back();
    }
    open("Device Info");
    picture("page-device-info");
    for (const char* link : {"Hardware Versions", "Firmware Versions"}) {
        open(link);
        picture(QStringLiteral("page-") + QString::fromLatin1(link).toLower().replace(' ', '-'));
        back();
    }
    for (Screen* game : {static_cast<Screen*>(Pool::game), static_cast<Screen*>(Pool::game2)}) {
        game->showMe();
        picture(QStringLiteral("page-") + QString::fromLatin1(game->metaObject()->className()).toLower());
        back();
    }
    for (Screen* shared :
         {static_cast<Screen*>(Pool::edidViewerScreen), static_cast<Screen*>(Pool::edidSwitcherScreen),
          static_cast<Screen*>(Pool::edidSaverScreen)}) {
        shared->showMe();
        picture(QStringLiteral("page-") + QString::fromLatin1(shared->metaObject()->className()).toLower());
        back();
    }
}

} // namespace
