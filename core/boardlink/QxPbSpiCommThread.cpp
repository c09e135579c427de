/*
 * Drives the SPI board link on one thread. Senders queue a port once through requestTransmit, and
 * the timer service's onTimer sets the poll bit. run waits for either bit and calls serve: queued
 * ports are exchanged first, then every port in the order added. The queue mutex is held only
 * around queue changes and the endpoint mutex around exchanges, so senders never wait on the bus.
 * The watchdog is kicked after each exchange and each wake.
 */
#include "boardlink/QxPbSpiCommThread.hpp"

#include "Lock/ScopedLock.hpp"
#include "MonotonicTimer/MonotonicTimer.hpp"
#include "Thread/WatchdogTimer.hpp"

// config_ is declared before bus_, so it is built before device_ takes its address. Each part is
// built on the one before it.
QxPbSpiCommThread::SpiEndpoint::SpiEndpoint(SpiBus* bus, MultiplexerInterface* multiplexer,
                                            QxPbCommEndpoint* endpoint, Log* log)
    : bus_(std::make_unique<MultiplexedSpiBus>(bus, multiplexer, endpoint->getSpiAddress())),
      device_(std::make_unique<SpiDevice>(bus_.get(), &config_)),
      transceiver_(std::make_unique<QxPbSpiTransceiver>(device_.get(), endpoint, log))
{
}

QxPbSpiCommThread::SpiEndpoint::~SpiEndpoint()
{
    // Torn down in reverse, because the transceiver uses the device and the device uses the bus.
    transceiver_.reset();
    device_.reset();
    bus_.reset();
}

QxPbSpiCommThread::QxPbSpiCommThread(SpiBus* bus, MultiplexerInterface* multiplexer, TimerService* timers,
                                     Log* log)
    : QxPbCommThread("QxPbCommThread", new WatchdogTimer(MonotonicTimer::getInstance(), watchdogTimeoutMs)),
      bus_(bus), multiplexer_(multiplexer), timers_(timers), log_(log)
{
    if (timers_ != nullptr) {
        timers_->addTimer(this, pollPeriodMs);
    }
}

QxPbSpiCommThread::~QxPbSpiCommThread()
{
    // Unregistered so that the service no longer calls onTimer on this object.
    if (timers_ != nullptr) {
        timers_->removeTimer(this);
    }
}

void QxPbSpiCommThread::addEndpoint(QxPbCommEndpoint* endpoint)
{
    ScopedLock hold(endpointMutex_);
    // Adding the same endpoint again is ignored.
    if (index_.count(endpoint) != 0) {
        return;
    }
    // Each SpiEndpoint is held by unique_ptr, so its address stays fixed as the vector grows and
    // the index pointers stay valid.
    endpoints_.push_back(std::make_unique<SpiEndpoint>(bus_, multiplexer_, endpoint, log_));
    index_.emplace(endpoint, endpoints_.back().get());
}

void QxPbSpiCommThread::setEndpointCallback(QxPbCommEndpoint* endpoint, QxPbCommEndpointCallback* callback)
{
    ScopedLock hold(endpointMutex_);
    if (QxPbSpiTransceiver* transceiver = findTransceiver(endpoint)) {
        transceiver->setCallback(callback);
    }
}

// The caller holds endpointMutex_.
QxPbSpiTransceiver* QxPbSpiCommThread::findTransceiver(QxPbCommEndpoint* endpoint)
{
    const auto found = index_.find(endpoint);
    return found != index_.end() ? &found->second->transceiver() : nullptr;
}

void QxPbSpiCommThread::requestTransmit(QxPbCommEndpoint* endpoint)
{
    {
        ScopedLock hold(queueMutex_);
        // Already waiting: its exchange sends this frame too.
        if (queued_.insert(endpoint).second) {
            requests_.push_back(endpoint);
        }
    }
    // Set even when the port is already queued, so the thread is sure to wake.
    event_.set(transmitBit);
}

void QxPbSpiCommThread::onTimer()
{
    event_.set(pollBit);
}

size_t QxPbSpiCommThread::queuedRequests()
{
    ScopedLock hold(queueMutex_);
    return requests_.size();
}

void QxPbSpiCommThread::onStopRequested()
{
    // The flag is set before the event, so serve sees it once the thread wakes.
    stopRequested_ = true;
    event_.set(stopBit);
}

void QxPbSpiCommThread::serve(uint32_t flags)
{
    if ((flags & transmitBit) != 0) {
        // Locked by hand so the queue mutex can be released around each exchange and is never held
        // together with the endpoint mutex.
        queueMutex_.lock();
        while (!requests_.empty() && !stopRequested_) {
            QxPbCommEndpoint* endpoint = requests_.front();
            requests_.pop_front();
            // Taken off before its exchange: a frame committed during it queues the port anew.
            queued_.erase(endpoint);
            queueMutex_.unlock();
            {
                ScopedLock hold(endpointMutex_);
                // A request for an endpoint never added is dropped.
                if (QxPbSpiTransceiver* transceiver = findTransceiver(endpoint)) {
                    transceiver->transfer();
                    kickWatchdog();
                }
            }
            queueMutex_.lock();
        }
        const bool left = !requests_.empty();
        queueMutex_.unlock();
        if (left) {
            // Requests left by a stop set the bit again, so the next run serves them.
            event_.set(transmitBit); // for the body's next start
        }
    }
    if ((flags & pollBit) != 0) {
        ScopedLock hold(endpointMutex_);
        for (const std::unique_ptr<SpiEndpoint>& endpoint : endpoints_) {
            if (stopRequested_) {
                break;
            }
            endpoint->transceiver().transfer();
            kickWatchdog();
        }
    }
}

void QxPbSpiCommThread::run()
{
    // Cleared here so that a stop from an earlier run does not end this one straight away.
    stopRequested_ = false;
    const uint32_t wanted = transmitBit | pollBit | stopBit;
    const Timer* clock = MonotonicTimer::getInstance();
    uint32_t polledMs = clock->getMilliseconds();
    while (isRunning()) {
        uint32_t flags = 0;
        if (timers_ == nullptr) {
            // Without a timer service, the loop waits with no limit and polls only when the caller
            // calls onTimer.
            flags = event_.waitAny(wanted);
        } else {
            // The unsigned subtraction still works after the millisecond counter wraps. For a poll
            // at 1000 and a time of 1150, the wait is at most 50 ms. At 1200 or later there is no
            // wait and the poll bit is forced.
            const uint32_t sinceMs = clock->getMilliseconds() - polledMs;
            if (sinceMs < latePollMs) {
                flags = event_.waitAnyFor(wanted, latePollMs - sinceMs);
            }
            if (clock->getMilliseconds() - polledMs >= latePollMs) {
                flags |= pollBit; // the tick is late
            }
        }
        kickWatchdog();
        if ((flags & pollBit) != 0) {
            // The poll time is renewed on every poll, whether from the timer or forced.
            polledMs = clock->getMilliseconds();
        }
        serve(flags);
    }
}
