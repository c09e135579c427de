#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "ChildProcess.hpp"
#include "Loopback.hpp"

// Network namespaces for tests that need a loopback of their own: fixed ports without meeting
// other tests, or code that switches namespaces.

// How the calling thread came into a fresh network namespace, or why it could not.
struct NamespaceEntry {
    bool entered = false;
    // Through a new user namespace in which our uid and gid map to root (not being root).
    bool asUser = false;
    // When not entered: each way tried and why it failed. The thread may have been moved
    // already (when only bringing the loopback up failed).
    std::string error;

    explicit operator bool() const { return entered; }
};

// Moves the calling thread into a new network namespace and brings its loopback up. Being
// root (CAP_SYS_ADMIN) that is unshare(CLONE_NEWNET); otherwise unshare(CLONE_NEWUSER |
// CLONE_NEWNET) with our uid and gid mapped to root, which the kernel grants only to a
// single-threaded process: a forked child (see runInFreshNetworkNamespace) or a main that has
// started no thread yet.
NamespaceEntry enterFreshNetworkNamespace();

// Runs body in a forked child inside a fresh network namespace with its loopback up; whatever
// the child starts (threads, programs) stays in there. When neither way is allowed, the
// outcome is unavailable and its error says why, for the caller to GTEST_SKIP. The rules of
// runInChildProcess apply to body.
ChildOutcome runInFreshNetworkNamespace(const std::function<int()>& body, int timeoutMs = 30000);

// The network namespace of the calling thread ("net:[inode]").
std::string currentNetworkNamespace();

// A thread that lives in a fresh network namespace (loopback up) until destroyed, with a
// loopback server made inside it; the namespace is reachable by path() for setns. Needs root:
// a thread cannot take the user-namespace way. available() is false otherwise, error() says why.
class NamespaceThread {
public:
    NamespaceThread();
    ~NamespaceThread();
    NamespaceThread(const NamespaceThread&) = delete;
    NamespaceThread& operator=(const NamespaceThread&) = delete;

    bool available() const { return ok_; }
    const std::string& error() const { return error_; }
    const std::string& path() const { return path_; }
    const std::string& name() const { return name_; } // as currentNetworkNamespace() gives it
    LoopbackServer& server() { return *server_; }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ready_ = false;
    bool quit_ = false;
    bool ok_ = false;
    std::string error_;
    std::string path_;
    std::string name_;
    std::unique_ptr<LoopbackServer> server_;
    std::thread thread_;
};
