// Protocol workers walk paths, list, set and compute paths while another worker creates and
// deletes rooms. Run under ThreadSanitizer (CTest label "tsan") and AddressSanitizer as well: the assertions
// here check results, the sanitizers check the locking.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "RecordingNotificationGenerator.hpp"
#include "TestNodes.hpp"
#include "nodes/NodeStructure.hpp"

namespace {

constexpr int roomCount = 6;
constexpr int walkers = 4;

std::string roomName(int i)
{
    std::string name = "R";
    name += std::to_string(i); // not "R" + ...: GCC 12 warns falsely (-Wrestrict) on that form
    return name;
}

// A room: /ROOMS/Rn/XP/VIDEO, built apart and attached whole, as a room method does.
std::shared_ptr<Qx3Node> makeRoom(int i)
{
    auto room = std::make_shared<Qx3Node>(roomName(i).c_str());
    auto xp = std::make_shared<Qx3Node>("XP");
    xp->addChild(std::make_shared<VideoNode>());
    room->addChild(xp);
    return room;
}

class NodeConcurrency : public ::testing::Test {
protected:
    void SetUp() override
    {
        root.addChild(rooms);
        NodeStructure::getInstance().setRootNode(&root);
    }
    void TearDown() override
    {
        NodeStructure::getInstance().resetRoot();
        Qx3Node::nodesDisabled = 0;
    }

    RecordingNotificationGenerator recorder;
    Qx3Node root{""};
    std::shared_ptr<Qx3Node> rooms = std::make_shared<Qx3Node>("ROOMS");
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
};

TEST_F(NodeConcurrency, pathWalksStaySoundWhileRoomsComeAndGo)
{
    rooms->subscribe(); // so that additions and removals are reported too
    std::atomic<long> resolved{0};

    auto walk = [this, &resolved](int seed) {
        NodeStructure& structure = NodeStructure::getInstance();
        for (int n = seed; !stop; ++n) {
            const std::string wanted = "/ROOMS/" + roomName(n % roomCount) + "/XP/VIDEO";
            NodePath path(wanted.c_str());
            const std::shared_ptr<Qx3Node> video = structure.getNode(path);
            NameList names;
            NodePath roomsPath("/ROOMS");
            structure.listChildren(roomsPath, names, false);
            if (!video) {
                continue;
            }
            ++resolved;
            // The room may be deleted at any moment; the node stays usable, and its path is
            // the full one or what is left of it once its ancestors are gone.
            const std::string text = video->getPath().toPathString().c_str();
            const std::string tail = roomName(n % roomCount) + "/XP/VIDEO";
            if (text != wanted && text != tail && text != "XP/VIDEO" && text != "VIDEO") {
                ++failures;
            }
            char value[Property::textBufferSize] = "5";
            const Qx3ErrorCode set = video->setProperty("Brightness", value, 1, sizeof value);
            if (set != Qx3Error::success || std::strcmp(value, "5") != 0) {
                ++failures;
            }
            video->subscribe();
            value[0] = static_cast<char>('0' + n % 10);
            value[1] = '\0';
            video->setProperty("Brightness", value, 1, sizeof value);
            video->unsubscribe();
        }
    };

    int additions = 0;
    std::thread mutator([this, &additions] {
        std::vector<std::shared_ptr<Qx3Node>> live(roomCount);
        for (int round = 0; round < 3000; ++round) {
            const int i = round % roomCount;
            if (live[i]) {
                rooms->removeChild(live[i]);
                live[i].reset();
            } else {
                live[i] = makeRoom(i);
                rooms->addChild(live[i]);
                ++additions;
            }
        }
        for (auto& room : live) {
            if (room) {
                rooms->removeChild(room);
            }
        }
        stop = true;
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < walkers; ++t) {
        threads.emplace_back(walk, t);
    }
    mutator.join();
    for (auto& thread : threads) {
        thread.join();
    }

    EXPECT_EQ(failures, 0);
    EXPECT_GT(resolved, 0);
    EXPECT_EQ(rooms->getChild("R0"), nullptr);
    // Every addition was reported, every removal reported and its subscriptions forgotten.
    int added = 0;
    int removed = 0;
    int forgotten = 0;
    for (const std::string& event : recorder.events()) {
        added += event.rfind("added /ROOMS/R", 0) == 0;
        removed += event.rfind("removed /ROOMS/R", 0) == 0;
        forgotten += event.rfind("forget /ROOMS/R", 0) == 0;
    }
    EXPECT_EQ(added, additions);
    EXPECT_EQ(removed, additions);
    EXPECT_EQ(forgotten, additions);
    rooms->unsubscribe();
}

TEST_F(NodeConcurrency, disablingNodesMeanwhileGivesEitherTheSetOrTwelve)
{
    auto video = std::make_shared<VideoNode>();
    rooms->addChild(video);
    std::thread toggler([this] {
        for (int i = 0; i < 20000; ++i) {
            Qx3Node::nodesDisabled = static_cast<uint8_t>(i & 1);
        }
        stop = true;
    });
    std::set<Qx3ErrorCode> seen;
    while (!stop) {
        char value[Property::textBufferSize] = "4";
        NodePath path("/ROOMS/VIDEO");
        seen.insert(NodeStructure::getInstance().setProperty(path, "Brightness", value, 1, sizeof value));
    }
    toggler.join();
    for (Qx3ErrorCode code : seen) {
        EXPECT_TRUE(code == Qx3Error::success || code == Qx3Error::nodeDisabled) << code;
    }
}

} // namespace
