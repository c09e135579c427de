#include "protocols/dispatch/CommandProcessor.hpp"

#include "protocols/dispatch/MessageCoordinatorInterface.hpp"
#include "protocols/dispatch/ProtocolMessage.hpp"

namespace {

std::atomic<CpuRedundancyHandlerInterface*> redundancyHandler{nullptr};

} // namespace

CommandProcessor::CommandProcessor(const char* name) : Thread(name)
{
    pthread_cond_init(&wakeUp_, nullptr);
    pthread_mutex_init(&queueLock_, nullptr);
}

CommandProcessor::~CommandProcessor()
{
    // Messages handed over but never run are still the coordinator's; nobody else holds them.
    for (ProtocolMessage* message : queue_) {
        delete message;
    }
    pthread_mutex_destroy(&queueLock_);
    pthread_cond_destroy(&wakeUp_);
}

int CommandProcessor::start()
{
    pthread_mutex_lock(&queueLock_);
    stopping_ = false;
    pthread_mutex_unlock(&queueLock_);
    return Thread::start();
}

void CommandProcessor::onStopRequested()
{
    // Under the queue lock, so that the worker cannot miss it between its check and its wait.
    // The running flag is already clear, so the worker ends its loop once it wakes.
    pthread_mutex_lock(&queueLock_);
    stopping_ = true;
    pthread_cond_signal(&wakeUp_);
    pthread_mutex_unlock(&queueLock_);
}

void CommandProcessor::push(ProtocolMessage* message, bool wakeWorker)
{
    pthread_mutex_lock(&queueLock_);
    queue_.push_back(message);
    pthread_mutex_unlock(&queueLock_);
    if (wakeWorker) {
        this->wakeWorker();
    }
}

void CommandProcessor::wakeWorker()
{
    // After the unlock: a worker woken under the lock would only block on it again. Only the
    // worker waits on the condition, and it looks at the queue before every wait.
    pthread_cond_signal(&wakeUp_);
}

void CommandProcessor::setRedundancyHandler(CpuRedundancyHandlerInterface* handler)
{
    redundancyHandler.store(handler);
}

CpuRedundancyHandlerInterface* CommandProcessor::getRedundancyHandler()
{
    return redundancyHandler.load();
}

void CommandProcessor::run()
{
    while (isRunning()) {
        current_ = takeNext();
        process();
        current_ = nullptr;
        // Also after a pass without a message: the coordinator's binding of this processor ends.
        if (MessageCoordinatorInterface* coordinator = getMessageCoordinator()) {
            coordinator->processorDone(this);
        }
    }
}

ProtocolMessage* CommandProcessor::takeNext()
{
    pthread_mutex_lock(&queueLock_);
    while (queue_.empty() && !stopping_) {
        if (pthread_cond_wait(&wakeUp_, &queueLock_) != 0) {
            pthread_mutex_unlock(&queueLock_);
            return nullptr;
        }
    }
    if (stopping_) {
        pthread_mutex_unlock(&queueLock_);
        return nullptr;
    }
    ProtocolMessage* next = queue_.front();
    queue_.pop_front();
    pthread_mutex_unlock(&queueLock_);
    return next;
}

void CommandProcessor::process()
{
    ProtocolMessage* message = current_;
    if (message == nullptr) {
        return;
    }
    ProtocolClient* client = message->getClient();
    const String& key = message->getRequestKey(); // the message outlives its use here
    beginRequest(client, key);
    execute();
    sendAnswer();
    endRequest(client, key);
    flush(client);
    // From here on the coordinator may free it.
    if (MessageCoordinatorInterface* coordinator = getMessageCoordinator()) {
        coordinator->releaseMessage(message);
    } else {
        message->release();
    }
    current_ = nullptr;
}

void CommandProcessor::sendAnswer()
{
    current_->setBusy();
    if (MessageCoordinatorInterface* coordinator = getMessageCoordinator()) {
        coordinator->queueResponse(current_->getClient(), current_);
    }
}
