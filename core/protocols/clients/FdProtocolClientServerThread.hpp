#pragma once

#include <cstdint>
#include <map>

#include "Lock/Lock.hpp"
#include "Thread/Thread.hpp"
#include "TimerService/DescriptorSet.hpp"

class FdProtocolClient;
class FileDescriptorReadWrite;

// The thread ("FdClientHandler" in the daemon) that reads every device-file client: one select
// over their descriptors per pass, then handleIncomingData of each ready client in table order.
// A client whose requests are held back (its output is backlogged) is left out of the select
// until it wakes the thread. It does not own the clients; a client leaves the table before it
// is destroyed.
//
// Locks: a pass holds the read side of lock_ for its select and reads; addClient and
// removeClient wake the select and take the write side, so a change waits for the rest of the
// running pass (its reads) and never happens under a reader. The turnstile makes the next pass
// wait behind a writer that is already waiting, which the reader-preferring lock alone would
// let starve.
class FdProtocolClientServerThread : public Thread {
public:
    FdProtocolClientServerThread(const char* name, uint32_t selectTimeoutMs);
    // The thread must be stopped.
    ~FdProtocolClientServerThread() override;

    // Nothing when the client's device is in the table already.
    void addClient(FdProtocolClient* client);
    // Nothing when it is not in the table.
    void removeClient(FdProtocolClient* client);
    // Whether the client's device is read; for diagnostics and tests.
    bool isServing(const FdProtocolClient* client);
    // Ends the wait of the pass under way; any thread.
    void wake();

protected:
    void run() override;
    void onStopRequested() override;
    // A failed select: the next pass starts at once.
    virtual void handleSelectError();

private:
    Mutex turnstile_;
    ReadWriteLock lock_;
    DescriptorSet descriptors_;                                     // guarded by lock_
    std::map<FileDescriptorReadWrite*, FdProtocolClient*> clients_; // guarded by lock_
};
