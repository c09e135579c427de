#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>

#include "NetworkNamespace.hpp"
#include "Qx3SystemTest.hpp"
#include "TempRoot.hpp"
#include "protocols/dispatch/MessageCoordinator.hpp"
#include "protocols/qx3/Qx3ProtocolSupport.hpp"

// Before any thread: the process moves into a network namespace of its own (so port 6107 is
// ours alone), and the coordinator's signals are blocked so that every thread inherits the
// block. A peer that has gone must not kill the test with SIGPIPE, as it does not the daemon.
int main(int argc, char** argv)
{
    const NamespaceEntry network = enterFreshNetworkNamespace();
    Qx3SystemTest::setNetworkError(network                 ? ""
                                   : network.error.empty() ? "no network namespace"
                                                           : network.error);
    if (!network) {
        std::fprintf(stderr, "QX3 system tests will skip: %s\n", network.error.c_str());
    }
    if (MessageCoordinator::blockSignals() != 0) {
        std::perror("blocking the coordinator's signals");
        return 1;
    }
    signal(SIGPIPE, SIG_IGN);
    // Whatever reaches the core log goes under a throw-away root, never to the host's /dev/log.
    TempRoot root;
    Qx3ProtocolSupport::install();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
