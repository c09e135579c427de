/*
 * Tests the XP layer node that fronts one logical crosspoint: which methods it offers per layer
 * type, how its port-status, connection and optional GUI lists follow the crosspoint's assign
 * lists, switches, locks and count changes, and that malformed method arguments are refused
 * without touching the layer. Each test calls build, which creates the physical layer through the
 * fixture, wraps it in a logical crosspoint for room MEDIA, creates the node and its status lists,
 * and only then loads the assign lists. The node and crosspoint are dropped before the fixture's
 * teardown destroys the layers, and the static GUI switch is reset there too.
 */
#include "rooms/XPLayerNode.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "RoomsFixture.hpp"
#include "crosspoint/LogicalCrosspoint.hpp"
#include "nodes/PropertySnapshotList.hpp"

namespace {

// A logical crosspoint of the router room with its XP layer node, built as the room builds it:
// node first, lists second, then the assign lists.
class XPLayerNodeTest : public RoomsFixture {
protected:
    // ports is the item count of each assign list: with 4 the input list is "I1;I2;I3;I4;" and the
    // output list "O1;O2;O3;O4;". The frame stays 8x8 from the fixture.
    void build(LayerType type, int ports = 8)
    {
        createLayers({type});
        crosspoint = std::make_unique<LogicalCrosspoint>(
            "MEDIA", PhysicalCrosspointManager::instance().getLayer(type));
        // The node and its status lists exist before the assign lists load, the order the room
        // uses, so the lists must pick up what loading does.
        node = std::make_unique<XPLayerNode>(crosspoint.get(), nullptr);
        node->rebuildStatusProperties();
        std::string inputs;
        std::string outputs;
        for (int port = 1; port <= ports; ++port) {
            char item[16];
            std::snprintf(item, sizeof item, "I%d;", port);
            inputs += item;
            std::snprintf(item, sizeof item, "O%d;", port);
            outputs += item;
        }
        // A nonzero code stops the build here, so no test runs against a crosspoint whose ports
        // failed to load.
        ASSERT_EQ(0u, crosspoint->loadAssignList(PortDirection::Input, inputs.c_str()));
        ASSERT_EQ(0u, crosspoint->loadAssignList(PortDirection::Output, outputs.c_str()));
    }

    void TearDown() override
    {
        // The node refers to the crosspoint and the crosspoint to the layer, so both go before
        // RoomsFixture::TearDown destroys the layers.
        node.reset();
        crosspoint.reset();
        // guiStatusEnabled is static; left on, it would give later tests GUI lists they do not
        // expect.
        XPLayerNode::guiStatusEnabled = false;
        RoomsFixture::TearDown();
    }

    std::string text(const char* property)
    {
        Property* found = node->findProperty(property);
        if (found == nullptr) {
            return "<none>";
        }
        char buffer[Property::textBufferSize] = {};
        found->toString(buffer, sizeof buffer);
        return buffer;
    }

    // The code and the result text of a CALL.
    std::pair<Qx3ErrorCode, std::string> call(const char* method, const std::string& argument)
    {
        // The buffer starts as "untouched" so a test can check that a refused call wrote no result
        // text.
        char result[256] = "untouched";
        const Qx3ErrorCode code = node->callMethod(method, argument.c_str(), result, sizeof result);
        return {code, result};
    }

    // In name order.
    std::vector<std::string> methods()
    {
        MethodNameList names;
        node->listMethods(names);
        std::vector<std::string> out;
        for (uint32_t index = 0; index < names.count(); ++index) {
            out.emplace_back(names.at(index));
        }
        // Sorted so the comparison does not depend on the order listMethods reports.
        std::sort(out.begin(), out.end());
        return out;
    }

