/*
 * Finds and runs the external peer programs that tests compare against: a path lookup, a quiet run
 * that keeps only the exit status, and a run that captures standard output and error through a
 * pipe. Every child goes through execPeer, which redirects output, clears the signal mask and
 * exits with 127 when exec fails. findAll supplies candidates in search order to both
 * findPeerProgram and findPythonWith; the latter tries each python3 in turn until one imports the
 * module.
 */
#include "PeerProgram.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

namespace {

bool isExecutableFile(const std::string& path)
{
    struct stat info;
    // Only a regular file this process may execute counts, so a directory with its execute bit set
    // is passed over.
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The exit status of the program run with the arguments, its output dropped; -1 when it did
// not run to its end.
int runQuietly(const std::string& program, const char* const arguments[])
{
    const pid_t child = fork();
    if (child < 0) {
        return -1;
    }
    if (child == 0) {
        // When /dev/null cannot be opened the -1 makes execPeer leave the output alone; O_CLOEXEC
        // closes the extra descriptor at exec, after dup2 has copied it.
        execPeer(program, arguments, open("/dev/null", O_WRONLY | O_CLOEXEC));
    }
    int status = 0;
    // waitpid is retried on EINTR; any other failure, or a child ended by a signal, gives -1, and
    // a child whose exec failed exits 127, which is not 0 either.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Every executable of that name on PATH, then in /usr/sbin and /sbin, in that order.
std::vector<std::string> findAll(const char* name)
{
    const char* path = std::getenv("PATH");
    const std::string directories =
        std::string(path != nullptr ? path : "/usr/bin:/bin") + ":/usr/sbin:/sbin";
    std::vector<std::string> found;
    size_t start = 0;
    while (start <= directories.size()) {
        // Splitting "/a::/b" gives "/a", then an empty piece skipped by end > start, then "/b"; a
        // directory listed twice adds its candidate only once, in first-seen order.
        const size_t end = std::min(directories.find(':', start), directories.size());
        if (end > start) {
            const std::string candidate = directories.substr(start, end - start) + "/" + name;
            if (isExecutableFile(candidate) &&
                std::find(found.begin(), found.end(), candidate) == found.end()) {
                found.push_back(candidate);
            }
        }
        start = end + 1;
    }
    return found;
}

} // namespace

std::string findPeerProgram(const char* name)
{
    const std::vector<std::string> found = findAll(name);
    return found.empty() ? std::string() : found.front();
}

void execPeer(const std::string& program, const char* const arguments[], int output)
{
    if (output >= 0) {
        dup2(output, STDOUT_FILENO);
        dup2(output, STDERR_FILENO);
    }
    // Tests block signals for their own threads; the peer starts clean.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // execv returns only on failure; _exit then ends the child without running exit handlers or
    // flushing stdio buffers copied from the parent.
    execv(program.c_str(), const_cast<char* const*>(arguments));
    _exit(127);
}

std::string peerMissing(const char* name, const char* package)
{
    if (!findPeerProgram(name).empty()) {
        return "";
    }
    return std::string(name) + " is not installed (Debian package " + package + ")";
}

std::string findPythonWith(const char* module)
{
    const std::string statement = std::string("import ") + module;
    for (const std::string& python : findAll("python3")) {
        const char* const arguments[] = {python.c_str(), "-c", statement.c_str(), nullptr};
        // python3 -c "import <module>" exits 0 only when the import succeeds.
        if (runQuietly(python, arguments) == 0) {
            return python;
        }
    }
    return "";
}

std::string pythonModuleMissing(const char* module, const char* package)
{
    if (!findPythonWith(module).empty()) {
        return "";
    }
    return std::string("no python3 on PATH imports ") + module + " (Debian packages python3 and " + package +
           ")";
}

std::string peerOutput(const std::string& program, const std::vector<std::string>& arguments)
{
    std::vector<const char*> argv{program.c_str()};
    for (const std::string& argument : arguments) {
        argv.push_back(argument.c_str());
    }
    argv.push_back(nullptr);
    int pipeEnds[2];
    // O_CLOEXEC keeps both pipe ends out of the executed program, which holds only the copies
    // execPeer duplicates onto its output and error.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        return "<cannot run " + program + ">";
    }
    const pid_t child = fork();
    if (child == 0) {
        execPeer(program, argv.data(), pipeEnds[1]);
    }
    // The parent closes its write end so that read sees end-of-file once the child's copies are
    // closed.
    close(pipeEnds[1]);
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
        if (got > 0) {
            text.append(buffer, static_cast<size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    close(pipeEnds[0]);
    // A failed fork is checked only after the drain: with no child holding the write end, the read
    // above sees end-of-file at once.
    if (child < 0) {
        return "<cannot run " + program + ">";
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Only trailing CR and LF are stripped, so "ok\r\n\n" becomes "ok".
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

std::string sqliteOutput(const std::string& sqlite3, const std::string& database,
                         const std::string& statement)
{
    // The -cmd runs ".timeout 10000" before the statement, so sqlite3 waits up to 10000 ms for a
    // lock instead of failing.
    return peerOutput(sqlite3, {"-cmd", ".timeout 10000", database, statement});
}
