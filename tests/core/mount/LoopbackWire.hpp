/*
 * Connects to a local TCP port and runs a reader thread that polls every 50 ms and passes each
 * received chunk to the channel. The channel's requests are written synchronously on whichever
 * thread issues them. connect() installs the wire into the channel only after the socket is open
 * and the reader runs. disconnect() clears running_, joins the reader, and only then closes the
 * socket; the destructor calls it.
 */
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <thread>

#include "Loopback.hpp"
#include "Qx3TestChannel.hpp"

// A TCP connection to 127.0.0.1 that carries a test channel's requests and hands everything
// it receives to the channel on its own reading thread.
class LoopbackWire {
public:
    explicit LoopbackWire(Qx3TestChannel& channel) : channel_(channel) {}
    ~LoopbackWire() { disconnect(); }
    LoopbackWire(const LoopbackWire&) = delete;
    LoopbackWire& operator=(const LoopbackWire&) = delete;

    // On a failed connect nothing starts and the channel keeps its previous wire. running_ is set
    // before the thread starts so read() does not exit at once.
    bool connect(uint16_t port)
    {
        fd_ = connectLoopback(port);
        if (fd_ < 0) {
            return false;
        }
        running_ = true;
        reader_ = std::thread([this] { read(); });
        channel_.setWire([this](const String& request) { write(request); });
        return true;
    }

    // Joining before close keeps the reader from polling a closed or reused descriptor. A second
    // call finds no joinable thread and fd_ at -1, so it does nothing further.
    void disconnect()
    {
        running_ = false;
        if (reader_.joinable()) {
            reader_.join();
        }
        if (fd_ >= 0) {
            close(fd_);
            fd_ = -1;
        }
    }

private:
    // send() may write only part of the request, so the loop continues from done. MSG_NOSIGNAL
    // turns a closed peer into an error return instead of SIGPIPE. Any other error or a zero
    // return drops the rest of the request silently.
    void write(const String& request)
    {
        size_t done = 0;
        while (done < request.length()) {
            const ssize_t sent = send(fd_, request.c_str() + done, request.length() - done, MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR) {
                continue;
            }
            if (sent <= 0) {
                return;
            }
            done += static_cast<size_t>(sent);
        }
    }

    // The 50 ms poll time-out bounds how long disconnect() waits for the loop to notice running_.
    // At most 4095 bytes are read so a terminator fits. Chunks follow TCP segments, not lines. End
    // of stream or a non-EINTR error ends the thread.
    void read()
    {
        char buffer[4096];
        while (running_) {
            pollfd ready{fd_, POLLIN, 0};
            const int polled = poll(&ready, 1, 50);
            if (polled <= 0) {
                continue;
            }
            const ssize_t got = recv(fd_, buffer, sizeof buffer - 1, 0);
            if (got <= 0) {
                if (got < 0 && errno == EINTR) {
                    continue;
                }
                return;
            }
            buffer[got] = '\0';
            channel_.received(buffer);
        }
    }

    // Held by reference: the channel must outlive the wire and its reader thread.
    Qx3TestChannel& channel_;
    int fd_ = -1;
    std::atomic<bool> running_{false};
    std::thread reader_;
};
