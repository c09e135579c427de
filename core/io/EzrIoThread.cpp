/*
 * Runs the board I/O loop. The link thread queues endpoints under the mutex and writes the event
 * descriptor. run waits on that event and a periodic timer, hands each queued endpoint's port to
 * processReceivedMessages, publishes the pass's start as dispatch progress, and ticks every module
 * when the timer fired. addModule must be finished before start, because run reads ports_ and
 * modules_ without the mutex.
 */
#include "io/EzrIoThread.hpp"

#include "Lock/ScopedLock.hpp"
#include "Log/Log.hpp"
#include "Log/LogPool.hpp"
#include "MonotonicTimer/MonotonicTimer.hpp"
#include "Thread/WatchdogTimer.hpp"
#include "TimerService/DescriptorSet.hpp"
#include "boardlink/PbDebugProtocolCard.hpp"
#include "io/EzrIoModule.hpp"
#include "io/EzrIoPort.hpp"

EzrIoThread::EzrIoThread(QxPbCommThread* linkThread, const Timer* clock, Log* log)
    : Thread("EzrIoThread",
             new WatchdogTimer(clock != nullptr ? clock : MonotonicTimer::getInstance(), watchdogMs)),
      linkThread_(linkThread), log_(log != nullptr ? log : getCoreLog()),
      dispatchedAsOfMs_(MonotonicTimer::getInstance()->getMilliseconds())
{
    // Kept for start: a failed descriptor makes start log and return -1 instead of running a loop
    // that could not wait or tick.
    descriptorsOk_ = timer_.create() == 0 && event_.open() == 0;
}

EzrIoThread::~EzrIoThread() = default;

void EzrIoThread::addModule(EzrIoModule* module)
{
    modules_.push_back(module);
    for (uint32_t i = 0; i < module->getPortCount(); ++i) {
        EzrIoPort* port = module->getPort(i);
        // A later port with the same endpoint replaces the earlier one in the map.
        ports_[port->endpoint()] = port;
        port->channels().debugCard().setDispatchProgress(this);
        if (linkThread_ != nullptr) {
            linkThread_->setEndpointCallback(port->endpoint(), this);
        }
    }
}

int EzrIoThread::start()
{
    if (!descriptorsOk_) {
        log_->log(4, "SW", 0, "EzrIoThread has no timer or event descriptor: board messages are not handled");
        return -1;
    }
    return Thread::start();
}

void EzrIoThread::onEndpointDataReceived(QxPbCommEndpoint* endpoint)
{
    {
        // The endpoint is queued before the event is written, so the pass this write wakes finds
        // it; an endpoint reported twice is queued and dispatched twice.
        ScopedLock hold(mutex_);
        queue_.push_back(endpoint);
    }
    (void)event_.write(1);
}

void EzrIoThread::onStopRequested()
{
    (void)event_.write(1);
}

void EzrIoThread::run()
{
    DescriptorSet set(selectTimeoutMs);
    // The timer repeats every tickMs (20 ms); the 500 ms select timeout lets the loop recheck
    // isRunning when nothing arrives.
    if (set.add(timer_) != 0 || set.add(event_) != 0 || timer_.start(tickMs, true) != 0) {
        log_->log(4, "SW", 0, "EzrIoThread cannot wait on its timer and event descriptors");
        return;
    }
    while (isRunning()) {
        const int ready = set.select();
        kickWatchdog();
        // Every port reported before this is queued now, and dispatched below.
        const uint32_t passMs = MonotonicTimer::getInstance()->getMilliseconds();
        // The event is consumed before the queue is drained: a report pushed after this read
        // writes the event again and wakes the next pass.
        if (ready > 0 && set.isReady(event_)) {
            uint64_t count = 0;
            (void)event_.read(count);
        }
        // Whatever woke the pass: a port queued just before it must count as dispatched.
        for (;;) {
            QxPbCommEndpoint* endpoint = nullptr;
            {
                ScopedLock hold(mutex_);
                if (queue_.empty()) {
                    break;
                }
                endpoint = queue_.front();
                queue_.pop_front();
            }
            // An endpoint of no added port is dequeued and dropped.
            const auto found = ports_.find(endpoint);
            if (found != ports_.end()) {
                found->second->processReceivedMessages();
                // A long relay run must not read as a hung thread.
                kickWatchdog();
            }
        }
        // Stored only after the drain, as the pass's start: a pass starting at 1000 ms that takes
        // 30 ms publishes 1000 at 1030, and every report queued before 1000 has been dispatched.
        dispatchedAsOfMs_.store(passMs, std::memory_order_release);
        // A timeout or select error skips the tick, though the queue was still drained.
        if (ready <= 0) {
            continue;
        }
        if (set.isReady(timer_)) {
            uint64_t expirations = 0;
            (void)timer_.readExpirations(&expirations);
            for (EzrIoModule* module : modules_) {
                module->tick();
            }
        }
    }
    (void)set.remove(timer_);
    (void)set.remove(event_);
    (void)timer_.stop();
}
