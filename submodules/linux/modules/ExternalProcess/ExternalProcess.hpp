#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

class Log;

// Runs another program as a child process: start, then wait, then (where needed) getExitCode.
// One object serves one child and is used by one thread; start may be called from any thread.
// The child inherits the environment and every descriptor not opened with close-on-exec.
// A child that is never waited for stays a zombie until the daemon ends.
class ExternalProcess {
public:
    ~ExternalProcess();
    ExternalProcess(const ExternalProcess&) = delete;
    ExternalProcess& operator=(const ExternalProcess&) = delete;

    // Logs to the daemon's core log.
    ExternalProcess();
    // Logs to log, which is not owned and must outlive the object.
    explicit ExternalProcess(Log* log);

    // Logs the command line, then runs the program at path (resolved under ZR2S_ROOT) with the
    // null-terminated argument vector, argument 0 first. 0 when the child was created, -1 when it
    // was not (errno tells why). A program that cannot be executed is logged and shows as exit
    // code 1 after wait; this result does not see it.
    int start(const char* path, char* const arguments[]);
    // The same, but the arguments from index secretFrom on (passwords) reach the program and
    // never the log: the logged line holds the path and the arguments before secretFrom only.
    int start(const char* path, char* const arguments[], size_t secretFrom);

    // Bytes the next start feeds to the child's standard input, which then ends (the child
    // reads end of file after them). Without it the child shares the daemon's standard input.
    // The bytes are never logged and are wiped from memory once handed over.
    void setStandardInput(const std::string& bytes);

    // Blocks until the child ends and stores its wait status. 0, or -1 when waitpid fails or
    // there is no child left to wait for (never started, or already reaped).
    int wait();
    // Polls without blocking: false while the child runs; true once it was reaped (status
    // stored), when waitpid fails, or when there is no child left to poll.
    bool hasExited();
    // The exit code from the stored status; 0 before any wait. A child ended by a signal gives
    // 128 + the signal number, as a shell reports it, so that a crash never reads as success.
    int getExitCode() const;
    // Sends signal to the child: 0, or -1 (errno ESRCH when there is no child left: a reaped
    // child's number may already belong to another process).
    int kill(uint8_t signal);

private:
    Log* log_;
    pid_t pid_ = 0;
    int status_ = 0;        // as waitpid reports it; cleared when a wait or poll asks the kernel
    bool unreaped_ = false; // a started child not yet reaped: pid_ is still ours to use
    bool feedInput_ = false;
    std::string input_; // wiped after each start
};
