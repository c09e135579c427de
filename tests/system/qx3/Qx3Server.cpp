#include "Qx3Server.hpp"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "MonotonicTimer/MonotonicTimer.hpp"
#include "protocols/dispatch/NotificationGenerator.hpp"
#include "protocols/dispatch/ProtocolClient.hpp"
#include "protocols/dispatch/ProtocolNotification.hpp"
#include "protocols/qx3/QX3CommandProcessor.hpp"
#include "protocols/qx3/Qx3Notification.hpp"
#include "protocols/tcp/ProtocolPortMap.hpp"

namespace {

constexpr uint32_t kMaxClients = 16;

// The monotonic clock with sleeps cut short: the coordinator's start polls once a second.
class QuickClock : public Timer {
public:
    int getClockId() const override { return real()->getClockId(); }
    uint32_t getSeconds() const override { return real()->getSeconds(); }
    uint32_t getMilliseconds() const override { return real()->getMilliseconds(); }
    void sleep(uint32_t ms) const override { real()->sleep(ms > 0 ? 1 : 0); }
    timespec getDeadline(uint32_t ms) const override { return real()->getDeadline(ms); }

private:
    static const Timer* real() { return MonotonicTimer::getInstance(); }
};

const QuickClock quickClock;

// Only there to be written to while the coordinator stops.
class NudgeClient : public ProtocolClient {
public:
    NudgeClient() : ProtocolClient(ProtocolType::None) {}
    void sendResponse() override { getResponse().clear(); }
};

NotificationGenerator* generator()
{
    return NotificationGenerator::getInstance();
}

} // namespace

Qx3Server::Qx3Server() : acceptor_(&log_), server_(&log_)
{
    static std::once_flag once;
    std::call_once(once, [] { generator()->registerFormatter(ProtocolType::Qx3, formatQx3Notification); });
    coordinator_ = std::make_unique<MessageCoordinator>(&log_, &quickClock);
    coordinator_->addProcessor(new QX3CommandProcessor());
    ProtocolClient::setMessageCoordinator(coordinator_.get());
    ProtocolClient::setLog(&log_);
    generator()->setMessageCoordinator(coordinator_.get());
    generator()->enableNotifications();
    ProtocolPortMap& ports = ProtocolPortMap::getInstance();
    ports.setPortTable(ProtocolPortTable());
    ports.clear();
    ports.rebuildFromTable();
}

int Qx3Server::start()
{
    if (coordinator_->start() != 0) {
        return -1;
    }
    coordinatorStarted_ = true;
    if (acceptor_.listen(ProtocolPortTable().qx3Port, nullptr) != 0 || server_.addListener(&acceptor_, kMaxClients) != 0) {
        return -1;
    }
    listening_ = true;
    return server_.start();
}

Qx3Server::~Qx3Server()
{
    // A client is deleted only once nothing of it is in flight (its release must find it):
    // wait until the server has let every client go whose peer has closed.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (countLines("Incoming connection from") != countLines("Connection close") &&
           std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    server_.stop();
    if (listening_) {
        server_.removeListener(&acceptor_);
    }
    if (coordinatorStarted_) {
        stopCoordinator();
    }
    generator()->disableNotifications();
    generator()->setMessageCoordinator(nullptr);
    ProtocolClient::setLog(nullptr);
    ProtocolClient::setMessageCoordinator(nullptr);
}

bool Qx3Server::logged(const std::string& part)
{
    return countLines(part) > 0;
}

int Qx3Server::countLines(const std::string& part)
{
    int count = 0;
    for (const RecordingLog::Line& line : log_.lines()) {
        count += line.text.find(part) != std::string::npos ? 1 : 0;
    }
    return count;
}

void Qx3Server::stopCoordinator()
{
    // It waits up to 3 s in select; empty notifications keep waking it while it stops.
    NudgeClient nudge;
    coordinator_->registerClient(&nudge);
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        coordinator_->stop();
        stopped = true;
    });
    while (!stopped) {
        auto* empty = new ProtocolNotification("");
        empty->setBusy();
        coordinator_->queueResponse(&nudge, empty);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    stopper.join();
    coordinator_->unregisterClient(&nudge);
}
