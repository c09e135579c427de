#include "protocols/clients/SerialProtocolClient.hpp"

#include <cerrno>

#include "Lock/ScopedLock.hpp"
#include "Log/Log.hpp"
#include "protocols/clients/FdProtocolClientServerThread.hpp"
#include "protocols/dispatch/MessageCoordinatorInterface.hpp"
#include "protocols/dispatch/NotificationGenerator.hpp"

namespace {

std::atomic<SerialProtocolClient*> processClient{nullptr};

bool hasRoom(ProtocolType type)
{
    return type == ProtocolType::Qx2 || type == ProtocolType::Extron;
}

} // namespace

SerialProtocolClient::SerialProtocolClient(FdProtocolClientServerThread* serverThread, const char* devicePath,
                                           ProtocolType type)
    : FdProtocolClient(type), devicePath_(devicePath), serverThread_(serverThread), port_(new SerialPort())
{
    setConnectionType(ClientConnectionType::Serial);
    setDevice(port_.get());
    // Made disabled: a QX2 or SIS-compatible start has just subscribed to its room, which only
    // an enabled client may keep. Registration waits for enable().
    NotificationGenerator::getInstance()->removeClient(this);
}

SerialProtocolClient::~SerialProtocolClient()
{
    SerialProtocolClient* self = this;
    processClient.compare_exchange_strong(self, nullptr);
    // Out of the reader's table and the coordinator before the port goes.
    disable();
}

int SerialProtocolClient::open()
{
    ScopedLock hold(operationLock_);
    if (port_->open(devicePath_, settings_) != 0) {
        return -1;
    }
    // Answers are written without blocking (the reader reads only what select reported), so
    // that a slow line holds up no other client.
    if (port_->setNonBlocking() != 0) {
        FdProtocolClient::log()->log(3, "Serial", static_cast<uint32_t>(errno), "Serial port stays blocking");
    }
    return 0;
}

int SerialProtocolClient::enable()
{
    ScopedLock hold(operationLock_);
    // What arrived or waited while the client was off is stale.
    const int flushed = port_->flush();
    if (enabled_.load()) {
        return flushed;
    }
    // Registered before the reads start, so the first answer is not dropped.
    registerWithCoordinator();
    if (hasRoom(getProtocolType())) {
        subscribeToRoom(getProtocolType() == ProtocolType::Qx2 ? "QX2" : "EXTRON");
    }
    if (serverThread_ != nullptr) {
        serverThread_->addClient(this);
    }
    enabled_.store(true);
    return flushed;
}

int SerialProtocolClient::disable()
{
    ScopedLock hold(operationLock_);
    if (serverThread_ != nullptr) {
        serverThread_->removeClient(this);
    }
    if (getCoordinator() != nullptr) {
        getCoordinator()->unregisterClient(this);
    }
    NotificationGenerator::getInstance()->removeClient(this);
    // Unregistered, nothing writes to it any more: what the old conversation left unsent would
    // otherwise hold the next one back for good, with nothing to drain it.
    endConversation();
    enabled_.store(false);
    return 0;
}

int SerialProtocolClient::setBaudRate(int32_t baudRateIndex)
{
    ScopedLock hold(operationLock_);
    const SerialPortSettings previous = settings_;
    settings_.baudRate = baudRateIndex;
    const int result = port_->configure(settings_);
    if (result < 0) {
        // configure checks before it applies, but a driver may have taken part of the new
        // settings: put the old ones back so the line and the stored index agree.
        settings_ = previous;
        port_->configure(settings_);
        return result;
    }
    if (ChangeCallback* callback = callback_.load()) {
        callback->onBaudRateChanged(baudRateIndex, result);
    }
    return result;
}

int SerialProtocolClient::setProtocol(ProtocolType type)
{
    ScopedLock hold(operationLock_);
    const bool wasEnabled = enabled_.load();
    if (wasEnabled) {
        const int result = disable();
        if (result < 0) {
            return result;
        }
    }
    // Safe now: the reader no longer reaches the framer.
    setUpProtocol(type);
    // setUpProtocol subscribes a QX2 or SIS-compatible client to its room; enable() does that
    // for an enabled client, and a disabled one must stay silent.
    NotificationGenerator::getInstance()->removeClient(this);
    if (wasEnabled) {
        const int result = enable();
        if (result < 0) {
            return result;
        }
    }
    if (ChangeCallback* callback = callback_.load()) {
        callback->onProtocolChanged(type);
    }
    return 0;
}

void SerialProtocolClient::setChangeCallback(ChangeCallback* callback)
{
    callback_.store(callback);
}

SerialPortSettings SerialProtocolClient::getSettings()
{
    ScopedLock hold(operationLock_);
    return settings_;
}

void SerialProtocolClient::setInstance(SerialProtocolClient* client)
{
    processClient.store(client);
}

SerialProtocolClient* SerialProtocolClient::getInstance()
{
    return processClient.load();
}
