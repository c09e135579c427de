#pragma once

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Lock/Lock.hpp"

class WatchdogTimer;

// One named POSIX thread with a 16 MiB stack. The body (run) loops while isRunning() is
// true; stop() clears the flag, wakes the body (onStopRequested) and joins. Every object is
// listed in the ThreadRegistry for its whole lifetime. Owners stop a thread before destroying
// it: destroying a running one is a programming error (asserted), never a detach.
class Thread {
public:
    static constexpr size_t kNameSize = 16; // 15 characters and the NUL: the kernel's limit
    static constexpr size_t kStackSize = 16u * 1024u * 1024u;

    explicit Thread(const char* name);
    // Takes ownership of the watchdog (may be null).
    Thread(const char* name, WatchdogTimer* watchdog);
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    virtual bool isRunning() const;
    // False without a watchdog or while not running.
    virtual bool isTimedOut() const;
    // Returns once the new thread has started (or already finished): 0, -1 when running or
    // the stack size is refused, or pthread_create's error number.
    virtual int start();
    // -1 when not running; otherwise clears the flag, calls onStopRequested, joins and returns
    // the join result.
    virtual int stop();

    // Copies the name like strncpy: at most size bytes, NUL-padded when it is shorter.
    void getName(char* buffer, size_t size) const;
    // Longest interval between two kicks in ms; 0 without a watchdog.
    uint32_t getWatchdogMaxInterval() const;
    void kickWatchdog();
    // Allows the watchdog ms more until the next kick (see WatchdogTimer::grant).
    void grantWatchdog(uint32_t ms);
    // The grants since the last kick; 0 without a watchdog.
    uint32_t getWatchdogGrantMs() const;
    // The Thread object running the caller; null on threads not started through a Thread.
    static Thread* current();
    // Grants the calling thread's watchdog; nothing on other threads or without a watchdog.
    static void grantCurrentThread(uint32_t ms);
    void setRunning(bool running);
    // SIGUSR2 to the running thread, then 100 ms for its handler to print.
    void dumpStack();
    // As start, without waiting for the new thread.
    int startNoWait();
    int detach();

protected:
    virtual void run() = 0;
    // Called by stop on the stopping thread once the running flag is clear, before the join:
    // ends the body's current wait so that it sees the flag at once instead of at its next
    // time-out. The default does nothing.
    virtual void onStopRequested() {}

private:
    static void* threadEntry(void* argument);
    static void stackDumpSignalHandler(int signal);
    static void installStackDumpHandler();

    // Creates the thread and stores its handle; 0, -1 or pthread_create's error.
    int createThread();
    // Joins a thread whose body ended by itself, before a new one is created.
    void joinFinished();

    pthread_t handle_ = 0;
    char name_[kNameSize];
    mutable ReadWriteLock stateLock_;
    bool running_ = false;
    WatchdogTimer* watchdog_;
    // Under stateLock_: handle_ names a thread nobody has joined or detached yet.
    bool joinable_ = false;
    // Set by the new thread before its body runs; start waits for it rather than for the
    // running flag, which a body that returns at once may already have cleared again.
    std::atomic<bool> started_{false};
};
