/*
 * Implements the test doubles that the server and client-list tests watch from the test thread.
 * EchoHandler writes every chunk it reads straight back to its stream and records reads, polls,
 * its descriptor and its deletion in a HandlerProbe. The probe is held by shared_ptr, so the test
 * can still read it after the server deletes the handler. EchoAcceptor makes one handler per
 * accepted stream and appends its probe under a mutex, in order of arrival. Gate parks the server
 * thread inside a poll until the test releases it.
 */
#include "ServerTestSupport.hpp"

EchoHandler::EchoHandler(TcpStream* stream, std::shared_ptr<HandlerProbe> probe,
                         const std::function<void()>* onPoll)
    : TcpClientHandler(stream), probe_(std::move(probe)), onPoll_(onPoll)
{
    // The stream may be null (the refusal tests pass none); the probe's fd then stays -1.
    if (stream != nullptr) {
        probe_->fd = stream->getFd();
        probe_->closeOnExec = isCloseOnExec(stream->getFd());
    }
}

EchoHandler::~EchoHandler()
{
    // This is stored before deleted, and both atomics use sequentially consistent stores. A test
    // that sees deleted == true therefore also sees the final poll count.
    probe_->pollsWhenDeleted = probe_->polls.load();
    probe_->deleted = true;
}

void EchoHandler::handleIncomingData()
{
    ++probe_->reads;
    char buffer[4096];
    const int n = getStream()->read(buffer, sizeof buffer);
    // On end of stream or a failed read nothing is recorded or echoed, and reads has already been
    // counted.
    if (n <= 0) {
        return;
    }
    {
        // The test thread reads received through text() while the server thread appends, so both
        // sides take the probe's mutex.
        std::lock_guard<std::mutex> hold(probe_->mutex);
        probe_->received.append(buffer, static_cast<size_t>(n));
    }
    getStream()->writeAll(buffer, static_cast<size_t>(n));
}

void EchoHandler::poll()
{
    if (onPoll_ != nullptr && *onPoll_) {
        (*onPoll_)();
    }
    // Counted once the hook is done: a test that arms the hook after seeing a poll counted
    // must not catch that same poll in it.
    ++probe_->polls;
}

bool EchoHandler::isDisconnected()
{
    // finished lets a test mark the handler as done with no socket event to go with it.
    return probe_->finished.load() || TcpClientHandler::isDisconnected();
}

TcpClientHandler* EchoAcceptor::createClientHandler()
{
    TcpStream* stream = accept();
    // When accept yields no stream, no handler and no probe are made, so accepted() does not grow.
    if (stream == nullptr) {
        return nullptr;
    }
    auto probe = std::make_shared<HandlerProbe>();
    // Published only once the handler has filled it in: tests read it as soon as it counts.
    auto* handler = new EchoHandler(stream, probe, &onPoll);
    {
        std::lock_guard<std::mutex> hold(mutex_);
        probes_.push_back(probe);
    }
    return handler;
}

std::shared_ptr<HandlerProbe> EchoAcceptor::probe(size_t n)
{
    std::lock_guard<std::mutex> hold(mutex_);
    // An index past the end gives null instead of failing, so callers must check it before use.
    return n < probes_.size() ? probes_[n] : nullptr;
}

size_t EchoAcceptor::accepted()
{
    std::lock_guard<std::mutex> hold(mutex_);
    return probes_.size();
}

bool echoes(int fd, const std::string& text)
{
    return writeText(fd, text) && readFor(fd, text.size()) == text;
}

void Gate::arm()
{
    std::lock_guard<std::mutex> hold(mutex_);
    armed_ = true;
}

void Gate::pass()
{
    std::unique_lock<std::mutex> hold(mutex_);
    // Unarmed, pass returns at once, so an installed hook costs nothing until a test calls arm().
    if (!armed_) {
        return;
    }
    // held_ is set and waiters are woken before waiting, so waitHeld can tell that the server
    // thread is parked here.
    held_ = true;
    changed_.notify_all();
    changed_.wait(hold, [this] { return !armed_; });
    held_ = false;
}

bool Gate::waitHeld(int timeoutMs)
{
    std::unique_lock<std::mutex> hold(mutex_);
    // Returns false if the server thread has not reached pass() within timeoutMs.
    return changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [this] { return held_; });
}

void Gate::release()
{
    std::lock_guard<std::mutex> hold(mutex_);
    // Clearing armed_ both frees the parked thread and makes later passes return at once until the
    // next arm().
    armed_ = false;
    changed_.notify_all();
}

LoopbackPair connectPair(TcpListener& listener, uint16_t port)
{
    LoopbackPair pair;
    pair.client = connectLoopback(port);
    // The listener's accept is tried only after the connect succeeded; on failure the stream stays
    // null.
    if (pair.client >= 0) {
        pair.stream = listener.accept();
    }
    return pair;
}
