#pragma once

#include <atomic>
#include <deque>
#include <unordered_map>
#include <vector>

#include "FileDescriptor/SignalFd.hpp"
#include "Lock/Lock.hpp"
#include "Thread/Thread.hpp"
#include "TimerService/TimerFile.hpp"
#include "boardlink/QxPbCommThread.hpp"
#include "boardlink/QxPbInterfaces.hpp"

class EzrIoModule;
class EzrIoPort;
class Log;
class Timer;

// "EzrIoThread": decodes and dispatches everything the boards send and ticks every board
// module every 20 ms. The link thread queues a port whose frames arrived and adds to the
// event counter; one pass dispatches every queued port, then ticks once if the timer expired.
// The ports' debug cards read how far the passes have got: a dispatch or a tick that takes long
// (a switch's delay, a settings commit on a slow disk) holds the board answers behind it.
class EzrIoThread : public Thread, public QxPbCommEndpointCallback, public QxPbDispatchProgressInterface {
public:
    static constexpr uint32_t tickMs = 20;
    static constexpr uint32_t selectTimeoutMs = 500;
    static constexpr uint32_t watchdogMs = 200;

    // linkThread: not owned. clock: the watchdog's, the monotonic timer when null.
    explicit EzrIoThread(QxPbCommThread* linkThread, const Timer* clock = nullptr, Log* log = nullptr);
    ~EzrIoThread() override;

    // Before the threads start: the module's ports get this thread as their link callback and
    // their debug cards' dispatch progress.
    void addModule(EzrIoModule* module);
    // Without its timer or event descriptor the thread would spin or never tick: start
    // refuses (-1) and logs a FATAL line.
    int start() override;
    // Link thread.
    void onEndpointDataReceived(QxPbCommEndpoint* endpoint) override;
    // The start of the last pass whose dispatch has ended (at first, the thread's construction).
    uint32_t dispatchedAsOfMs() const override { return dispatchedAsOfMs_.load(std::memory_order_acquire); }

    bool hasDescriptors() const { return descriptorsOk_; }

protected:
    void run() override;
    void onStopRequested() override;

private:
    TimerFile timer_;
    EventFd event_;
    std::vector<EzrIoModule*> modules_;
    // Filled by addModule before the thread runs; read-only afterwards.
    std::unordered_map<QxPbCommEndpoint*, EzrIoPort*> ports_;
    Mutex mutex_;
    std::deque<QxPbCommEndpoint*> queue_;
    QxPbCommThread* linkThread_;
    Log* log_;
    bool descriptorsOk_ = false;
    std::atomic<uint32_t> dispatchedAsOfMs_;
};
