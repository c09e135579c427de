#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "RecordingLog.hpp"
#include "TcpTestSupport.hpp"
#include "protocols/dispatch/MessageCoordinator.hpp"
#include "protocols/dispatch/ProtocolClient.hpp"
#include "protocols/tcp/ProtocolPortMap.hpp"
#include "protocols/tcp/TcpProtocolClientAcceptor.hpp"
#include "protocols/tcp/TcpProtocolClientServerThread.hpp"

// The TCP protocol server as the daemon runs it, on a free port mapped to QX3, with the echo
// protocol behind the real coordinator (QX3 and the debug protocol).
class TcpProtocolServerTest : public testing::Test {
protected:
    TcpProtocolServerTest() : protocols_(&record_), acceptor_(&log_), server_(&log_)
    {
        coordinator_ = std::make_unique<TestCoordinator>(&log_);
        coordinator_->addProcessor(new EchoProcessor());
        coordinator_->addProcessor(new EchoProcessor("DEBUG-0", ProtocolType::Debug));
        ProtocolClient::setMessageCoordinator(coordinator_.get());
        ProtocolClient::setLog(&log_);
    }

    void SetUp() override
    {
        ASSERT_EQ(coordinator_->start(), 0);
        port_ = listenOnFreePort(acceptor_);
        ASSERT_NE(port_, 0);
        table_.qx3Port = port_;
        mapPorts();
        ASSERT_EQ(server_.addListener(&acceptor_, 16), 0);
        ASSERT_EQ(server_.start(), 0);
    }

    ~TcpProtocolServerTest() override
    {
        for (int fd : clients_) {
            close(fd);
        }
        // Every request answered before the clients go: a release must find its client.
        EXPECT_TRUE(eventually([&] {
            return coordinator_->queuedRequestCount() == 0 && coordinator_->pendingResponseCount() == 0;
        }));
        server_.stop();
        for (const auto& acceptor : listeners_) {
            server_.removeListener(acceptor.get());
        }
        coordinator_->stop();
        ProtocolClient::setLog(nullptr);
        ProtocolClient::setMessageCoordinator(nullptr);
        ProtocolPortMap::getInstance().clear();
        ProtocolPortMap::getInstance().setPortTable(ProtocolPortTable());
    }

    void mapPorts()
    {
        ProtocolPortMap& ports = ProtocolPortMap::getInstance();
        ports.setPortTable(table_);
        ports.rebuildFromTable();
    }
    // A further listener on a free port, served until the test ends; its port or 0.
    uint16_t addListener(uint32_t maxClients)
    {
        listeners_.push_back(std::make_unique<TcpProtocolClientAcceptor>(&log_));
        TcpProtocolClientAcceptor& acceptor = *listeners_.back();
        const uint16_t port = listenOnFreePort(acceptor);
        return port != 0 && server_.addListener(&acceptor, maxClients) == 0 ? port : 0;
    }
    // A connection closed at the end of the test.
    int connect(uint16_t port = 0)
    {
        const int fd = connectLoopback(port != 0 ? port : port_);
        if (fd >= 0) {
            clients_.push_back(fd);
        }
        return fd;
    }
    int linesContaining(const std::string& part) { return log_.countContaining(part); }
    bool logged(const RecordingLog::Line& wanted)
    {
        for (const RecordingLog::Line& line : log_.lines()) {
            if (line == wanted) {
                return true;
            }
        }
        return false;
    }

    FramerRecord record_;
    InstalledEchoProtocols protocols_;
    RecordingLog log_;
    std::unique_ptr<MessageCoordinator> coordinator_;
    TcpProtocolClientAcceptor acceptor_;
    TcpProtocolClientServerThread server_;
    ProtocolPortTable table_;
    uint16_t port_ = 0;
    std::vector<std::unique_ptr<TcpProtocolClientAcceptor>> listeners_;
    std::vector<int> clients_;
};
