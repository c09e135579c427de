#include "protocols/tcp/TcpProtocolClient.hpp"

#include <cerrno>
#include <cstring>

#include "Lock/ScopedLock.hpp"
#include "Log/Log.hpp"
#include "Log/LogPool.hpp"
#include "MonotonicTimer/MonotonicTimer.hpp"
#include "protocols/dispatch/MessageCoordinatorInterface.hpp"

namespace {

constexpr char kSource[] = "TCP";
constexpr char kBadRequest[] = "HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
constexpr char kForbidden[] = "HTTP/1.1 403 Forbidden\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
// Room for a close frame with its two-byte status.
constexpr size_t kCloseFrameSize = 8;
// Logged origins are cut, so a line stays within the log's limit.
constexpr int kLoggedOriginLength = 96;

} // namespace

TcpProtocolClient::TcpProtocolClient(TcpStream* stream, ProtocolType type, const char* name, Log* log,
                                     const Timer* clock)
    : TcpClientHandler(stream), ProtocolClient(type, name), log_(log != nullptr ? log : getCoreLog()),
      clock_(clock != nullptr ? clock : MonotonicTimer::getInstance())
{
    if (stream == nullptr || stream->getPeerAddress().toString(peer_, sizeof(peer_)) < 0) {
        peer_[0] = '\0';
    }
    setConnectionType(ClientConnectionType::Tcp);
    log_->log(1, kSource, static_cast<uint32_t>(type), "Incoming connection from %s", peer_);
    registerWithCoordinator();
}

TcpProtocolClient::~TcpProtocolClient()
{
    log_->log(1, kSource, static_cast<uint32_t>(getProtocolType()), "Connection close %s", peer_);
    if (MessageCoordinatorInterface* coordinator = getCoordinator()) {
        coordinator->unregisterClient(this);
    }
}

bool TcpProtocolClient::isDisconnected()
{
    // Answers still to come keep the client, even when its peer has gone.
    if (getPendingCount() > 0) {
        return false;
    }
    if (TcpClientHandler::isDisconnected()) {
        return true;
    }
    if (!isCloseRequested()) {
        return false;
    }
    if (closeReplyDue_) {
        closeReplyDue_ = false;
        uint8_t frame[kCloseFrameSize];
        const int64_t length = webSocket_.encodeCloseReply(frame, sizeof(frame));
        if (length > 0) {
            writeToStream(frame, static_cast<size_t>(length));
        }
    }
    return true;
}

void TcpProtocolClient::handleIncomingData()
{
    TcpStream* stream = getStream();
    if (stream == nullptr) {
        return;
    }
    if (closing_) {
        discardInput();
        return;
    }
    char* buffer = getReceiveBuffer();
    if (fill_ >= readLimit) {
        requestClose();
        discardInput();
        return;
    }
    const int count = stream->read(buffer + fill_, readLimit - fill_);
    if (count < 0) {
        log_->log(3, kSource, 0, "Reading stream failed");
        return;
    }
    fill_ += static_cast<uint32_t>(count);
    buffer[fill_] = '\0';
    if (mode_.load() == WebSocketState::Undecided && !decideMode()) {
        return;
    }
    switch (mode_.load()) {
    case WebSocketState::Plain:
        if (CommandBufferInterface* framer = getCommandBuffer()) {
            framer->append(buffer);
        }
        fill_ = 0;
        break;
    case WebSocketState::WebSocket:
        passFrames();
        break;
    default:
        break;
    }
}

