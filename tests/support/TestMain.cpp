#include "TestMain.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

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
