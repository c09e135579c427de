#include "protocols/dispatch/MessageCoordinator.hpp"

#include <malloc.h>
#include <signal.h>
#include <sys/signalfd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "Lock/ScopedLock.hpp"
#include "Log/Log.hpp"
#include "Log/LogPool.hpp"
#include "MonotonicTimer/MonotonicTimer.hpp"
#include "protocols/dispatch/CommandProcessor.hpp"
#include "protocols/dispatch/CommandProcessorRegistry.hpp"
#include "protocols/dispatch/ProtocolClient.hpp"
#include "protocols/dispatch/ProtocolMessage.hpp"
#include "protocols/dispatch/ProtocolNotification.hpp"
#include "protocols/dispatch/ProtocolSupportInterface.hpp"

namespace {

constexpr uint32_t kStartPollMs = 1000;
// Messages alive at once that make a burst worth handing its memory back for (9-18 KB each).
constexpr size_t kTrimAfterMessages = 256;
// Writable clients served per look at the watch.
constexpr size_t kOutputBatch = 32;
// Signal records taken per pass from each descriptor.
constexpr size_t kSignalBatch = 64;
// The registration number of a request posted by a client that was not registered.
constexpr uint64_t kNotRegistered = UINT64_MAX;

Mutex& instanceLock()
{
    static Mutex lock;
    return lock;
}

MessageCoordinator* instance = nullptr; // guarded by instanceLock()

} // namespace

MessageCoordinator* MessageCoordinator::getInstance()
{
    ScopedLock hold(instanceLock());
    if (instance == nullptr) {
        instance = new MessageCoordinator(getCoreLog(), MonotonicTimer::getInstance());
        for (ProtocolType type :
             {ProtocolType::Qx3, ProtocolType::Qx2, ProtocolType::Extron, ProtocolType::Debug}) {
            if (ProtocolSupportInterface* support = ProtocolSupportInterface::find(type)) {
                instance->addProcessor(support->createProcessor());
            }
        }
    }
    return instance;
}

void MessageCoordinator::destroyInstance()
{
    ScopedLock hold(instanceLock());
    delete instance;
    instance = nullptr;
}

int MessageCoordinator::blockSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, requestSignal);
    sigaddset(&signals, deliverySignal);
    const int result = pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    if (result != 0) {
        errno = result;
        return -1;
    }
    return 0;
}

MessageCoordinator::MessageCoordinator(Log* log, const Timer* clock)
    : Thread("MsgCoordinator"), log_(log), clock_(clock),
      registry_(std::make_unique<CommandProcessorRegistry>(this)), selector_(selectTimeoutMs)
{
    (void)selector_.enableWake(); // without it a stop waits out the select
    pthread_mutex_init(&readyLock_, nullptr);
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    // Deadlines come from the clock; a clock the condition cannot use leaves the default, and a
    // wait then ends early or late only within its one-second try.
    (void)pthread_condattr_setclock(&attributes, clock_->getClockId());
    pthread_cond_init(&readyChanged_, &attributes);
    pthread_condattr_destroy(&attributes);
}

MessageCoordinator::~MessageCoordinator()
{
    registry_.reset();
    clearQueues();
    pthread_cond_destroy(&readyChanged_);
    pthread_mutex_destroy(&readyLock_);
}

void MessageCoordinator::addProcessor(CommandProcessor* processor)
{
    if (processor == nullptr) {
        return;
    }
    const ProtocolType type = processor->getProtocolType();
    const auto index = static_cast<size_t>(type);
    const ProtocolSupportInterface* support = ProtocolSupportInterface::find(type);
    if (support != nullptr && support->hasOwnPath() && index < ownPath_.size() &&
        ownPath_[index] == nullptr) {
        ownPath_[index] = processor;
    }
    registry_->add(processor);
}

CommandProcessor* MessageCoordinator::ownPathProcessor(ProtocolType type) const
{
    const auto index = static_cast<size_t>(type);
    return index < ownPath_.size() ? ownPath_[index] : nullptr;
}

int MessageCoordinator::start()
{
    if (Thread::start() != 0) {
        return -1;
    }
    pthread_mutex_lock(&readyLock_);
    for (int tries = 0; tries < startTries && !ready_; ++tries) {
        const timespec deadline = clock_->getDeadline(kStartPollMs);
        while (!ready_ && pthread_cond_timedwait(&readyChanged_, &readyLock_, &deadline) == 0) {
        }
    }
    const bool ready = ready_;
    pthread_mutex_unlock(&readyLock_);
    if (ready) {
        return 0;
    }
    log_->log(3, "MC", 0, "MessageCoordinator failed to init in 30 seconds!");
    return -1;
}

