#include "TestMain.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "NetworkNamespace.hpp"
#include "TempRoot.hpp"
#include "protocols/dispatch/MessageCoordinator.hpp"

namespace {

// Function-local, so that requests made during static initialisation find them made.
bool& wantsNetworkNamespace()
{
    static bool wanted = false;
    return wanted;
}

std::vector<TestMain::Hook>& hooks()
{
    static std::vector<TestMain::Hook> list;
    return list;
}

std::string& networkErrorText()
{
    static std::string text = "the test program did not ask for a network namespace";
    return text;
}

// The daemon sends its log lines without blocking, and a boot sends dozens at once; the kernel
// queues only max_dgram_qlen datagrams (10 by default) for the simulated syslog, so on a busy
// machine lines a test waits for were dropped before its thread got to them. The namespace is
// ours: its queue is deeper. Empty, or what failed.
std::string deepenLogQueue()
{
    const char* const path = "/proc/sys/net/unix/max_dgram_qlen";
    const char depth[] = "1024\n";
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::string("opening ") + path + ": " + std::strerror(errno);
    }
    const ssize_t n = write(fd, depth, sizeof depth - 1);
    const int error = n < 0 ? errno : 0;
    close(fd);
    if (n != static_cast<ssize_t>(sizeof depth - 1)) {
        return std::string("writing ") + path + ": " + (n < 0 ? std::strerror(error) : "short write");
    }
    return std::string();
}

} // namespace

bool TestMain::useNetworkNamespace()
{
    wantsNetworkNamespace() = true;
    return true;
}

bool TestMain::atStart(Hook hook)
{
    hooks().push_back(hook);
    return true;
}

const std::string& TestMain::networkError()
{
    return networkErrorText();
}

int main(int argc, char** argv)
{
    // First of all: the user-namespace way is granted only to a process with one thread.
    if (wantsNetworkNamespace()) {
        const NamespaceEntry entry = enterFreshNetworkNamespace();
        networkErrorText() = entry ? "" : entry.error.empty() ? "no network namespace" : entry.error;
        if (!entry) {
            std::fprintf(stderr, "tests that need a network namespace of their own will skip: %s\n",
                         networkErrorText().c_str());
        } else if (const std::string error = deepenLogQueue(); !error.empty()) {
            std::fprintf(stderr, "the simulated syslog keeps the default queue: %s\n", error.c_str());
        }
    }
    // As MessageCoordinator::blockSignals does, without linking the coordinator into programs
    // that never run one.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, MessageCoordinator::requestSignal);
    sigaddset(&signals, MessageCoordinator::deliverySignal);
    const int blocked = pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    if (blocked != 0) {
        std::fprintf(stderr, "blocking the coordinator's signals: %s\n", std::strerror(blocked));
        return 1;
    }
    signal(SIGPIPE, SIG_IGN);
    TempRoot root;
    for (TestMain::Hook hook : hooks()) {
        hook();
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
