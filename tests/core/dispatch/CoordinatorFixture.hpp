#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "CoordinatorSupport.hpp"
#include "DispatchTestSupport.hpp"
#include "MonotonicTimer/MonotonicTimer.hpp"
#include "RecordingLog.hpp"
#include "protocols/dispatch/MessageCoordinator.hpp"
#include "protocols/dispatch/NotificationGenerator.hpp"

// The dispatch core as the daemon wires it, with the test protocols: a coordinator with the
// three processors "QX3-0", "QX2-0" and "EXTRONP2-0", the process-wide generator bound to it
// and switched on, and the router room.
class CoordinatorTest : public testing::Test {
protected:
    explicit CoordinatorTest(bool withSisProcessor = true) : protocols_(&control_)
    {
        registerTestFormatters();
        coordinator_ = std::make_unique<TestCoordinator>(&log_);
        coordinator_->addProcessor(new TestProcessor("QX3-0", ProtocolType::Qx3, &control_));
        coordinator_->addProcessor(new TestProcessor("QX2-0", ProtocolType::Qx2, &control_));
        if (withSisProcessor) {
            coordinator_->addProcessor(new TestProcessor("EXTRONP2-0", ProtocolType::Extron, &control_));
        }
        ProtocolClient::setMessageCoordinator(coordinator_.get());
        ProtocolClient::setLog(&log_);
        generator()->setMessageCoordinator(coordinator_.get());
        generator()->enableNotifications();
    }

    void SetUp() override { ASSERT_EQ(coordinator_->start(), 0); }

    ~CoordinatorTest() override
    {
        control_.releaseAll();
        for (const auto& client : clients_) {
            EXPECT_TRUE(eventually([&] { return client->getPendingCount() == 0; }));
        }
        clients_.clear();
        coordinator_->stop();
        generator()->disableNotifications();
        generator()->setMessageCoordinator(nullptr);
        ProtocolClient::setLog(nullptr);
        ProtocolClient::setMessageCoordinator(nullptr);
        coordinator_.reset();
    }

    static NotificationGenerator* generator() { return NotificationGenerator::getInstance(); }

    FakeClient& client(ProtocolType type)
    {
        clients_.push_back(std::make_unique<FakeClient>(type));
        return *clients_.back();
    }
    // A QX3 client subscribed to the room's video node, as OPEN would do it.
    FakeClient& subscriber(const char* path = "/MEDIA/XP/VIDEO")
    {
        FakeClient& made = client(ProtocolType::Qx3);
        generator()->subscribe(&made, path);
        rooms_.video().subscribe(); // the node reports only while it counts subscribers
        return made;
    }
    void post(FakeClient& to, const char* text) { to.handleCommand(String(text)); }

    ExecutionControl control_;
    InstalledTestProtocols protocols_;
    RecordingLog log_;
    TestRoomTree rooms_;
    std::unique_ptr<MessageCoordinator> coordinator_;
    std::vector<std::unique_ptr<FakeClient>> clients_;
};
