/*
 * Tests the room's XP node: the XpSwitchDelayMs debug setting it keeps in a hidden DEBUGSETTINGS
 * child, how a stored delay is read back at start, how a set delay reaches the video layer's wait
 * before a switch, and that its MultiLayer methods refuse in a room that is not of link type. Each
 * start rebuilds the crosspoint management over the same database, so whatever is written to the
 * database between starts is what the next start reads. The video layer is created once in SetUp
 * and destroyed by the fixture's teardown.
 */
#include "rooms/XPNode.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FakeCrosspointHardware.hpp"
#include "RecordingPortConfig.hpp"
#include "RoomsFixture.hpp"
#include "crosspoint/HighSpeedLayer.hpp"
#include "crosspoint/LogicalCrosspoint.hpp"
#include "crosspoint/VideoLayer.hpp"
#include "rooms/RoomNameNode.hpp"

namespace {

class XPNodeTest : public RoomsFixture {
protected:
    void SetUp() override
    {
        RoomsFixture::SetUp();
        createLayers({LayerType_video});
    }

    void start()
    {
        // Both ASSERTs end the test when the room build failed or the room has no logical
        // crosspoint 0.
        roomNode = RoomsFixture::start();
        ASSERT_NE(nullptr, roomNode);
        xp = roomNode->getXpNode();
        crosspoint = roomNode->getLogicalCrosspoint(0);
        ASSERT_NE(nullptr, crosspoint);
    }

    // Reads the raw stored text straight from the props table, not through the node, so tests see
    // exactly what the database holds.
    std::vector<std::string> storedDelay()
    {
        return store.rows(
            "SELECT p.value FROM props p JOIN nodes n ON p.nodeid = n.id "
            "WHERE n.parent = '/MEDIA/XP/' AND n.name = 'DEBUGSETTINGS' AND p.prop = 'XpSwitchDelayMs'");
    }

    void storeDelay(const char* text)
    {
        // The DEBUGSETTINGS node must already be in the database, so a start has to come first; an
        // id of 0 or below means it is not.
        const int32_t id = store.model->getNodeId("/MEDIA/XP/DEBUGSETTINGS");
        ASSERT_GT(id, 0);
        ASSERT_EQ(0, store.model->setValue(id, "XpSwitchDelayMs", text));
    }

    std::string delayText()
    {
        char buffer[32] = {};
        xp->getDebugSettings()->findProperty("XpSwitchDelayMs")->toString(buffer, sizeof buffer);
        return buffer;
    }

