#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <string>

#include "NetworkNamespace.hpp"

std::string networkError = "not tried";

// Before any thread: the test and the daemon it starts share a network namespace of their
// own, so the daemon's fixed ports meet no other program.
int main(int argc, char** argv)
{
    const NamespaceEntry entry = enterFreshNetworkNamespace();
    networkError = entry.entered ? "" : entry.error;
    if (!entry.entered) {
        std::fprintf(stderr, "daemon system tests will skip: %s\n", networkError.c_str());
    }
    signal(SIGPIPE, SIG_IGN);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