bool MessageCoordinator::isReady()
{
    pthread_mutex_lock(&readyLock_);
    const bool ready = ready_;
    pthread_mutex_unlock(&readyLock_);
    return ready;
}

void MessageCoordinator::run()
{
    setUp();
    while (isRunning()) {
        waitForSignals();
        dispatchRequests();
        collectDoneResponses();
    }
    registry_->stopAll();
    // Answers given while the workers stopped (a call the stop ended) are still their callers':
    // the clients outlive this thread.
    sendAllPendingResponses();
    ScopedWriteLock hold(threadLock_);
    threadId_ = 0;
}

void MessageCoordinator::onStopRequested()
{
    selector_.wake();
}

void MessageCoordinator::setUp()
{
    registry_->startAll();
    // Normally inherited from the boot; blocked here too so that a signal to this thread can
    // never take its default action (ending the process).
    if (blockSignals() != 0) {
        log_->log(3, "MC", static_cast<uint32_t>(errno), "MessageCoordinator cannot block its signals");
    }
    requestSignal_.addSignal(requestSignal);
    deliverySignal_.addSignal(deliverySignal);
    if (requestSignal_.open() != 0 || deliverySignal_.open() != 0) {
        // Without them the loop still dispatches and collects once per select time-out.
        log_->log(3, "MC", static_cast<uint32_t>(errno),
                  "MessageCoordinator cannot open its signal descriptors");
        return;
    }
    selector_.add(requestSignal_);
    selector_.add(deliverySignal_);
    if (writable_.open() != 0 || selector_.add(writable_) != 0) {
        // Output that a client does not take at once then waits for its next answer.
        log_->log(3, "MC", static_cast<uint32_t>(errno), "MessageCoordinator cannot watch client output");
    }
    {
        ScopedWriteLock hold(threadLock_);
        threadId_ = pthread_self();
    }
    pthread_mutex_lock(&readyLock_);
    ready_ = true;
    pthread_cond_broadcast(&readyChanged_);
    pthread_mutex_unlock(&readyLock_);
}

void MessageCoordinator::waitForSignals()
{
    const int ready = selector_.select();
    if (ready < 0) {
        log_->log(3, "TCP", static_cast<uint32_t>(errno), "Selector error");
        return;
    }
    if (ready > 0) {
        if (selector_.isReady(writable_)) {
            continueOutputs();
        }
        handleSignal();
    }
}

void MessageCoordinator::handleSignal()
{
    // Every record queued so far is taken in one pass, up to a batch: with one record a pass,
    // a client that keeps many requests going would queue signals faster than they are taken,
    // and another client's signal would wait behind all of them.
    signalfd_siginfo records[kSignalBatch];
    if (selector_.isReady(requestSignal_)) {
        // Only wake-ups: every pass dispatches anyway.
        (void)requestSignal_.readRecords(records, kSignalBatch);
    }
    if (!selector_.isReady(deliverySignal_)) {
        return;
    }
    const int count = deliverySignal_.readRecords(records, kSignalBatch);
    ProtocolClient* clients[kSignalBatch];
    size_t distinct = 0;
    for (int i = 0; i < count; ++i) {
        if (records[i].ssi_signo != static_cast<uint32_t>(deliverySignal)) {
            continue;
        }
        // The address is only looked up; the client is touched only while registered.
        auto* client = reinterpret_cast<ProtocolClient*>(static_cast<uintptr_t>(records[i].ssi_ptr));
        // One send writes everything ready for the client: its further signals are spent.
        if (std::find(clients, clients + distinct, client) == clients + distinct) {
            clients[distinct++] = client;
        }
    }
    for (size_t i = 0; i < distinct; ++i) {
        sendPendingResponses(clients[i]);
    }
}

