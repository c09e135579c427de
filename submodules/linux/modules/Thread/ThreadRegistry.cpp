/*
 * Keeps a process-wide set of Thread pointers behind one pthread read-write lock. add and remove
 * take the write side, while every query, the table and the stack dump take the read side, so no
 * Thread leaves the set while a loop walks it. The queries ask each thread for its own state while
 * the read lock is held. printTable builds its text piece by piece with appendFormat, which moves
 * a write position forward and shrinks the space left.
 */
#include "Thread/ThreadRegistry.hpp"

#include <cstdarg>
#include <cstdio>

#include "Thread/Thread.hpp"

namespace {

// Holds the registry's read or write side for one scope.
class RegistryLock {
public:
    RegistryLock(pthread_rwlock_t& lock, bool write) : lock_(lock)
    {
        if (write) {
            pthread_rwlock_wrlock(&lock_);
        } else {
            pthread_rwlock_rdlock(&lock_);
        }
    }
    ~RegistryLock() { pthread_rwlock_unlock(&lock_); }
    RegistryLock(const RegistryLock&) = delete;
    RegistryLock& operator=(const RegistryLock&) = delete;

private:
    pthread_rwlock_t& lock_;
};

// snprintf at the write position. snprintf returns the length it would have written, so on
// truncation the position stops at the last byte (the NUL) instead of running past the end.
__attribute__((format(printf, 3, 4))) void appendFormat(char*& at, size_t& left, const char* format, ...)
{
    if (left == 0) {
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    const int n = vsnprintf(at, left, format, arguments);
    va_end(arguments);
    if (n < 0) {
        *at = '\0';
        return;
    }
    // Example: with left 10 and a line needing 15 characters, vsnprintf stores 9 characters and
    // the NUL, so written is 9, at lands on the NUL and left becomes 1. Every later call then
    // writes only a NUL and moves nothing.
    const size_t written = static_cast<size_t>(n) < left ? static_cast<size_t>(n) : left - 1;
    at += written;
    left -= written;
}

} // namespace

ThreadRegistry* ThreadRegistry::getInstance()
{
    // A function-local static is built once, thread-safely, on the first call, and the private
    // constructor keeps this the only instance.
    static ThreadRegistry instance;
    return &instance;
}

ThreadRegistry::ThreadRegistry()
{
    pthread_rwlock_init(&lock_, nullptr);
}

ThreadRegistry::~ThreadRegistry()
{
    pthread_rwlock_destroy(&lock_);
}

void ThreadRegistry::add(Thread* thread)
{
    RegistryLock hold(lock_, true);
    threads_.insert(thread);
}

void ThreadRegistry::remove(Thread* thread)
{
    RegistryLock hold(lock_, true);
    threads_.erase(thread);
}

bool ThreadRegistry::isAnyThreadTimedOut()
{
    RegistryLock hold(lock_, false);
    for (const Thread* thread : threads_) {
        // Stops at the first thread found timed out, so the rest are not asked.
        if (thread->isRunning() && thread->isTimedOut()) {
            return true;
        }
    }
    return false;
}

int ThreadRegistry::countRunning()
{
    RegistryLock hold(lock_, false);
    int running = 0;
    for (const Thread* thread : threads_) {
        if (thread->isRunning()) {
            ++running;
        }
    }
    return running;
}

int ThreadRegistry::count()
{
    RegistryLock hold(lock_, false);
    return static_cast<int>(threads_.size());
}

void ThreadRegistry::printTable(char* buffer, size_t size)
{
    if (buffer == nullptr || size == 0) {
        return;
    }
    RegistryLock hold(lock_, false);
    char* at = buffer;
    size_t left = size;
    appendFormat(at, left, "\n%-16s %-10s %8s\n", "Name", "State", "Max");
    for (const Thread* thread : threads_) {
        char name[Thread::kNameSize];
        thread->getName(name, sizeof name);
        // getName copies like strncpy, which leaves no NUL when the name fills all the bytes;
        // forcing the last byte keeps %s inside the buffer.
        name[sizeof name - 1] = '\0';
        appendFormat(at, left, "%-16s %-10s %8d\n", name, stateText(thread),
                     static_cast<int>(thread->getWatchdogMaxInterval()));
    }
}

const char* ThreadRegistry::stateText(const Thread* thread)
{
    if (!thread->isRunning()) {
        return "Stopped";
    }
    return thread->isTimedOut() ? "Timed out" : "Running";
}

void ThreadRegistry::dumpAllStacks()
{
    RegistryLock hold(lock_, false);
    for (Thread* thread : threads_) {
        // Each dumpStack waits 100 ms, so the read lock is held about 100 ms per registered
        // thread, and any add or remove waits that long.
        thread->dumpStack();
    }
}
