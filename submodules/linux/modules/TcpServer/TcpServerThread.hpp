#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "FileDescriptor/SignalFd.hpp"
#include "Lock/Lock.hpp"
#include "TcpServer/TcpClientAcceptor.hpp"
#include "TcpServer/TcpClientList.hpp"
#include "Thread/Thread.hpp"
#include "TimerService/DescriptorSet.hpp"

// One thread serving any number of listening ports and all their clients. Each pass waits
// on every descriptor with select, accepts new connections (or turns them away when the
// port's client list is full even without the clients that have ended), lets clients with
// bytes waiting read them, polls every client and drops those whose connection has closed.
// Every call into acceptors and handlers comes from this thread. Owners stop the thread
// before destroying it.
class TcpServerThread : public Thread {
public:
    // No watchdog. Each pass waits at most selectTimeoutMs; stop, addListener and removeListener
    // end the wait under way, so they wait only for the rest of the pass.
    TcpServerThread(const char* name, uint32_t selectTimeoutMs);
    // Deletes every client list and so every client; the acceptors are left to their owners.
    ~TcpServerThread() override;

    // Registers an acceptor that already listens (not owned) with its own client limit; waits
    // for the current pass to end. The set's add result: 0, or -1 when the listening
    // descriptor is closed, in which case the acceptor stays registered but is never ready.
    // Not from the server thread itself.
    int addListener(TcpClientAcceptor* acceptor, uint32_t maxClients);
    // Drops all clients of the acceptor and forgets it; the acceptor itself lives on. Call it
    // before closing the listener, so its number leaves the select set. Waits for the current
    // pass to end. The set's remove result (0, or -1 for a closed descriptor). Not from the
    // server thread itself.
    int removeListener(TcpClientAcceptor* acceptor);
    // Ends the current select at once, so that the next pass looks at the clients again (a
    // client that wants input again); any thread.
    void wake();

protected:
    void run() override;
    void onStopRequested() override;
    // Called on the server thread when select fails, errno as select left it.
    virtual void handleSelectError() = 0;

private:
    struct Listener {
        TcpClientAcceptor* acceptor;
        std::unique_ptr<TcpClientList> clients;
    };

    // Step 3 of a pass: accept or turn away, then let readable clients read.
    void serveReadyListeners();
    // The write side of lock_ for a listener change, ahead of the server's next pass.
    void beginListenerChange();
    void endListenerChange();

    // Read side: a whole pass, select wait included. Write side: changes of the listener list
    // and, with it, of the listening descriptors in the set.
    ReadWriteLock lock_;
    DescriptorSet descriptors_;
    // In order of registration.
    std::vector<Listener> listeners_;
    // Listener changes waiting for the write side. The read-write lock lets a new reader in
    // ahead of a waiting writer, so the server holds back its next pass while this is nonzero.
    std::atomic<int> pendingChanges_{0};
};
