#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "System/DeviceFactory.hpp"
#include "System/RootPath.hpp"

namespace {

volatile sig_atomic_t stopRequested = 0;

void onStopSignal(int)
{
    stopRequested = 1;
}

// Console keys on standard input: 'q' quits. Returns false once stdin has ended.
bool readConsoleKeys()
{
    char key = 0;
    const ssize_t n = read(STDIN_FILENO, &key, 1);
    if (n <= 0) {
        return false;
    }
    if (key == 'q') {
        stopRequested = 1;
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

    // The run loop: 100 ms per pass.
    bool consoleOpen = true;
    while (stopRequested == 0) {
        pollfd console{STDIN_FILENO, POLLIN, 0};
        const int ready = poll(&console, consoleOpen ? 1 : 0, 100);
        if (ready > 0 && (console.revents & (POLLIN | POLLHUP)) != 0) {
            consoleOpen = readConsoleKeys();
        }
    }
    std::printf("ZR2S-core: shut down\n");
    return 0;
}
