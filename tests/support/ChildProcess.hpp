#pragma once

#include <functional>
#include <string>

// What became of a function run in a child process.
struct ChildOutcome {
    // The child's preparation refused (a namespace it may not make, say): error says why, and
    // the caller would normally skip.
    bool unavailable = false;
    // The child ran the function and exited; exitCode is what it returned.
    bool exited = false;
    int exitCode = -1;
    // Unless exited: why not (refused, killed by a signal, timed out, fork failed).
    std::string error;

    bool succeeded() const { return exited && exitCode == 0; }
    // One line for a failure message: the exit code or the error.
    std::string describe() const;
};

// Forks; the child runs prepare (when given), then body, and leaves with body's result.
// prepare returns an empty text when the child is ready, or why it cannot be. The child gets
// its own process group, which is killed when the whole run takes longer than timeoutMs, and
// it dies with the forking thread.
//
// Both functions run in the child: report through the result (and stderr), not with EXPECT or
// ASSERT, whose failures the parent never sees. The child is single-threaded when it starts,
// which is what a new user namespace needs.
ChildOutcome runInChildProcess(const std::function<int()>& body, int timeoutMs = 30000,
                               const std::function<std::string()>& prepare = {});

// The short text (a few KiB at most) body returns, worked out in a child process run as
// runInChildProcess runs it; when no text comes back (the child was killed after timeoutMs, say),
// "<child: " + describe() + ">". For a call that might block for good: a regression then fails
// its test instead of hanging it.
std::string answerInChildProcess(const std::function<std::string()>& body, int timeoutMs = 30000);

// Resident memory of this process in KiB (VmRSS); 0 when unknown.
long residentKiB();
