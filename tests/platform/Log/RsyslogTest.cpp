/*
 * Runs the real rsyslogd, when one is installed, against a configuration written into a temporary
 * root, and checks that LogPool lines reach it. The daemon listens on the root's dev/log socket
 * and files only local0 lines. Its template joins facility, severity, program name, process id and
 * message with '|'. The test waits for the socket to appear before logging, then polls the output
 * file for three lines. RsyslogDaemon's destructor stops the daemon even when an assertion returns
 * early.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Log/LogPool.hpp"
#include "PeerProgram.hpp"
#include "TempRoot.hpp"

// posix_spawn passes this process's environment to the child.
extern char** environ;

namespace {

using namespace std::chrono_literals;

// Polls cond every 20 ms for up to five seconds.
template <typename Cond> bool within5s(Cond cond)
{
    // 250 checks 20 ms apart make up the five seconds; the check after the loop covers the last
    // sleep.
    for (int i = 0; i < 250; ++i) {
        if (cond()) {
            return true;
        }
        std::this_thread::sleep_for(20ms);
    }
    return cond();
}

// An rsyslogd in the foreground with its own configuration; stopped (and reaped) on destruction.
class RsyslogDaemon {
public:
    RsyslogDaemon(const std::string& program, const std::string& config, const std::string& pidFile,
                  const std::string& output)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The daemon's standard output goes to a fresh file and standard error is duplicated onto
        // it, so both can be printed when an assertion fails.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        const char* argv[] = {program.c_str(), "-n", "-f", config.c_str(), "-i", pidFile.c_str(), nullptr};
        // On failure pid_ becomes -1, so started() reports false and the destructor does nothing.
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, const_cast<char**>(argv), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ~RsyslogDaemon()
    {
        if (pid_ <= 0) {
            return;
        }
        kill(pid_, SIGTERM);
        // SIGTERM comes first. Only a daemon not reaped within five seconds gets SIGKILL and a
        // blocking wait, so no zombie is left behind.
        if (!within5s([this] { return waitpid(pid_, nullptr, WNOHANG) == pid_; })) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool started() const { return pid_ > 0; }
    // waitpid with WNOHANG returns 0 while the child is still running.
    bool running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

private:
    pid_t pid_ = -1;
};

bool isSocket(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

std::vector<std::string> readLines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::string readAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Rsyslog, FilesOurLinesUnderLocal0WithSeverityTagAndPid)
{
    const std::string rsyslogd = findPeerProgram("rsyslogd");
    if (rsyslogd.empty()) {
        GTEST_SKIP() << peerMissing("rsyslogd", "rsyslog")
                     << "; skipping the check against a real syslog daemon";
    }
    TempRoot root;
    root.makeParent("/dev/log");
    const std::string socketPath = root.hostPath("/dev/log");
    const std::string filed = root.hostPath("/filed.log");
    // Only local0 is filed, so rsyslogd's own start message stays out of the way.
    root.writeFile("/rsyslog.conf",
                   "global(workDirectory=\"" + root.path() +
                       "\")\n"
                       "module(load=\"imuxsock\" SysSock.Use=\"off\")\n"
                       "input(type=\"imuxsock\" Socket=\"" +
                       socketPath +
                       "\")\n"
                       "template(name=\"fields\" type=\"string\" string=\""
                       "%syslogfacility-text%|%syslogseverity%|%programname%|%procid%|%msg%\\n\")\n"
                       "local0.* action(type=\"omfile\" file=\"" +
                       filed + "\" template=\"fields\")\n");

    RsyslogDaemon daemon(rsyslogd, root.hostPath("/rsyslog.conf"), root.hostPath("/rsyslogd.pid"),
                         root.hostPath("/rsyslogd.out"));
    ASSERT_TRUE(daemon.started());
    // The wait ends early if the daemon exits, and the second isSocket decides the result, so a
    // crashed daemon fails at once with its output shown.
    ASSERT_TRUE(within5s([&] { return isSocket(socketPath) || !daemon.running(); }) && isSocket(socketPath))
        << "rsyslogd did not create its socket; its output:\n"
        << readAll(root.hostPath("/rsyslogd.out"));

    LogPool pool(socketPath.c_str());
    Log* log = pool.getLog("ezr-core", LOG_LOCAL0);
    // Level 3 is expected as severity 3 and level 1 as severity 5. Level 9 is expected as severity
    // 0 with its level shown as 4. Codes appear as 0x followed by eight hex digits.
    log->log(3, "TCP", 5, "filed by %s", "rsyslog");
    log->log(1, "DB", 0, "a notice");
    log->log(9, "HW", 0x10, "treated as fatal");

    // Each readLines call reopens the file, so it sees whatever rsyslogd has written so far.
    ASSERT_TRUE(within5s([&] { return readLines(filed).size() >= 3; }))
        << "filed so far:\n"
        << readAll(filed) << "rsyslogd output:\n"
        << readAll(root.hostPath("/rsyslogd.out"));
    const std::string pid = std::to_string(getpid());
    // rsyslog keeps the space after the tag's colon as the start of the message.
    const std::vector<std::string> expected = {
        "local0|3|ezr-core|" + pid + "| 3;TCP;0x00000005;filed by rsyslog",
        "local0|5|ezr-core|" + pid + "| 1;DB;0x00000000;a notice",
        "local0|0|ezr-core|" + pid + "| 4;HW;0x00000010;treated as fatal",
    };
    EXPECT_EQ(readLines(filed), expected);
}

} // namespace
