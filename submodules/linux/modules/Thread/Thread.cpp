#include "Thread/Thread.hpp"

#include <execinfo.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "Lock/ScopedLock.hpp"
#include "MonotonicTimer/MonotonicTimer.hpp"
#include "Thread/StackReport.hpp"
#include "Thread/ThreadRegistry.hpp"
#include "Thread/WatchdogTimer.hpp"

namespace {

constexpr int kMaxFrames = 32;
constexpr useconds_t kStartPollUs = 100;
constexpr uint32_t kDumpWaitMs = 100;

// The stack of the current thread, recorded by threadEntry: the SIGUSR2 handler may not call
// pthread_getattr_np (it allocates and locks). Initial-exec so that reading them in the
// handler never goes through the lazy TLS allocator. Zero on threads we did not start.
thread_local uintptr_t stackTop __attribute__((tls_model("initial-exec"))) = 0;
thread_local long stackSize __attribute__((tls_model("initial-exec"))) = 0;
// The object whose body runs on this thread.
thread_local Thread* currentThread = nullptr;

void recordStack()
{
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) {
        return;
    }
    void* base = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attributes, &base, &size) == 0) {
        stackTop = reinterpret_cast<uintptr_t>(base) + size;
        stackSize = static_cast<long>(size);
    }
    pthread_attr_destroy(&attributes);
}

// write(2) until done; for the signal handler, so no stdio and no descriptor table.
void writeOut(const char* text, size_t length)
{
    while (length > 0) {
        const ssize_t n = write(STDOUT_FILENO, text, length);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        text += n;
        length -= static_cast<size_t>(n);
    }
}

} // namespace

Thread::Thread(const char* name) : Thread(name, nullptr)
{
}

Thread::Thread(const char* name, WatchdogTimer* watchdog) : watchdog_(watchdog)
{
    std::memset(name_, 0, sizeof name_);
    if (name != nullptr) {
        std::strncpy(name_, name, kNameSize - 1);
    }
    ThreadRegistry::getInstance()->add(this);
}

Thread::~Thread()
{
    {
        // A body still running (or created and about to run) would go on with a destroyed
        // object: owners stop their threads first.
        ScopedReadLock hold(stateLock_);
        assert(!running_ && !(joinable_ && !started_.load(std::memory_order_acquire)));
    }
    ThreadRegistry::getInstance()->remove(this);
    // A body that ended by itself is past its last touch of the object: only the join is left.
    joinFinished();
    delete watchdog_;
}

bool Thread::isRunning() const
{
    ScopedReadLock hold(stateLock_);
    return running_;
}

bool Thread::isTimedOut() const
{
    if (watchdog_ == nullptr) {
        return false;
    }
    ScopedReadLock hold(stateLock_);
    return running_ && watchdog_->isExpired();
}

int Thread::start()
{
    const int created = createThread();
    if (created != 0) {
        return created;
    }
    while (!started_.load(std::memory_order_acquire)) {
        usleep(kStartPollUs);
    }
    return 0;
}

int Thread::startNoWait()
{
    return createThread();
}

int Thread::createThread()
{
    if (isRunning()) {
        return -1;
    }
    {
        // Created by startNoWait and not started yet: it is about to run.
        ScopedReadLock hold(stateLock_);
        if (joinable_ && !started_.load(std::memory_order_acquire)) {
            return -1;
        }
    }
    joinFinished();

    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        return -1;
    }
    if (pthread_attr_setstacksize(&attributes, kStackSize) != 0) {
        pthread_attr_destroy(&attributes);
        return -1;
    }
    started_.store(false, std::memory_order_release);
    pthread_t handle = 0;
    const int created = pthread_create(&handle, &attributes, &Thread::threadEntry, this);
    pthread_attr_destroy(&attributes);
    if (created != 0) {
        return created;
    }
    ScopedWriteLock hold(stateLock_);
    handle_ = handle;
    joinable_ = true;
    return 0;
}

void Thread::joinFinished()
{
    pthread_t previous = 0;
    {
        ScopedWriteLock hold(stateLock_);
        if (!joinable_) {
            return;
        }
        previous = handle_;
        handle_ = 0;
        joinable_ = false;
    }
    // Its running flag is already clear: at most the rest of one loop pass remains. Joining
    // keeps two bodies from ever running on one object and releases the old stack.
    pthread_join(previous, nullptr);
}

