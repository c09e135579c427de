// The mount against our own QX3 server over loopback TCP: the channel is a QX3 client of the
// running server (coordinator, worker "QX3-0", TCP server thread), which serves /DEV.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "CoordinatorSupport.hpp"
#include "Loopback.hpp"
#include "LoopbackWire.hpp"
#include "MonotonicTimer/MonotonicTimer.hpp"
#include "MountFixture.hpp"
#include "RecordingLog.hpp"
#include "TestMain.hpp"
#include "protocols/dispatch/MessageCoordinator.hpp"
#include "protocols/qx3/Qx3ProtocolSupport.hpp"
#include "protocols/tcp/ProtocolPortMap.hpp"
#include "protocols/tcp/TcpProtocolClientAcceptor.hpp"
#include "protocols/tcp/TcpProtocolClientServerThread.hpp"

namespace {

// Makes TestMain run Qx3ProtocolSupport::install at start; the bool exists only to make the call
// at static initialisation.
[[maybe_unused]] const bool installed = TestMain::atStart(&Qx3ProtocolSupport::install);

// A local QX3 client: its requests run on the test thread through the fixture's local engine,
// and the coordinator writes its notifications here.
class LocalSubscriber : public ProtocolClient {
public:
    // Registers itself with the coordinator on construction; the destructor unregisters only if a
    // coordinator is still set.
    LocalSubscriber() : ProtocolClient(ProtocolType::Qx3) { registerWithCoordinator(); }
    ~LocalSubscriber() override
    {
        if (getCoordinator() != nullptr) {
            getCoordinator()->unregisterClient(this);
        }
    }
    // The coordinator delivers notifications here. Each response is appended under the mutex, then
    // cleared, then waiters are woken.
    void sendResponse() override
    {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            written_ += getResponse().c_str();
        }
        getResponse().clear();
        changed_.notify_all();
    }
    // Blocks up to 10 s until the text appears anywhere in what has been written; returns false on
    // time-out.
    bool waitFor(const std::string& text)
    {
        std::unique_lock<std::mutex> hold(mutex_);
        return changed_.wait_for(hold, std::chrono::seconds(10),
                                 [&] { return written_.find(text) != std::string::npos; });
    }
    std::string written()
    {
        std::lock_guard<std::mutex> hold(mutex_);
        return written_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string written_;
};

class MountLoopbackTest : public MountFixture {
protected:
    void SetUp() override
    {
        MountFixture::SetUp();
        static std::once_flag once;
        // The generator is process-wide, so the QX3 formatter is registered once for all tests.
        std::call_once(once, [] {
            NotificationGenerator::getInstance()->registerFormatter(ProtocolType::Qx3, formatQx3Notification);
        });
        // The real generator, not the fixture's line recorder: the server's notifications go
        // to its clients.
        Qx3Node::setNotificationGenerator(NotificationGenerator::getInstance());
        // The coordinator has a single QX3 processor and is started before the server accepts
        // connections.
        coordinator_ = std::make_unique<MessageCoordinator>(&log_, MonotonicTimer::getInstance());
        coordinator_->addProcessor(new QX3CommandProcessor());
        bindCoordinator(coordinator_.get(), &log_);
        ASSERT_EQ(coordinator_->start(), 0);

        // A free port is chosen so parallel runs do not collide; the port table maps it to QX3.
        port_ = listenOnFreePort(acceptor_);
        ASSERT_NE(port_, 0);
        ProtocolPortTable table;
        table.qx3Port = port_;
        ProtocolPortMap::getInstance().setPortTable(table);
        ProtocolPortMap::getInstance().rebuildFromTable();
        ASSERT_EQ(server_.addListener(&acceptor_, 4), 0);
        ASSERT_EQ(server_.start(), 0);
        // The subscriber registers with the running coordinator, and the wire connects last, once
        // the server is listening.
        subscriber_ = std::make_unique<LocalSubscriber>();
        ASSERT_TRUE(wire_.connect(port_));
    }

    // Teardown runs roughly in reverse: the wire's reader stops before the server, and the
    // subscriber unregisters before the coordinator stops.
    void TearDown() override
    {
        wire_.disconnect();
        subscriber_.reset();
        server_.stop();
        server_.removeListener(&acceptor_);
        coordinator_->stop();
        unbindCoordinator();
        ProtocolPortMap::getInstance().clear();
        ProtocolPortMap::getInstance().setPortTable(ProtocolPortTable());
        MountFixture::TearDown();
    }

    // A request of the local subscriber, run on this thread.
    std::string localRequest(const std::string& request)
    {
        // The subscriber is the message's client, so an OPEN subscribes it and later changes reach
        // its sendResponse().
        Qx3ProtocolMessage message((request + "\n").c_str(), subscriber_.get());
        localEngine.executeMessage(&message);
        return message.Response::getText();
    }

    RecordingLog log_;
    std::unique_ptr<MessageCoordinator> coordinator_;
    TcpProtocolClientAcceptor acceptor_{&log_};
    TcpProtocolClientServerThread server_{&log_};
    uint16_t port_ = 0;
    std::unique_ptr<LocalSubscriber> subscriber_;
    LoopbackWire wire_{channel};
};

TEST_F(MountLoopbackTest, GetSetCallAndOpenReachTheServedTree)
{
    EXPECT_EQ(localRequest("GETALL /M/A"), "n- /M/A/B\r\n"
                                           "pw /M/A.Level=3\r\n"
                                           "pw /M/A.Name=hello\r\n"
                                           "pr /M/A.Serial=42\r\n"
                                           "m- /M/A:add\r\n");
    // The escaped request value arrives unescaped in the served property and is escaped again in
    // the answer.
    EXPECT_EQ(localRequest("SET /M/A.Name=a\\(b\\)\\nc"), "pw /M/A.Name=a\\(b\\)\\nc\r\n");
    char value[32] = {};
    name->toString(value, sizeof value);
    EXPECT_STREQ(value, "a(b)\nc");
    EXPECT_EQ(localRequest("GET /M/A.Name"), "pw /M/A.Name=a\\(b\\)\\nc\r\n");
    EXPECT_EQ(localRequest("CALL /M/A:add(2,3)"), "mO /M/A:add=5\r\n");
    EXPECT_EQ(localRequest("SET /M/A.Serial=1"), "pE /M/A.Serial %E007: Access denied\r\n");

    EXPECT_EQ(localRequest("OPEN /M/A"), "o- /M/A\r\n");
    // OPEN through the mount subscribes the channel's server-side client once on the served node.
    EXPECT_EQ(remoteA->getSubscriberCount(), 1u);
    level->setValue(9);
    // The change travels as a server notification over TCP to the channel, and the mount
    // re-reports it as a /M change. It is asynchronous, hence waitFor.
    EXPECT_TRUE(subscriber_->waitFor("CHG /M/A.Level=9\r\n")) << subscriber_->written();

    EXPECT_EQ(localRequest("CLOSE /M/A"), "c- /M/A\r\n");
    EXPECT_EQ(remoteA->getSubscriberCount(), 0u);
}

} // namespace
