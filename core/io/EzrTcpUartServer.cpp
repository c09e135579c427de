#include "io/EzrTcpUartServer.hpp"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <thread>

#include "Lock/ScopedLock.hpp"
#include "Log/Log.hpp"
#include "Log/LogPool.hpp"
#include "boardlink/ByteRingBuffer.hpp"

namespace {

void pause(uint32_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

EzrTcpUartServer::TcpUartClientAcceptor::TcpUartClientAcceptor(uint16_t port, Log* log) : log_(log)
{
    if (listen(port, nullptr) != 0) {
        std::printf("Bind failed on port %u\n", static_cast<unsigned>(port));
        std::fflush(stdout);
    }
}

TcpClientHandler* EzrTcpUartServer::TcpUartClientAcceptor::createClientHandler()
{
    TcpStream* stream = accept();
    if (stream == nullptr) {
        return nullptr;
    }
    auto* handler = new (std::nothrow) TcpUartClientHandler(stream, log_);
    if (handler == nullptr) {
        delete stream;
    }
    return handler;
}

EzrTcpUartServer::TcpUartClientHandler::TcpUartClientHandler(TcpStream* stream, Log* log)
    : TcpClientHandler(stream), log_(log),
      buffer_(static_cast<uint8_t*>(std::aligned_alloc(ringSize, ringSize)))
{
    // Without a buffer the ring is unusable: every chunk from the board is then dropped.
    ring_ = std::make_unique<ByteRingBuffer>(buffer_, buffer_ != nullptr ? ringLog2Size : 0);
    EzrIoPortUart::setPortDataReceiver(this);
}

EzrTcpUartServer::TcpUartClientHandler::~TcpUartClientHandler()
{
    // No receive can be under way or follow once this returns.
    EzrIoPortUart::clearPortDataReceiver(this);
    ring_.reset();
    std::free(buffer_);
}

void EzrTcpUartServer::TcpUartClientHandler::handleIncomingData()
{
    TcpStream* stream = getStream();
    if (stream == nullptr || stream->bytesAvailable() <= 0) {
        return;
    }
    // Without room on the board the bytes wait in the socket, and TCP holds the client back.
    if (!EzrIoPortUart::reserveActivePortFifoSpace(chunkSize)) {
        pause(retryDelayMs);
        return;
    }
    unsigned char chunk[chunkSize];
    const int n = stream->read(chunk, sizeof chunk);
    if (n < 0) {
        std::fprintf(stderr, "Stream read failed: %d\n", n);
        std::fflush(stderr);
        return;
    }
    if (n == 0) {
        std::fprintf(stderr, "Stream length empty\n");
        std::fflush(stderr);
        return;
    }
    for (uint32_t attempt = 0; attempt < sendAttempts; ++attempt) {
        if (EzrIoPortUart::sendToActivePort(chunk, static_cast<unsigned>(n))) {
            return;
        }
        if (attempt == sendAttempts - 1) {
            std::fprintf(stderr, "SendToActivePort may be failed. #%u\n", attempt);
            std::fflush(stderr);
        }
        pause(retryDelayMs);
    }
}

void EzrTcpUartServer::TcpUartClientHandler::poll()
{
    TcpStream* stream = getStream();
    uint32_t droppedBytes = 0;
    uint32_t droppedChunks = 0;
    {
        ScopedLock hold(ringLock_);
        droppedBytes = droppedBytes_;
        droppedChunks = droppedChunks_;
        droppedBytes_ = 0;
        droppedChunks_ = 0;
    }
    if (droppedChunks != 0) {
        log_->log(2, "TCP", droppedBytes,
                  "TCP-to-UART: %u bytes in %u chunks from the UART dropped, client ring full", droppedBytes,
                  droppedChunks);
    }
    if (stream == nullptr || stream->getFd() < 0) {
        return;
    }
    // The whole ring each pass; the socket write never blocks and happens outside the ring
    // lock, so a client that stops reading holds up neither this thread nor the I/O thread.
    for (;;) {
        uint8_t chunk[4096];
        uint32_t n = 0;
        {
            ScopedLock hold(ringLock_);
            n = ring_->peek(chunk, sizeof chunk);
        }
        if (n == 0) {
            return;
        }
        const ssize_t sent = ::send(stream->getFd(), chunk, n, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent <= 0) {
            return; // the client's window is full (or it went away): the rest waits
        }
        {
            ScopedLock hold(ringLock_);
            ring_->consume(static_cast<uint32_t>(sent));
        }
        if (static_cast<uint32_t>(sent) < n) {
            return;
        }
    }
}

void EzrTcpUartServer::TcpUartClientHandler::receive(const unsigned char* data, unsigned length)
{
    ScopedLock hold(ringLock_);
    if (ring_->writeAndCommit(data, length, true) != length) {
        droppedBytes_ += length;
        droppedChunks_ += 1;
    }
}

EzrTcpUartServer::EzrTcpUartServer(uint16_t port, Log* log)
    : TcpServerThread("TcpUartServer", selectTimeoutMs),
      acceptor_(std::make_unique<TcpUartClientAcceptor>(port, log != nullptr ? log : getCoreLog()))
{
    (void)addListener(acceptor_.get(), 1);
}

EzrTcpUartServer::~EzrTcpUartServer()
{
    // The client goes before the acceptor, and before the base clears its lists.
    (void)removeListener(acceptor_.get());
    acceptor_.reset();
}

uint16_t EzrTcpUartServer::boundPort() const
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (acceptor_->getFd() < 0 ||
        getsockname(acceptor_->getFd(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return 0;
    }
    return ntohs(address.sin_port);
}
