/*
 * Tests that the I/O thread's watchdog allows extra time while a crosspoint switch delay runs on
 * that thread. The fixture sets a 210 ms switch delay and puts fake 8x8 hardware under the video
 * layer. It builds an EzrIoManager over a hand-driven link thread and a fake clock, and sets
 * autoselect so that a signal on I2 makes O1 follow it. signalOnI2 writes a VideoStatus frame into
 * input port 1's ring and delivers it, so the I/O thread dispatches it. Each test swaps the
 * layer's sleep function to observe or hold the thread mid-switch, then reads the watchdog state
 * as ThreadRegistry text and the switches from the call journal.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "CallJournal.hpp"
#include "Eventually.hpp"
#include "FakeCrosspointHardware.hpp"
#include "Lock/ScopedLock.hpp"
#include "MonotonicTimer/MonotonicTimer.hpp"
#include "MonotonicTimer/Timer.hpp"
#include "PbMediaPort/VideoStatusMessage.pb.h"
#include "RecordingLog.hpp"
#include "RoomsFixture.hpp"
#include "Thread/ThreadRegistry.hpp"
#include "boardlink/QxPbCommThread.hpp"
#include "boardlink/QxPbFifoOutput.hpp"
#include "boardlink/QxPbMessageType.hpp"
#include "crosspoint/HighSpeedLayer.hpp"
#include "crosspoint/VideoLayer.hpp"
#include "hardware/FrameDescriptor.hpp"
#include "io/EzrIoManager.hpp"
#include "rooms/AutoselectEngine.hpp"

namespace {

// A clock the test moves by hand.
class FakeClock : public Timer {
public:
    // Reports CLOCK_MONOTONIC so code that checks the clock kind treats this timer as monotonic.
    int getClockId() const override { return CLOCK_MONOTONIC; }
    uint32_t getSeconds() const override { return nowMs_ / 1000u; }
    uint32_t getMilliseconds() const override { return nowMs_; }
    // Advances the clock instead of blocking, so anything that sleeps on this timer returns at
    // once with time moved forward.
    void sleep(uint32_t ms) const override { nowMs_ += ms; }
    timespec getDeadline(uint32_t) const override { return {}; }
    void advance(uint32_t ms) { nowMs_ += ms; }

private:
    // Atomic because the test thread advances it while the I/O thread reads it; mutable so the
    // const sleep() can advance it. Starting at 1000 ms, getSeconds() is 1 before any advance.
    mutable std::atomic<uint32_t> nowMs_{1000};
};

// A link thread that moves no bytes: the test puts frames into a port's input ring and tells
// the I/O thread as the link thread would.
class HandLinkThread : public QxPbCommThread {
public:
    HandLinkThread() : QxPbCommThread("QxPbCommThread") {}
    ~HandLinkThread() override { stop(); }

    // Remembers one callback per endpoint; deliver() looks it up to play the role of the link
    // thread's notification.
    void setEndpointCallback(QxPbCommEndpoint* endpoint, QxPbCommEndpointCallback* callback) override
    {
        std::lock_guard hold(mutex_);
        callbacks_[endpoint] = callback;
    }
    // Nothing is transmitted, so both hooks do nothing.
    void requestTransmit(QxPbCommEndpoint*) override {}
    void addEndpoint(QxPbCommEndpoint*) override {}

    // Runs the callback on the caller's thread. at() throws std::out_of_range for an endpoint that
    // never got a callback.
    void deliver(QxPbCommEndpoint* endpoint)
    {
        QxPbCommEndpointCallback* callback = nullptr;
        {
            std::lock_guard hold(mutex_);
            callback = callbacks_.at(endpoint);
        }
        callback->onEndpointDataReceived(endpoint);
    }

protected:
    // Only idles: it wakes every 50 ms to recheck isRunning(), and onStopRequested() wakes it at
    // once.
    void run() override
    {
        std::unique_lock hold(mutex_);
        while (isRunning()) {
            wake_.wait_for(hold, std::chrono::milliseconds(50));
        }
    }
    void onStopRequested() override
    {
        // Notifying under the mutex means the wake cannot fall between run()'s isRunning() check
        // and its wait.
        std::lock_guard hold(mutex_);
        wake_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::map<QxPbCommEndpoint*, QxPbCommEndpointCallback*> callbacks_;
};

// Row 29 (8x8) with a 210 ms switch delay; O1 follows I2 by "Last detect". The I/O manager
// runs over the hand link thread with the fake clock as its watchdog clock.
class IoWatchdogTest : public RoomsFixture {
protected:
    // Order matters: the delay, hardware and autoselect policy are all in place before
    // startThreads(), so the first frame the I/O thread dispatches already sees them.
    void SetUp() override
    {
        RoomsFixture::SetUp();
        createLayers({LayerType_video});
        room = start();
        ASSERT_NE(room, nullptr);
        std::string delay = "210";
        // setProperty returns 0 on success; the delay is given as text, "210" meaning 210 ms.
        ASSERT_EQ(0u, room->getXpNode()->getDebugSettings()->setProperty(
                          "XpSwitchDelayMs", delay.data(), static_cast<uint32_t>(delay.size()), 0));
        layer =
            dynamic_cast<HighSpeedLayer*>(PhysicalCrosspointManager::instance().getLayer(LayerType_video));
        ASSERT_NE(layer, nullptr);
        layer->setHardware(&chips);

        EzrIoManager::Setup setup;
        setup.inputs.assign(2, EzrIoManager::Slot{});
        setup.outputs.assign(2, EzrIoManager::Slot{});
        setup.parent = &sys;
        setup.linkThread = &link;
        setup.frame = frameDescriptorOfRow(29);
        setup.autoselect = &engine;
        setup.clock = &clock;
        setup.log = &ioLog;
        manager = std::make_unique<EzrIoManager>(setup);
        // Static hook through which VideoLayer reaches the port configuration; TearDown clears it
        // before the manager is destroyed.
        VideoLayer::portConfigInterface = manager.get();

        engine.setLogicalCrosspoint(room->getLogicalCrosspoint(LayerType_video));
        Qx3Node* video = room->getXpNode()->getLayerNode(LayerType_video);
        engine.buildNodeTree(video);
        Qx3Node* autoselect = video->getChild("AUTOSELECT").get();
        ASSERT_NE(autoselect, nullptr);
        std::string policy = "Last detect";
        ASSERT_EQ(0u, autoselect->getChild("O1")->setProperty("Policy", policy.data(),
                                                              static_cast<uint32_t>(policy.size()), 0));
        std::string yes = "true";
        // 4 is the length of "true".
        ASSERT_EQ(0u, autoselect->getChild("O1")->getChild("I2")->setProperty("Included", yes.data(), 4, 0));
        ASSERT_EQ(manager->startThreads(), 0);
    }

    void TearDown() override
    {
        // Threads stop first, so no I/O thread can still call the sleep function or hardware that
        // are cleared next.
        manager->stopThreads();
        VideoLayer::portConfigInterface = nullptr;
        layer->setSleepFunction(nullptr);
        layer->setHardware(nullptr);
        engine.removeNodeTree();
        manager.reset();
        RoomsFixture::TearDown();
    }

    // I2's board reports a signal.
    void signalOnI2()
    {
        // Index 1 of the two inputs is I2.
        EzrIoPort* port = manager->getInputPort(1);
        ASSERT_NE(port, nullptr);
        VideoStatusMessage status;
        status.set_signalpresent(true);
        // Writes the frame into the port's input ring the way the board's side would, then
        // deliver() tells the I/O thread as the link thread would.
        QxPbFifoOutput board(port->link().getInputBuffer(), nullptr);
        ASSERT_TRUE(board.send(QxPbMessageType::VideoStatus, status));
        link.deliver(port->endpoint());
    }

    bool switchedO1ToI2()
    {
        const auto entries = journal.entries();
        // "connect 2 1" is the journal entry the fake hardware records for the O1-to-I2 switch.
        return std::find(entries.begin(), entries.end(), "connect 2 1") != entries.end();
    }

    // Yields the registry's state text, such as "Running" or "Timed out".
    std::string ioState() { return ThreadRegistry::stateText(&manager->ioThread()); }

    EzrAutoselect::AutoselectEngine engine;
    RoomNameNode* room = nullptr;
    HighSpeedLayer* layer = nullptr;
    CallJournal journal;
    FakeCrosspointHardware chips{journal, 8, 8};
    FakeClock clock;
    HandLinkThread link;
    Qx3Node sys{"SYS"};
    RecordingLog ioLog;
    std::unique_ptr<EzrIoManager> manager;
};

TEST_F(IoWatchdogTest, TheSwitchDelayOnTheIoThreadIsGranted)
{
    std::string sleeper;
    std::string during;
    std::string past;
    // Called with the switch delay in microseconds, on the thread doing the switch.
    layer->setSleepFunction([&](uint32_t microseconds) {
        char name[Thread::kNameSize] = {};
        if (Thread* self = Thread::current(); self != nullptr) {
            self->getName(name, sizeof name);
        }
        sleeper = name;
        // 210000 µs becomes 210 ms on the fake clock, the full granted delay.
        clock.advance(microseconds / 1000);
        during = ioState();
        // 210 + 201 = 411 ms since the grant, one past the 200 ms time-out plus the 210 ms grant.
        clock.advance(201);
        past = ioState();
    });
    signalOnI2();
    ASSERT_TRUE(eventually([&] { return switchedO1ToI2(); }));
    EXPECT_EQ(sleeper, "EzrIoThread") << "the signal switches O1 from the I/O thread";
    EXPECT_EQ(during, "Running") << "the 210 ms delay is granted on top of the 200 ms time-out";
    EXPECT_EQ(past, "Timed out") << "beyond the grant the watchdog still bites";
    EXPECT_TRUE(eventually([&] { return ioState() == "Running"; })) << "the kick after the relay run";
    // The grant is withdrawn once the switch completes.
    EXPECT_EQ(manager->ioThread().getWatchdogGrantMs(), 0u);
}

TEST_F(IoWatchdogTest, WaitingForASwitchInProgressIsGranted)
{
    // The delay returns at once, so only the held lock keeps the switch waiting.
    layer->setSleepFunction([](uint32_t) {});
    {
        // Another client's switch holds the engine while the signal arrives.
        ScopedLock busy(PhysicalCrosspointManager::crosspointLock);
        signalOnI2();
        // The I/O thread is blocked on the crosspoint lock and has been granted the 210 ms delay
        // while it waits.
        ASSERT_TRUE(eventually([&] { return manager->ioThread().getWatchdogGrantMs() == 210u; }));
        // 410 ms = 200 ms time-out + 210 ms grant, the last moment still counted as running; the
        // next millisecond times out.
        clock.advance(410);
        EXPECT_EQ(ioState(), "Running");
        clock.advance(1);
        EXPECT_EQ(ioState(), "Timed out");
        EXPECT_FALSE(switchedO1ToI2());
    }
    // Releasing the lock lets the switch proceed, and the watchdog is kicked back to Running.
    EXPECT_TRUE(eventually([&] { return switchedO1ToI2(); }));
    EXPECT_TRUE(eventually([&] { return ioState() == "Running"; }));
}

// The debug cards read how far the I/O thread has dispatched: while the switch delay holds it in
// the dispatch of I2's signal, its progress stays at or before the moment the signal was
// reported, however long the hold; once the switch is done it moves past.
TEST_F(IoWatchdogTest, DispatchProgressStaysBehindAFrameWhoseDispatchIsHeld)
{
    std::atomic<bool> holding{false};
    std::atomic<bool> release{false};
    // Holds the I/O thread in real time inside the switch until the test sets release.
    layer->setSleepFunction([&](uint32_t) {
        holding = true;
        while (!release) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const Timer* monotonic = MonotonicTimer::getInstance();
    signalOnI2();
    // Read after signalOnI2 returns, so the frame was reported no later than this moment on the
    // real monotonic clock.
    const uint32_t reportedMs = monotonic->getMilliseconds();
    ASSERT_TRUE(eventually([&] { return holding.load(); }));
    // Several of the thread's 20 ms rounds.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const uint32_t heldMs = manager->ioThread().dispatchedAsOfMs();
    release = true;
    // The signed difference handles 32-bit wraparound. For example, held 999 against reported 1000
    // gives 0xFFFFFFFF, read as -1, which is ≤ 0.
    EXPECT_LE(static_cast<int32_t>(heldMs - reportedMs), 0);
    EXPECT_TRUE(eventually(
        [&] { return static_cast<int32_t>(manager->ioThread().dispatchedAsOfMs() - reportedMs) > 0; }));
    EXPECT_TRUE(eventually([&] { return switchedO1ToI2(); }));
}

} // namespace
