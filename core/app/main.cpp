#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "System/DeviceFactory.hpp"
#include "System/RootPath.hpp"
#include "Thread/ThreadRegistry.hpp"
#include "TimerService/TimerService.hpp"

namespace {

volatile sig_atomic_t stopRequested = 0;

void onStopSignal(int)
{
    stopRequested = 1;
}

void printThreadTable()
{
    char table[4096];
    ThreadRegistry::getInstance()->printTable(table, sizeof table);
    std::fputs(table, stdout);
    std::fflush(stdout);
}

// Console keys on standard input: 'q' quits, 't' prints the thread table. Returns false once
// stdin has ended.
bool readConsoleKeys()
{
    char key = 0;
    const ssize_t n = read(STDIN_FILENO, &key, 1);
    if (n <= 0) {
        return false;
    }
    if (key == 'q') {
        stopRequested = 1;
    } else if (key == 't') {
        printThreadTable();
    }
    return true;
}

}  // namespace

int main()
{
    installDeviceFactory();
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);

    const std::string root = rootDirectory();
    std::printf("ZR2S-core: root %s\n", root.empty() ? "/" : root.c_str());
    std::fflush(stdout);

    TimerService* timers = TimerService::getInstance();
    if (timers->start() != 0) {
        std::fprintf(stderr, "ZR2S-core: cannot start the timer service\n");
        return 1;
    }
    prctl(PR_SET_NAME, "main");

    // The run loop: 100 ms per pass.
    bool consoleOpen = true;
    while (stopRequested == 0) {
        pollfd console{STDIN_FILENO, POLLIN, 0};
        const int ready = poll(&console, consoleOpen ? 1 : 0, 100);
        if (ready > 0 && (console.revents & (POLLIN | POLLHUP)) != 0) {
            consoleOpen = readConsoleKeys();
        }
    }
    timers->stop();
    if (ThreadRegistry::getInstance()->countRunning() != 0) {
        printThreadTable();
    }
    std::printf("ZR2S-core: shut down\n");
    return 0;
}
