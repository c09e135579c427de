#pragma once

#include <pthread.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <deque>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "FileDescriptor/SignalFd.hpp"
#include "Lock/Lock.hpp"
#include "Thread/Thread.hpp"
#include "TimerService/DescriptorSet.hpp"
#include "protocols/dispatch/MessageCoordinatorInterface.hpp"
#include "protocols/dispatch/ProtocolType.hpp"
#include "protocols/dispatch/WritableWatch.hpp"

class CommandProcessorRegistry;
class Log;
class ProtocolMessage;
class Timer;

// The switchboard between the protocol clients and the command processors. Client threads post
// requests; the coordinator's own thread "MsgCoordinator" hands them to the processors, and is
// the only thread that writes answers and notifications to clients. Other threads wake it with
// real-time signals sent to that thread: 39 (a request was queued or a processor became free)
// and 40 (answers wait for the client carried as the signal's pointer value). Both signals must
// be blocked in every thread (blockSignals before any thread starts); the thread reads them
// through signalfd.
//
// Dispatch: the request queue is one FIFO for every protocol. A request goes to the processor
// already serving its client (even while busy), else to an idle processor of its protocol;
// when neither exists the head waits, and everything behind it waits too, until a processor
// reports done. A client stays bound to its processor until that processor next reports done.
//
// Locks, never held together: the request lock (queue, busy flag, bindings) and the delivery
// lock (pending answers, registered clients). Writing to a client happens outside the delivery
// lock, under the send lock, so that queueResponse (called by whatever thread changed the
// tree) never waits for a slow transport; unregisterClient waits for a write in progress, so a
// client is never written to once it is unregistered.
//
// Writes never block: what a transport cannot take now stays with the client, and the
// coordinator continues it when the client's descriptor becomes writable (one epoll
// descriptor in the select set watches them all). A client's in-flight count goes down when
// its answer is handed to the transport, so a transport that keeps a client while the count is
// above 0 keeps it at least that long; what the transport has not written yet it still owes.
//
// A protocol with a path of its own (ProtocolSupportInterface::hasOwnPath: the debug protocol)
// answers whatever the others are doing: its requests go from the reader straight to its
// processor and never stand in the request queue, and its processor writes each answer itself
// (under the send lock, as this thread does) the moment it is made. Such a processor keeps no
// bindings and reports done without the request lock.
//
// Costs per answer are constant: each client has its own FIFO of unwritten responses, and a
// written response waits in a small set until it may be freed (a message until its processor
// released it, a notification until every target was written), so no pass looks at more than
// what changed.
class MessageCoordinator : public MessageCoordinatorInterface, public Thread {
public:
    static constexpr int requestSignal = 39;
    static constexpr int deliverySignal = 40;
    static constexpr uint32_t selectTimeoutMs = 3000;
    static constexpr int startTries = 30; // one second apart

    // The coordinator of the daemon, made on the first call with a processor of each of the
    // protocols QX3, QX2 and SIS-compatible that has its support installed.
    static MessageCoordinator* getInstance();
    // Deletes it (its thread stopped before) with everything still queued.
    static void destroyInstance();
    // Blocks signals 39 and 40 in the calling thread, so in every thread it starts afterwards.
    // 0, or -1 with errno set.
    static int blockSignals();

    // log and clock are not owned. Processors are added before start.
    MessageCoordinator(Log* log, const Timer* clock);
    // The thread must be stopped. Stops and deletes the processors, then frees what is queued.
    ~MessageCoordinator() override;

    void addProcessor(CommandProcessor* processor);
    // Starts the thread and waits up to 30 tries of one second for its set-up: 0, else -1.
    int start() override;

    void postRequest(ProtocolClient* client, const char* request) override;
    void queueResponse(ProtocolClient* client, Response* response) override;
    void processorDone(CommandProcessor* processor) override;
    // Frees the message at once when its answer is written already (or will never be);
    // otherwise the pass that writes it does.
    void releaseMessage(ProtocolMessage* message) override;
    void registerClient(ProtocolClient* client) override;
    void unregisterClient(ProtocolClient* client) override;
    // Writes the client's ready answers and notifications in queue order; on the coordinator's
    // thread, or on the processor of a protocol with a path of its own for its client.
    virtual void sendPendingResponses(ProtocolClient* client);

