#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>

#include "TempRoot.hpp"
#include "protocols/dispatch/MessageCoordinator.hpp"

// The coordinator's signals are blocked before any thread starts, so every thread inherits the
// block; a peer that has gone must not kill the test with SIGPIPE, as it does not the daemon.
int main(int argc, char** argv)
{
    if (MessageCoordinator::blockSignals() != 0) {
        std::perror("blocking the coordinator's signals");
        return 1;
    }
    signal(SIGPIPE, SIG_IGN);
    // Whatever reaches the core log goes under a throw-away root, never to the host's /dev/log.
    TempRoot root;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
