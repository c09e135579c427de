#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>

#include "NetworkNamespace.hpp"
#include "ProtocolConfigTest.hpp"
#include "TempRoot.hpp"

namespace {
std::string networkError = "not tried";
}

const std::string& privateNetworkError()
{
    return networkError;
}

// Before any thread: the fixed ports 6107, 10001, 23 and 6666 are ours alone in a network
// namespace of our own. A peer that has gone must not kill the test with SIGPIPE.
int main(int argc, char** argv)
{
    const NamespaceEntry entry = enterFreshNetworkNamespace();
    networkError = entry.entered ? "" : entry.error;
    if (!entry.entered) {
        std::fprintf(stderr, "PROTOCOL node tests will skip: %s\n", networkError.c_str());
    }
    signal(SIGPIPE, SIG_IGN);
    TempRoot root; // whatever reaches the core log stays below a throw-away root
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
