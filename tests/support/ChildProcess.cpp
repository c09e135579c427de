#include "ChildProcess.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// What the child writes first on its report pipe.
constexpr char kReady = '+';
constexpr char kRefused = '-';
// The child's exit code when prepare refused; the report on the pipe is what counts.
constexpr int kRefusedExit = 125;

std::string failure(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

void writeAllTo(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        done += static_cast<size_t>(n);
    }
}

[[noreturn]] void runChild(int report, pid_t parent, const std::function<int()>& body,
                           const std::function<std::string()>& prepare)
{
    // Its own group, for the kill on time-out to reach what it starts; and no life beyond
    // the parent's.
    std::string refusal;
    if (setpgid(0, 0) != 0) {
        refusal = failure("setpgid");
    } else if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
        refusal = failure("prctl(PR_SET_PDEATHSIG)");
    } else if (getppid() != parent) {
        _exit(kRefusedExit); // the parent is gone already
    } else if (prepare) {
        refusal = prepare();
    }
    if (!refusal.empty()) {
        writeAllTo(report, std::string(1, kRefused) + refusal);
        _exit(kRefusedExit);
    }
    writeAllTo(report, std::string(1, kReady));
    close(report);
    const int result = body();
    std::fflush(nullptr);
    _exit(result);
}

int millisecondsUntil(Clock::time_point end)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Reads the child's report until EOF or the deadline. False on time-out.
bool readReport(int fd, Clock::time_point end, std::string& report)
{
    for (;;) {
        pollfd wait{fd, POLLIN, 0};
        const int ready = poll(&wait, 1, millisecondsUntil(end));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready != 1) {
            return false;
        }
        char buffer[512];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return true;
        }
        report.append(buffer, static_cast<size_t>(n));
    }
}

// Waits for the child until the deadline; false when it is still running then.
bool reap(pid_t pid, Clock::time_point end, int& status)
{
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            return true;
        }
        if (done < 0 && errno != EINTR) {
            status = -1;
            return true;
        }
        if (Clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void killGroup(pid_t pid)
{
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
}

} // namespace

std::string ChildOutcome::describe() const
{
    if (exited) {
        return "the child exited with " + std::to_string(exitCode);
    }
    return error;
}

ChildOutcome runInChildProcess(const std::function<int()>& body, int timeoutMs,
                               const std::function<std::string()>& prepare)
{
    ChildOutcome outcome;
    int report[2] = {-1, -1};
    if (pipe2(report, O_CLOEXEC) != 0) {
        outcome.error = failure("pipe2");
        return outcome;
    }
    // Whatever is buffered would otherwise be written twice, by both processes.
    std::fflush(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        close(report[0]);
        runChild(report[1], parent, body, prepare);
    }
    const int forkErrno = errno;
    close(report[1]);
    if (pid < 0) {
        close(report[0]);
        errno = forkErrno;
        outcome.error = failure("fork");
        return outcome;
    }
    // Also here, so that a kill on time-out cannot come before the group exists; losing the
    // race to the child's own call is as good.
    (void)setpgid(pid, pid);

    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string text;
    const bool reported = readReport(report[0], end, text);
    close(report[0]);
    int status = 0;
    if (!reported || !reap(pid, end, status)) {
        killGroup(pid);
        waitpid(pid, &status, 0);
        outcome.error = "the child was killed after " + std::to_string(timeoutMs) + " ms";
        return outcome;
    }
    if (!text.empty() && text[0] == kRefused) {
        outcome.unavailable = true;
        outcome.error = text.substr(1);
        return outcome;
    }
    if (status == -1) {
        outcome.error = failure("waitpid");
    } else if (WIFSIGNALED(status)) {
        outcome.error = std::string("the child was killed by signal ") + std::to_string(WTERMSIG(status)) +
                        " (" + strsignal(WTERMSIG(status)) + ")";
    } else if (text.empty() || text[0] != kReady) {
        outcome.error =
            "the child ended before it was ready (exit " + std::to_string(WEXITSTATUS(status)) + ")";
    } else {
        outcome.exited = true;
        outcome.exitCode = WEXITSTATUS(status);
    }
    return outcome;
}

std::string answerInChildProcess(const std::function<std::string()>& body, int timeoutMs)
{
    int answer[2] = {-1, -1};
    if (pipe2(answer, O_CLOEXEC) != 0) {
        return "<child: " + failure("pipe2") + ">";
    }
    // The answer is small: the pipe holds it until the child has ended.
    const ChildOutcome outcome = runInChildProcess(
        [&] {
            close(answer[0]);
            writeAllTo(answer[1], body());
            close(answer[1]);
            return 0;
        },
        timeoutMs);
    close(answer[1]);
    std::string text;
    char buffer[512];
    for (;;) {
        const ssize_t n = read(answer[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    close(answer[0]);
    return outcome.succeeded() ? text : "<child: " + outcome.describe() + ">";
}

long residentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return 0;
}
