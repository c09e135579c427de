/*
 * Builds the router room over a hand-made 8x8 frame and a /SYS tree of I/O port nodes, then checks
 * the video ports layer node it produces. The frame masks give the ports different types. A fake
 * source of board-module versions and a port builder with a chosen reset result are installed
 * before each start. The tests check that each port gets one node, that its links point into the
 * matching /SYS port, its type and version properties and its name tag, the results of
 * factoryDefaults, and the cap on port numbers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "RoomsFixture.hpp"
#include "hardware/FrameDescriptor.hpp"
#include "nodes/SymlinkNode.hpp"
#include "rooms/EzrRoomPortsBuilder.hpp"
#include "rooms/NamesNode.hpp"
#include "rooms/PortsNode.hpp"

namespace {

// Board modules by (output, board index); a missing entry is a missing module.
class FakeModules : public BoardModuleVersionInterface {
public:
    // Returns false when no entry exists for (output, boardIndex), which the builder treats as a
    // missing module and so no version; otherwise it writes the stored version.
    bool getAddonHardwareVersion(bool output, uint32_t boardIndex, uint32_t& version) override
    {
        const auto found = versions.find({output, boardIndex});
        if (found == versions.end()) {
            return false;
        }
        version = found->second;
        return true;
    }

    std::map<std::pair<bool, uint32_t>, uint32_t> versions;
};

// A builder whose resets fail with a given code.
class FailingResets : public EzrRoomPortsBuilder {
public:
    using EzrRoomPortsBuilder::EzrRoomPortsBuilder;
    // Every port reset returns code, so a test can choose between success (0) and any failure
    // code.
    int resetPortToDefaults(PhysicalPort&) override { return code; }
    int code = 7;
};

// Port numbers start at 1, so bit(1) is 0x1 and bit(5) is 0x10.
uint64_t bit(unsigned port)
{
    return uint64_t{1} << (port - 1);
}

// The router room on an 8x8 frame whose ports differ: I1 DisplayPort with audio, I3 HDMI with
// audio, I5 audio only, O6 DisplayPort without audio, the rest HDMI with audio; the I/O port
// nodes /SYS/IBn/PORTp and /SYS/OBn/PORTp with their six children.
class RoomPortsTest : public RoomsFixture {
protected:
    void SetUp() override
    {
        RoomsFixture::SetUp();
        frame = *frameDescriptorOfRow(1);
        frame.audioInputs = 0xFF;
        // All inputs except I5 carry video (0xEF), so I5 is audio only.
        frame.videoInputs = 0xFF & ~bit(5);
        frame.displayPortInputs = bit(1);
        // O6 is the only output without audio (0xDF), and it is also the only DisplayPort output.
        frame.audioOutputs = 0xFF & ~bit(6);
        frame.videoOutputs = 0xFF;
        frame.displayPortOutputs = bit(6);
        sys = std::make_shared<Qx3Node>("SYS");
        tree.addChild(sys);
        // Four ports per board: inputs 1 to 4 map to IB1 and 5 to 8 to IB2, so I5 is IB2/PORT1 and
        // O6 is OB2/PORT2.
        for (const char* boardName : {"IB1", "IB2", "OB1", "OB2"}) {
            auto board = std::make_shared<Qx3Node>(boardName);
            sys->addChild(board);
            for (const char* portName : {"PORT1", "PORT2", "PORT3", "PORT4"}) {
                auto port = std::make_shared<Qx3Node>(portName);
                board->addChild(port);
                for (const char* child :
                     {"VIDEO", "VIDEOSETTINGS", "HDCPREPEATER", "AUDIOSETTINGS", "AUDIO", "CEC"}) {
                    port->addChild(std::make_shared<Qx3Node>(child));
                }
            }
        }
        // Input board 0 reports version 7, output board 0 version 1 and output board 1 version
        // 123; input board 1 (IB2) has no entry.
        modules.versions = {{{false, 0}, 7}, {{true, 0}, 1}, {{true, 1}, 123}};
        builder.setIoManager(&modules);
        // The builder must be registered before start so the ports node is built through it.
        RoomConfig::setRoomPortsBuilder(&builder);
        createLayers({LayerType_video});
        restartRoom();
    }

    void TearDown() override
    {
        // The room is torn down before the global builder pointer is cleared, so nothing built
        // through the builder outlives its registration.
        management.reset();
        RoomConfig::setRoomPortsBuilder(nullptr);
        RoomsFixture::TearDown();
    }

    void restartRoom()
    {
        // start builds a new room, so the ports pointer is fetched again after every start.
        room = start();
        ASSERT_NE(nullptr, room);
        ports = room->getPortsNode()->getLayerNode(LayerType_video);
        ASSERT_NE(nullptr, ports);
    }

    static std::vector<std::string> childNames(Qx3Node& node)
    {
        NameList names;
        node.listChildren(names, false);
        std::vector<std::string> out;
        for (uint32_t index = 0; index < names.count(); ++index) {
            out.emplace_back(names.at(index));
        }
        return out;
    }

    static std::string text(Qx3Node& node, const char* property)
    {
        Property* found = node.findProperty(property);
        char buffer[Property::textBufferSize] = "<none>";
        if (found != nullptr) {
            found->toString(buffer, sizeof buffer);
        }
        return buffer;
    }

    std::string videoName(const char* port)
    {
        return text(*room->getNamesNode()->getLayerNode(LayerType_video), port);
    }

    // The path of the node a port node's link presents.
    static std::string target(Qx3Node& portNode, const char* link)
    {
        auto* symlink = dynamic_cast<SymlinkNode*>(portNode.getChild(link).get());
        return symlink != nullptr && symlink->getTarget()
                   ? symlink->getTarget()->getPath().toPathString().c_str()
                   : "<none>";
    }

    Qx3Node& port(const char* name) { return *ports->getChild(name); }

    FrameDescriptor frame{};
    std::shared_ptr<Qx3Node> sys;
    FakeModules modules;
    // Members are initialised in declaration order, so frame already exists when the builder
    // receives its address.
    FailingResets builder{&tree, &frame};
    RoomNameNode* room = nullptr;
    PortsLayerNode* ports = nullptr;
};

TEST_F(RoomPortsTest, EveryPortOfTheRoomHasANode)
{
    const std::vector<std::string> expected = {"I1", "I2", "I3", "I4", "I5", "I6", "I7", "I8",
                                               "O1", "O2", "O3", "O4", "O5", "O6", "O7", "O8"};
    std::vector<std::string> names = childNames(*ports);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(expected, names);
    // Rebuilding the inputs twice must leave the same sixteen nodes, with no duplicates.
    ports->rebuild(PortDirection::Input);
    ports->rebuild(PortDirection::Input);
    names = childNames(*ports);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(expected, names);
}

struct PortCase {
    const char* port;
    std::vector<std::string> links;
    const char* ioPort;
    const char* type;
    const char* version;
    const char* name;
};

TEST_F(RoomPortsTest, APortNodeLinksItsIoPortAndShowsItsType)
{
    // The number before ';' in a name follows the port type: 1 for HDMI+AUDIO, 5 for DP+AUDIO, 3
    // for AUDIO and 6 for DP. Versions print with at least two digits, such as V07 or V123.
    const std::vector<PortCase> cases = {
        {"I3",
         {"STATUS", "SETTINGS", "HDCPREPEATER", "ANALOGAUDIO", "EMBEDDEDAUDIO", "CEC"},
         "/SYS/IB1/PORT3",
         "HDMI+AUDIO",
         "V07",
         "1;Input 3"},
        {"I1",
         {"STATUS", "SETTINGS", "HDCPREPEATER", "ANALOGAUDIO", "EMBEDDEDAUDIO", "CEC"},
         "/SYS/IB1/PORT1",
         "DP+AUDIO",
         "V07",
         "5;Input 1"},
        // No board module at IB2: no version.
        {"I5", {"ANALOGAUDIO", "EMBEDDEDAUDIO", "CEC"}, "/SYS/IB2/PORT1", "AUDIO", "", "3;Input 5"},
        {"O6",
         {"STATUS", "SETTINGS", "HDCPREPEATER", "EMBEDDEDAUDIO"},
         "/SYS/OB2/PORT2",
         "DP",
         "V123",
         "6;Output 6"},
        {"O1",
         {"STATUS", "SETTINGS", "HDCPREPEATER", "ANALOGAUDIO", "EMBEDDEDAUDIO", "CEC"},
         "/SYS/OB1/PORT1",
         "HDMI+AUDIO",
         "V01",
         "1;Output 1"},
    };
    for (const PortCase& test : cases) {
        SCOPED_TRACE(test.port);
        Qx3Node& node = port(test.port);
        EXPECT_EQ(test.links, childNames(node));
        // Audio-only ports have no STATUS link, so the VIDEO target is checked only where a STATUS
        // link exists.
        if (test.links.front() == "STATUS") {
            EXPECT_EQ(std::string(test.ioPort) + "/VIDEO", target(node, "STATUS"));
        }
        EXPECT_EQ(std::string(test.ioPort) + "/AUDIO", target(node, "EMBEDDEDAUDIO"));
        EXPECT_EQ(test.type, text(node, "PortType"));
        EXPECT_EQ(test.version, text(node, "PortVersion"));
        // PortType is read-only, and a write is refused with 7.
        EXPECT_EQ(7u, node.setProperty("PortType", nullptr, 0, 0));
        EXPECT_EQ(test.name, videoName(test.port));
    }
    EXPECT_EQ("/SYS/IB1/PORT3/VIDEOSETTINGS", target(port("I3"), "SETTINGS"));
    EXPECT_EQ("/SYS/IB1/PORT3/AUDIOSETTINGS", target(port("I3"), "ANALOGAUDIO"));
}

TEST_F(RoomPortsTest, MissingIoNodesSkipTheirLinksOnly)
{
    // Removing OB1 removes the targets for O1 to O4, while CEC is removed only from IB1/PORT2.
    sys->removeChild(sys->getChild("OB1"));
    sys->getChild("IB1")->getChild("PORT2")->removeChild(
        sys->getChild("IB1")->getChild("PORT2")->getChild("CEC"));
    restartRoom();
    // O1 keeps its node and its type from the frame but gets no links.
    EXPECT_TRUE(childNames(port("O1")).empty());
    EXPECT_EQ("HDMI+AUDIO", text(port("O1"), "PortType"));
    EXPECT_EQ(
        (std::vector<std::string>{"STATUS", "SETTINGS", "HDCPREPEATER", "ANALOGAUDIO", "EMBEDDEDAUDIO"}),
        childNames(port("I2")));
}

TEST_F(RoomPortsTest, TheTypeTagReplacesAUsersTagAtTheNextStartAndIsStored)
{
    Qx3Node& names = *room->getNamesNode()->getLayerNode(LayerType_video);
    std::string value = "4;Camera";
    // The user stores tag 4 on an HDMI+AUDIO input; at the next start the tag becomes 1, the text
    // "Camera" is kept, and the corrected value is written to ionames.
    ASSERT_EQ(0u, names.setProperty("I3", value.data(), static_cast<uint32_t>(value.size()), 0));
    restartRoom();
    EXPECT_EQ("1;Camera", videoName("I3"));
    EXPECT_EQ(std::vector<std::string>{"1;Camera"},
              store.rows("SELECT value FROM ionames WHERE port = 259 AND layer = 0"));
}

TEST_F(RoomPortsTest, FactoryDefaultsAnswerTheFirstFailingReset)
{
    char result[64] = "";
    builder.code = 0;
    // With every reset succeeding, the room-level node answers "Ok", while the layer node leaves
    // the result empty.
    EXPECT_EQ(0u, room->getPortsNode()->callMethod("factoryDefaults", "", result, sizeof result));
    EXPECT_STREQ("Ok", result);
    result[0] = '\0';
    EXPECT_EQ(0u, ports->callMethod("factoryDefaults", "", result, sizeof result));
    EXPECT_STREQ("", result);
    builder.code = 2;
    // A reset code of 2 still lets the layer node return 0.
    EXPECT_EQ(0u, ports->callMethod("factoryDefaults", "", result, sizeof result));
    builder.code = 7;
    // With code 7 the room-level node returns it and names the layer whose reset failed.
    EXPECT_EQ(7u, room->getPortsNode()->callMethod("factoryDefaults", "", result, sizeof result));
    EXPECT_STREQ("FactoryDefaults failed for VIDEO", result);
    // A non-empty argument is refused with 5.
    EXPECT_EQ(5u, room->getPortsNode()->callMethod("factoryDefaults", "x", result, sizeof result));
}

TEST_F(RoomPortsTest, PortsBeyondFortyEightGetNoNode)
{
    // The room is destroyed before the video layer is recreated with 50 outputs.
    management.reset();
    PhysicalCrosspointManager& manager = PhysicalCrosspointManager::instance();
    manager.destroyLayer(LayerType_video);
    manager.setPortCounts(8, 50);
    manager.createLayer(LayerType_video);
    restartRoom();
    EXPECT_NE(nullptr, ports->getChild("O48"));
    // Output nodes stop at O48, and no error mentioning 48 is logged.
    EXPECT_EQ(nullptr, ports->getChild("O49"));
    EXPECT_EQ(0, logged(3, "48"));
}

} // namespace
