/*
 * Checks the order in which wireMenu wires the menu. The screenRow callback records each row
 * number and how many of the four state managers already exist, then connects the row to the pool.
 * The client is then connected to a fake server. The test checks the first three requests, and
 * after a short wait that ControlLock is read only once.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <array>
#include <memory>

#include "FakeQx3Server.hpp"
#include "ScreenTesting.hpp"
#include "core/ControlLockFilter.hpp"
#include "core/CrosspointManager.hpp"
#include "core/FrontLogic.hpp"
#include "core/FrontPanelStateManager.hpp"
#include "core/MenuWiring.hpp"
#include "core/OperationStateManager.hpp"
#include "core/PanelDevices.hpp"
#include "core/PresetManager.hpp"
#include "core/PropertyCatalogue.hpp"
#include "core/UpgradeStateManager.hpp"
#include "core/VariantManager.hpp"
#include "screens/NavigationManager.hpp"
#include "screens/Pool.hpp"
#include "screens/ScreenWiring.hpp"

namespace {

// An LED stub that ignores every call and returns 0; FrontLogic receives it for all three of its
// slots.
struct NoLeds : PanelLeds {
    int setLed(int, int) override { return 0; }
};

TEST(ScreenWiring, ThePoolHearsOfTheConnectionRightAfterTheVariantAndTheRowsComeInOrder)
{
    initPropertyCatalogue();
    ScreenTesting::app();
    NavigationManager::instance().clear();
    FakeQx3Server server;
    Qx3ClientSettings settings;
    settings.port = QString::number(server.port());
    Qx3Manager client(settings);
    VariantManager variant(&client);
    PresetManager presets(&client, &variant);
    NoLeds leds;
    FrontLogic logic({&leds, &leds, &leds});
    logic.setLayout(0);
    ControlLockFilter filter(&logic);
    Pool::Services services;
    services.qx3 = &client;
    services.presets = &presets;
    services.variant = &variant;
    Pool pool(services);
    pool.buildScreens();

    MenuObjects objects;
    objects.qx3 = &client;
    objects.variant = &variant;
    objects.presetManager = &presets;
    objects.controlLockFilter = &filter;
    objects.frontLogic = &logic;
    QList<int> rows;
    // Which state managers exist when each screen row is made: none before the crosspoint's row.
    QList<int> managersMade;
    objects.screenRow = [&rows, &managersMade, &pool](int row, MenuObjects& all) {
        rows.append(row);
        // Each non-null manager counts 1, so values run 0 to 4. The expected 0, 0, 0, 4 means rows
        // 2, 3 and 4 see none and row 9 sees all four.
        managersMade.append(int(all.crosspoint != nullptr) + int(all.frontPanelState != nullptr) +
                            int(all.operationState != nullptr) + int(all.upgradeState != nullptr));
        connectScreenRow(row, all, pool);
    };
    wireMenu(objects);
    EXPECT_EQ(rows, QList<int>({2, 3, 4, 9, 11, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36}));
    EXPECT_EQ(managersMade.mid(0, 4), QList<int>({0, 0, 0, 4})) << "each made just before its first row";

    client.connectToServer();
    ASSERT_TRUE(server.waitForLines(3));
    EXPECT_EQ(server.lines.mid(0, 3),
              QStringList({"GET /.PartNumber", "OPEN /SYS/CECU/LCD", "OPEN /MEDIA/XP/VIDEO"}));
    // The short wait gives a repeated request time to arrive, so a count of one shows a single
    // read.
    QTest::qWait(50);
    EXPECT_EQ(server.lines.count("GET /SYS/CECU/LCD.ControlLock"), 1) << "the panel state hears of it once";

    // wireMenu leaves the four managers in objects, and the test deletes them itself.
    delete objects.crosspoint;
    delete objects.frontPanelState;
    delete objects.operationState;
    delete objects.upgradeState;
}

} // namespace
