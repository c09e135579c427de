#pragma once

#include <pthread.h>

// One lock interface over the POSIX primitives. Results are the POSIX call's own (0 success).
class Lock {
public:
    virtual ~Lock() = default;
    virtual int lock() = 0;
    virtual int unlock() = 0;
};

// Not recursive: taking it twice from one thread is a caller error.
class Mutex : public Lock {
public:
    Mutex();
    ~Mutex() override;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    int lock() override;
    int unlock() override;
    // 0 when taken, EBUSY when another thread holds it.
    int tryLock();

private:
    pthread_mutex_t mutex_;
};

// May be taken again by its holder; every take needs its own release.
class RecursiveMutex : public Lock {
public:
    RecursiveMutex();
    ~RecursiveMutex() override;
    RecursiveMutex(const RecursiveMutex&) = delete;
    RecursiveMutex& operator=(const RecursiveMutex&) = delete;

    int lock() override;
    int unlock() override;
    // 0 when taken (also again by its holder), EBUSY when another thread holds it.
    int tryLock();

private:
    pthread_mutex_t mutex_;
};

// lock() takes the write side, so a plain ScopedLock excludes every reader.
class ReadWriteLock : public Lock {
public:
    ReadWriteLock();
    ~ReadWriteLock() override;
    ReadWriteLock(const ReadWriteLock&) = delete;
    ReadWriteLock& operator=(const ReadWriteLock&) = delete;

    int lock() override;
    int unlock() override; // releases a read or a write hold
    virtual int readLock();
    virtual int writeLock();

private:
    pthread_rwlock_t rwlock_;
};
