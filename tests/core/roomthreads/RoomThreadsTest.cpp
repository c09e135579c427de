/*
 * Runs signal reports, preset work and client commands on three threads against one room for 40
 * rounds each, checking that all finish within 120 seconds and leave consistent values. The
 * autoselect engine is wired to two fake receivers and to the video logical crosspoint, given a
 * node tree under the video XP layer, and set to pick the last detected of I1 and I2 on O1 to O3,
 * so signal reports drive the engine while the other threads switch, save, load and rename.
 * PresetFixture supplies the room, the video crosspoint and the call and get helpers.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "PbMediaPort/Controller/Linux/PbVideoStatus.hpp"
#include "PbMediaPort/VideoStatusMessage.pb.h"
#include "PresetFixture.hpp"
#include "rooms/AutoselectEngine.hpp"
#include "rooms/NamesNode.hpp"

namespace {

// Stands in for the status source of one input: it keeps the updater the engine registers and
// hands it a status carrying only the signal-present flag. report needs addUpdater to have run
// first, or listener_ is null.
class Receivers : public VideoStatusUpdaterListInterface {
public:
    void addUpdater(VideoStatusUpdateInterface* listener) override { listener_ = listener; }
    void report(bool present)
    {
        VideoStatusMessage message;
        PbVideoStatus status(&message);
        status.setSignalPresent(present);
        listener_->update(status);
    }

private:
    VideoStatusUpdateInterface* listener_ = nullptr;
};

// Signal events on one thread (the I/O thread's part), preset saves, loads and text writes on
// another, switches, autoselect settings and port names on a third (protocol workers): every
// lock is taken in the one order, so all finish, and what is left is consistent.
class RoomThreadsTest : public PresetFixture {};

TEST_F(RoomThreadsTest, PresetsNamesAndAutoselectShareTheRoom)
{
    EzrAutoselect::AutoselectEngine engine;
    Receivers receivers[2];
    // Receiver 0 feeds input 1 and receiver 1 input 2.
    engine.attachInputPort(receivers[0], 1);
    engine.attachInputPort(receivers[1], 2);
    engine.setLogicalCrosspoint(video);
    Qx3Node* xpVideo = room->getXpNode()->getLayerNode(LayerType_video);
    engine.buildNodeTree(xpVideo);
    Qx3Node* autoselect = xpVideo->getChild("AUTOSELECT").get();
    for (const char* output : {"O1", "O2", "O3"}) {
        std::string policy = "Last detect";
        // 11 is the length of "Last detect"; setProperty takes an explicit length.
        ASSERT_EQ(0u, autoselect->getChild(output)->setProperty("Policy", policy.data(), 11, 0));
        for (const char* input : {"I1", "I2"}) {
            std::string yes = "true";
            ASSERT_EQ(
                0u, autoselect->getChild(output)->getChild(input)->setProperty("Included", yes.data(), 4, 0));
        }
    }
    // Creates preset P over the VIDEO layer; its node is looked up by name right after.
    ASSERT_EQ(0u, call(presets(), "create", "P,VIDEO").code);
    Qx3Node* preset = this->preset("P");
    Qx3Node* names = room->getNamesNode()->getLayerNode(LayerType_video);

    constexpr int rounds = 40;
    auto signals = std::async(std::launch::async, [&] {
        for (int round = 0; round < rounds; ++round) {
            // Receivers alternate, and round % 4 < 2 flips each one's signal on every report it
            // gets: receiver 0 sees present at round 0, absent at 2, present at 4.
            receivers[round % 2].report(round % 4 < 2);
        }
    });
    auto presetWork = std::async(std::launch::async, [&] {
        for (int round = 0; round < rounds; ++round) {
            call(preset, "save", "");
            std::string text =
                round % 2 == 0 ? "uI1;uI2;uI3;uI4;uI5;uI6;uI7;uI8;" : "uI8;uI7;uI6;uI5;uI4;uI3;uI2;uI1;";
            preset->setProperty("VideoDestination", text.data(), static_cast<uint32_t>(text.size()), 0);
            call(preset, "load", "");
        }
    });
    auto clientWork = std::async(std::launch::async, [&] {
        for (int round = 0; round < rounds; ++round) {
            video->xpSwitch(String(round % 2 == 0 ? "I4:O5" : "I6:O5"));
            std::string priority = std::to_string(1 + round % 3);
            autoselect->getChild("O2")->getChild("I1")->setProperty(
                "Priority", priority.data(), static_cast<uint32_t>(priority.size()), 0);
            std::string name = "4;Camera " + std::to_string(round);
            names->setProperty("I3", name.data(), static_cast<uint32_t>(name.size()), 0);
        }
    });
    for (auto* work : {&signals, &presetWork, &clientWork}) {
        // A thread not finished after 120 seconds is reported as a lock cycle.
        ASSERT_EQ(std::future_status::ready, work->wait_for(std::chrono::seconds(120))) << "a lock cycle";
    }

    const std::string stored = get(preset, "VideoDestination");
    // Whichever write landed last, the stored list must be a full 32 characters.
    EXPECT_EQ(32u, stored.size()) << stored;
    // Round 39, the last, wrote the final name for I3.
    EXPECT_EQ("4;Camera 39", get(names, "I3"));
    // The engine's nodes are removed before the fixture tears the room down.
    engine.removeNodeTree();
}

} // namespace
