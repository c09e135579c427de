/*
 * Finds edid-decode once, runs it as a child process with the given arguments and gathers its
 * standard output and error through one pipe, and writes raw bytes to files for it to read. An
 * empty path from the cached lookup means the program is absent, and both decoderMissing and
 * runDecoder check for that before doing anything else.
 */
#include "DecoderTool.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "PeerProgram.hpp"

namespace {

const std::string& decoderPath()
{
    // A function-local static, so the search runs once per process, on first use.
    static const std::string path = findPeerProgram("edid-decode");
    return path;
}

} // namespace

std::string decoderMissing()
{
    return decoderPath().empty() ? peerMissing("edid-decode", "edid-decode") : std::string();
}

DecoderRun runDecoder(const std::vector<std::string>& arguments)
{
    DecoderRun run;
    const std::string& decoder = decoderPath();
    if (decoder.empty()) {
        run.output = decoderMissing();
        return run;
    }
    int pipeFds[2];
    // O_CLOEXEC keeps both pipe ends out of any program the child execs, but the copies dup2 makes
    // in the child lack that flag, so its standard output and error survive execv.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        run.output = "pipe2 failed";
        return run;
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>("edid-decode"));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        run.output = "fork failed";
        close(pipeFds[0]);
        close(pipeFds[1]);
        return run;
    }
    if (child == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        dup2(pipeFds[1], STDERR_FILENO);
        execv(decoder.c_str(), argv.data());
        _exit(127);
    }
    // The parent must close its own write end here, or read would never see end of file once the
    // child exits.
    close(pipeFds[1]);
    char chunk[4096];
    for (;;) {
        const ssize_t n = read(pipeFds[0], chunk, sizeof(chunk));
        if (n > 0) {
            run.output.append(chunk, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    close(pipeFds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return run;
        }
    }
    // A failed execv shows up as 127 from _exit; a child ended by a signal gives -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

bool writeFileBytes(const std::string& path, const uint8_t* bytes, size_t size)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return close(fd) == 0;
}
