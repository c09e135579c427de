/*
 * Tests the product's preset and salvo nodes, whose per-port ButtonNAssignedPreset properties name
 * the preset a button records. The preset node generator is installed before the fixture starts
 * the room, so the room builds its PRESET and SALVO nodes through it; it is removed only after
 * teardown. Calls go through the node methods createButtonAssignedPreset, rename and delete. The
 * stored button rows are then read back from the props table to check what persisted.
 */
#include "rooms/EzrPresetNode.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PresetFixture.hpp"
#include "hardware/FrameDescriptor.hpp"

namespace {

// Destination text when all eight outputs show I1, the routing a just-started room records.
std::string kAllFromI1Text()
{
    return "uI1;uI1;uI1;uI1;uI1;uI1;uI1;uI1;";
}

struct MethodCaseText {
    const char* argument;
    Qx3ErrorCode code;
};

// The product's PRESET and SALVO nodes on the 8x8 frame.
class EzrPresetNodeTest : public PresetFixture {
protected:
    void SetUp() override
    {
        RoomNameNode::setPresetNodeGenerator(&generator);
        PresetFixture::SetUp();
    }

    void TearDown() override
    {
        PresetFixture::TearDown();
        RoomNameNode::setPresetNodeGenerator(nullptr);
    }

    std::vector<std::string> buttonRows(const char* node)
    {
        // Matches the node by its parent and name joined into the full path, and keeps only Button
        // properties, each as name=value in property order.
        const std::string sql =
            "SELECT p.prop || '=' || p.value FROM props p JOIN nodes n ON p.nodeid = n.id "
            "WHERE n.parent || n.name = '" +
            std::string(node) + "' AND p.prop LIKE 'Button%' ORDER BY p.prop";
        return store.rows(sql.c_str());
    }

