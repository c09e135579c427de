#include "protocols/clients/FdProtocolClient.hpp"

#include <atomic>
#include <cerrno>
#include <cstring>

#include "FileDescriptor/FileDescriptor.hpp"
#include "Log/LogPool.hpp"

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
    // One byte short of the buffer, so the text always ends in a NUL.
    const int n = device_ != nullptr ? device_->read(buffer, receiveBufferSize - 1) : -1;
    if (n < 0) {
        // "Serial" for both kinds: the reading side does not tell them apart.
        log()->log(3, "Serial", static_cast<uint32_t>(errno), "Read error");
    } else if (CommandBufferInterface* framer = getCommandBuffer()) {
        // The framer sees the text up to the first NUL: a HID report's zero padding ends it.
        framer->append(buffer);
    }
    std::memset(buffer, 0, receiveBufferSize);
}

void FdProtocolClient::sendResponse()
{
    writeResponse("Serial");
}

void FdProtocolClient::writeResponse(const char* source)
{
    String& response = getResponse();
    // An empty answer (a notification a formatter left empty) has nothing to write and did not
    // fail.
    if (response.length() > 0) {
        const int written = device_ != nullptr ? device_->writeAll(response.c_str(), response.length()) : -1;
        if (written < 1) {
            log()->log(3, source, static_cast<uint32_t>(errno), "Write error");
        }
    }
    response.clear();
}
