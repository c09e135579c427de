/*
 * Checks that the fresh-network-namespace helpers really isolate. A body run inside sees a
 * different namespace id, can bind a port in use outside, and finds loopback working. Other tests
 * drop root first to stand for a plain user: that user must get in through a user namespace and be
 * uid 0 there, and is refused with a reason when the process has a second thread. NamespaceThread
 * is checked to sit in another namespace whose path links to its name.
 */
#include "NetworkNamespace.hpp"

#include <arpa/inet.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "Loopback.hpp"

namespace {

// Checks made inside the namespace; the exit code names the first that failed.
enum InsideFailure {
    // Numbered from 1 so that exit code 0 keeps meaning that every check passed.
    kSameNamespace = 1,
    kPortTaken,
    kNoLoopback,
    kNotAsUser,
    kNotRootInside,
};

// Whether 127.0.0.1:port can be bound here (it is in use in the test's own namespace).
bool canBind(uint16_t port)
{
    // A socket that cannot be made counts as not bindable. The descriptor is closed in either
    // case, so a successful bind holds the port only for this call.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool bound = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    if (fd >= 0) {
        close(fd);
    }
    return bound;
}

// One byte sent from a client and read back at the server's accepted end shows that loopback
// carries traffic.
bool loopbackCarries()
{
    LoopbackServer server;
    const int client = connectLoopback(server.port);
    const int accepted = server.acceptOne();
    const bool carried =
        client >= 0 && accepted >= 0 && writeText(client, "x") && readFor(accepted, 1) == "x";
    for (int fd : {client, accepted}) {
        if (fd >= 0) {
            close(fd);
        }
    }
    return carried;
}

// The checks every fresh namespace passes; 0 or an InsideFailure.
int checkFreshNamespace(const std::string& outside, uint16_t portInUseOutside)
{
    // The same namespace id as the one taken outside means no new namespace was entered.
    if (currentNetworkNamespace() == outside) {
        return kSameNamespace;
    }
    // The outside server holds that port, so the bind succeeds only in another namespace.
    if (!canBind(portInUseOutside)) {
        return kPortTaken;
    }
    return loopbackCarries() ? 0 : kNoLoopback;
}

// Drops root in a child, to stand for a plain user; the error, or empty. Changing credentials
// leaves the process undumpable, which makes its /proc files root's and its uid map unwritable:
// undo that.
std::string becomePlainUser()
{
    if (geteuid() != 0) {
        return std::string();
    }
    const unsigned nobody = 65534;
    // The order matters: groups and gid are dropped while the process is still root, because after
    // setresuid it may no longer change them.
    if (setgroups(0, nullptr) != 0 || setresgid(nobody, nobody, nobody) != 0 ||
        setresuid(nobody, nobody, nobody) != 0 || prctl(PR_SET_DUMPABLE, 1) != 0) {
        return "cannot give up root";
    }
    return std::string();
}

TEST(FreshNetworkNamespace, RunsTheBodyWithALoopbackOfItsOwn)
{
    LoopbackServer outsideServer;
    ASSERT_NE(outsideServer.port, 0);
    const std::string outside = currentNetworkNamespace();
    const ChildOutcome outcome =
        runInFreshNetworkNamespace([&] { return checkFreshNamespace(outside, outsideServer.port); });
    if (outcome.unavailable) {
        GTEST_SKIP() << outcome.error;
    }
    EXPECT_TRUE(outcome.succeeded()) << outcome.describe();
}

TEST(FreshNetworkNamespace, APlainUserGetsOneThroughAUserNamespace)
{
    LoopbackServer outsideServer;
    ASSERT_NE(outsideServer.port, 0);
    const std::string outside = currentNetworkNamespace();
    // Written by the prepare step and read by the body. Both lambdas capture it by reference.
    NamespaceEntry entry;
    const ChildOutcome outcome = runInChildProcess(
        [&] {
            if (!entry.asUser) {
                return static_cast<int>(kNotAsUser);
            }
            // Through a user namespace the plain user is mapped to uid and gid 0 inside.
            if (getuid() != 0 || getgid() != 0) {
                return static_cast<int>(kNotRootInside);
            }
            return checkFreshNamespace(outside, outsideServer.port);
        },
        30000,
        [&] {
            const std::string error = becomePlainUser();
            if (!error.empty()) {
                return error;
            }
            entry = enterFreshNetworkNamespace();
            return entry ? std::string() : entry.error;
        });
    if (outcome.unavailable) {
        GTEST_SKIP() << "user namespaces are not allowed here: " << outcome.error;
    }
    EXPECT_TRUE(outcome.succeeded()) << outcome.describe();
}

TEST(FreshNetworkNamespace, AThreadedPlainUserIsToldWhyNot)
{
    // Runs in a child because it gives up root and starts a thread, neither of which the test
    // process may keep.
    const ChildOutcome outcome = runInChildProcess([] {
        if (!becomePlainUser().empty()) {
            return 2;
        }
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
        // The thread stays blocked on the condition variable until the attempt has been made, so
        // the process surely has two threads when it calls enterFreshNetworkNamespace.
        std::thread other([&] {
            std::unique_lock<std::mutex> hold(mutex);
            changed.wait(hold, [&] { return done; });
        });
        const NamespaceEntry entry = enterFreshNetworkNamespace();
        {
            std::lock_guard<std::mutex> hold(mutex);
            done = true;
        }
        changed.notify_all();
        other.join();
        std::fprintf(stderr, "refused: %s\n", entry.error.c_str());
        // The error must name the failed call and give the single-thread reason.
        const bool told = entry.error.find("unshare(CLONE_NEWNET): ") != std::string::npos &&
                          entry.error.find("single-threaded") != std::string::npos;
        // Success needs both: no namespace entered, and an explanation given.
        return !entry.entered && told ? 0 : 1;
    });
    EXPECT_TRUE(outcome.succeeded()) << outcome.describe();
}

TEST(NamespaceThread, LivesInAnotherNamespaceReachableByPath)
{
    NamespaceThread other;
    if (!other.available()) {
        GTEST_SKIP() << "cannot create a network namespace here: " << other.error();
    }
    EXPECT_NE(other.name(), currentNetworkNamespace());
    EXPECT_NE(other.server().port, 0);
    char link[64] = {};
    // readlink writes no terminator. The buffer was zeroed and one byte is kept back so the text
    // stays terminated.
    ASSERT_GT(readlink(other.path().c_str(), link, sizeof link - 1), 0);
    EXPECT_EQ(std::string(link), other.name());
}

} // namespace
