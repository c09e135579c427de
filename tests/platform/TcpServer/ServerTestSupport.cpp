#include "ServerTestSupport.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

EchoHandler::EchoHandler(TcpStream* stream, std::shared_ptr<HandlerProbe> probe,
                         const std::function<void()>* onPoll)
    : TcpClientHandler(stream), probe_(std::move(probe)), onPoll_(onPoll)
{
    if (stream != nullptr) {
        probe_->fd = stream->getFd();
        probe_->closeOnExec = isCloseOnExec(stream->getFd());
    }
}

EchoHandler::~EchoHandler()
{
    probe_->pollsWhenDeleted = probe_->polls.load();
    probe_->deleted = true;
}

void EchoHandler::handleIncomingData()
{
    ++probe_->reads;
    char buffer[4096];
    const int n = getStream()->read(buffer, sizeof buffer);
    if (n <= 0) {
        return;
    }
    {
        std::lock_guard<std::mutex> hold(probe_->mutex);
        probe_->received.append(buffer, static_cast<size_t>(n));
    }
    getStream()->writeAll(buffer, static_cast<size_t>(n));
}

void EchoHandler::poll()
{
    ++probe_->polls;
    if (onPoll_ != nullptr && *onPoll_) {
        (*onPoll_)();
    }
}

TcpClientHandler* EchoAcceptor::createClientHandler()
{
    TcpStream* stream = accept();
    if (stream == nullptr) {
        return nullptr;
    }
    auto probe = std::make_shared<HandlerProbe>();
    {
        std::lock_guard<std::mutex> hold(mutex_);
        probes_.push_back(probe);
    }
    return new EchoHandler(stream, probe, &onPoll);
}

std::shared_ptr<HandlerProbe> EchoAcceptor::probe(size_t n)
{
    std::lock_guard<std::mutex> hold(mutex_);
    return n < probes_.size() ? probes_[n] : nullptr;
}

size_t EchoAcceptor::accepted()
{
    std::lock_guard<std::mutex> hold(mutex_);
    return probes_.size();
}

uint16_t boundPort(int fd)
{
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return 0;
    }
    return ntohs(address.sin_port);
}

uint16_t listenEphemeral(TcpListener& listener)
{
    if (listener.listen(0, nullptr) != 0) {
        return 0;
    }
    return boundPort(listener.getFd());
}

int connectLoopback(uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

std::string readFor(int fd, size_t length, int timeoutMs)
{
    std::string text;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (text.size() < length) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd wait{fd, POLLIN, 0};
        const int ready = ::poll(&wait, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            break;
        }
        char buffer[4096];
        const ssize_t n = read(fd, buffer, std::min(sizeof buffer, length - text.size()));
        if (n <= 0) {
            break;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

bool closedByPeer(int fd, int timeoutMs)
{
    pollfd wait{fd, POLLIN, 0};
    if (::poll(&wait, 1, timeoutMs) != 1) {
        return false;
    }
    char byte = 0;
    return read(fd, &byte, 1) <= 0;
}

bool echoes(int fd, const std::string& text)
{
    if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        return false;
    }
    return readFor(fd, text.size()) == text;
}

bool isCloseOnExec(int fd)
{
    const int flags = fcntl(fd, F_GETFD);
    return flags >= 0 && (flags & FD_CLOEXEC) != 0;
}

void Gate::arm()
{
    std::lock_guard<std::mutex> hold(mutex_);
    armed_ = true;
}

void Gate::pass()
{
    std::unique_lock<std::mutex> hold(mutex_);
    if (!armed_) {
        return;
    }
    held_ = true;
    changed_.notify_all();
    changed_.wait(hold, [this] { return !armed_; });
    held_ = false;
}

bool Gate::waitHeld(int timeoutMs)
{
    std::unique_lock<std::mutex> hold(mutex_);
    return changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [this] { return held_; });
}

void Gate::release()
{
    std::lock_guard<std::mutex> hold(mutex_);
    armed_ = false;
    changed_.notify_all();
}

LoopbackPair connectPair(TcpListener& listener, uint16_t port)
{
    LoopbackPair pair;
    pair.client = connectLoopback(port);
    if (pair.client >= 0) {
        pair.stream = listener.accept();
    }
    return pair;
}
