#include "protocols/dispatch/MessageCoordinator.hpp"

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

Mutex& instanceLock()
{
    static Mutex lock;
    return lock;
}

MessageCoordinator* instance = nullptr; // guarded by instanceLock()

// A request that will never run: the client counts it in flight until it is released.
void discard(ProtocolMessage* message)
{
    message->release();
    delete message;
}

} // namespace

MessageCoordinator* MessageCoordinator::getInstance()
{
    ScopedLock hold(instanceLock());
    if (instance == nullptr) {
        instance = new MessageCoordinator(getCoreLog(), MonotonicTimer::getInstance());
        for (ProtocolType type : {ProtocolType::Qx3, ProtocolType::Qx2, ProtocolType::Extron}) {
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
}

MessageCoordinator::~MessageCoordinator()
{
    registry_.reset();
    clearQueues();
}

void MessageCoordinator::addProcessor(CommandProcessor* processor)
{
    registry_->add(processor);
}

int MessageCoordinator::start()
{
    if (Thread::start() != 0) {
        return -1;
    }
    for (int tries = 0; tries < startTries; ++tries) {
        if (isReady()) {
            return 0;
        }
        clock_->sleep(kStartPollMs);
    }
    log_->log(3, "MC", 0, "MessageCoordinator failed to init in 30 seconds!");
    return -1;
}

bool MessageCoordinator::isReady()
{
    ScopedLock hold(readyLock_);
    return ready_;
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
    ScopedWriteLock hold(threadLock_);
    threadId_ = 0;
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
    {
        ScopedWriteLock hold(threadLock_);
        threadId_ = pthread_self();
    }
    ScopedLock hold(readyLock_);
    ready_ = true;
}

void MessageCoordinator::waitForSignals()
{
    const int ready = selector_.select();
    if (ready < 0) {
        log_->log(3, "TCP", static_cast<uint32_t>(errno), "Selector error");
        return;
    }
    if (ready > 0) {
        handleSignal();
    }
}

void MessageCoordinator::handleSignal()
{
    signalfd_siginfo record;
    // One record per pass; more make the next select return at once.
    if (selector_.isReady(requestSignal_)) {
        // Only a wake-up: every pass dispatches anyway.
        (void)requestSignal_.read(&record);
        return;
    }
    if (selector_.isReady(deliverySignal_)) {
        if (deliverySignal_.read(&record) == static_cast<int>(sizeof record) &&
            record.ssi_signo == static_cast<uint32_t>(deliverySignal)) {
            // The address is only looked up; the client is touched only while registered.
            sendPendingResponses(reinterpret_cast<ProtocolClient*>(static_cast<uintptr_t>(record.ssi_ptr)));
        }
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
        ScopedLock hold(requestLock_);
        requests_.push_back({client, type, message});
    }
    wake(requestSignal, nullptr);
}

void MessageCoordinator::dispatchRequests()
{
    ScopedLock hold(requestLock_);
    while (!requests_.empty()) {
        const QueuedRequest head = requests_.front();
        if (!registry_->hasProtocol(head.type)) {
            discard(head.message);
            requests_.pop_front();
            continue;
        }
        CommandProcessor* processor = nullptr;
        // A binding of another protocol is stale (the client switched protocol, or a new client
        // got a gone client's address) and does not count.
        if (registry_->boundProcessor(head.client, processor) && processor->getProtocolType() == head.type) {
            registry_->bind(head.client, processor);
            processor->push(head.message);
            requests_.pop_front();
            continue;
        }
        if (registry_->idleProcessor(head.type, processor)) {
            registry_->bind(head.client, processor);
            processor->push(head.message);
            requests_.pop_front();
            continue;
        }
        busy_ = true;
        break;
    }
}

void MessageCoordinator::processorDone(CommandProcessor* processor)
{
    bool wakeUp = false;
    {
        ScopedLock hold(requestLock_);
        registry_->unbind(processor);
        if (busy_) {
            if (!requests_.empty() && requests_.front().type == processor->getProtocolType()) {
                const QueuedRequest head = requests_.front();
                registry_->bind(head.client, processor);
                processor->push(head.message);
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
    {
        ScopedLock hold(deliveryLock_);
        if (registered_.count(client) == 0) {
            // Gone or disabled: never written. Not keyed by the address, which a new client
            // may get; the signal only brings the clean-up forward.
            response->setDone(client);
            dropped_.push_back(response);
        } else {
            pending_[client].push_back(response);
        }
    }
    wake(deliverySignal, client);
}

void MessageCoordinator::sendPendingResponses(ProtocolClient* client)
{
    // Held across collecting and writing: unregisterClient waits here before its client goes.
    ScopedLock sending(sendLock_);
    std::vector<Response*>& ready = writable_;
    ready.clear();
    {
        ScopedLock hold(deliveryLock_);
        const auto list = pending_.find(client);
        if (list == pending_.end()) {
            return;
        }
        for (Response* response : list->second) {
            // A notification matched by two subscriptions of the client stands twice in its
            // list; it is written once.
            if (response->isBusy(client) && std::find(ready.begin(), ready.end(), response) == ready.end()) {
                ready.push_back(response);
            }
        }
        if (registered_.count(client) == 0) {
            for (Response* response : ready) {
                response->setDone(client);
            }
            return;
        }
    }
    // Outside the delivery lock: only this thread writes or frees, so the responses stay.
    for (Response* response : ready) {
        client->setResponse(response);
        client->sendResponse();
    }
    ScopedLock hold(deliveryLock_);
    for (Response* response : ready) {
        response->setDone(client);
    }
}

void MessageCoordinator::collectDoneResponses()
{
    ScopedLock hold(deliveryLock_);
    // Nothing is freed until every list was swept: a notification sits in the list of every
    // target, and all its entries are dropped in the pass in which it is done (only this
    // thread, under this lock, takes targets away, so being done holds for the whole pass).
    done_.clear();
    const auto sweep = [this](std::vector<Response*>& list) {
        std::erase_if(list, [this](Response* response) {
            if (!response->isDone()) {
                return false;
            }
            done_.push_back(response);
            return true;
        });
    };
    for (auto& [client, list] : pending_) {
        sweep(list);
    }
    sweep(dropped_);
    if (done_.empty()) {
        return;
    }
    // Freed once however many lists held it.
    std::sort(done_.begin(), done_.end());
    done_.erase(std::unique(done_.begin(), done_.end()), done_.end());
    for (Response* response : done_) {
        delete response;
    }
    done_.clear();
}

void MessageCoordinator::registerClient(ProtocolClient* client)
{
    ScopedLock hold(deliveryLock_);
    registered_.insert(client);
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
                dropped_.push_back(response);
            }
            pending_.erase(list);
        }
    }
    {
        // A write to this client in progress ends first.
        ScopedLock barrier(sendLock_);
    }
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
    std::set<Response*> distinct(dropped_.begin(), dropped_.end());
    for (const auto& [client, list] : pending_) {
        distinct.insert(list.begin(), list.end());
    }
    return distinct.size();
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
    std::set<Response*> distinct(dropped_.begin(), dropped_.end());
    for (const auto& [client, list] : pending_) {
        distinct.insert(list.begin(), list.end());
    }
    for (Response* response : distinct) {
        delete response;
    }
    pending_.clear();
    dropped_.clear();
}
