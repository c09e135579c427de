/*
 * Starts the router room through the fixture's start and checks the tree it builds. The checks
 * cover the child nodes, one logical crosspoint per enabled layer, the read-only Name and Size,
 * the default video-layer settings and what gets stored, and whether Description persists across
 * restarts. DirectionsTest adds a serial layer with one connection and checks the rules for
 * changing Directions: a change needs an empty layer or a value with a trailing "F", and a stored
 * "F" value empties the layer at every start.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "RoomsFixture.hpp"
#include "crosspoint/LogicalCrosspoint.hpp"
#include "rooms/SettingsNode.hpp"
#include "rooms/XPNode.hpp"

namespace {

// The router room as the room step builds it, over a settings store that survives starts.
class RoomTreeTest : public RoomsFixture {
protected:
    std::string get(Qx3Node& node, const char* property)
    {
        Property* found = node.findProperty(property);
        if (found == nullptr) {
            return "<none>";
        }
        // The buffer is zeroed, so a property that writes nothing reads back as "".
        char buffer[Property::textBufferSize] = {};
        found->toString(buffer, sizeof buffer);
        return buffer;
    }

    Qx3ErrorCode set(Qx3Node& node, const char* property, std::string value)
    {
        return node.setProperty(property, value.data(), static_cast<uint32_t>(value.size()), 0);
    }

    std::vector<std::string> stored(const std::string& nodeName, const char* property)
    {
        // Matches the stored row by joining parent and name. For example, "/MEDIA/SETTINGS/VIDEO"
        // is parent "/MEDIA/SETTINGS/" with name "VIDEO". The names are pasted into the SQL text
        // unquoted, so only fixed test names are passed in.
        const std::string sql =
            "SELECT p.value FROM props p JOIN nodes n ON p.nodeid = n.id WHERE n.parent || n.name = '" +
            nodeName + "' AND p.prop = '" + property + "'";
        return store.rows(sql.c_str());
    }

    std::vector<std::string> children(Qx3Node& node)
    {
        NameList names;
        node.listChildren(names, false);
        std::vector<std::string> out;
        for (uint32_t index = 0; index < names.count(); ++index) {
            out.emplace_back(names.at(index));
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    SettingsLayerNode& settings(RoomNameNode& room, LayerType layer)
    {
        return *room.getSettingsNode()->getLayerNode(static_cast<uint8_t>(layer));
    }
};

TEST_F(RoomTreeTest, AFirstStartBuildsTheVideoRoom)
{
    createLayers({LayerType_video});
    RoomNameNode* room = start();
    ASSERT_NE(nullptr, room);
    EXPECT_EQ((std::vector<std::string>{"NAMES", "PORTS", "PRESET", "SALVO", "SETTINGS", "XP"}),
              children(*room));
    EXPECT_NE(nullptr, room->getLogicalCrosspoint(0));
    // Only video is created, so layer 0 is the only layer with a logical crosspoint.
    for (uint8_t layer = 1; layer < RoomConfig::layerCount; ++layer) {
        EXPECT_EQ(nullptr, room->getLogicalCrosspoint(layer)) << int(layer);
    }
    // The hidden DEBUGSETTINGS keeps its row beside the layers'; a name of no layer.
    EXPECT_EQ((std::vector<std::string>{"DEBUGSETTINGS", "VIDEO"}), layerRows());
    EXPECT_EQ("ROUTER", get(*room, "Name"));
    // Name and Size are read-only and refuse writes with 7.
    EXPECT_EQ(7u, set(*room, "Name", "Other"));
    EXPECT_EQ("8;8;", get(*room, "Size"));
    EXPECT_EQ(7u, set(*room, "Size", "1;1;"));
    // A first start has no stored Description, yet this is not logged as a load failure.
    EXPECT_EQ(0, logged(1, "Failed to load back Description"));
    EXPECT_EQ(1, logged(1, "Loading MEDIA/VIDEO"));

    SettingsLayerNode& video = settings(*room, LayerType_video);
    EXPECT_EQ("1", get(video, "MaxSrcToDst"));
    EXPECT_EQ("oo", get(video, "MaxDstToSrc"));
    EXPECT_EQ("0", get(video, "Subports"));
    EXPECT_EQ("0", get(video, "VcpPorts"));
    EXPECT_EQ("1;0;0;1;", get(video, "Layout"));
    EXPECT_EQ("true", get(video, "MuteAvailable"));
    EXPECT_EQ("I1;I2;I3;I4;I5;I6;I7;I8;", get(video, "InputAssignList"));
    EXPECT_EQ("O1;O2;O3;O4;O5;O6;O7;O8;", get(video, "OutputAssignList"));
    EXPECT_EQ("", get(video, "VcpAssignList"));
    // The video layer has no Directions property; it shows up on the serial layer in
    // DirectionsTest.
    EXPECT_EQ("<none>", get(video, "Directions"));
    EXPECT_EQ(8, room->getRoomConfig()->getAssignListSize(0, 1));
    EXPECT_EQ(8, room->getRoomConfig()->getAssignListSize(0, 0));
    EXPECT_EQ(7u, set(video, "InputAssignList", "I1;"));
    EXPECT_EQ(7u, set(video, "MaxSrcToDst", "2"));
    // The stored list is the list itself, not the empty first reading.
    EXPECT_EQ(std::vector<std::string>{"I1;I2;I3;I4;I5;I6;I7;I8;"},
              stored("/MEDIA/SETTINGS/VIDEO", "InputAssignList"));

    XPLayerNode* xp = room->getXpNode()->getLayerNode(0);
    ASSERT_NE(nullptr, xp);
    // Eight outputs with no connection each show 0.
    EXPECT_EQ("0;0;0;0;0;0;0;0;", get(*xp, "DestinationConnectionStatus"));
    EXPECT_EQ(0u, room->getMaxPortCount(1, 0x3E));
    EXPECT_EQ(8u, room->getMaxPortCount(0, 0x1));
}

TEST_F(RoomTreeTest, DescriptionSurvivesARestartAndNameStaysFixed)
{
    createLayers({LayerType_video});
    RoomNameNode* room = start();
    ASSERT_NE(nullptr, room);
    EXPECT_EQ("", get(*room, "Description"));
    const std::string text(64, 'd');
    EXPECT_EQ(0u, set(*room, "Description", text));
    // The second start reads Description back from the store, and it leaves the layer rows
    // unchanged with no duplicates.
    room = start();
    ASSERT_NE(nullptr, room);
    EXPECT_EQ(text, get(*room, "Description"));
    EXPECT_EQ("ROUTER", get(*room, "Name"));
    EXPECT_EQ((std::vector<std::string>{"DEBUGSETTINGS", "VIDEO"}), layerRows());
}

TEST_F(RoomTreeTest, AnUnreadableDescriptionIsANotice)
{
    createLayers({LayerType_video});
    // Without the property model every stored value fails to load (10).
    PropertyDatabaseModel::setGlobal(nullptr);
    RoomNameNode* room = start();
    // The model is restored before the assertions, so later fixture code can still reach the
    // store.
    PropertyDatabaseModel::setGlobal(store.model.get());
    ASSERT_NE(nullptr, room);
    EXPECT_EQ(1, logged(1, "Failed to load back Description for room MEDIA"));
}

// A room with a serial layer beside the video layer, one serial connection made.
class DirectionsTest : public RoomTreeTest {
protected:
    void SetUp() override
    {
        RoomTreeTest::SetUp();
        createLayers({LayerType_video, LayerType_serial});
        room = start();
        ASSERT_NE(nullptr, room);
        serial = room->getLogicalCrosspoint(LayerType_serial);
        ASSERT_NE(nullptr, serial);
        connect();
    }

    // Connects input 1 to output 2 on the serial layer; connections() reads the count from the
    // physical crosspoint.
    void connect() { ASSERT_EQ(0u, serial->connect(String("I1:O2"))); }

    uint32_t connections() const
    {
        return PhysicalCrosspointManager::instance()
            .getPhysicalCrosspoint(LayerType_serial)
            ->getConnectionCount();
    }

    SettingsLayerNode& node() { return settings(*room, LayerType_serial); }

    RoomNameNode* room = nullptr;
    LogicalCrosspoint* serial = nullptr;
};

TEST_F(DirectionsTest, AFirstStartStoresTheLayersState)
{
    // A first start finds no stored Directions, logs the read failure, then shows and stores the
    // default "0".
    EXPECT_EQ(1, logged(3, "Failed to load back Directions from db (MEDIA)(SERIAL)!"));
    EXPECT_EQ("0", get(node(), "Directions"));
    EXPECT_EQ(std::vector<std::string>{"0"}, stored("/MEDIA/SETTINGS/SERIAL", "Directions"));
    EXPECT_EQ((std::vector<std::string>{"DEBUGSETTINGS", "SERIAL", "VIDEO"}), layerRows());
}

struct DirectionsCase {
    const char* label;
    const char* text;
    bool connectFirst;
    Qx3ErrorCode code;
    const char* shown;
    bool connectionsLeft;
};

TEST_F(DirectionsTest, ChangesNeedAnEmptyLayerOrTheForcedForm)
{
    const std::string limit = get(node(), "MaxDstToSrc");
    // Cases run in order on the same room, and connectFirst reconnects when an earlier case
    // emptied the layer. "2F" clears the connections before the choice is refused with 4, while
    // "1F" clears them and is accepted.
    const std::vector<DirectionsCase> cases = {
        {"refused while connected", "1", true, 7, "0", true},
        {"2F: the connections go, then the choice is refused", "2F", true, 4, "0", false},
        {"no choice", "x", true, 4, "0", true},
        {"empty", "", true, 4, "0", true},
        {"F alone is no forced form", "F", true, 4, "0", true},
        {"1F: stored and shown whole", "1F", true, 0, "1F", false},
        {"plain change on an empty layer", "0", false, 0, "0", false},
    };
    for (const DirectionsCase& test : cases) {
        SCOPED_TRACE(test.label);
        if (test.connectFirst && connections() == 0) {
            connect();
        }
        EXPECT_EQ(test.code, set(node(), "Directions", test.text));
        EXPECT_EQ(test.shown, get(node(), "Directions"));
        EXPECT_EQ(test.connectionsLeft, connections() > 0);
    }
    // The last case set "0" again, so the limit is back at its starting value; setting "1F"
    // afterwards changes MaxDstToSrc.
    EXPECT_EQ(limit, get(node(), "MaxDstToSrc"));
    connect();
    EXPECT_EQ(0u, set(node(), "Directions", "1F"));
    EXPECT_NE(limit, get(node(), "MaxDstToSrc"));
    EXPECT_EQ(std::vector<std::string>{"1F"}, stored("/MEDIA/SETTINGS/SERIAL", "Directions"));
}

TEST_F(DirectionsTest, AStoredForcedFormEmptiesTheLayerAtEveryStart)
{
    EXPECT_EQ(0u, set(node(), "Directions", "1F"));
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        // start builds a new room, so the serial crosspoint is taken from the current room before
        // each connection.
        serial = room->getLogicalCrosspoint(LayerType_serial);
        connect();
        room = start();
        ASSERT_NE(nullptr, room);
        EXPECT_EQ("1F", get(node(), "Directions"));
        // The stored "1F" clears the connection made before each of the two starts, and it is
        // stored once.
        EXPECT_EQ(0u, connections());
        EXPECT_EQ(std::vector<std::string>{"1F"}, stored("/MEDIA/SETTINGS/SERIAL", "Directions"));
    }
    // The plain form keeps them.
    EXPECT_EQ(0u, set(node(), "Directions", "1"));
    serial = room->getLogicalCrosspoint(LayerType_serial);
    connect();
    room = start();
    ASSERT_NE(nullptr, room);
    EXPECT_EQ("1", get(node(), "Directions"));
    EXPECT_GT(connections(), 0u);
}

} // namespace
