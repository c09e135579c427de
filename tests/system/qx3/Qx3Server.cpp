/*
 * Builds the QX3 server under test. The constructor gives the test coordinator the QX3 command
 * processor and resets the process-wide port map. start() brings up the coordinator, then the
 * listener and the server thread, and sets a flag after each step so that the destructor undoes
 * only what was reached. The destructor first waits until the log shows as many closes as incoming
 * connections.
 */
#include "Qx3Server.hpp"

#include <chrono>
#include <mutex>
#include <thread>

#include "CoordinatorSupport.hpp"
#include "TestMain.hpp"
#include "protocols/dispatch/NotificationGenerator.hpp"
#include "protocols/dispatch/ProtocolClient.hpp"
#include "protocols/qx3/QX3CommandProcessor.hpp"
#include "protocols/qx3/Qx3Notification.hpp"
#include "protocols/qx3/Qx3ProtocolSupport.hpp"
#include "protocols/tcp/ProtocolPortMap.hpp"

namespace {

// Port 6107 is ours alone in a namespace of our own.
[[maybe_unused]] const bool isolated = TestMain::useNetworkNamespace();
[[maybe_unused]] const bool installed = TestMain::atStart(&Qx3ProtocolSupport::install);

} // namespace

namespace {

// Handed to limitRemoteClients as the acceptor's remote-client limit.
constexpr uint32_t kMaxClients = 16;

NotificationGenerator* generator()
{
    return NotificationGenerator::getInstance();
}

} // namespace

Qx3Server::Qx3Server() : acceptor_(&log_), server_(&log_)
{
    // The generator is a process-wide instance and every test builds a new server, so the
    // formatter is registered only once.
    static std::once_flag once;
    std::call_once(once, [] { generator()->registerFormatter(ProtocolType::Qx3, formatQx3Notification); });
    coordinator_ = std::make_unique<TestCoordinator>(&log_);
    coordinator_->addProcessor(new QX3CommandProcessor());
    bindCoordinator(coordinator_.get(), &log_);
    ProtocolPortMap& ports = ProtocolPortMap::getInstance();
    // Resets the shared port map from a default table, so each server starts from the same
    // mappings whatever an earlier test set.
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
    // If this fails, coordinatorStarted_ is already true and listening_ still false, so the
    // destructor stops the coordinator but removes no listener.
    if (acceptor_.listen(ProtocolPortTable().qx3Port, nullptr) != 0 ||
        server_.addListener(&acceptor_, acceptor_.limitRemoteClients(kMaxClients)) != 0) {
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
    // Gives up after ten seconds even if the counts still differ.
    while (countLines("Incoming connection from") != countLines("Connection close") &&
           std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    server_.stop();
    if (listening_) {
        server_.removeListener(&acceptor_);
    }
    if (coordinatorStarted_) {
        coordinator_->stop();
    }
    unbindCoordinator();
}

bool Qx3Server::logged(const std::string& part)
{
    return countLines(part) > 0;
}

int Qx3Server::countLines(const std::string& part)
{
    return log_.countContaining(part);
}
