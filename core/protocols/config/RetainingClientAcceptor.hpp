#pragma once

#include <memory>
#include <vector>

#include "Lock/Lock.hpp"
#include "protocols/tcp/TcpProtocolClientAcceptor.hpp"

class TcpProtocolClient;

// A protocol listener whose clients outlive a removal of the listener while requests of theirs
// are still being executed: the release of such a request's message still finds its client.
//
// The server thread serves each connection through a small handler that holds the client.
// When the server drops the handler (the listener was removed from the server), a client with
// requests in flight is cut off from its peer (the socket is shut down) and kept here until
// its last request is released; the next sweep then deletes it.
class RetainingClientAcceptor : public TcpProtocolClientAcceptor {
public:
    explicit RetainingClientAcceptor(Log* log = nullptr, const Timer* clock = nullptr);
    // Deletes every kept client, in flight or not: the server thread is gone by now.
    ~RetainingClientAcceptor() override;

    TcpClientHandler* createClientHandler() override;

    // Deletes the kept clients whose requests have all been released. Any thread but the
    // coordinator's (a client's deletion waits for the coordinator's writes).
    void sweep();
    // Clients kept for requests in flight.
    size_t retainedCount();

    // Called by a handler being dropped with its client still busy.
    void retain(TcpProtocolClient* client);

private:
    Mutex lock_;
    std::vector<std::unique_ptr<TcpProtocolClient>> retained_; // guarded by lock_
};
