#include "protocols/clients/FdProtocolClient.hpp"

#include <atomic>
#include <cerrno>
#include <cstring>

#include "FileDescriptor/FileDescriptor.hpp"
#include "Lock/ScopedLock.hpp"
#include "Log/LogPool.hpp"
#include "protocols/clients/FdProtocolClientServerThread.hpp"

namespace {

std::atomic<Log*> installedLog{nullptr};

} // namespace

FdProtocolClient::FdProtocolClient(ProtocolType type, const char* name) : ProtocolClient(type, name)
{
}

FdProtocolClient::~FdProtocolClient() = default;

void FdProtocolClient::setLog(Log* log)
{
    installedLog.store(log);
}

Log* FdProtocolClient::log()
{
    Log* log = installedLog.load();
    return log != nullptr ? log : getCoreLog();
}

void FdProtocolClient::handleIncomingData()
{
    char* buffer = getReceiveBuffer();
    // One byte short of the buffer, so it always ends in a NUL.
    const int n = device_ != nullptr ? device_->read(buffer, receiveBufferSize - 1) : -1;
    if (n < 0) {
        // "Serial" for both kinds: the reading side does not tell them apart.
        log()->log(3, "Serial", static_cast<uint32_t>(errno), "Read error");
    } else if (CommandBufferInterface* framer = getCommandBuffer()) {
        // Every byte read, with its length: as a C string, a NUL cut the line short and the
        // next command was joined to what stood before it.
        framer->append(buffer, receivedLength(buffer, static_cast<size_t>(n)));
    }
    std::memset(buffer, 0, receiveBufferSize);
}

void FdProtocolClient::sendResponse()
{
    writeResponse("Serial");
}

void FdProtocolClient::writeResponse(const char* source, size_t unit)
{
    String& response = getResponse();
    const bool requested = isResponseAnAnswer();
    size_t before = 0;
    size_t after = 0;
    // An empty answer (a notification a formatter left empty) has nothing to write and did not
    // fail.
    if (response.length() > 0) {
        ScopedLock hold(writeLock_);
        source_ = source;
        before = backlog_.size();
        if (device_ == nullptr) {
            log()->log(3, source, static_cast<uint32_t>(errno), "Write error");
        } else {
            const size_t padding = unit > 1 ? (unit - response.length() % unit) % unit : 0;
            backlog_.append(response.c_str(), response.length(), requested, padding);
            flushBacklog();
            // Answers are bounded by the requests held back while the backlog is long; only
            // output nobody asked for piles up without end, and only that goes: the answers
            // between it stay, in order, and what the device has begun to take stays whole.
            if (!requested && backlog_.unrequestedSize() > OutputBacklog::defaultLimit) {
                const size_t dropped = backlog_.dropUnrequested();
                if (dropped > 0) {
                    log()->log(3, source, static_cast<uint32_t>(dropped),
                               "Output not taken: %zu bytes dropped", dropped);
                }
            }
        }
        after = backlog_.size();
        noteUnsentOutput(after);
    }
    response.clear();
    outputDrained(before, after);
}

size_t FdProtocolClient::receivedLength(const char*, size_t length) const
{
    return length;
}

int FdProtocolClient::writeAvailable(const char* bytes, size_t length)
{
    const int n = device_->write(bytes, length);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) { // EWOULDBLOCK is EAGAIN here
        return 0;
    }
    // 0 from a write of some bytes never advances: the failure it is.
    return n == 0 ? -1 : n;
}

void FdProtocolClient::flushBacklog()
{
    while (!backlog_.empty()) {
        const int n = writeAvailable(backlog_.data(), backlog_.size());
        if (n < 0) {
            log()->log(3, source_, static_cast<uint32_t>(errno), "Write error");
            backlog_.clear();
            return;
        }
        if (n == 0) {
            return;
        }
        backlog_.consume(static_cast<size_t>(n));
    }
}

bool FdProtocolClient::hasUnsentOutput()
{
    ScopedLock hold(writeLock_);
    return !backlog_.empty();
}

int FdProtocolClient::getOutputDescriptor()
{
    return device_ != nullptr ? device_->getFd() : -1;
}

void FdProtocolClient::continueOutput()
{
    size_t before = 0;
    size_t after = 0;
    {
        ScopedLock hold(writeLock_);
        before = backlog_.size();
        if (device_ != nullptr) {
            flushBacklog();
        }
        after = backlog_.size();
        noteUnsentOutput(after);
    }
    outputDrained(before, after);
}

void FdProtocolClient::endConversation()
{
    ScopedLock hold(writeLock_);
    backlog_.clear();
    noteUnsentOutput(0);
}

void FdProtocolClient::requestsResumed()
{
    if (FdProtocolClientServerThread* reader = reader_.load()) {
        reader->wake();
    }
}
