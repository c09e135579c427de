#pragma once

#include <pthread.h>

#include <cstddef>
#include <set>

class Thread;

// Every Thread object of the process, for the thread table, the shutdown check and the
// live LED. Does not own the threads. Lock order: registry, then a thread's state lock,
// then its watchdog's lock.
class ThreadRegistry {
public:
    // Created on first use; lives until the process exits.
    static ThreadRegistry* getInstance();

    ThreadRegistry(const ThreadRegistry&) = delete;
    ThreadRegistry& operator=(const ThreadRegistry&) = delete;

    // Called by the Thread constructor and destructor only.
    void add(Thread* thread);
    void remove(Thread* thread);

    bool isAnyThreadTimedOut();
    int countRunning();
    int count();
    // The table "Name / State / Max" into buffer; cut short (and NUL-terminated) when it does
    // not fit; nothing is written when size is 0.
    void printTable(char* buffer, size_t size);
    static const char* stateText(const Thread* thread);
    void dumpAllStacks();

private:
    ThreadRegistry();
    ~ThreadRegistry();

    pthread_rwlock_t lock_;
    // Ordered by address: the table's order is fixed for a set of objects, not by start order.
    std::set<Thread*> threads_;
};