bool TcpProtocolClient::decideMode()
{
    char* buffer = getReceiveBuffer();
    const WebSocketState detected = webSocket_.parseRequest(buffer, std::strlen(buffer));
    if (detected == WebSocketState::Undecided) {
        if (fill_ >= readLimit) {
            log_->log(2, kSource, 0, "WebSocket handshake does not fit the receive buffer");
            requestClose();
        } else if (fill_ > 0 && !handshakeStarted_) {
            handshakeStarted_ = true;
            handshakeStartMs_ = clock_->getMilliseconds();
        }
        return false;
    }
    if (detected == WebSocketState::Failed) {
        mode_.store(WebSocketState::Failed);
        log_->log(3, kSource, 0, "WebSocket detection failed");
        writeToStream(kBadRequest, sizeof(kBadRequest) - 1);
        requestClose();
        return false;
    }
    if (detected == WebSocketState::WebSocket) {
        if (!webSocket_.isOriginAllowed()) {
            // A page from elsewhere, opened in a browser on the network, must not drive the device.
            mode_.store(WebSocketState::Failed);
            log_->log(2, kSource, 0, "WebSocket origin refused: %.*s", kLoggedOriginLength,
                      webSocket_.getOrigin());
            writeToStream(kForbidden, sizeof(kForbidden) - 1);
            requestClose();
            return false;
        }
        mode_.store(WebSocketState::WebSocket);
        char answer[WebSocket::acceptResponseSize];
        const int length = webSocket_.buildAcceptResponse(answer, sizeof(answer));
        if (length > 0) {
            writeToStream(answer, static_cast<size_t>(length));
        }
        // The client waits for the answer before it sends frames; anything behind the request is dropped.
        fill_ = 0;
        return false;
    }
    mode_.store(WebSocketState::Plain);
    return true;
}

void TcpProtocolClient::passFrames()
{
    char* buffer = getReceiveBuffer();
    char text[receiveBufferSize];
    const int64_t consumed =
        webSocket_.decodeFrames(reinterpret_cast<const uint8_t*>(buffer), fill_, text, sizeof(text));
    if (consumed > 0) {
        // Keep the start of the next frame.
        std::memmove(buffer, buffer + consumed, fill_ - static_cast<uint32_t>(consumed));
        fill_ -= static_cast<uint32_t>(consumed);
        buffer[fill_] = '\0';
        if (CommandBufferInterface* framer = getCommandBuffer()) {
            framer->append(text);
        }
    }
    if (webSocket_.isCloseReceived()) {
        closeReplyDue_ = true;
        requestClose();
    } else if (consumed < 0 && fill_ >= readLimit) {
        log_->log(2, kSource, 0, "WebSocket frame does not fit the receive buffer");
        requestClose();
    }
}

void TcpProtocolClient::poll()
{
    if (!handshakeStarted_ || closing_ || mode_.load() != WebSocketState::Undecided) {
        return;
    }
    if (clock_->getMilliseconds() - handshakeStartMs_ >= handshakeTimeoutMs) {
        log_->log(2, kSource, 0, "WebSocket handshake timed out");
        requestClose();
    }
}

void TcpProtocolClient::requestClose()
{
    closing_ = true;
    fill_ = 0;
    setCloseRequested(true);
}

void TcpProtocolClient::discardInput()
{
    TcpStream* stream = getStream();
    if (stream != nullptr && stream->read(getReceiveBuffer(), readLimit) < 0) {
        log_->log(3, kSource, 0, "Reading stream failed");
    }
}

void TcpProtocolClient::sendResponse()
{
    String& response = getResponse();
    const WebSocketState mode = mode_.load();
    int result = 0;
    if (mode == WebSocketState::WebSocket) {
        // No answer is no frame: an empty message would read as an answer.
        if (response.length() > 0) {
            uint8_t frame[frameBufferSize];
            const int64_t length =
                webSocket_.encodeTextFrame(response.c_str(), response.length(), frame, sizeof(frame));
            result = length < 0 ? -1 : writeToStream(frame, static_cast<size_t>(length));
        }
    } else if (mode == WebSocketState::Plain) {
        result = writeToStream(response.c_str(), response.length());
    } else if (!invalidStateLogged_.exchange(true)) {
        log_->log(3, kSource, static_cast<uint32_t>(mode), "Sending response in invalid WebSocket state");
    }
    if (result < 0) {
        log_->log(3, kSource, static_cast<uint32_t>(result), "Sending response failed: %d", errno);
    }
    response.clear();
}

int TcpProtocolClient::writeToStream(const void* bytes, size_t length)
{
    TcpStream* stream = getStream();
    if (stream == nullptr) {
        return -1;
    }
    ScopedLock hold(writeLock_);
    return stream->writeAll(bytes, length);
}
