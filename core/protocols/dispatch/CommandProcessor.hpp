#pragma once

#include <pthread.h>

#include <atomic>
#include <deque>

#include "Thread/Thread.hpp"
#include "protocols/dispatch/NotificationGenerator.hpp"
#include "protocols/dispatch/ProtocolType.hpp"

class CpuRedundancyHandlerInterface;
class ProtocolMessage;

// A worker thread that executes the requests of one protocol, one at a time, handed to it by
// the message coordinator. The base does what is the same for every protocol: the queue and
// the thread, the notification bookkeeping around a request, queueing the answer and reporting
// done; a protocol says which type it serves and how a message is executed.
//
// It is also a NotificationGenerator of its own (never switched on): the QX3 processor records
// OPEN and CLOSE there, and every request is bracketed by its request bookkeeping. The
// coordinator set on that generator is the one the processor reports to.
class CommandProcessor : public Thread, public NotificationGenerator {
public:
    explicit CommandProcessor(const char* name);
    ~CommandProcessor() override;

    // Starts the worker; a stop before it is undone.
    int start() override;
    // Appends a message (not owned) to the queue and wakes the worker; any thread. Without
    // waking, the caller wakes it later (outside a lock the worker takes when it is done), or is
    // the worker itself.
    void push(ProtocolMessage* message, bool wakeWorker = true);
    void wakeWorker();
    virtual ProtocolType getProtocolType() const = 0;

    // The redundancy hook that every processor hands its state-changing commands to before it
    // runs them; made by the boot (not owned). Null: nothing is forwarded.
    static void setRedundancyHandler(CpuRedundancyHandlerInterface* handler);
    static CpuRedundancyHandlerInterface* getRedundancyHandler();

protected:
    void run() override;
    // Wakes the worker from its wait for the next message.
    void onStopRequested() override;
    // One request: bookkeeping, execute, answer, release. Nothing without a current message.
    virtual void process();
    // Runs getCurrent() and leaves its answer in it. A message of another protocol is left
    // with an empty answer.
    virtual void execute() = 0;
    ProtocolMessage* getCurrent() const { return current_; }
    // True from construction and never changed: state-changing commands go to the redundancy
    // hook first.
    bool isForwarding() const { return forwarding_; }

private:
    // Waits for the next message; null when stopping or when the wait failed.
    ProtocolMessage* takeNext();
    void sendAnswer();

    pthread_cond_t wakeUp_;
    pthread_mutex_t queueLock_;
    std::deque<ProtocolMessage*> queue_; // guarded by queueLock_
    bool stopping_ = false;              // guarded by queueLock_
    const bool forwarding_ = true;
    ProtocolMessage* current_ = nullptr; // worker thread only
};
