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

int TcpServerThread::addListener(TcpClientAcceptor* acceptor, uint32_t maxClients)
{
    // The pass under way holds the read side for its select: end it rather than wait it out.
    descriptors_.wake();
    ScopedWriteLock hold(lock_);
    listeners_.push_back(
        Listener{acceptor, std::make_unique<TcpClientList>(&descriptors_, maxClients, this)});
    return descriptors_.add(*acceptor);
}

int TcpServerThread::removeListener(TcpClientAcceptor* acceptor)
{
    descriptors_.wake();
    ScopedWriteLock hold(lock_);
    const int removed = descriptors_.remove(*acceptor);
    const auto found =
        std::find_if(listeners_.begin(), listeners_.end(),
                     [acceptor](const Listener& listener) { return listener.acceptor == acceptor; });
    if (found != listeners_.end()) {
        listeners_.erase(found); // deletes the client list and so its clients
    }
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
        // Lets a thread waiting in addListener or removeListener take the lock between passes.
        sched_yield();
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
