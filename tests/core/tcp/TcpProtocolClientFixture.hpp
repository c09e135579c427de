#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "RecordingLog.hpp"
#include "TcpTestSupport.hpp"
#include "protocols/dispatch/MessageCoordinatorInterface.hpp"
#include "protocols/tcp/TcpProtocolClient.hpp"

// Takes every request and answers none: what a client posts stays in flight until the test
// releases it, as the coordinator would once the answer is out.
class HoldingCoordinator : public MessageCoordinatorInterface {
public:
    void queueResponse(ProtocolClient*, Response*) override {}
    void processorDone(CommandProcessor*) override {}
    void registerClient(ProtocolClient*) override {}
    void unregisterClient(ProtocolClient*) override {}
    void postRequest(ProtocolClient*, const char* request) override
    {
        std::lock_guard hold(mutex_);
        posted_.emplace_back(request);
    }
    std::vector<std::string> posted()
    {
        std::lock_guard hold(mutex_);
        return posted_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> posted_;
};

// A text the client did not ask for.
class NotificationText : public Response {
public:
    bool isDone() override { return true; }
    bool isBusy(ProtocolClient*) override { return false; }
    void setBusy() override {}
    void setDone(ProtocolClient*) override {}
};

// One client over a real loopback connection, driven by hand as the server thread would
// drive it, without a coordinator: what reaches the framer is what the protocol would get.
class TcpProtocolClientTest : public testing::Test {
protected:
    TcpProtocolClientTest() : protocols_(&record_) {}

    void SetUp() override
    {
        ProtocolClient::setMessageCoordinator(holdsRequests() ? &holding_ : nullptr);
        pair_ = makeStreamPair(peerReceiveBuffer());
        ASSERT_GE(pair_.peer, 0);
        ASSERT_NE(pair_.stream, nullptr);
        client_ = std::make_unique<TcpProtocolClient>(pair_.stream, clientType(), nullptr, &log_, &clock_);
    }

    ~TcpProtocolClientTest() override
    {
        finishAnswer();
        client_.reset();
        ProtocolClient::setMessageCoordinator(nullptr);
        if (pair_.peer >= 0) {
            close(pair_.peer);
        }
    }

    // The protocol the client speaks.
    virtual ProtocolType clientType() const { return ProtocolType::Qx3; }
    // Whether the client posts to a coordinator that holds its requests in flight.
    virtual bool holdsRequests() const { return false; }
    // The test end's receive buffer, 0 for the default.
    virtual int peerReceiveBuffer() const { return 0; }

    // Sends bytes and lets the client read them as they arrive; a read may see several writes.
    void feed(const std::string& bytes)
    {
        std::atomic<bool> written{false};
        std::thread writer([&] {
            EXPECT_TRUE(writeBytes(pair_.peer, bytes));
            written = true;
        });
        TcpStream* stream = client_->getStream();
        while (!written || stream->bytesAvailable() > 0) {
            if (stream->bytesAvailable() > 0) {
                client_->handleIncomingData();
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        writer.join();
    }
    // Sends bytes and lets the client read them all in one read.
    void deliver(const std::string& bytes)
    {
        ASSERT_TRUE(writeBytes(pair_.peer, bytes));
        ASSERT_TRUE(eventually(
            [&] { return client_->getStream()->bytesAvailable() >= static_cast<int>(bytes.size()); }));
        client_->handleIncomingData();
    }
    void upgrade()
    {
        deliver(upgradeRequest());
        ASSERT_EQ(client_->getMode(), WebSocketState::WebSocket);
        ASSERT_EQ(readFor(pair_.peer, acceptAnswer().size()), acceptAnswer());
    }
    // Output as the coordinator would write it, on a thread of its own so that the test can
    // read what does not fit the socket's buffers. One at a time, as the coordinator does. By
    // default unrequested output (a notification); reply: the answer to a request.
    void answer(const std::string& text, bool reply = false)
    {
        finishAnswer();
        coordinator_ = std::thread([this, text, reply] {
            EchoMessage message("GET /", client_.get());
            NotificationText notification;
            message.setText(text.c_str());
            notification.setText(text.c_str());
            client_->setResponse(reply ? static_cast<Response*>(&message) : &notification);
            client_->sendResponse();
        });
    }
    void finishAnswer()
    {
        if (coordinator_.joinable()) {
            coordinator_.join();
        }
    }
    int linesContaining(const std::string& part) { return log_.countContaining(part); }

    FramerRecord record_;
    InstalledEchoProtocols protocols_;
    RecordingLog log_;
    FakeClock clock_;
    HoldingCoordinator holding_;
    StreamPair pair_;
    std::unique_ptr<TcpProtocolClient> client_;
    std::thread coordinator_;
};