void MessageCoordinator::wake(int signal, void* value)
{
    ScopedReadLock hold(threadLock_);
    if (threadId_ == 0) {
        log_->log(3, "MC", 0, "MessageCoordinator is not initiated yet!");
        return;
    }
    sigval carried;
    // The pointer-sized member: a client's address does not fit 32 bits on every machine.
    carried.sival_ptr = value;
    const int result = pthread_sigqueue(threadId_, signal, carried);
    if (result != 0) {
        log_->log(3, "MC", static_cast<uint32_t>(result), "MessageCoordinator signal %d lost", signal);
    }
}

void MessageCoordinator::postRequest(ProtocolClient* client, const char* request)
{
    if (client == nullptr) {
        return;
    }
    const ProtocolType type = client->getProtocolType();
    ProtocolSupportInterface* support = ProtocolSupportInterface::find(type);
    ProtocolMessage* message = support != nullptr ? support->createMessage(request, client) : nullptr;
    if (message == nullptr) {
        // Nothing will answer or release it: the request is no longer in flight.
        client->updatePendingCount(true);
        return;
    }
    {
        ScopedLock hold(deliveryLock_);
        const auto found = registered_.find(client);
        // Posted while not registered: the answer never belongs to a later registration.
        message->setRegistration(found != registered_.end() ? found->second : kNotRegistered);
    }
    liveMessages_.fetch_add(1, std::memory_order_relaxed);
    if (CommandProcessor* own = ownPathProcessor(type)) {
        // One hand-off: behind no other protocol's request, and its processor writes the answer.
        message->setOwnPath();
        own->push(message);
        return;
    }
    {
        ScopedLock hold(requestLock_);
        requests_.push_back({client, type, message});
    }
    wake(requestSignal, nullptr);
}

void MessageCoordinator::dispatchRequests()
{
    // Requests that will never run; their clients are told outside the lock, since telling
    // may post the client's next request.
    std::vector<QueuedRequest> discarded;
    std::vector<CommandProcessor*>& handedTo = handedTo_;
    handedTo.clear();
    {
        ScopedLock hold(requestLock_);
        dispatchHead(discarded, handedTo);
    }
    // Woken outside the request lock, which each worker takes when it reports done.
    for (CommandProcessor* processor : handedTo) {
        processor->wakeWorker();
    }
    for (const QueuedRequest& request : discarded) {
        delete request.message;
        liveMessages_.fetch_sub(1, std::memory_order_relaxed);
        request.client->updatePendingCount(true);
        request.client->postHeldRequests();
    }
}

void MessageCoordinator::dispatchHead(std::vector<QueuedRequest>& discarded,
                                      std::vector<CommandProcessor*>& handedTo)
{
    const auto handOver = [&handedTo](CommandProcessor* processor, ProtocolMessage* message) {
        processor->push(message, false);
        if (std::find(handedTo.begin(), handedTo.end(), processor) == handedTo.end()) {
            handedTo.push_back(processor);
        }
    };
    while (!requests_.empty()) {
        const QueuedRequest head = requests_.front();
        if (!registry_->hasProtocol(head.type)) {
            discarded.push_back(head);
            requests_.pop_front();
            continue;
        }
        CommandProcessor* processor = nullptr;
        // A binding of another protocol is stale (the client switched protocol, or a new client
        // got a gone client's address) and does not count.
        if (registry_->boundProcessor(head.client, processor) && processor->getProtocolType() == head.type) {
            registry_->bind(head.client, processor);
            handOver(processor, head.message);
            requests_.pop_front();
            continue;
        }
        if (registry_->idleProcessor(head.type, processor)) {
            registry_->bind(head.client, processor);
            handOver(processor, head.message);
            requests_.pop_front();
            continue;
        }
        busy_ = true;
        break;
    }
}

void MessageCoordinator::processorDone(CommandProcessor* processor)
{
    if (processor != nullptr && ownPathProcessor(processor->getProtocolType()) == processor) {
        return; // it serves no request of the queue and has no bindings
    }
    bool wakeUp = false;
    {
        ScopedLock hold(requestLock_);
        registry_->unbind(processor);
        if (busy_) {
            if (!requests_.empty() && requests_.front().type == processor->getProtocolType()) {
                const QueuedRequest head = requests_.front();
                registry_->bind(head.client, processor);
                // Called by this processor's own worker, which looks at its queue next.
                processor->push(head.message, false);
                requests_.pop_front();
            }
            busy_ = false;
            wakeUp = true;
        }
    }
    if (wakeUp) {
        wake(requestSignal, nullptr);
    }
}