    // Observation for diagnostics and tests.
    bool isReady();
    size_t queuedRequestCount();
    bool isWaitingForProcessor();
    // Answers and notifications queued and not yet freed.
    size_t pendingResponseCount();
    // Clients whose unsent output the coordinator waits to continue.
    size_t watchedOutputCount();
    std::vector<CommandProcessor*> getProcessors() const;

protected:
    void run() override;
    void onStopRequested() override;

private:
    struct QueuedRequest {
        ProtocolClient* client;
        ProtocolType type; // as the client spoke when it posted
        ProtocolMessage* message;
    };

    // The processor of a protocol that has a path of its own, else null.
    CommandProcessor* ownPathProcessor(ProtocolType type) const;
    void setUp();
    void waitForSignals();
    void handleSignal();
    void dispatchRequests();
    // Under requestLock_: hands out requests from the head; those of a protocol without a
    // processor are taken off into discarded, and each processor that got one goes into
    // handedTo, to be woken once the lock is released.
    void dispatchHead(std::vector<QueuedRequest>& discarded, std::vector<CommandProcessor*>& handedTo);
    void collectDoneResponses();
    // Writes every client's ready responses; the coordinator thread, after its workers stopped.
    void sendAllPendingResponses();
    // Continues the output of the clients whose descriptors became writable.
    void continueOutputs();
    // After writing to a client: watches its descriptor while output is left, else stops.
    void updateOutputWatch(ProtocolClient* client);
    // Under deliveryLock_: one list entry of the response is gone.
    void dropEntry(Response* response);
    // Returns the memory of a burst of requests once it is over.
    void trimAfterBurst();
    // Sends a signal to the coordinator thread; logged and lost before its set-up.
    void wake(int signal, void* value);
    // Frees every request and response still held.
    void clearQueues();

    Log* const log_;
    const Timer* const clock_;
    // The coordinator thread, 0 outside its run; the lock keeps a signal from being sent to a
    // thread that has ended.
    ReadWriteLock threadLock_;
    pthread_t threadId_ = 0;
    // Set once by the set-up; start waits on the condition (on the clock's clock) so that it
    // returns as soon as the thread is ready instead of at the next one-second try.
    pthread_mutex_t readyLock_;
    pthread_cond_t readyChanged_;
    bool ready_ = false;
    std::unique_ptr<CommandProcessorRegistry> registry_;
    // By protocol type number: the processor of each protocol with a path of its own. Set as
    // processors are added, before the start; read-only afterwards.
    std::array<CommandProcessor*, 8> ownPath_{};
    DescriptorSet selector_;
    SignalFd requestSignal_;
    Mutex requestLock_;
    bool busy_ = false; // the head request waits for a processor; guarded by requestLock_
    SignalFd deliverySignal_;
    Mutex deliveryLock_;
    Mutex sendLock_;

    std::deque<QueuedRequest> requests_; // guarded by requestLock_
    // Per registered client, its responses not written yet, in queue order.
    std::unordered_map<ProtocolClient*, std::deque<Response*>> pending_; // guarded by deliveryLock_
    // Every response handed over and not freed, with the number of list entries it has in
    // pending_ (a notification has one per target).
    std::unordered_map<Response*, uint32_t> tracked_; // guarded by deliveryLock_
    // Tracked responses without list entries, waiting to be done.
    std::unordered_set<Response*> settled_; // guarded by deliveryLock_
    // Each registered client with the number of its registration: a client switched off and on
    // again (the serial port) gets no answer posted before, which belongs to the old conversation.
    std::unordered_map<ProtocolClient*, uint64_t> registered_; // guarded by deliveryLock_
    uint64_t registrations_ = 0;                               // guarded by deliveryLock_
    std::unordered_map<ProtocolClient*, int> watched_;         // descriptor per client; deliveryLock_
    WritableWatch writable_;
    // Scratch of the coordinator thread, kept between passes for its storage.
    std::vector<Response*> writing_;          // sendPendingResponses, under sendLock_
    std::vector<CommandProcessor*> handedTo_; // dispatchRequests
    // Messages made and not yet freed, and the most since the last trim.
    std::atomic<size_t> liveMessages_{0};
    size_t burstPeak_ = 0; // coordinator thread
};
