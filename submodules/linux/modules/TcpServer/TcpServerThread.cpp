#include "TcpServer/TcpServerThread.hpp"

#include <sched.h>

#include <algorithm>

#include "Lock/ScopedLock.hpp"

TcpServerThread::TcpServerThread(const char* name, uint32_t selectTimeoutMs)
    : Thread(name), descriptors_(selectTimeoutMs)
{
    // Without it a stop, a listener change or a client that wants input again waits out the
    // pass under way.
    (void)descriptors_.enableWake();
}

TcpServerThread::~TcpServerThread()
{
    ScopedWriteLock hold(lock_);
    listeners_.clear();
}

void TcpServerThread::beginListenerChange()
{
    // Counted before the wake, so the pass that the wake ends is the last one before the change.
    pendingChanges_.fetch_add(1);
    // The pass under way holds the read side for its select: end it rather than wait it out.
    descriptors_.wake();
    (void)lock_.writeLock();
}

void TcpServerThread::endListenerChange()
{
    (void)lock_.unlock();
    pendingChanges_.fetch_sub(1);
}

int TcpServerThread::addListener(TcpClientAcceptor* acceptor, uint32_t maxClients)
{
    beginListenerChange();
    listeners_.push_back(
        Listener{acceptor, std::make_unique<TcpClientList>(&descriptors_, maxClients, this)});
    const int added = descriptors_.add(*acceptor);
    endListenerChange();
    return added;
}

int TcpServerThread::removeListener(TcpClientAcceptor* acceptor)
{
    beginListenerChange();
    const int removed = descriptors_.remove(*acceptor);
    const auto found =
        std::find_if(listeners_.begin(), listeners_.end(),
                     [acceptor](const Listener& listener) { return listener.acceptor == acceptor; });
    if (found != listeners_.end()) {
        listeners_.erase(found); // deletes the client list and so its clients
    }
    endListenerChange();
    return removed;
}

void TcpServerThread::onStopRequested()
{
    descriptors_.wake();
}

void TcpServerThread::run()
{
    while (isRunning()) {
        {
            ScopedReadLock hold(lock_);
            for (const Listener& listener : listeners_) {
                listener.clients->updateInterest();
            }
            const int ready = descriptors_.select();
            if (ready > 0) {
                serveReadyListeners();
            } else if (ready < 0) {
                handleSelectError();
            }
            for (const Listener& listener : listeners_) {
                listener.clients->pollAll();
                listener.clients->removeDisconnected();
            }
        }
        // A thread waiting in addListener or removeListener takes the lock between passes.
        sched_yield();
        while (pendingChanges_.load() > 0 && isRunning()) {
            sched_yield();
        }
    }
}

void TcpServerThread::wake()
{
    descriptors_.wake();
}

void TcpServerThread::serveReadyListeners()
{
    for (const Listener& listener : listeners_) {
        if (descriptors_.isReady(*listener.acceptor)) {
            // A client may have finished since the last pass without waking it (a gone peer's
            // last answer is written on another thread): its place is free, and nobody is
            // turned away for it, by the list or by an acceptor that counts its clients.
            listener.clients->removeDisconnected();
            if (listener.clients->hasRoom()) {
                if (TcpClientHandler* handler = listener.acceptor->createClientHandler()) {
                    listener.clients->add(handler);
                }
            } else {
                listener.acceptor->reject();
            }
        }
        listener.clients->serviceReadable();
    }
}
