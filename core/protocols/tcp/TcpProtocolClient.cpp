#include "protocols/tcp/TcpProtocolClient.hpp"

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "Lock/ScopedLock.hpp"
#include "Log/Log.hpp"
#include "Log/LogPool.hpp"
#include "MonotonicTimer/MonotonicTimer.hpp"
#include "protocols/dispatch/MessageCoordinatorInterface.hpp"
#include "protocols/tcp/Utf8Text.hpp"

namespace {

constexpr char kSource[] = "TCP";
constexpr char kBadRequest[] = "HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
constexpr char kForbidden[] = "HTTP/1.1 403 Forbidden\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
// Room for a close frame with its two-byte status.
constexpr size_t kCloseFrameSize = 8;
// Logged origins are cut, so a line stays within the log's limit.
constexpr int kLoggedOriginLength = 96;

// Sends without blocking until the socket takes no more: the bytes sent, or -1 when the
// connection failed.
ssize_t sendAvailable(int fd, const char* bytes, size_t length)
{
    size_t sent = 0;
    while (sent < length) {
        const ssize_t n = ::send(fd, bytes + sent, length - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) { // EWOULDBLOCK is the same number here
            break;
        } else {
            return -1;
        }
    }
    return static_cast<ssize_t>(sent);
}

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
    if (const uint32_t dropped = answersDropped_.load(); dropped > 0) {
        log_->log(3, kSource, dropped, "%u answers could not be sent to %s", dropped, peer_);
    }
    log_->log(1, kSource, static_cast<uint32_t>(getProtocolType()), "Connection close %s", peer_);
    if (live_) {
        live_->fetch_sub(1);
    }
    if (MessageCoordinatorInterface* coordinator = getCoordinator()) {
        coordinator->unregisterClient(this);
    }
}

void TcpProtocolClient::countIn(std::shared_ptr<std::atomic<uint32_t>> live)
{
    live_ = std::move(live);
    if (live_) {
        live_->fetch_add(1);
    }
}

bool TcpProtocolClient::isDisconnected()
{
    TcpStream* stream = getStream();
    // A reset peer may leave a burst behind that would otherwise run long after it went: a
    // client that sent its fill and waits to be read again learns it only here.
    if (stream == nullptr || stream->hasEnded()) {
        notePeerGone();
    }
    // Answers still to come keep the client, even when its peer has gone.
    if (getPendingCount() > 0) {
        return false;
    }
    // Nothing more is owed to a gone peer, whose connection may even be open still (a send met
    // an unreachable host).
    if (peerGone_.load()) {
        noteAbandonedOutput();
        return true;
    }
    // Answers the kernel has not taken yet are owed too. A peer that stops reading them is
    // ended by the kernel's user time-out.
    const bool owed = !cutOff_.load() && getUnsentOutput() > 0;
    if (TcpClientHandler::isDisconnected()) {
        // A peer that closed only its sending side is still owed the answers to what it sent
        // last; the state is read first, so no byte can come in behind this look.
        if (!closing_ && !cutOff_.load() && stream->bytesAvailable() > 0) {
            return false;
        }
        if (owed) {
            return false;
        }
        noteAbandonedOutput();
        return true;
    }
    if (!isCloseRequested()) {
        return false;
    }
    if (closeReplyDue_) {
        // Behind every answer still waiting: the close reply is the last thing sent.
        closeReplyDue_ = false;
        uint8_t frame[kCloseFrameSize];
        const int64_t length = webSocket_.encodeCloseReply(frame, sizeof(frame));
        if (length > 0) {
            writeToStream(frame, static_cast<size_t>(length));
        }
    }
    return cutOff_.load() || getUnsentOutput() == 0;
}

