#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>

#include "TempRoot.hpp"
#include "protocols/dispatch/MessageCoordinator.hpp"
#include "protocols/qx3/Qx3ProtocolSupport.hpp"

// The coordinator's signals are blocked before any thread starts, so that every thread inherits
// the block; the served QX3 clients get their framer from the installed support; a peer that
// has gone must not end the test with SIGPIPE.
int main(int argc, char** argv)
{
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
