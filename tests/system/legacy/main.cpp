#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>

#include "LegacyServers.hpp"
#include "NetworkNamespace.hpp"
#include "TempRoot.hpp"
#include "protocols/dispatch/MessageCoordinator.hpp"

// Before any thread: the process moves into a network namespace of its own (the real ports
// 10001, 23 and 6666 are then ours alone), and the coordinator's signals are blocked so that
// every thread inherits the block. A peer that has gone must not kill the test with SIGPIPE.
int main(int argc, char** argv)
{
    const NamespaceEntry entry = enterFreshNetworkNamespace();
    LegacyServers::setNetworkError(entry ? "" : entry.error.empty() ? "no network namespace" : entry.error);
    if (!entry) {
        std::fprintf(stderr, "QX2, SIS and debug system tests will skip: %s\n", entry.error.c_str());
    }
    if (MessageCoordinator::blockSignals() != 0) {
        std::perror("blocking the coordinator's signals");
        return 1;
    }
    signal(SIGPIPE, SIG_IGN);
    // Whatever reaches the core log goes under a throw-away root, never to the host's /dev/log.
    TempRoot root;
    LegacyServers::installProtocols();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
