#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Bus/MultiplexedSpiBus.hpp"
#include "Bus/SpiBus.hpp"
#include "Bus/SpiDevice.hpp"
#include "Lock/Event.hpp"
#include "Lock/Lock.hpp"
#include "TimerService/TimerService.hpp"
#include "boardlink/QxPbCommThread.hpp"
#include "boardlink/QxPbSpiTransceiver.hpp"

class Log;
class MultiplexerInterface;

// The board link over SPI: every port's microcontroller behind its own channel of the
// chip-select multiplexer. A transmit request is served at once; every port is polled on the
// 100 ms tick of the timer service, in the order the ports were added. A tick more than a period
// late means another callback holds the service's thread (the crosspoint's save waits out a
// switch's delay): then the thread polls on its own, so that no board goes unheard meanwhile.
//
// A port waits in the request queue at most once: its one exchange sends all its output ring
// holds, so more requests meanwhile would only cost empty exchanges, and senders that outrun
// the bus would grow the queue without limit.
//
// Locks: the queue mutex guards the request queue and is all a sender takes; the endpoint
// mutex guards the endpoints and every exchange. The loop never holds both.
class QxPbSpiCommThread : public QxPbCommThread, public TimerService::CallbackInterface {
public:
    static constexpr uint32_t transmitBit = 1;
    static constexpr uint32_t pollBit = 2;
    static constexpr uint32_t stopBit = 4;
    static constexpr uint32_t pollPeriodMs = 100;
    // With a timer service, the longest time between two polls.
    static constexpr uint32_t latePollMs = 2 * pollPeriodMs;
    static constexpr uint32_t watchdogTimeoutMs = 500;

    // One added port: its channel's bus, its device (2 MHz, mode 3) and its transceiver.
    class SpiEndpoint {
    public:
        SpiEndpoint(SpiBus* bus, MultiplexerInterface* multiplexer, QxPbCommEndpoint* endpoint, Log* log);
        virtual ~SpiEndpoint();
        QxPbSpiTransceiver& transceiver() { return *transceiver_; }

    private:
        SpiChipSelectConfig config_{nullptr, 2000000,
                                    SpiChipSelectConfig::ModeCpol | SpiChipSelectConfig::ModeCpha};
        std::unique_ptr<MultiplexedSpiBus> bus_;
        std::unique_ptr<SpiDevice> device_;
        std::unique_ptr<QxPbSpiTransceiver> transceiver_;
    };

    // bus and multiplexer are not owned. timers: where the poll tick comes from (null: none,
    // the caller ticks with onTimer). log: for the transceivers; the core log when null.
    QxPbSpiCommThread(SpiBus* bus, MultiplexerInterface* multiplexer,
                      TimerService* timers = TimerService::getInstance(), Log* log = nullptr);
    // Removes its timer; stop the thread first.
    ~QxPbSpiCommThread() override;

    void setEndpointCallback(QxPbCommEndpoint* endpoint, QxPbCommEndpointCallback* callback) override;
    void requestTransmit(QxPbCommEndpoint* endpoint) override;
    void addEndpoint(QxPbCommEndpoint* endpoint) override;
    void onTimer() override;

    // One pass of the loop for the flags a wait returned: transmit requests first, then the
    // poll of every endpoint. Ends early, between exchanges, once the thread is asked to stop;
    // what is left stays queued. Tests drive the link with it instead of the thread.
    void serve(uint32_t flags);
    // Endpoints waiting in the request queue.
    size_t queuedRequests();

protected:
    void run() override;
    void onStopRequested() override;

private:
    QxPbSpiTransceiver* findTransceiver(QxPbCommEndpoint* endpoint);

    SpiBus* bus_;
    MultiplexerInterface* multiplexer_;
    TimerService* timers_;
    Log* log_;
    Event event_;
    Mutex endpointMutex_;
    // In the order added; the index finds them by endpoint.
    std::vector<std::unique_ptr<SpiEndpoint>> endpoints_;
    std::unordered_map<QxPbCommEndpoint*, SpiEndpoint*> index_;
    Mutex queueMutex_;
    std::deque<QxPbCommEndpoint*> requests_;
    // The endpoints in requests_, each there once.
    std::unordered_set<QxPbCommEndpoint*> queued_;
    // Set by a stop request, cleared when the body starts.
    std::atomic<bool> stopRequested_{false};
};