void MessageCoordinator::queueResponse(ProtocolClient* client, Response* response)
{
    if (response == nullptr) {
        return;
    }
    auto* answer = dynamic_cast<ProtocolMessage*>(response);
    const bool ownPath = answer != nullptr && answer->hasOwnPath();
    bool queued = false;
    {
        ScopedLock hold(deliveryLock_);
        uint32_t& entries = tracked_.try_emplace(response, 0).first->second;
        const auto found = registered_.find(client);
        const uint64_t registration = answer != nullptr ? answer->getRegistration() : 0;
        if (found == registered_.end() || (registration != 0 && registration != found->second)) {
            // Gone or disabled, or an answer to what it asked before it was switched off and
            // on: never written, nor counted as written. Not keyed by the address, which a new
            // client may get; the signal only brings the clean-up forward.
            response->setDone(client);
            if (entries == 0) {
                settled_.insert(response);
            }
        } else {
            pending_[client].push_back(response);
            ++entries;
            settled_.erase(response);
            queued = true;
        }
    }
    if (ownPath) {
        // Written at once on the processor's thread, waiting for nothing this thread would be
        // doing; one never written is freed when its processor releases it.
        if (queued) {
            sendPendingResponses(client);
        }
        return;
    }
    wake(deliverySignal, client);
}

void MessageCoordinator::releaseMessage(ProtocolMessage* message)
{
    if (message == nullptr) {
        return;
    }
    {
        // Released under the lock, so that the coordinator cannot free it between the two.
        ScopedLock hold(deliveryLock_);
        message->release();
        const auto found = tracked_.find(message);
        if (found == tracked_.end() || found->second > 0 || !message->isDone()) {
            return; // written later, by the pass that frees it
        }
        tracked_.erase(found);
        settled_.erase(message);
    }
    liveMessages_.fetch_sub(1, std::memory_order_relaxed);
    delete message;
}

void MessageCoordinator::dropEntry(Response* response)
{
    const auto found = tracked_.find(response);
    if (found != tracked_.end() && found->second > 0 && --found->second == 0) {
        settled_.insert(response);
    }
}

void MessageCoordinator::sendPendingResponses(ProtocolClient* client)
{
    // Held across collecting and writing: unregisterClient waits here before its client goes.
    ScopedLock sending(sendLock_);
    std::vector<Response*>& ready = writing_;
    ready.clear();
    uint32_t answers = 0;
    {
        ScopedLock hold(deliveryLock_);
        const auto list = pending_.find(client);
        if (list == pending_.end()) {
            return;
        }
        // Marked written before the write: an entry that stands twice in the list (a
        // notification matched twice) is then no longer busy for the client and goes
        // unwritten. The entries of those written keep them tracked until the write is done:
        // nothing frees a response with entries.
        for (Response* response : list->second) {
            if (response->isBusy(client)) {
                response->setDone(client);
                ready.push_back(response);
                if (dynamic_cast<ProtocolMessage*>(response) != nullptr) {
                    ++answers;
                }
            } else {
                dropEntry(response);
            }
        }
        list->second.clear();
    }
    // Outside the delivery lock: a transport takes what it can without blocking.
    for (Response* response : ready) {
        client->setResponse(response);
        client->sendResponse();
    }
    bool registered = false;
    {
        ScopedLock hold(deliveryLock_);
        registered = registered_.count(client) != 0;
        for (Response* response : ready) {
            dropEntry(response);
        }
    }
    if (registered && answers > 0) {
        // The answers are out: only now may a transport let the client go.
        for (uint32_t i = 0; i < answers; ++i) {
            client->updatePendingCount(true);
        }
        client->postHeldRequests();
    }
    updateOutputWatch(client);
}

void MessageCoordinator::updateOutputWatch(ProtocolClient* client)
{
    const bool unsent = client->hasUnsentOutput();
    ScopedLock hold(deliveryLock_);
    const auto watched = watched_.find(client);
    if (unsent && registered_.count(client) != 0) {
        if (watched == watched_.end()) {
            const int fd = client->getOutputDescriptor();
            if (fd >= 0 && writable_.watch(fd, client) == 0) {
                watched_.emplace(client, fd);
            }
        }
    } else if (watched != watched_.end()) {
        writable_.unwatch(watched->second);
        watched_.erase(watched);
    }
}

