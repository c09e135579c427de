/*
 * Ties holding a lock to a scope: each guard takes its lock in the constructor and releases it in
 * the destructor, so every way out of the scope, an exception included, releases it. Copying is
 * deleted so that one hold is never released twice.
 */
#pragma once

#include "Lock/Lock.hpp"

// Holds a lock from construction to destruction.
class ScopedLock {
public:
    explicit ScopedLock(Lock& lock) : lock_(lock) { lock_.lock(); }
    ~ScopedLock() { lock_.unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    Lock& lock_;
};

class ScopedReadLock {
public:
    explicit ScopedReadLock(ReadWriteLock& lock) : lock_(lock) { lock_.readLock(); }
    // unlock() on a ReadWriteLock releases the read hold taken in the constructor.
    ~ScopedReadLock() { lock_.unlock(); }
    ScopedReadLock(const ScopedReadLock&) = delete;
    ScopedReadLock& operator=(const ScopedReadLock&) = delete;

private:
    ReadWriteLock& lock_;
};

class ScopedWriteLock {
public:
    explicit ScopedWriteLock(ReadWriteLock& lock) : lock_(lock) { lock_.writeLock(); }
    ~ScopedWriteLock() { lock_.unlock(); }
    ScopedWriteLock(const ScopedWriteLock&) = delete;
    ScopedWriteLock& operator=(const ScopedWriteLock&) = delete;

private:
    ReadWriteLock& lock_;
};
