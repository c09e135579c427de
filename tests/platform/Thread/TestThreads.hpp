#pragma once

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "Eventually.hpp"
#include "MonotonicTimer/Timer.hpp"
#include "Thread/Thread.hpp"
#include "Thread/WatchdogTimer.hpp"

// A clock the test moves by hand, so watchdog tests never sleep.
class FakeTimer : public Timer {
public:
    explicit FakeTimer(uint32_t startMs = 0) : nowMs_(startMs) {}
    int getClockId() const override { return CLOCK_MONOTONIC; }
    uint32_t getSeconds() const override { return nowMs_ / 1000u; }
    uint32_t getMilliseconds() const override { return nowMs_; }
    void sleep(uint32_t ms) const override { nowMs_ += ms; }
    timespec getDeadline(uint32_t) const override { return {}; }

    void advance(uint32_t ms) { nowMs_ += ms; }

private:
    mutable std::atomic<uint32_t> nowMs_;
};

// Loops on isRunning like every body of the daemon; records what the new thread saw.
class LoopingThread : public Thread {
public:
    explicit LoopingThread(const char* name, WatchdogTimer* watchdog = nullptr) : Thread(name, watchdog) {}
    ~LoopingThread() override { stop(); }

    std::atomic<int> entries{0};
    std::string osName; // written by the new thread before entries is raised

protected:
    void run() override
    {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        osName = name;
        ++entries;
        while (isRunning()) {
            usleep(1000);
        }
    }
};

// A body that returns at once.
class ReturningThread : public Thread {
public:
    ReturningThread() : Thread("Returning") {}
    std::atomic<int> entries{0};

protected:
    void run() override { ++entries; }
};
