/*
 * Runs the single reader thread over all device-file clients, keyed by device pointer. Each pass
 * first waits behind any queued writer at the turnstile, then holds the read side of lock_. Under
 * it, the pass rebuilds the select set from each client's wantsInput, selects, and hands every
 * ready device to its client. addClient and removeClient wake the select first, so a table change
 * costs at most the rest of one pass instead of a whole timeout.
 */
#include "protocols/clients/FdProtocolClientServerThread.hpp"

#include "FileDescriptor/FileDescriptor.hpp"
#include "Lock/ScopedLock.hpp"
#include "protocols/clients/FdProtocolClient.hpp"

FdProtocolClientServerThread::FdProtocolClientServerThread(const char* name, uint32_t selectTimeoutMs)
    : Thread(name), descriptors_(selectTimeoutMs)
{
    // Without it a stop or a client change waits out the pass under way.
    (void)descriptors_.enableWake();
}

FdProtocolClientServerThread::~FdProtocolClientServerThread() = default;

void FdProtocolClientServerThread::addClient(FdProtocolClient* client)
{
    FileDescriptorReadWrite* device = client != nullptr ? client->getDevice() : nullptr;
    if (device == nullptr) {
        return;
    }
    ScopedLock queue(turnstile_);
    // The pass under way holds the read side for its select: end it rather than wait it out.
    descriptors_.wake();
    ScopedWriteLock hold(lock_);
    // emplace refuses a device already in the table, so a second add neither re-adds the
    // descriptor nor re-attaches the reader.
    if (clients_.emplace(device, client).second) {
        descriptors_.add(*device);
        client->attachReader(this);
    }
}

void FdProtocolClientServerThread::removeClient(FdProtocolClient* client)
{
    FileDescriptorReadWrite* device = client != nullptr ? client->getDevice() : nullptr;
    if (device == nullptr) {
        return;
    }
    ScopedLock queue(turnstile_);
    descriptors_.wake();
    ScopedWriteLock hold(lock_);
    // The descriptor is removed whether or not the device is in the table.
    descriptors_.remove(*device);
    const auto found = clients_.find(device);
    if (found != clients_.end()) {
        // Detached before erasing, so a later requestsResumed of this client wakes nobody.
        found->second->attachReader(nullptr);
        clients_.erase(found);
    }
}

bool FdProtocolClientServerThread::isServing(const FdProtocolClient* client)
{
    if (client == nullptr) {
        return false;
    }
    ScopedReadLock hold(lock_);
    const auto found = clients_.find(client->getDevice());
    // The device key alone is not enough: the mapped client must be this very object.
    return found != clients_.end() && found->second == client;
}

void FdProtocolClientServerThread::wake()
{
    descriptors_.wake();
}

void FdProtocolClientServerThread::onStopRequested()
{
    descriptors_.wake();
}

void FdProtocolClientServerThread::run()
{
    while (isRunning()) {
        {
            // Waits here while a writer is queued.
            ScopedLock queue(turnstile_);
        }
        // Held to the end of the loop body, across select and reads, so a woken writer still waits
        // for the reads of this pass.
        ScopedReadLock hold(lock_);
        for (const auto& [device, client] : clients_) {
            // The only thread that changes the set under the read side.
            if (client->wantsInput()) {
                descriptors_.add(*device);
            } else {
                descriptors_.remove(*device);
            }
        }
        // 0 covers both a timeout and a wake: nothing is read, and the loop starts the next pass.
        const int ready = descriptors_.select();
        if (ready > 0) {
            for (const auto& [device, client] : clients_) {
                if (descriptors_.isReady(*device)) {
                    client->handleIncomingData();
                }
            }
        } else if (ready < 0) {
            handleSelectError();
        }
    }
}

// Does nothing here, so a failing select is retried at once on every pass.
void FdProtocolClientServerThread::handleSelectError()
{
}