    std::unique_ptr<LogicalCrosspoint> crosspoint;
    std::unique_ptr<XPLayerNode> node;
};

TEST_F(XPLayerNodeTest, VideoOffersTwelveMethodsAndTheSerialLayerNoMuting)
{
    build(LayerType_video);
    EXPECT_STREQ("VIDEO", node->getName());
    EXPECT_EQ(
        (std::vector<std::string>{"connect", "lockDestination", "lockSource", "muteDestination", "muteSource",
                                  "switch", "switchAll", "switchMulti", "unlockDestination", "unlockSource",
                                  "unmuteDestination", "unmuteSource"}),
        methods());
    EXPECT_STREQ("[I<0 | input_port_number>,O<output_port_number>] Switches an input port to an output port.",
                 node->findMethod("switch")->getDescription());

    node.reset();
    crosspoint.reset();
    // A serial layer offers the same set less the four mute methods: 12 minus 4 leaves 8.
    build(LayerType_serial);
    EXPECT_EQ((std::vector<std::string>{"connect", "lockDestination", "lockSource", "switch", "switchAll",
                                        "switchMulti", "unlockDestination", "unlockSource"}),
              methods());
    // Calling a method the node does not offer gives code 2.
    EXPECT_EQ(2u, call("muteSource", "I1").first);
}

TEST_F(XPLayerNodeTest, ListsFollowTheAssignListsAndSwitches)
{
    build(LayerType_video, 4);
    // With 4 ports each status list has four "T-;" items and each destination "0;", meaning no
    // source.
    EXPECT_EQ("T-;T-;T-;T-;", text("SourcePortStatus"));
    EXPECT_EQ("T-;T-;T-;T-;", text("DestinationPortStatus"));
    EXPECT_EQ("0;0;0;0;", text("DestinationConnectionStatus"));
    // guiStatusEnabled is off here, so the GUI lists are not created at all.
    EXPECT_EQ("<none>", text("SourcePortGuiStatus"));

    EXPECT_EQ((std::pair<Qx3ErrorCode, std::string>{0, "OK"}), call("switch", "I3:O2"));
    // Destination 2 now names its source, I3; the other destinations stay 0.
    EXPECT_EQ("0;I3;0;0;", text("DestinationConnectionStatus"));
    EXPECT_EQ((std::pair<Qx3ErrorCode, std::string>{0, "OK"}), call("lockDestination", "O2"));
    // The lock shows as "L-" in place of "T-" at the second destination.
    EXPECT_EQ("T-;L-;T-;T-;", text("DestinationPortStatus"));
    // Switching onto the locked O2 is refused; the result stays "untouched" and O2 keeps I3.
    const auto refused = call("switch", "I1:O2");
    EXPECT_NE(0u, refused.first);
    EXPECT_EQ("untouched", refused.second);
    EXPECT_EQ("0;I3;0;0;", text("DestinationConnectionStatus"));

    char value[] = "1;2;3;4;";
    // A direct write to the connection list is refused with code 7.
    EXPECT_EQ(7u, node->setProperty("DestinationConnectionStatus", value, sizeof value - 1, 0));
}

TEST_F(XPLayerNodeTest, GuiListsExistOnlyWhenSwitchedOn)
{
    // Set before build so the GUI lists are created along with the other status lists.
    XPLayerNode::guiStatusEnabled = true;
    build(LayerType_video, 2);
    // One GUI item per source port, so 2 items for a 2-port build; each destination GUI item is 8
    // characters long.
    EXPECT_EQ(2u, dynamic_cast<PropertyList*>(node->findProperty("SourcePortGuiStatus"))->getItemCount());
    EXPECT_EQ(8u,
              dynamic_cast<PropertyList*>(node->findProperty("DestinationPortGuiStatus"))->getItemLength());
    EXPECT_NE("", text("DestinationPortGuiStatus"));
}

TEST_F(XPLayerNodeTest, CountChangesResizeOnlyTheirListsAndUnannouncedCountsAreRefused)
{
    XPLayerNode::guiStatusEnabled = true;
    build(LayerType_video, 4);
    const std::string destinations = text("DestinationPortStatus");

    // Growing the source count to 6 leaves six blank items in both source lists and the
    // destination list as it was.
    node->setPortCount(PortRole::Source, 6);
    EXPECT_EQ(";;;;;;", text("SourcePortStatus"));
    EXPECT_EQ(";;;;;;", text("SourcePortGuiStatus"));
    EXPECT_EQ(destinations, text("DestinationPortStatus"));
    // Role value 2 changes neither the source nor the destination lists.
    node->setPortCount(static_cast<PortRole>(2), 1);
    EXPECT_EQ(";;;;;;", text("SourcePortStatus"));
    EXPECT_EQ(destinations, text("DestinationPortStatus"));

    // Four sources in a six-item list: the list keeps what it had.
    node->updateSourcePortStatus(LayerType_video);
    EXPECT_EQ(";;;;;;", text("SourcePortStatus"));
    // Once the count is back to the crosspoint's four sources, the update fills the list with four
    // "T-;" items.
    node->setPortCount(PortRole::Source, 4);
    node->updateSourcePortStatus(LayerType_video);
    EXPECT_EQ("T-;T-;T-;T-;", text("SourcePortStatus"));

    node->updateDestinationConnectionStatus(LayerType_video);
    const std::string connections = text("DestinationConnectionStatus");
    // Setting the connection count the list already has keeps its items; a new count of 2 leaves
    // two blank items.
    node->setConnectionCount(4);
    EXPECT_EQ(connections, text("DestinationConnectionStatus"));
    node->setConnectionCount(2);
    EXPECT_EQ(";;", text("DestinationConnectionStatus"));
}

// Arguments a control system may send that are not what the methods take: every one is
// refused with a protocol code and nothing changes on the layer.
TEST_F(XPLayerNodeTest, MalformedArgumentsChangeNothing)
{
    // The 4-port build makes I9 and O9 out of range.
    build(LayerType_video, 4);
    // A connection I1 to O1 exists first, so a call that cleared connections would show in the
    // snapshot.
    ASSERT_EQ(0u, call("switch", "I1:O1").first);
    const std::vector<std::string> methodsToTry = {"connect",     "switch",          "switchAll",
                                                   "switchMulti", "muteSource",      "muteDestination",
                                                   "lockSource",  "lockDestination", "unlockDestination"};
    // Cases: an empty argument, an 8000-character run, a port number of 7990 digits, numbers above
    // the 32-bit range (4294967297 is 2^32+1), a negative number, missing port parts, bare
    // separators, an unknown prefix X, and port 9 past the four configured.
    const std::vector<std::string> arguments = {
        "",
        std::string(8000, 'I'),
        std::string(1, 'I').append(7990, '1').append(":O1"),
        "I4294967297:O2",
        "I1:O4294967298",
        "I-1:O2",
        ":O2",
        "I1:",
        "::",
        "I1::O2",
        ";;;",
        ",,,",
        "I1,,O2",
        "X1:O2",
        "I9:O2",
        "I1:O9",
    };
    const std::vector<std::string> properties = {"SourcePortStatus", "DestinationPortStatus",
                                                 "DestinationConnectionStatus"};
    std::vector<std::string> before;
    for (const std::string& property : properties) {
        before.push_back(text(property.c_str()));
    }
    for (const std::string& method : methodsToTry) {
        for (const std::string& argument : arguments) {
            // Only the first 24 characters go into the trace, so the long arguments do not flood
            // failure messages.
            SCOPED_TRACE(method + " " + argument.substr(0, 24));
            const auto [code, result] = call(method.c_str(), argument);
            // Code 0 is accepted only where the list holds no item: an empty argument for every
            // tried method but switch and switchAll, and ";;;" for switchMulti.
            if (code == 0) {
                // A list without a single item is a command with nothing to do.
                const bool nothingToDo = (argument.empty() && method != "switch" && method != "switchAll") ||
                                         (method == "switchMulti" && argument == ";;;");
                EXPECT_TRUE(nothingToDo) << result;
            } else {
                // A refusal must use one of the protocol codes 1, 2, 4 or 7 and leave the result
                // buffer as it was.
                EXPECT_TRUE(code == 1 || code == 2 || code == 4 || code == 7) << code;
                EXPECT_EQ("untouched", result);
            }
            // Every list is compared after every call, so a partial change by a refused call is
            // caught at once.
            for (size_t index = 0; index < properties.size(); ++index) {
                EXPECT_EQ(before[index], text(properties[index].c_str())) << properties[index];
            }
        }
    }
}

} // namespace
