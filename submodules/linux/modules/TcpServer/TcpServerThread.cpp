#include "TcpServer/TcpServerThread.hpp"

#include <sched.h>

#include <algorithm>

#include "Lock/ScopedLock.hpp"

TcpServerThread::TcpServerThread(const char* name, uint32_t selectTimeoutMs)
    : Thread(name), descriptors_(selectTimeoutMs)
{
    // Without it a client that wants input again waits for the select time-out.
    if (wakeUp_.open() == 0) {
        descriptors_.add(wakeUp_);
    }
}

TcpServerThread::~TcpServerThread()
{
    ScopedWriteLock hold(lock_);
    listeners_.clear();
}

int TcpServerThread::addListener(TcpClientAcceptor* acceptor, uint32_t maxClients)
{
    ScopedWriteLock hold(lock_);
    listeners_.push_back(
        Listener{acceptor, std::make_unique<TcpClientList>(&descriptors_, maxClients, this)});
    return descriptors_.add(*acceptor);
}

int TcpServerThread::removeListener(TcpClientAcceptor* acceptor)
{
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
                if (descriptors_.isReady(wakeUp_)) {
                    uint64_t count = 0;
                    (void)wakeUp_.read(count);
                }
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
    if (wakeUp_.isOpen()) {
        (void)wakeUp_.write(1);
    }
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
