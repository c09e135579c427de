// The room's view across a restart of the daemon: the state file written after a change, read
// back by the next start, and the fallback when it cannot be.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "RoomHarness.hpp"
#include "TempRoot.hpp"

namespace {

class RoomRestart : public RoomHarness {
protected:
    struct Texts {
        std::string connections;
        std::string destinations;
        std::string sources;
        bool operator==(const Texts&) const = default;
    };

    Texts texts() const
    {
        return {connections(), portStatus(PortRole::Destination), portStatus(PortRole::Source)};
    }

    // The boot's crosspoint step: a new VIDEO layer, the file or else every output to input 1,
    // then the room over it.
    bool restart()
    {
        room.reset();
        PhysicalCrosspointManager& manager = PhysicalCrosspointManager::instance();
        manager.destroyLayer(LayerType_video);
        manager.createLayer(LayerType_video);
        PhysicalCrosspoint* video = physical();
        const bool loaded = video->loadStartupState(PhysicalCrosspoint::StartupStateFile);
        if (!loaded) {
            video->loadStartupState(PhysicalCrosspoint::StartupFirstSource);
        }
        room = makeRoom(LayerType_video, kInputs, kOutputs);
        return loaded;
    }

    TempRoot root;
};

TEST_F(RoomRestart, StateSurvivesARestart)
{
    ASSERT_EQ(0u, command("switch I3:O1;I5:O2;I5:O7"));
    ASSERT_EQ(0u, command("muteDestination O2"));
    ASSERT_EQ(0u, command("lockSource I3"));
    ASSERT_EQ(0u, command("lockDestination O7"));
    const Texts before = texts();
    ASSERT_EQ("I3;I5;0;0;0;0;I5;0;", before.connections);
    // The one-second tick of the crosspoint management.
    physical()->saveState();
    EXPECT_EQ(1552u, std::filesystem::file_size(root.hostPath("/root/ramfs/xp.0.dat")));

    ASSERT_TRUE(restart());
    EXPECT_EQ(before, texts());
    EXPECT_TRUE(log.lines().empty());
    // The restored locks hold.
    EXPECT_EQ(7u, command("switch I1:O1"));
    EXPECT_EQ(7u, command("switch I1:O7"));
}

TEST_F(RoomRestart, MissingOrDamagedFileStartsFromInput1)
{
    const RecordingLog::Line failed{3, "CPU-XP", 0, "Failed to load startup crosspoint state!"};
    EXPECT_FALSE(restart());
    EXPECT_EQ("I1;I1;I1;I1;I1;I1;I1;I1;", connections());
    EXPECT_EQ(std::vector<RecordingLog::Line>{failed}, log.lines());

    ASSERT_EQ(0u, command("switch I4:O4"));
    physical()->saveState();
    root.writeFile("/root/ramfs/xp.0.dat", std::string(700, '\0')); // cut short, zeros
    EXPECT_FALSE(restart());
    EXPECT_EQ("I1;I1;I1;I1;I1;I1;I1;I1;", connections());
    EXPECT_EQ((std::vector<RecordingLog::Line>{failed, failed}), log.lines());
}

} // namespace