void MessageCoordinator::continueOutputs()
{
    void* tokens[kOutputBatch];
    const size_t count = writable_.collect(tokens, kOutputBatch);
    for (size_t i = 0; i < count; ++i) {
        auto* client = static_cast<ProtocolClient*>(tokens[i]);
        ScopedLock sending(sendLock_);
        {
            // Only a watched client is touched: unwatching happens under this lock before a
            // client goes, and the send lock keeps it from going now.
            ScopedLock hold(deliveryLock_);
            if (watched_.count(client) == 0) {
                continue;
            }
        }
        client->continueOutput();
        updateOutputWatch(client);
    }
}

void MessageCoordinator::collectDoneResponses()
{
    {
        ScopedLock hold(deliveryLock_);
        for (auto it = settled_.begin(); it != settled_.end();) {
            Response* response = *it;
            const auto found = tracked_.find(response);
            if (found == tracked_.end() || found->second > 0) {
                it = settled_.erase(it); // back in a list: settled again when written
                continue;
            }
            if (!response->isDone()) {
                ++it; // a message its processor still holds
                continue;
            }
            tracked_.erase(found);
            it = settled_.erase(it);
            if (dynamic_cast<ProtocolMessage*>(response) != nullptr) {
                liveMessages_.fetch_sub(1, std::memory_order_relaxed);
            }
            delete response;
        }
    }
    trimAfterBurst();
}

void MessageCoordinator::trimAfterBurst()
{
    const size_t live = liveMessages_.load(std::memory_order_relaxed);
    burstPeak_ = std::max(burstPeak_, live);
    if (live == 0 && burstPeak_ >= kTrimAfterMessages) {
        // The allocator keeps freed blocks for reuse; after a burst hand the pages back.
        burstPeak_ = 0;
        malloc_trim(0);
    }
}

void MessageCoordinator::registerClient(ProtocolClient* client)
{
    ScopedLock hold(deliveryLock_);
    if (registered_.count(client) == 0) {
        registered_.emplace(client, ++registrations_);
    }
}

void MessageCoordinator::unregisterClient(ProtocolClient* client)
{
    {
        ScopedLock hold(deliveryLock_);
        registered_.erase(client);
        // Purged now rather than when their signal comes: by then a new client may live at
        // this address.
        const auto list = pending_.find(client);
        if (list != pending_.end()) {
            for (Response* response : list->second) {
                response->setDone(client);
                dropEntry(response);
            }
            pending_.erase(list);
        }
        // While its descriptor is still open.
        const auto watched = watched_.find(client);
        if (watched != watched_.end()) {
            writable_.unwatch(watched->second);
            watched_.erase(watched);
        }
    }
    {
        // A write to this client in progress ends first.
        ScopedLock barrier(sendLock_);
    }
    // Nothing it posted will be answered to it any more.
    client->abandonRequests();
    registry_->forgetClient(client);
}

size_t MessageCoordinator::queuedRequestCount()
{
    ScopedLock hold(requestLock_);
    return requests_.size();
}

bool MessageCoordinator::isWaitingForProcessor()
{
    ScopedLock hold(requestLock_);
    return busy_;
}

size_t MessageCoordinator::pendingResponseCount()
{
    ScopedLock hold(deliveryLock_);
    return tracked_.size();
}

size_t MessageCoordinator::watchedOutputCount()
{
    ScopedLock hold(deliveryLock_);
    return watched_.size();
}

std::vector<CommandProcessor*> MessageCoordinator::getProcessors() const
{
    return registry_->processors();
}

void MessageCoordinator::clearQueues()
{
    {
        ScopedLock hold(requestLock_);
        for (const QueuedRequest& request : requests_) {
            delete request.message;
        }
        requests_.clear();
        busy_ = false;
    }
    ScopedLock hold(deliveryLock_);
    for (const auto& [response, entries] : tracked_) {
        delete response;
    }
    tracked_.clear();
    settled_.clear();
    pending_.clear();
    for (const auto& [client, fd] : watched_) {
        writable_.unwatch(fd);
    }
    watched_.clear();
}

void MessageCoordinator::sendAllPendingResponses()
{
    std::vector<ProtocolClient*> clients;
    {
        ScopedLock hold(deliveryLock_);
        for (const auto& [client, list] : pending_) {
            if (!list.empty()) {
                clients.push_back(client);
            }
        }
    }
    for (ProtocolClient* client : clients) {
        sendPendingResponses(client);
    }
}
