#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "SettingsFixture.hpp"
#include "io/EzrIoPort.hpp"
#include "io/EzrOutputVideoSettingsNode.hpp"

namespace {

// The lane levels of each SET are checked against that SET's own items, also while other
// DisplayPort outputs take SETs of their own at the same moment.
TEST(LaneLevelConcurrencyTest, setsOnSeveralOutputsAtOnceAreCheckedAlone)
{
    SettingsTreeFixture tree;
    constexpr int outputs = 4;
    std::vector<std::unique_ptr<VideoSettingsNode::PropertyContainer>> containers;
    std::vector<std::shared_ptr<EzrOutputVideoSettingsNode>> nodes;
    std::vector<std::shared_ptr<Qx3Node>> ports;
    for (int i = 0; i < outputs; ++i) {
        containers.push_back(EzrOutputVideoSettingsNode::createContainer(EzrIoPortChipKind::Dp));
        nodes.push_back(std::make_shared<EzrOutputVideoSettingsNode>(nullptr, "VIDEOSETTINGS", &tree.fifo,
                                                                     containers.back().get()));
        char name[16];
        std::snprintf(name, sizeof name, "PORT%d", i + 2);
        ports.push_back(std::make_shared<Qx3Node>(name));
        tree.boardNode->addChild(ports.back());
        ports.back()->addChild(nodes.back());
    }
    // Every pair is valid alone; a first item remembered across SETs would refuse some and
    // let a sum of 6 through.
    const char* const valid[outputs] = {"3;0;", "0;3;", "2;1;", "1;2;"};
    std::atomic<int> refused{0};
    std::atomic<int> invalidAccepted{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < outputs; ++i) {
        clients.emplace_back([&, i] {
            for (int round = 0; round < 200; ++round) {
                if (SettingsTreeFixture::set(*nodes[i], "DpForcedLaneLevel", valid[(i + round) % outputs])
                        .rfind("error", 0) == 0) {
                    ++refused;
                }
                if (SettingsTreeFixture::set(*nodes[i], "DpForcedLaneLevel", "3;3;").rfind("error", 0) != 0) {
                    ++invalidAccepted;
                }
            }
        });
    }
    for (std::thread& client : clients) {
        client.join();
    }
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(invalidAccepted, 0);
    for (int i = 0; i < outputs; ++i) {
        ports[i]->removeChild(nodes[i]);
    }
}

} // namespace
