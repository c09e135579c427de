#include "ExternalProcess/ExternalProcess.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "FileDescriptor/FileDescriptor.hpp"
#include "Log/LogPool.hpp"
#include "System/RootPath.hpp"

namespace {

constexpr const char* kSource = "ExternalProcess";
constexpr int kLevelNotice = 1;
constexpr int kLevelError = 3;
constexpr size_t kCommandTextSize = 1024;
constexpr int kExecFailedStatus = 1;

// The first shown arguments, each followed by one space, cut at size - 1 characters.
void describeArguments(char* const arguments[], size_t shown, char* text, size_t size)
{
    size_t used = 0;
    for (size_t i = 0; i < shown && arguments[i] != nullptr && used + 1 < size; ++i) {
        for (const char* c = arguments[i]; *c != '\0' && used + 1 < size; ++c) {
            text[used++] = *c;
        }
        if (used + 1 < size) {
            text[used++] = ' ';
        }
    }
    text[used] = '\0';
}

// Overwrites the text's bytes before it is released: it may hold a password.
void wipe(std::string& text)
{
    if (!text.empty()) {
        ::explicit_bzero(text.data(), text.size());
    }
    text.clear();
}

// Writes all of bytes to the child's end of the input socket; a child that ends without
// reading gives EPIPE, never SIGPIPE.
void feed(int fd, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        sent += static_cast<size_t>(n);
    }
}

const char* errorText(int error, char* buffer, size_t size)
{
    return strerror_r(error, buffer, size);
}

// Runs in the forked child of a threaded process: only async-signal-safe calls from here on,
// everything it needs was prepared before the fork. Never returns.
[[noreturn]] void execChild(const char* path, char* const arguments[], int reportFd, int inputFd,
                            const std::string& failureText)
{
    // dup2 clears close-on-exec on the copy, so the program keeps its standard input.
    if (inputFd >= 0 && ::dup2(inputFd, STDIN_FILENO) < 0) {
        const int error = errno;
        if (::write(reportFd, &error, sizeof(error)) < 0) {
            // Nothing left to tell it with.
        }
        ::_exit(kExecFailedStatus);
    }
    ::execv(path, arguments);
    const int error = errno;
    // The parent logs the failure from this number; the text is for a console that watches.
    if (::write(reportFd, &error, sizeof(error)) < 0) {
        // Nothing left to tell it with.
    }
    if (::write(STDERR_FILENO, failureText.data(), failureText.size()) < 0) {
        // Standard error is gone; the exit status still tells.
    }
    // No exit handlers: they belong to the daemon and would run in its copy.
    ::_exit(kExecFailedStatus);
}

} // namespace

ExternalProcess::ExternalProcess() : log_(getCoreLog())
{
}

ExternalProcess::ExternalProcess(Log* log) : log_(log)
{
}

ExternalProcess::~ExternalProcess()
{
    wipe(input_);
}

void ExternalProcess::setStandardInput(const std::string& bytes)
{
    wipe(input_);
    input_ = bytes;
    feedInput_ = true;
}

int ExternalProcess::start(const char* path, char* const arguments[])
{
    return start(path, arguments, SIZE_MAX);
}

int ExternalProcess::start(const char* path, char* const arguments[], size_t secretFrom)
{
    if (path == nullptr || arguments == nullptr) {
        errno = EINVAL;
        return -1;
    }
    char commandText[kCommandTextSize];
    describeArguments(arguments, secretFrom, commandText, sizeof(commandText));
    log_->log(kLevelNotice, kSource, 0, "Executing command: %s %s", path, commandText);

    // Everything the child touches is built here: it may not allocate after the fork.
    const std::string resolved = resolvePath(path);
    const std::string failureText = std::string("exec() ") + path + " failed\n";
    char errorBuffer[128];

    // The child reports a failed exec through this pipe; a successful exec closes it empty.
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        const int error = errno;
        log_->log(kLevelError, kSource, static_cast<uint32_t>(error), "pipe() %s failed with error: %s", path,
                  errorText(error, errorBuffer, sizeof(errorBuffer)));
        wipe(input_);
        feedInput_ = false;
        errno = error;
        return -1;
    }
    FileDescriptorReadWrite readEnd(ends[0]);
    FileDescriptor writeEnd(ends[1]);

    // Standard input through a socket pair rather than a pipe, so that feeding a child that
    // has already ended cannot raise SIGPIPE in the daemon.
    const bool feedInput = feedInput_;
    feedInput_ = false;
    int inputEnds[2] = {-1, -1};
    if (feedInput && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, inputEnds) != 0) {
        const int error = errno;
        log_->log(kLevelError, kSource, static_cast<uint32_t>(error), "socketpair() %s failed with error: %s",
                  path, errorText(error, errorBuffer, sizeof(errorBuffer)));
        wipe(input_);
        errno = error;
        return -1;
    }
    FileDescriptor inputParent(inputEnds[0]);
    FileDescriptor inputChild(inputEnds[1]);

    const pid_t pid = ::fork();
    if (pid < 0) {
        const int error = errno;
        log_->log(kLevelError, kSource, static_cast<uint32_t>(error), "fork() %s failed with error: %s", path,
                  errorText(error, errorBuffer, sizeof(errorBuffer)));
        wipe(input_);
        errno = error;
        return -1;
    }
    if (pid == 0) {
        execChild(resolved.c_str(), arguments, ends[1], inputEnds[1], failureText);
    }

    pid_ = pid;
    unreaped_ = true;
    // Our copy of the write end must go, or the read below would wait for the child to end.
    // Linux releases the number even when close reports an error: never close it twice.
    if (writeEnd.close() != 0) {
        writeEnd.reset();
    }
    int childError = 0;
    if (readEnd.readAll(&childError, sizeof(childError)) == static_cast<int>(sizeof(childError))) {
        log_->log(kLevelError, kSource, static_cast<uint32_t>(childError), "exec() %s failed with error: %s",
                  path, errorText(childError, errorBuffer, sizeof(errorBuffer)));
    }
    if (feedInput) {
        if (inputChild.close() != 0) {
            inputChild.reset();
        }
        feed(inputEnds[0], input_);
        // End of file for the child once it has read the bytes.
        if (inputParent.close() != 0) {
            inputParent.reset();
        }
    }
    wipe(input_);
    return 0;
}

int ExternalProcess::wait()
{
    if (!unreaped_) {
        errno = ECHILD;
        return -1;
    }
    status_ = 0;
    int status = 0;
    pid_t result;
    do {
        result = ::waitpid(pid_, &status, 0);
    } while (result < 0 && errno == EINTR);
    if (result < 0) {
        if (errno == ECHILD) {
            unreaped_ = false;
        }
        return -1;
    }
    status_ = status;
    unreaped_ = false;
    return 0;
}

bool ExternalProcess::hasExited()
{
    if (!unreaped_) {
        return true;
    }
    status_ = 0;
    int status = 0;
    const pid_t result = ::waitpid(pid_, &status, WNOHANG);
    if (result == 0) {
        return false;
    }
    if (result > 0) {
        status_ = status;
        unreaped_ = false;
    } else if (errno == ECHILD) {
        unreaped_ = false;
    }
    return true;
}

int ExternalProcess::getExitCode() const
{
    if (WIFSIGNALED(status_)) {
        return 128 + WTERMSIG(status_);
    }
    return WEXITSTATUS(status_);
}

int ExternalProcess::kill(uint8_t signal)
{
    if (!unreaped_) {
        errno = ESRCH;
        return -1;
    }
    return ::kill(pid_, signal);
}