void TcpProtocolClient::handleIncomingData()
{
    TcpStream* stream = getStream();
    if (stream == nullptr) {
        return;
    }
    if (cutOff_.load()) {
        return;
    }
    if (peerGone_.load()) {
        // What a gone peer left unread is nobody's any more; the close drops the rest.
        discardInput();
        return;
    }
    if (closing_) {
        discardInput();
        return;
    }
    if (!isAcceptingRequests()) {
        return; // read once answers have gone out
    }
    char* buffer = getReceiveBuffer();
    if (fill_ >= readLimit) {
        requestClose();
        discardInput();
        return;
    }
    const int count = stream->read(buffer + fill_, readLimit - fill_);
    if (count < 0) {
        const int error = errno;
        if (error == ETIMEDOUT) {
            peerTimedOut_ = true;
        }
        log_->log(3, kSource, 0, "Reading stream failed");
        if (error == ECONNRESET || error == ETIMEDOUT) {
            notePeerGone();
        }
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
            framer->append(buffer, fill_);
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
    const WebSocketState detected = webSocket_.parseRequest(buffer, fill_);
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
    size_t textLength = 0;
    const int64_t consumed = webSocket_.decodeFrames(reinterpret_cast<const uint8_t*>(buffer), fill_, text,
                                                     sizeof(text), &textLength);
    if (consumed > 0) {
        // Keep the start of the next frame.
        std::memmove(buffer, buffer + consumed, fill_ - static_cast<uint32_t>(consumed));
        fill_ -= static_cast<uint32_t>(consumed);
        buffer[fill_] = '\0';
        if (CommandBufferInterface* framer = getCommandBuffer()) {
            framer->append(text, textLength);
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

bool TcpProtocolClient::wantsInput()
{
    // An ended connection stays readable: in the set it would wake every pass for nothing.
    if (cutOff_.load() || peerGone_.load()) {
        return false;
    }
    if (!closing_ && !isAcceptingRequests()) {
        return false;
    }
    // So does a peer that closed its sending side once its last byte is read, while answers are
    // still to come or still to be sent: nothing more can come. With none left, its end wakes
    // the pass that removes it. Asked last: the socket calls are for clients that would be read.
    const TcpStream* stream = getStream();
    return stream == nullptr || (getPendingCount() == 0 && getUnsentOutput() == 0) ||
           stream->bytesAvailable() != 0 || !stream->isDisconnected();
}

void TcpProtocolClient::requestsResumed()
{
    wakeServer();
}

void TcpProtocolClient::requestsSettled()
{
    wakeServerIfFinished();
}

bool TcpProtocolClient::hasPeerGone()
{
    if (peerGone_.load()) {
        return true;
    }
    // A peer that sent FIN may have closed only its sending side (still owed every answer) or
    // closed whole: the first answer written to it then brings a reset, which on the local
    // host has come back before the write returns.
    const TcpStream* stream = getStream();
    if (stream != nullptr && !stream->hasEnded()) {
        return false;
    }
    notePeerGone();
    return true;
}

void TcpProtocolClient::wakeServerIfFinished()
{
    // The last answer may go out on the coordinator's thread, which wakes nothing: the server
    // would hold the place until its next time-out.
    if (getUnsentOutput() != 0 || getPendingCount() != 0) {
        return;
    }
    const TcpStream* stream = getStream();
    if (peerGone_.load() || isCloseRequested() || stream == nullptr || stream->isDisconnected()) {
        wakeServer();
    }
}

void TcpProtocolClient::poll()
{
    continueOutput();
    if (TcpStream* stream = getStream()) {
        noteKernelQueue(stream->getFd());
    }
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
            // Values are the device's bytes, not always UTF-8; a text frame must be.
            std::string cleaned;
            const char* text = response.c_str();
            size_t textLength = response.length();
            if (!isWellFormedUtf8(text, textLength)) {
                cleaned = toWellFormedUtf8(text, textLength);
                text = cleaned.data();
                textLength = cleaned.size();
            }
            uint8_t frame[frameBufferSize];
            const int64_t length = webSocket_.encodeTextFrame(text, textLength, frame, sizeof(frame));
            result =
                length < 0 ? -1 : writeToStream(frame, static_cast<size_t>(length), isResponseAnAnswer());
        }
    } else if (mode == WebSocketState::Plain) {
        result = writeToStream(response.c_str(), response.length(), isResponseAnAnswer());
    } else if (!invalidStateLogged_.exchange(true)) {
        log_->log(3, kSource, static_cast<uint32_t>(mode), "Sending response in invalid WebSocket state");
    }
    if (result < 0) {
        answersDropped_.fetch_add(1);
        logSendFailure(result, errno);
    }
    response.clear();
}

void TcpProtocolClient::logSendFailure(int result, int error)
{
    // Once per connection: a peer that has gone fails every answer still queued for it; the
    // count is logged when the connection ends.
    if (!sendFailureLogged_.exchange(true)) {
        log_->log(3, kSource, static_cast<uint32_t>(result), "Sending response failed: %d", error);
    }
}

void TcpProtocolClient::logCutOff(size_t unsent)
{
    if (!cutOffLogged_.exchange(true)) {
        log_->log(2, kSource, static_cast<uint32_t>(getProtocolType()),
                  "Client %s does not read its answers: %zu bytes unsent, disconnected", peer_, unsent);
    }
}

void TcpProtocolClient::noteAbandonedOutput()
{
    // The kernel ends a connection whose peer acknowledges nothing for the stream's user
    // time-out, which a peer that does not read and has let its window close reaches first.
    int error = 0;
    socklen_t length = sizeof(error);
    TcpStream* stream = getStream();
    if (stream != nullptr && getsockopt(stream->getFd(), SOL_SOCKET, SO_ERROR, &error, &length) == 0 &&
        error == ETIMEDOUT) {
        peerTimedOut_ = true;
    }
    ScopedLock hold(writeLock_);
    if (peerTimedOut_.load() && stream != nullptr) {
        noteKernelQueue(stream->getFd()); // answers that all went to the kernel were never counted
    }
    const size_t unsent = std::max(unsentAtTimeOut_, backlog_.size() + queuedInKernel_.load());
    if (peerTimedOut_.load() && unsent > 0) {
        logCutOff(unsent);
    }
}

void TcpProtocolClient::noteFailedSend(int fd, size_t waiting)
{
    const int error = errno; // the caller logs it
    // A send may be first to learn that the kernel ended the connection, and takes the error
    // with it: the disconnect would no longer see why.
    if (error == ETIMEDOUT && !peerTimedOut_.exchange(true)) {
        // Read now: what was last counted misses answers that the kernel took whole. A peer
        // that went away idle left nothing unacknowledged, and is no peer that does not read.
        noteKernelQueue(fd);
        unsentAtTimeOut_ = waiting + queuedInKernel_.load();
    }
    if (error == EPIPE || error == ECONNRESET || error == ETIMEDOUT || error == ENETUNREACH ||
        error == EHOSTUNREACH) {
        notePeerGone();
    }
    errno = error;
}

void TcpProtocolClient::notePeerGone()
{
    if (peerGone_.exchange(true)) {
        return;
    }
    const size_t dropped = dropHeldRequests();
    if (dropped > 0) {
        log_->log(2, kSource, static_cast<uint32_t>(dropped), "Client %s has gone: %zu requests dropped",
                  peer_, dropped);
    }
}

int TcpProtocolClient::writeToStream(const void* bytes, size_t length, bool requested)
{
    TcpStream* stream = getStream();
    if (stream == nullptr) {
        return -1;
    }
    ScopedLock hold(writeLock_);
    if (cutOff_.load()) {
        return static_cast<int>(length); // nobody reads it any more
    }
    if (!requested && isCloseRequested()) {
        // A client on its way out is owed its answers only: a WebSocket close reply, queued
        // behind them, must be the last frame it gets.
        return static_cast<int>(length);
    }
    const char* rest = static_cast<const char*>(bytes);
    size_t left = length;
    if (backlog_.empty()) {
        const ssize_t sent = sendAvailable(stream->getFd(), rest, left);
        if (sent < 0) {
            noteFailedSend(stream->getFd(), 0);
            return -1;
        }
        rest += sent;
        left -= static_cast<size_t>(sent);
        if (left > 0) {
            noteKernelQueue(stream->getFd());
        }
    }
    if (left > 0) {
        backlog_.append(rest, left, requested);
        noteUnsentOutput(backlog_.size());
        // Answers are bounded by the requests held back while the backlog is long; only
        // output the client did not ask for can pile up without end, so only that counts.
        if (!requested && backlog_.unrequestedSize() > backlogLimit) {
            cutOff();
        }
    }
    return static_cast<int>(length);
}

int TcpProtocolClient::flushBacklog()
{
    TcpStream* stream = getStream();
    if (stream == nullptr || backlog_.empty()) {
        return 0;
    }
    const ssize_t sent = sendAvailable(stream->getFd(), backlog_.data(), backlog_.size());
    if (sent < 0) {
        noteFailedSend(stream->getFd(), backlog_.size());
        backlog_.clear();
        noteUnsentOutput(backlog_.size());
        return -1;
    }
    backlog_.consume(static_cast<size_t>(sent));
    noteUnsentOutput(backlog_.size());
    noteKernelQueue(stream->getFd());
    return 0;
}

void TcpProtocolClient::noteKernelQueue(int fd)
{
    int queued = 0;
    if (ioctl(fd, SIOCOUTQ, &queued) == 0 && queued >= 0) {
        queuedInKernel_.store(static_cast<size_t>(queued));
    }
}

void TcpProtocolClient::cutOff()
{
    logCutOff(backlog_.size());
    backlog_.clear();
    noteUnsentOutput(backlog_.size());
    cutOff_.store(true);
    // What the kernel still holds for it is dropped at the close, with a reset.
    if (TcpStream* stream = getStream()) {
        const linger abort{1, 0};
        setsockopt(stream->getFd(), SOL_SOCKET, SO_LINGER, &abort, sizeof(abort));
    }
    dropHeldRequests();
    setCloseRequested(true);
}

bool TcpProtocolClient::hasUnsentOutput()
{
    ScopedLock hold(writeLock_);
    return !backlog_.empty();
}

int TcpProtocolClient::getOutputDescriptor()
{
    TcpStream* stream = getStream();
    return stream != nullptr ? stream->getFd() : -1;
}

void TcpProtocolClient::continueOutput()
{
    size_t before = 0;
    size_t after = 0;
    {
        ScopedLock hold(writeLock_);
        before = backlog_.size();
        if (before == 0) {
            return;
        }
        if (flushBacklog() < 0) {
            logSendFailure(-1, errno);
        }
        after = backlog_.size();
    }
    outputDrained(before, after);
    if (after == 0) {
        wakeServerIfFinished();
    }
}
