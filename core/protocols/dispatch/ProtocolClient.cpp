#include "protocols/dispatch/ProtocolClient.hpp"

#include <algorithm>
#include <cstring>

#include "Lock/ScopedLock.hpp"
#include "Log/LogPool.hpp"
#include "nodes/Qx3Node.hpp"
#include "protocols/dispatch/MessageCoordinatorInterface.hpp"
#include "protocols/dispatch/NotificationGenerator.hpp"
#include "protocols/dispatch/ProtocolClientData.hpp"
#include "protocols/dispatch/ProtocolMessage.hpp"
#include "protocols/dispatch/ProtocolSupportInterface.hpp"
#include "protocols/dispatch/Response.hpp"

namespace {

std::atomic<int> clientCounter{1};
std::atomic<MessageCoordinatorInterface*> processCoordinator{nullptr};
std::atomic<Log*> clientLog{nullptr};

Log* logTarget()
{
    Log* log = clientLog.load();
    return log != nullptr ? log : getCoreLog();
}

} // namespace

ProtocolClient::ProtocolClient(ProtocolType type, const char* name)
    : receiveBuffer_(new char[receiveBufferSize]()), coordinator_(processCoordinator.load())
{
    if (name != nullptr) {
        name_ = name;
    } else {
        name_ = String::fromFormat("ProtocolClient_%d", clientCounter.fetch_add(1));
    }
    setUpProtocol(type);
    // Registered by the transport once it is whole: registerWithCoordinator.
}

void ProtocolClient::registerWithCoordinator()
{
    if (coordinator_ != nullptr) {
        coordinator_->registerClient(this);
    }
}

ProtocolClient::~ProtocolClient()
{
    if (coordinator_ != nullptr) {
        coordinator_->unregisterClient(this);
    }
    NotificationGenerator::getInstance()->removeClient(this);
    delete clientData_;
    for (ProtocolClientData* data : retired_) {
        delete data;
    }
    delete framer_;
}

void ProtocolClient::handleCommand(const String& command)
{
    // Counted and held or posted in one step: counted but not yet held, a command would look in
    // flight to postHeldRequests on another thread, which would then post nothing, and with one
    // request in flight at most the client would wait for good.
    ScopedLock posting(postLock_);
    {
        ScopedLock hold(lock_);
        if (refusing_) {
            return;
        }
        ++pendingRequests_;
    }
    if (coordinator_ == nullptr) {
        // Nobody would ever release it.
        updatePendingCount(true);
        return;
    }
    bool refused = false;
    {
        ScopedLock hold(lock_);
        // The reader may be framing a read while another thread learns that the peer has gone.
        refused = refusing_;
        // This command is counted already.
        const size_t inFlight = pendingRequests_ - std::min<size_t>(pendingRequests_, held_.size() + 1);
        if (!refused && (!held_.empty() || inFlight >= inFlightLimit_.load() || isOutputBacklogged())) {
            held_.emplace_back(command.c_str());
            return;
        }
    }
    if (refused) {
        updatePendingCount(true);
        return;
    }
    coordinator_->postRequest(this, command.c_str());
}

void ProtocolClient::postHeldRequests()
{
    bool resumed = false;
    {
        ScopedLock posting(postLock_);
        bool waiting = false;
        {
            ScopedLock hold(lock_);
            waiting = !held_.empty();
        }
        // A peer that closed whole is still owed answers until the first one written to it
        // comes back as a reset: none of what waits may run for nobody then, keeping a place
        // that is one of a kind (the debug port's) for another request's board time-out.
        // The transport drops what waits.
        if (waiting) {
            (void)hasPeerGone();
        }
        for (;;) {
            std::string next;
            {
                ScopedLock hold(lock_);
                const size_t inFlight = pendingRequests_ - std::min<size_t>(pendingRequests_, held_.size());
                const bool backlogged = isOutputBacklogged();
                if (held_.empty() || inFlight >= inFlightLimit_.load() || backlogged) {
                    if (throttled_ && held_.empty() && inFlight < inFlightLimit_.load() && !backlogged) {
                        throttled_ = false;
                        resumed = true;
                    }
                    break;
                }
                next = std::move(held_.front());
                held_.pop_front();
            }
            if (coordinator_ != nullptr) {
                coordinator_->postRequest(this, next.c_str());
            }
        }
    }
    if (resumed) {
        requestsResumed();
    }
}

void ProtocolClient::outputDrained(size_t before, size_t after)
{
    if (before > OutputBacklog::pushbackBound && after <= OutputBacklog::pushbackBound) {
        postHeldRequests(); // and reads again
    }
}

