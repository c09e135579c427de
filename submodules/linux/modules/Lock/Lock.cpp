/*
 * Wraps POSIX mutexes and read-write locks, and each method returns the pthread call's own result
 * unchanged. Mutex and ReadWriteLock use default attributes. RecursiveMutex sets the recursive
 * type through an attribute object that is only needed during initialisation.
 */
#include "Lock/Lock.hpp"

Mutex::Mutex()
{
    pthread_mutex_init(&mutex_, nullptr);
}

Mutex::~Mutex()
{
    pthread_mutex_destroy(&mutex_);
}

int Mutex::lock()
{
    return pthread_mutex_lock(&mutex_);
}

int Mutex::tryLock()
{
    // Returns at once instead of blocking. It gives EBUSY even when the calling thread itself
    // holds the mutex, since this mutex is not recursive.
    return pthread_mutex_trylock(&mutex_);
}

int Mutex::unlock()
{
    return pthread_mutex_unlock(&mutex_);
}

RecursiveMutex::RecursiveMutex()
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&mutex_, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

RecursiveMutex::~RecursiveMutex()
{
    pthread_mutex_destroy(&mutex_);
}

int RecursiveMutex::lock()
{
    return pthread_mutex_lock(&mutex_);
}

int RecursiveMutex::tryLock()
{
    return pthread_mutex_trylock(&mutex_);
}

int RecursiveMutex::unlock()
{
    return pthread_mutex_unlock(&mutex_);
}

ReadWriteLock::ReadWriteLock()
{
    pthread_rwlock_init(&rwlock_, nullptr);
}

ReadWriteLock::~ReadWriteLock()
{
    pthread_rwlock_destroy(&rwlock_);
}

int ReadWriteLock::lock()
{
    return writeLock();
}

int ReadWriteLock::unlock()
{
    return pthread_rwlock_unlock(&rwlock_);
}

int ReadWriteLock::readLock()
{
    return pthread_rwlock_rdlock(&rwlock_);
}

int ReadWriteLock::writeLock()
{
    return pthread_rwlock_wrlock(&rwlock_);
}
