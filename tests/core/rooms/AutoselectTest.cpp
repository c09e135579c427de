/*
 * Tests the autoselect engine, which switches video outputs to inputs as signal presence changes.
 * Each output's policy and each input's inclusion and priority are held as node properties. Fake
 * receivers push video status updates into the engine; the engine evaluates them and switches the
 * room's logical video crosspoint; the tests then read back the destination text of all eight
 * outputs. The inputs are attached once, before the room starts. The node tree is removed and
 * rebuilt under the video layer node on each room start, so settings written as properties reach
 * the store and load again after a restart.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "PbMediaPort/Controller/Linux/PbVideoStatus.hpp"
#include "PbMediaPort/VideoStatusMessage.pb.h"
#include "RoomsFixture.hpp"
#include "crosspoint/LogicalCrosspoint.hpp"
#include "rooms/AutoselectEngine.hpp"
#include "rooms/PresetNameNode.hpp"
#include "rooms/XPNode.hpp"

namespace {

using EzrAutoselect::AutoselectEngine;

// An input port's receiver list.
class FakeReceivers : public VideoStatusUpdaterListInterface {
public:
    void addUpdater(VideoStatusUpdateInterface* listener) override { listeners.push_back(listener); }
    // Sends one status to every listener. The signal-present field is set only when has is true,
    // so report(false, ...) delivers a status that carries no presence at all.
    void report(bool has, bool present)
    {
        for (VideoStatusUpdateInterface* listener : listeners) {
            VideoStatusMessage message;
            PbVideoStatus status(&message);
            if (has) {
                status.setSignalPresent(present);
            }
            listener->update(status);
        }
    }
    std::vector<VideoStatusUpdateInterface*> listeners;
};

// The engine bound to the router room's video layer (8x8, nothing connected), its inputs'
// receivers attached as the I/O boards attach them.
class AutoselectTest : public RoomsFixture {
protected:
    void SetUp() override
    {
        RoomsFixture::SetUp();
        createLayers({LayerType_video});
        engine = std::make_unique<AutoselectEngine>();
        // Input n is fed by receivers[n - 1]; this runs once per test, while startRoom may run
        // again.
        for (uint32_t input = 1; input <= 8; ++input) {
            engine->attachInputPort(receivers[input - 1], input);
        }
        startRoom();
    }

    void TearDown() override
    {
        engine.reset();
        RoomsFixture::TearDown();
    }

    // A start of the room step with the engine bound, as the boot binds it.
    void startRoom()
    {
        // Dropping the previous tree first lets a second call, as in the persistence test, rebuild
        // the AUTOSELECT nodes from the stored rows.
        engine->removeNodeTree();
        room = start();
        ASSERT_NE(nullptr, room);
        video = room->getLogicalCrosspoint(LayerType_video);
        noSwitchDelay(*room);
        engine->setLogicalCrosspoint(video);
        engine->buildNodeTree(room->getXpNode()->getLayerNode(LayerType_video));
        autoselect = room->getXpNode()->getLayerNode(LayerType_video)->getChild("AUTOSELECT").get();
        ASSERT_NE(nullptr, autoselect);
    }

    Qx3Node* node(const char* output, const char* input = nullptr)
    {
        // A missing output or input gives nullptr, and set() and get() dereference it, so they
        // need names that exist.
        std::shared_ptr<Qx3Node> found = autoselect->getChild(output);
        if (found && input != nullptr) {
            found = found->getChild(input);
        }
        return found.get();
    }

    Qx3ErrorCode set(const char* output, const char* input, const char* property, std::string value)
    {
        return node(output, input)
            ->setProperty(property, value.data(), static_cast<uint32_t>(value.size()), 0);
    }

    std::string get(const char* output, const char* input, const char* property)
    {
        char buffer[64] = "<none>";
        if (Property* found = node(output, input)->findProperty(property)) {
            found->toString(buffer, sizeof buffer);
        }
        return buffer;
    }

    // O1 follows the given inputs with the policy, each at priority 1.
    void follow(const char* policy, std::initializer_list<const char*> inputs)
    {
        ASSERT_EQ(0u, set("O1", nullptr, "Policy", policy));
        for (const char* input : inputs) {
            ASSERT_EQ(0u, set("O1", input, "Included", "true"));
        }
    }

    void signal(uint32_t input, bool present) { receivers[input - 1].report(true, present); }

    // One item per output, O1 first, each ending in ';': u0 when nothing is routed, uI1 when I1
    // is, as kNothing shows for all eight.
    std::string state() { return PresetNameNode::buildDestinationText(*video); }

    // Signal changes in order, each with the item O1 shows after it.
    struct Step {
        uint32_t input;
        bool present;
        const char* o1;
    };
    void expectSteps(const std::vector<Step>& steps)
    {
        for (const Step& step : steps) {
            SCOPED_TRACE(std::to_string(step.input) + (step.present ? " appears" : " goes"));
            signal(step.input, step.present);
            const std::string shown = state();
            // Only O1's item is compared: the text up to the first ';', e.g. uI2 from uI2;u0;...
            EXPECT_EQ(step.o1, shown.substr(0, shown.find(';')));
        }
    }

    FakeReceivers receivers[8];
    std::unique_ptr<AutoselectEngine> engine;
    RoomNameNode* room = nullptr;
    LogicalCrosspoint* video = nullptr;
    Qx3Node* autoselect = nullptr;
};

const std::string kNothing = "u0;u0;u0;u0;u0;u0;u0;u0;";

TEST_F(AutoselectTest, TheTreeHasEveryOutputWithEveryInput)
{
    for (const char* output : {"O1", "O8"}) {
        EXPECT_EQ("Off", get(output, nullptr, "Policy"));
        for (const char* input : {"I1", "I8"}) {
            EXPECT_EQ("false", get(output, input, "Included"));
            EXPECT_EQ("1", get(output, input, "Priority"));
        }
    }
    EXPECT_EQ(nullptr, node("O9"));
    EXPECT_EQ(nullptr, node("O1", "I9"));
}

TEST_F(AutoselectTest, OutputsThatAreOffFollowNothing)
{
    ASSERT_EQ(0u, set("O1", "I1", "Included", "true"));
    signal(1, true);
    signal(2, true);
    EXPECT_EQ(kNothing, state());
    EXPECT_EQ(0u, engine->getSwitchItemCount());
}

TEST_F(AutoselectTest, LastDetectFollowsTheNewestSignal)
{
    // The policy name is matched without regard to case and is stored in its canonical spelling,
    // as the next check shows.
    follow("last DETECT", {"I1", "I2"});
    EXPECT_EQ("Last detect", get("O1", nullptr, "Policy"));
    // When I1 goes with nothing else present, O1 keeps I1; I3 is not included, so its arrival
    // leaves I1 in place.
    expectSteps({{1, true, "uI1"}, {2, true, "uI2"}, {2, false, "uI1"}, {1, false, "uI1"}, {3, true, "uI1"}});
}

TEST_F(AutoselectTest, FirstDetectKeepsTheOldestSignal)
{
    follow("First detect", {"I1", "I2"});
    // I2 is taken only once I1 goes, and I1's return does not take O1 back.
    expectSteps({{1, true, "uI1"}, {2, true, "uI1"}, {1, false, "uI2"}, {1, true, "uI2"}});
}

TEST_F(AutoselectTest, AHigherPriorityWinsUnderEitherPolicy)
{
    for (const char* policy : {"Last detect", "First detect"}) {
        SCOPED_TRACE(policy);
        follow(policy, {"I1", "I2"});
        // I1 at priority 2 loses to I2 at priority 1 even when I1 is the newer signal, so the
        // smaller number ranks higher. Both signals go at the end so that the second policy starts
        // from nothing.
        ASSERT_EQ(0u, set("O1", "I1", "Priority", "2"));
        signal(2, true);
        signal(1, true);
        EXPECT_EQ("uI2", state().substr(0, 3));
        signal(2, false);
        EXPECT_EQ("uI1", state().substr(0, 3));
        signal(2, true);
        EXPECT_EQ("uI2", state().substr(0, 3));
        signal(1, false);
        signal(2, false);
    }
}

TEST_F(AutoselectTest, AnInputThatIsNotIncludedIsNeverChosen)
{
    follow("Last detect", {"I1"});
    signal(1, true);
    signal(5, true);
    EXPECT_EQ("uI1", state().substr(0, 3));
    // A status without the field changes nothing.
    receivers[0].report(false, false);
    EXPECT_EQ("uI1", state().substr(0, 3));
}

TEST_F(AutoselectTest, OnlyChangesEvaluateAndEachEvaluationSwitchesEveryFollowingOutputAgain)
{
    follow("Last detect", {"I1"});
    ASSERT_EQ(0u, set("O2", nullptr, "Policy", "Last detect"));
    ASSERT_EQ(0u, set("O2", "I1", "Included", "true"));
    signal(1, true);
    EXPECT_EQ("uI1;uI1;u0;", state().substr(0, 11));
    const uint64_t switched = engine->getSwitchItemCount();

    // The same state reported again evaluates nothing.
    signal(1, true);
    EXPECT_EQ(switched, engine->getSwitchItemCount());

    // A change that selects nothing new still hands over O1 and O2, already on I1.
    signal(6, true);
    // I6 is not included, yet its arrival is a change: both following outputs are switched again,
    // adding 2.
    EXPECT_EQ(switched + 2, engine->getSwitchItemCount());
    signal(6, false);
    // I6 going is another change, adding 2 more for a total of switched + 4.
    EXPECT_EQ(switched + 4, engine->getSwitchItemCount());

    // A rewrite of an unchanged setting evaluates and puts back what was moved away.
    ASSERT_EQ(0u, video->xpSwitch(String("I3:O1")));
    ASSERT_EQ(0u, set("O1", nullptr, "Policy", "Last detect"));
    EXPECT_EQ("uI1;uI1;", state().substr(0, 8));
    // The manual I3:O1 switch is undone by the evaluation that the policy write triggers, which
    // costs two more items for O1 and O2.
    EXPECT_EQ(switched + 6, engine->getSwitchItemCount());
}

TEST_F(AutoselectTest, ALockedOutputIsSkipped)
{
    follow("Last detect", {"I1"});
    ASSERT_EQ(0u, set("O2", nullptr, "Policy", "Last detect"));
    ASSERT_EQ(0u, set("O2", "I1", "Included", "true"));
    // The locked O1 is passed over, so only O2 takes I1 and O1 stays u0.
    ASSERT_EQ(0u, video->lockDestination(String("O1"), true));
    signal(1, true);
    EXPECT_EQ("u0;uI1;", state().substr(0, 7));
}

struct BadValue {
    const char* output;
    const char* input;
    const char* property;
    const char* value;
};

TEST_F(AutoselectTest, SettingsPersistAndBadValuesAreRefused)
{
    ASSERT_EQ(0u, set("O3", nullptr, "Policy", "Last detect"));
    ASSERT_EQ(0u, set("O3", "I5", "Included", "true"));
    ASSERT_EQ(0u, set("O3", "I5", "Priority", "7"));
    // Each case is refused with 4 and leaves the stored value as it was. Priority 0 and 101 fall
    // outside the accepted range, while 7 was taken.
    const std::vector<BadValue> cases = {
        {"O3", nullptr, "Policy", "Sometimes"}, {"O3", "I5", "Priority", "0"},
        {"O3", "I5", "Priority", "101"},        {"O3", "I5", "Included", "maybe"},
        {"O3", "I5", "Priority", "x"},
    };
    for (const BadValue& test : cases) {
        SCOPED_TRACE(test.value);
        EXPECT_EQ(4u, set(test.output, test.input, test.property, test.value));
    }
    // Only the three accepted values have rows, one per property, each keyed by the node's full
    // path.
    EXPECT_EQ(
        (std::vector<std::string>{"/MEDIA/XP/VIDEO/AUTOSELECT/O3|Policy|Last detect",
                                  "/MEDIA/XP/VIDEO/AUTOSELECT/O3/I5|Included|true",
                                  "/MEDIA/XP/VIDEO/AUTOSELECT/O3/I5|Priority|7"}),
        store.rows("SELECT n.parent || n.name, p.prop, p.value FROM props p JOIN nodes n ON p.nodeid = n.id "
                   "WHERE n.parent LIKE '/MEDIA/XP/VIDEO/AUTOSELECT%' ORDER BY 1, 2"));

    startRoom();
    EXPECT_EQ("Last detect", get("O3", nullptr, "Policy"));
    EXPECT_EQ("7", get("O3", "I5", "Priority"));
    // I5 is reported gone and then present so that the second report is a change and triggers an
    // evaluation. O3's item starts at offset 6 because O1 and O2 each read u0; at three
    // characters.
    signal(5, false);
    signal(5, true);
    EXPECT_EQ("uI5", state().substr(6, 3));
}

TEST_F(AutoselectTest, GarbageRowsGiveDefaults)
{
    // Writes values straight into the store, bypassing the property checks, to see how loading
    // treats them.
    const int32_t output = store.model->getNodeId("/MEDIA/XP/VIDEO/AUTOSELECT/O2");
    const int32_t input = store.model->getNodeId("/MEDIA/XP/VIDEO/AUTOSELECT/O2/I2");
    ASSERT_EQ(0, store.model->setValue(output, "Policy", "Always"));
    ASSERT_EQ(0, store.model->setValue(input, "Included", "perhaps"));
    ASSERT_EQ(0, store.model->setValue(input, "Priority", "250"));
    startRoom();
    // Each unreadable row loads as its default, so O2 stays Off and I2's signal routes nothing.
    EXPECT_EQ("Off", get("O2", nullptr, "Policy"));
    EXPECT_EQ("false", get("O2", "I2", "Included"));
    EXPECT_EQ("1", get("O2", "I2", "Priority"));
    signal(2, true);
    EXPECT_EQ(kNothing, state());
}

} // namespace
