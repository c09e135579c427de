/*
 * Helpers for the end-to-end tests. They run the simulated daemon as a forked child with its
 * stdin, stdout and stderr on pipes, and talk to its TCP ports on the loopback address. readUntil
 * is the single deadline-bounded reader that all of them use. It collects the console output,
 * single request answers, the repeated connect-and-ask attempts, and the bytes kept by a
 * long-lived DaemonClient. Console text piles up in SimDaemon::output across waitFor, waitExit and
 * msBetween, so a later wait can also match text that an earlier one already read.
 */
#include "SimDaemon.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "Loopback.hpp"

namespace {

using Clock = std::chrono::steady_clock;

} // namespace

bool readUntil(int fd, std::string& text, const std::string& expected, int timeoutMs)
{
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // The search covers all of text, including what an earlier call left in it, not only the bytes
    // read now.
    while (text.find(expected) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) {
            return false;
        }
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(left)) <= 0) {
            continue;
        }
        char chunk[4096];
        const ssize_t n = read(fd, chunk, sizeof chunk);
        // End of file or a read error ends the wait early, without waiting out the deadline.
        if (n <= 0) {
            return text.find(expected) != std::string::npos;
        }
        text.append(chunk, static_cast<size_t>(n));
    }
    return true;
}

std::string askOver(int fd, const std::string& request, const std::string& expected)
{
    if (write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
        return "<write failed>";
    }
    std::string answer;
    // Whatever arrived before the five second limit is returned, even when expected never showed
    // up.
    readUntil(fd, answer, expected, 5000);
    return answer;
}

std::string exchangeOnce(uint16_t port, const std::string& request, const std::string& end)
{
    const int fd = connectLoopback(port);
    if (fd < 0) {
        return "<no connection>";
    }
    const std::string answer = askOver(fd, request, end);
    close(fd);
    return answer;
}

int connectAnswered(uint16_t port, const std::string& request, const std::string& answer, int boundMs,
                    int attemptMs)
{
    const auto end = Clock::now() + std::chrono::milliseconds(boundMs);
    // A failed connect gives up at once. Only a connection whose answer never came is tried again,
    // after a 20 ms pause.
    while (Clock::now() < end) {
        const int fd = connectLoopback(port);
        if (fd < 0) {
            return -1;
        }
        std::string got;
        if (write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size()) &&
            readUntil(fd, got, answer, attemptMs)) {
            return fd;
        }
        close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

std::string askQx3(const std::string& request)
{
    return exchangeOnce(6107, request + "\n", "\r\n");
}

std::string qx3Value(const std::string& path)
{
    const std::string answer = askQx3("GET " + path);
    const size_t equals = answer.find('=');
    const size_t end = answer.find("\r\n");
    if ((answer.rfind("pr ", 0) != 0 && answer.rfind("pw ", 0) != 0) || equals == std::string::npos ||
        end == std::string::npos) {
        return answer;
    }
    // For example, "pr /a=12\r\n" has '=' at 5 and CR at 8, so substr(6, 2) gives "12".
    return answer.substr(equals + 1, end - equals - 1);
}

std::string readWholeFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

SimDaemon::~SimDaemon()
{
    // SIGKILL cannot be caught, and waitpid reaps the child so no zombie is left behind.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (console_ >= 0) {
        close(console_);
    }
    if (output_ >= 0) {
        close(output_);
    }
}

bool SimDaemon::start(const std::vector<std::pair<std::string, std::string>>& environment)
{
    // A new start after the last run ended: its console pipes go.
    if (console_ >= 0) {
        close(console_);
        console_ = -1;
    }
    if (output_ >= 0) {
        close(output_);
        output_ = -1;
    }
    int toChild[2];
    int fromChild[2];
    // Both pipes are close-on-exec. In the child, dup2 puts copies without that flag on
    // descriptors 0, 1 and 2, so only those survive the exec.
    if (pipe2(toChild, O_CLOEXEC) != 0) {
        return false;
    }
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
        close(toChild[0]);
        close(toChild[1]);
        return false;
    }
    pid_ = fork();
    if (pid_ == 0) {
        dup2(toChild[0], STDIN_FILENO);
        dup2(fromChild[1], STDOUT_FILENO);
        dup2(fromChild[1], STDERR_FILENO);
        // setenv runs after the fork, so only the child's environment changes.
        for (const auto& [name, value] : environment) {
            setenv(name.c_str(), value.c_str(), 1);
        }
        execl(program_.c_str(), program_.c_str(), static_cast<char*>(nullptr));
        // This is reached only when execl fails, and exit status 127 tells that apart from the
        // daemon's own exits.
        _exit(127);
    }
    // The parent closes the child's ends, so reads on output_ see end of file once the child and
    // anything it started have closed stdout and stderr.
    close(toChild[0]);
    close(fromChild[1]);
    console_ = toChild[1];
    output_ = fromChild[0];
    return pid_ > 0;
}

bool SimDaemon::waitFor(const std::string& text, int timeoutMs)
{
    return readUntil(output_, output, text, timeoutMs);
}

bool SimDaemon::press(char key)
{
    return write(console_, &key, 1) == 1;
}

int SimDaemon::waitExit(int timeoutMs)
{
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < end) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            // The "\x01" text is used as an end marker that the console is not expected to print,
            // so each call reads whatever comes for up to 200 ms or until the pipe closes.
            readUntil(output_, output, "\x01", 200); // what is left in the pipe
            // A daemon killed by SIGKILL (signal 9) gives 128 + 9 = 137.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        readUntil(output_, output, "\x01", 50);
    }
    return -1;
}

long long SimDaemon::msBetween(const std::string& first, const std::string& second, int timeoutMs)
{
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    auto left = [&end] {
        return static_cast<int>(std::max<long long>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count()));
    };
    std::string next;
    // Reading goes into a fresh buffer, so text already in output cannot count as first. The time
    // is measured from the moment first was read, not from the call.
    const bool firstCame = readUntil(output_, next, first, left());
    const auto firstAt = Clock::now();
    const bool secondCame = firstCame && readUntil(output_, next, second, left());
    output += next;
    return secondCame ? std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - firstAt).count()
                      : -1;
}

DaemonClient::DaemonClient(uint16_t port) : fd_(connectLoopback(port))
{
}

DaemonClient::~DaemonClient()
{
    if (fd_ >= 0) {
        close(fd_);
    }
}

bool DaemonClient::send(const std::string& request)
{
    return write(fd_, request.data(), request.size()) == static_cast<ssize_t>(request.size());
}

bool DaemonClient::reads(const std::string& text, int timeoutMs)
{
    // The second check also counts text that was already in received before this call.
    return readUntil(fd_, received, text, timeoutMs) || received.find(text) != std::string::npos;
}
