/*
 * Checks that wireMenu, given the Qx3 client and a variant manager, creates the four state
 * managers and connects them to the client. The first connection must then send each manager's
 * subscription lines once, in a fixed order, after the variant's part-number GET. The objects
 * wireMenu creates are deleted at the end of the test, before the client goes out of scope.
 */
#include "core/MenuWiring.hpp"

#include <gtest/gtest.h>

#include "MenuTestSupport.hpp"
#include "QtEventLoop.hpp"
#include "core/CrosspointManager.hpp"
#include "core/FrontPanelStateManager.hpp"
#include "core/OperationStateManager.hpp"
#include "core/UpgradeStateManager.hpp"
#include "core/VariantManager.hpp"

namespace {

TEST(MenuWiring, TheFirstConnectionReachesEveryReceiverOnceInOrder)
{
    ConnectedClient peer;
    VariantManager variant(peer.client.get());
    // Only qx3 and variant are inputs. wireMenu fills in the manager pointers.
    MenuObjects objects;
    objects.qx3 = peer.client.get();
    objects.variant = &variant;
    wireMenu(objects);
    ASSERT_NE(objects.crosspoint, nullptr);
    ASSERT_TRUE(peer.connect());
    // The variant's GET takes id 0000, followed by the crosspoint, panel, operation and upgrade
    // lines. All requests share one id counter.
    EXPECT_EQ(peer.receivedLines(15), (QList<QByteArray>{
                                          "0000#GET /.PartNumber",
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
                                      }));
    // Pumps for 50 ms after the expected lines, so a second delivery to any receiver would have
    // time to arrive and raise the count.
    pumpFor(50);
    EXPECT_EQ(peer.server.received.size(), 15) << "each receiver once";
    // Never deleted by the program; here they go before the client.
    delete objects.crosspoint;
    delete objects.frontPanelState;
    delete objects.operationState;
    delete objects.upgradeState;
}

} // namespace