    LogicalCrosspoint* crosspoint = nullptr;
    RoomNameNode* roomNode = nullptr;
    XPNode* xp = nullptr;
};

TEST_F(XPNodeTest, AFirstStartStoresTheDefaultDelayQuietly)
{
    start();
    // With nothing stored the delay is 210 ms, and that default is written to the database.
    EXPECT_EQ(210, xp->getSwitchWaitTimeMs());
    EXPECT_EQ(std::vector<std::string>{"210"}, storedDelay());
    // Storing the default is not reported at level 3.
    EXPECT_EQ(0, logged(3, "XpSwitchDelayMs"));
}

struct StoredDelayCase {
    const char* stored;
    int delay;
};

TEST_F(XPNodeTest, AStoredDelayOutsideItsRangeLeavesNoWaitAndNoDefault)
{
    // Each case pairs stored text with the delay a start reads from it: 0 to 9999 are taken as
    // they are; text that is not a number, negative, 10000 or more, empty, or past the integer
    // range gives 0.
    const std::vector<StoredDelayCase> cases = {
        {"0", 0},  {"9999", 9999}, {"35", 35}, {"abc", 0},
        {"-1", 0}, {"10000", 0},   {"", 0},    {"99999999999", 0},
    };
    // A first start creates DEBUGSETTINGS in the database so storeDelay can find it.
    start();
    for (const StoredDelayCase& test : cases) {
        SCOPED_TRACE(test.stored);
        storeDelay(test.stored);
        const int before = logged(3, "XpSwitchDelayMs");
        start();
        EXPECT_EQ(test.delay, xp->getSwitchWaitTimeMs());
        EXPECT_EQ(std::to_string(test.delay), delayText());
        // The stored text stays as it was: no default replaces it.
        EXPECT_EQ(std::vector<std::string>{test.stored}, storedDelay());
        // The count is taken per case, so only lines this start adds count, and none may mention
        // the delay.
        EXPECT_EQ(0, logged(3, "XpSwitchDelayMs") - before);
    }
}

TEST_F(XPNodeTest, ASetDelayReachesTheNextVideoSwitch)
{
    start();
    auto* video =
        dynamic_cast<HighSpeedLayer*>(PhysicalCrosspointManager::instance().getLayer(LayerType_video));
    ASSERT_NE(nullptr, video);
    CallJournal journal;
    FakeCrosspointHardware hardware{journal, 8, 8};
    RecordingPortConfig portConfig{journal};
    VideoLayer::portConfigInterface = &portConfig;
    video->setHardware(&hardware);
    std::vector<uint32_t> waits;
    // Each wait is recorded in microseconds in place of sleeping.
    video->setSleepFunction([&waits](uint32_t microseconds) { waits.push_back(microseconds); });
    // The layer asks xp for its wait time when it switches.
    video->setSwitchWaitTimeGetter(xp);

    char zero[] = "0";
    EXPECT_EQ(0u, xp->getDebugSettings()->setProperty("XpSwitchDelayMs", zero, 1, 0));
    char most[] = "9999";
    EXPECT_EQ(0u, xp->getDebugSettings()->setProperty("XpSwitchDelayMs", most, 4, 0));
    char tooMuch[] = "10000";
    // 10000 is one past the range: refused with code 4, leaving 9999 in place.
    EXPECT_EQ(4u, xp->getDebugSettings()->setProperty("XpSwitchDelayMs", tooMuch, 5, 0));
    EXPECT_EQ("9999", delayText());
    char some[] = "40";
    EXPECT_EQ(0u, xp->getDebugSettings()->setProperty("XpSwitchDelayMs", some, 2, 0));
    // The switch waits once, for the 40 ms set last, passed as 40000 microseconds.
    EXPECT_EQ(0u, crosspoint->xpSwitch("I2:O1"));
    EXPECT_EQ(std::vector<uint32_t>{40000}, waits);
    // These hooks point at locals of this test, so they are cleared before the locals go.
    video->setSwitchWaitTimeGetter(nullptr);
    video->setHardware(nullptr);
    VideoLayer::portConfigInterface = nullptr;
}

TEST_F(XPNodeTest, DebugSettingsStaysOutOfListingsButIsReachable)
{
    start();
    NameList visible;
    // Without hidden children the listing shows only the VIDEO layer node.
    ASSERT_EQ(0u, xp->listChildren(visible, false));
    ASSERT_EQ(1u, visible.count());
    EXPECT_STREQ("VIDEO", visible.at(0));
    NameList all;
    ASSERT_EQ(0u, xp->listChildren(all, true));
    // With hidden children there are two, the second being DEBUGSETTINGS.
    EXPECT_EQ(2u, all.count());
    NodePath path("/MEDIA/XP/DEBUGSETTINGS");
    // A path lookup from the tree still reaches the hidden node.
    EXPECT_EQ(xp->getDebugSettings(), tree.findNode(path));
}

TEST_F(XPNodeTest, MultiLayerMethodsOnlyRefuse)
{
    start();
    const std::vector<std::pair<const char*, const char*>> methods = {
        {"MultiLayer_Connect", "connect"},
        {"MultiLayer_Switch", "switch"},
        {"MultiLayer_SwitchAll", "switchAll"},
        {"MultiLayer_SwitchMulti", "switchMulti"},
    };
    // The connection list is captured before the calls so the test can show afterwards that they
    // changed nothing.
    const std::string connections = [this] {
        String text;
        crosspoint->getDestinationConnectionStatus(text);
        return std::string(text.c_str());
    }();
    for (const auto& [method, verb] : methods) {
        // Each method is tried with an empty, a well-formed and a garbled argument; all must be
        // refused the same way.
        for (const char* argument : {"", "VIDEO;I1:O1;", "garbage"}) {
            SCOPED_TRACE(std::string(method) + " " + argument);
            char result[64] = "untouched";
            const int before = logged(3, std::string("MultiLayer ") + verb + " is denied");
            // Every call returns 7, writes no result and adds exactly one level-3 denial line
            // naming its verb.
            EXPECT_EQ(7u, xp->callMethod(method, argument, result, sizeof result));
            EXPECT_STREQ("untouched", result);
            EXPECT_EQ(
                1, logged(3, std::string("MultiLayer ") + verb + " is denied: room is not \"Link\" type!") -
                       before);
        }
    }
    String after;
    crosspoint->getDestinationConnectionStatus(after);
    EXPECT_EQ(connections, after.c_str());
}

} // namespace
