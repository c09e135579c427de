#pragma once

#include <string>

// The one main of the test programs that must prepare the process before GoogleTest starts a
// thread (zr2s_test(... SHARED_MAIN)). Before anything else it blocks the message
// coordinator's signals (every thread then inherits the block, and the signals queue for the
// coordinator's signalfd), ignores SIGPIPE as the daemon does (a peer that has gone must not end
// the test), and installs a throw-away root for the whole run, so whatever reaches the core log
// stays below it.
//
// A test program asks for more with a namespace-scope constant in one of its files (the
// request holds for the whole process), evaluated before main runs:
//   [[maybe_unused]] const bool isolated = TestMain::useNetworkNamespace();
//   [[maybe_unused]] const bool installed = TestMain::atStart(&Qx3ProtocolSupport::install);
class TestMain {
public:
    using Hook = void (*)();

    // The process moves into a fresh network namespace of its own (loopback up) before it
    // starts any thread, so fixed port numbers meet no other program. Its datagram queues are
    // deep enough that the simulated syslog keeps every line of a boot. Returns true.
    static bool useNetworkNamespace();
    // hook runs once the root is in place, before the tests. Returns true.
    static bool atStart(Hook hook);
    // Why the process has no network namespace of its own, for tests that need one to skip;
    // empty when it has one.
    static const std::string& networkError();
};