int Thread::stop()
{
    pthread_t handle = 0;
    bool detached = false;
    {
        ScopedWriteLock hold(stateLock_);
        if (!running_) {
            return -1;
        }
        running_ = false;
        detached = !joinable_;
        handle = handle_;
        if (detached) {
            handle_ = 0;
        }
    }
    // Outside the lock: the body reads its flag as soon as its wait ends.
    onStopRequested();
    if (detached) {
        // Nothing to join, as pthread_join would say.
        return EINVAL;
    }
    const int joined = pthread_join(handle, nullptr);
    ScopedWriteLock hold(stateLock_);
    if (joined == 0) {
        joinable_ = false;
        handle_ = 0;
    }
    return joined;
}

int Thread::detach()
{
    ScopedWriteLock hold(stateLock_);
    if (!joinable_) {
        return ESRCH;
    }
    const int detached = pthread_detach(handle_);
    if (detached == 0) {
        joinable_ = false;
    }
    return detached;
}

void Thread::getName(char* buffer, size_t size) const
{
    if (buffer != nullptr && size > 0) {
        std::strncpy(buffer, name_, size);
    }
}

uint32_t Thread::getWatchdogMaxInterval() const
{
    return watchdog_ != nullptr ? watchdog_->getMaxInterval() : 0;
}

void Thread::kickWatchdog()
{
    if (watchdog_ != nullptr) {
        watchdog_->kick();
    }
}

void Thread::grantWatchdog(uint32_t ms)
{
    if (watchdog_ != nullptr) {
        watchdog_->grant(ms);
    }
}

uint32_t Thread::getWatchdogGrantMs() const
{
    return watchdog_ != nullptr ? watchdog_->getGrantedMs() : 0;
}

Thread* Thread::current()
{
    return currentThread;
}

void Thread::grantCurrentThread(uint32_t ms)
{
    if (currentThread != nullptr) {
        currentThread->grantWatchdog(ms);
    }
}

void Thread::setRunning(bool running)
{
    ScopedWriteLock hold(stateLock_);
    running_ = running;
}

void Thread::dumpStack()
{
    {
        // Checked and sent under the lock: a running thread has not been joined, so its
        // handle is still valid.
        ScopedReadLock hold(stateLock_);
        if (!running_ || handle_ == 0) {
            return;
        }
        if (pthread_kill(handle_, SIGUSR2) != 0) {
            return;
        }
    }
    MonotonicTimer::getInstance()->sleep(kDumpWaitMs);
}

void Thread::installStackDumpHandler()
{
    // backtrace() loads libgcc on its first call, which allocates: do that here, never first
    // inside the handler.
    static const bool primed = [] {
        void* frame[1];
        return backtrace(frame, 1) >= 0;
    }();
    (void)primed;

    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = &Thread::stackDumpSignalHandler;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    // The disposition is process-wide and set again by every thread start; a failure only
    // costs the stack dump, and the thread has nobody to report it to.
    sigaction(SIGUSR2, &action, nullptr);
}

void* Thread::threadEntry(void* argument)
{
    Thread* self = static_cast<Thread*>(argument);
    installStackDumpHandler();
    recordStack();
    self->setRunning(true);
    // Cannot fail: the name is at most 15 characters and the thread is our own.
    pthread_setname_np(pthread_self(), self->name_);
    currentThread = self;
    self->started_.store(true, std::memory_order_release);
    self->run();
    currentThread = nullptr;
    self->setRunning(false);
    return nullptr;
}

void Thread::stackDumpSignalHandler(int)
{
    // Only async-signal-safe calls from here on: the interrupted code may hold the
    // allocator's or stdout's lock.
    const int savedErrno = errno;
    volatile char marker = 0;
    const long used = stackSize > 0 ? static_cast<long>(stackTop - reinterpret_cast<uintptr_t>(&marker)) : 0;

    void* frames[kMaxFrames];
    const int frameCount = backtrace(frames, kMaxFrames);

    // What pthread_getname_np does for the calling thread, without its checks.
    char name[kNameSize] = {};
    prctl(PR_GET_NAME, name);

    char head[160];
    const size_t headLength = formatStackReport(head, sizeof head, name, used, stackSize);
    writeOut(head, headLength);
    for (int i = 0; i < frameCount; ++i) {
        writeOut(" |- ", 4);
        // One frame per call: it writes the symbol and its newline straight to the fd.
        backtrace_symbols_fd(&frames[i], 1, STDOUT_FILENO);
    }
    writeOut("\n", 1);
    errno = savedErrno;
}
