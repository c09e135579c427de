/*
 * Wraps each client accepted by the base acceptor in a RetainedClientHandler that the server
 * thread holds, watching a duplicate of the client's socket. When the handler is destroyed, an
 * idle client is deleted at once, and a busy one has its socket shut down and is parked in
 * retained_. sweep() runs on each new connection, on every handler poll and on a listener restart,
 * and deletes the parked clients whose pending count has reached zero.
 */
#include "protocols/config/RetainingClientAcceptor.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <new>

#include "Lock/ScopedLock.hpp"
#include "protocols/tcp/TcpProtocolClient.hpp"

namespace {

// Serves one client for the server thread. It watches its own duplicate of the client's
// socket, so that the client itself never has to be handed to the server's list.
class RetainedClientHandler : public TcpClientHandler {
public:
    RetainedClientHandler(TcpStream* watch, TcpProtocolClient* client, RetainingClientAcceptor* owner)
        : TcpClientHandler(watch), client_(client), owner_(owner)
    {
    }

    ~RetainedClientHandler() override
    {
        // The client is detached from the server before it is either deleted or parked.
        client_->attachServer(nullptr);
        if (client_->getPendingCount() == 0) {
            delete client_;
            return;
        }
        // The peer sees the end now; the object waits for its requests.
        if (TcpStream* stream = client_->getStream(); stream != nullptr && stream->getFd() >= 0) {
            ::shutdown(stream->getFd(), SHUT_RDWR);
        }
        owner_->retain(client_);
    }

    bool isDisconnected() override { return client_->isDisconnected(); }
    void handleIncomingData() override { client_->handleIncomingData(); }
    bool wantsInput() override { return client_->wantsInput(); }
    void attachServer(TcpServerThread* server) override
    {
        TcpClientHandler::attachServer(server);
        client_->attachServer(server);
    }
    void poll() override
    {
        client_->poll();
        // Every poll sweeps, so parked clients are freed without waiting for a new connection.
        owner_->sweep();
    }

private:
    TcpProtocolClient* client_; // owned
    RetainingClientAcceptor* owner_;
};

} // namespace

RetainingClientAcceptor::RetainingClientAcceptor(Log* log, const Timer* clock)
    : TcpProtocolClientAcceptor(log, clock)
{
}

RetainingClientAcceptor::~RetainingClientAcceptor()
{
    ScopedLock guard(lock_);
    retained_.clear();
}

TcpClientHandler* RetainingClientAcceptor::createClientHandler()
{
    sweep();
    TcpClientHandler* made = TcpProtocolClientAcceptor::createClientHandler();
    if (made == nullptr) {
        return nullptr;
    }
    auto* client = static_cast<TcpProtocolClient*>(made);
    TcpStream* stream = client->getStream();
    // F_DUPFD_CLOEXEC gives the lowest free descriptor at or above 0, closed on exec; without a
    // stream or on failure the new client is deleted.
    const int watchFd = stream != nullptr ? fcntl(stream->getFd(), F_DUPFD_CLOEXEC, 0) : -1;
    if (watchFd < 0) {
        delete client;
        return nullptr;
    }
    auto* watch = new (std::nothrow) TcpStream(watchFd, stream->getPeerAddress());
    if (watch == nullptr) {
        ::close(watchFd);
        delete client;
        return nullptr;
    }
    auto* handler = new (std::nothrow) RetainedClientHandler(watch, client, this);
    // When the handler cannot be made, both the watch stream and the client are deleted and null
    // is returned.
    if (handler == nullptr) {
        delete watch;
        delete client;
    }
    return handler;
}

void RetainingClientAcceptor::sweep()
{
    std::vector<std::unique_ptr<TcpProtocolClient>> done;
    {
        ScopedLock guard(lock_);
        for (auto it = retained_.begin(); it != retained_.end();) {
            if ((*it)->getPendingCount() == 0) {
                done.push_back(std::move(*it));
                // erase returns the next element, so the loop does not advance again after
                // removing one.
                it = retained_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Deleted outside the lock: a deletion waits for the coordinator.
}

size_t RetainingClientAcceptor::retainedCount()
{
    ScopedLock guard(lock_);
    return retained_.size();
}

void RetainingClientAcceptor::retain(TcpProtocolClient* client)
{
    ScopedLock guard(lock_);
    // The vector takes ownership of the client.
    retained_.emplace_back(client);
}