bool ProtocolClient::isAcceptingRequests()
{
    ScopedLock hold(lock_);
    const bool accepting = held_.empty() && pendingRequests_ < inFlightLimit_.load() && !isOutputBacklogged();
    if (!accepting) {
        throttled_ = true;
    }
    return accepting;
}

void ProtocolClient::abandonRequests()
{
    std::vector<ProtocolClientData*> released;
    {
        ScopedLock hold(lock_);
        pendingRequests_ = 0;
        std::deque<std::string>().swap(held_);
        throttled_ = false;
        released.swap(retired_);
    }
    for (ProtocolClientData* data : released) {
        delete data;
    }
}

size_t ProtocolClient::dropHeldRequests()
{
    ScopedLock hold(lock_);
    refusing_ = true;
    const size_t dropped = held_.size();
    pendingRequests_ -= std::min<size_t>(pendingRequests_, dropped);
    std::deque<std::string>().swap(held_);
    return dropped;
}

void ProtocolClient::setResponse(Response* response)
{
    response_ = response != nullptr ? response->getText() : "";
    responseAnswers_ = dynamic_cast<ProtocolMessage*>(response) != nullptr;
}

void ProtocolClient::setUpProtocol(ProtocolType type)
{
    ProtocolSupportInterface* support = ProtocolSupportInterface::find(type);
    delete framer_;
    framer_ = support != nullptr ? support->createCommandBuffer(this) : nullptr;

    ProtocolClientData* fresh = support != nullptr ? support->createClientData(this) : nullptr;
    ProtocolClientData* previous = nullptr;
    {
        ScopedLock hold(lock_);
        previous = clientData_;
        clientData_ = fresh;
        if (previous != nullptr && pendingRequests_ > 0) {
            // A request of the old protocol may be running with it on a worker.
            retired_.push_back(previous);
            previous = nullptr;
        }
    }
    delete previous;

    inFlightLimit_.store(support != nullptr ? support->requestsInFlightLimit() : maxRequestsInFlight);
    // Stored before the protocol's own set-up (the room subscription of QX2 and SIS), so that
    // the first notification is formatted for the new protocol.
    protocolType_.store(type);
    if (support != nullptr) {
        support->setUpClient(this);
    }
}

void ProtocolClient::updatePendingCount(bool done)
{
    std::vector<ProtocolClientData*> released;
    bool settled = false;
    {
        ScopedLock hold(lock_);
        if (!done) {
            ++pendingRequests_;
        } else if (pendingRequests_ > 0) {
            --pendingRequests_;
            if (pendingRequests_ == 0) {
                released.swap(retired_);
                settled = true;
            }
        }
    }
    for (ProtocolClientData* data : released) {
        delete data;
    }
    if (settled) {
        requestsSettled();
    }
}

uint32_t ProtocolClient::getPendingCount()
{
    ScopedLock hold(lock_);
    return pendingRequests_;
}

void ProtocolClient::subscribeToRoom(const char* sourceTag)
{
    Qx3Node* room = nullptr;
    ProtocolSupportInterface* support = ProtocolSupportInterface::find(getProtocolType());
    {
        // Under the lock: a protocol switch on another thread may replace the data.
        ScopedLock hold(lock_);
        if (support != nullptr && clientData_ != nullptr) {
            room = support->getRoomNode(clientData_);
        }
    }
    if (room == nullptr) {
        logTarget()->log(3, sourceTag, 0, "Specified room not found for client!");
        return;
    }
    String path = room->getPath().toPathString();
    path += "/XP/VIDEO";
    NotificationGenerator::getInstance()->subscribe(this, path.c_str());
    // A node reports changes only while it counts subscribers. Count the room subscription
    // too, or QX2 and SIS clients would hear nothing unless some QX3 client had opened the node.
    if (std::shared_ptr<Qx3Node> xp = room->getChild("XP")) {
        if (std::shared_ptr<Qx3Node> video = xp->getChild("VIDEO")) {
            video->subscribe();
        }
    }
}

ProtocolClientData* ProtocolClient::getClientData()
{
    ScopedLock hold(lock_);
    return clientData_;
}

bool ProtocolClient::isCloseRequested()
{
    ScopedLock hold(lock_);
    return closeRequested_;
}

void ProtocolClient::setCloseRequested(bool on)
{
    ScopedLock hold(lock_);
    closeRequested_ = on;
}

void ProtocolClient::setMessageCoordinator(MessageCoordinatorInterface* coordinator)
{
    processCoordinator.store(coordinator);
}

MessageCoordinatorInterface* ProtocolClient::getMessageCoordinator()
{
    return processCoordinator.load();
}

void ProtocolClient::setLog(Log* log)
{
    clientLog.store(log);
}