    EzrPresetNodeGeneratorInterface generator{frameDescriptorOfRow(1)};
};

TEST_F(EzrPresetNodeTest, EveryPortOfTheFrameHasAButton)
{
    ASSERT_NE(nullptr, dynamic_cast<EzrPresetNode*>(presets()));
    ASSERT_NE(nullptr, dynamic_cast<EzrPresetNode*>(salvos()));
    for (const char* button : {"Button1AssignedPreset", "Button8AssignedPreset"}) {
        EXPECT_EQ("", get(presets(), button));
        EXPECT_EQ("", get(salvos(), button));
    }
    EXPECT_EQ("<none>", get(presets(), "Button9AssignedPreset"));
}

TEST_F(EzrPresetNodeTest, BadButtonArgumentsChangeNothing)
{
    // Zero, nine, a missing, signed or non-numeric number, a missing layer, an empty argument, and
    // two values past 32 and 64 bits that would become 3 if wrapped. Each is refused with 4 and
    // stores nothing.
    for (const char* argument : {"0,VIDEO", "9,VIDEO", "4294967299,VIDEO", "18446744073709551619,VIDEO",
                                 ",VIDEO", "3", "-3,VIDEO", "x,VIDEO", ""}) {
        SCOPED_TRACE(argument);
        EXPECT_EQ((Answer{4, ""}), call(presets(), "createButtonAssignedPreset", argument));
    }
    EXPECT_EQ("", get(presets(), "Button3AssignedPreset"));
    EXPECT_TRUE(buttonRows("/MEDIA/PRESET").empty());
    EXPECT_TRUE(store.rows("SELECT name FROM nodes WHERE parent = '/MEDIA/PRESET/'").empty());
}

TEST_F(EzrPresetNodeTest, AButtonRecordsItsPresetAndRecordsItAgain)
{
    // Trailing text after the digits is accepted. An unassigned button gets the name Button3, and
    // its preset records the current routing.
    EXPECT_EQ((Answer{0, ""}), call(presets(), "createButtonAssignedPreset", "3x,VIDEO"));
    EXPECT_EQ("Button3", get(presets(), "Button3AssignedPreset"));
    EXPECT_EQ(std::vector<std::string>{"Button3AssignedPreset=Button3"}, buttonRows("/MEDIA/PRESET"));
    EXPECT_EQ(kAllFromI1Text(), get(preset("Button3"), "VideoDestination"));

    ASSERT_EQ(0u, video->xpSwitch(String("I2:O1")));
    // A leading space and a sign are accepted, and the unknown layer name is not refused. The
    // existing preset is recorded again, now with O1 on I2.
    EXPECT_EQ((Answer{0, ""}), call(presets(), "createButtonAssignedPreset", " +3,NOPE"));
    EXPECT_EQ("uI2;uI1;uI1;uI1;uI1;uI1;uI1;uI1;", get(preset("Button3"), "VideoDestination"));

    restartRoom();
    EXPECT_EQ("Button3", get(presets(), "Button3AssignedPreset"));
}

TEST_F(EzrPresetNodeTest, RenameMovesThePresetAndItsButtons)
{
    ASSERT_EQ(0u, call(presets(), "createButtonAssignedPreset", "3,VIDEO").code);
    ASSERT_EQ(0u, set(presets(), "Button5AssignedPreset", "Button3"));
    ASSERT_EQ(0u, call(presets(), "create", "Other,VIDEO").code);
    const std::vector<MethodCaseText> cases = {
        {"Button3", 4}, {"Button3,Other", 3}, {"Nope,Fresh", 2}, {"Button3,a/b", 4}, {"Button3,Morning,X", 4},
    };
    for (const MethodCaseText& test : cases) {
        SCOPED_TRACE(test.argument);
        EXPECT_EQ((Answer{test.code, ""}), call(presets(), "rename", test.argument));
    }
    EXPECT_EQ((Answer{0, ""}), call(presets(), "rename", "Button3,Morning"));
    EXPECT_EQ(nullptr, preset("Button3"));
    EXPECT_NE(nullptr, preset("Morning"));
    // Rename rewrites every button that named the old preset, here buttons 3 and 5.
    EXPECT_EQ((std::vector<std::string>{"Button3AssignedPreset=Morning", "Button5AssignedPreset=Morning"}),
              buttonRows("/MEDIA/PRESET"));

    // A deleted preset keeps its button, whose next call makes the preset again.
    ASSERT_EQ(0u, call(presets(), "delete", "Morning").code);
    EXPECT_EQ("Morning", get(presets(), "Button3AssignedPreset"));
    EXPECT_EQ(0u, call(presets(), "createButtonAssignedPreset", "3,VIDEO").code);
    EXPECT_NE(nullptr, preset("Morning"));
}

TEST_F(EzrPresetNodeTest, AClientsAssignmentMustBeAReachableName)
{
    for (const std::string& bad :
         {std::string("a/b"), std::string(""), std::string(64, 'n'), std::string("a b")}) {
        SCOPED_TRACE(bad);
        // From a client, a slash, an empty name, 64 characters and a space are each refused, and
        // nothing is stored.
        EXPECT_EQ(4u, set(presets(), "Button2AssignedPreset", bad));
    }
    EXPECT_TRUE(buttonRows("/MEDIA/PRESET").empty());
    ASSERT_EQ(0u, set(presets(), "Button2AssignedPreset", "B\xC3\xBChne"));
    EXPECT_EQ(0u, call(presets(), "createButtonAssignedPreset", "2,VIDEO").code);
    EXPECT_NE(nullptr, preset("B\xC3\xBChne"));
}

TEST_F(EzrPresetNodeTest, AStoredAssignmentLoadsAsItIsAndIsCutBetweenCharacters)
{
    const int32_t id = store.model->getNodeId("/MEDIA/PRESET");
    const std::string longName = std::string(63, 'x') + "\xC3\xBC";
    ASSERT_EQ(0, store.model->setValue(id, "Button1AssignedPreset", "odd name"));
    ASSERT_EQ(0, store.model->setValue(id, "Button2AssignedPreset", longName.c_str()));
    restartRoom();
    // A stored name with a space loads unchanged even though a client could not set it.
    EXPECT_EQ("odd name", get(presets(), "Button1AssignedPreset"));
    // The 65-byte stored value loads as its first 63 bytes: the two-byte character that would
    // cross the limit is dropped whole rather than split.
    EXPECT_EQ(std::string(63, 'x'), get(presets(), "Button2AssignedPreset"));
    // A stored name no path reaches makes no preset.
    EXPECT_EQ(4u, call(presets(), "createButtonAssignedPreset", "1,VIDEO").code);
}

TEST_F(EzrPresetNodeTest, TheSalvoNodesButtonsMakeSalvos)
{
    EXPECT_EQ(0u, call(salvos(), "createButtonAssignedPreset", "1,VIDEO").code);
    EXPECT_NE(nullptr, salvo("Button1"));
    EXPECT_EQ(nullptr, preset("Button1"));
    // A salvo node's button makes a salvo, not a preset, and its row is kept under /MEDIA/SALVO.
    EXPECT_EQ(std::vector<std::string>{"Button1AssignedPreset=Button1"}, buttonRows("/MEDIA/SALVO"));
}

} // namespace
