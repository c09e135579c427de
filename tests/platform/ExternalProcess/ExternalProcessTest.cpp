/*
 * Runs ExternalProcess against real children: small /bin/sh scripts written under a TempRoot,
 * which reach files there through the ZR2S_ROOT variable. The tests pin down how start, wait,
 * hasExited, kill and getExitCode fit together. Exec failures surface as exit code 1 plus a logged
 * error, and deaths by signal as 128 plus the signal. A reaped or never-started process refuses to
 * wait or signal. Arguments and standard input reach the child whole, while the logged command
 * line is capped at 1023 characters and can leave out secret arguments. A fifo at /run/go holds
 * blocking scripts until the test releases them.
 */
#include "ExternalProcess/ExternalProcess.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Log/LogPool.hpp"
#include "RecordingLog.hpp"
#include "TempRoot.hpp"

namespace {

using Line = RecordingLog::Line;

// A null-terminated argument vector that owns its texts.
class Arguments {
public:
    Arguments(std::initializer_list<std::string> texts) : texts_(texts) { link(); }
    explicit Arguments(std::vector<std::string> texts) : texts_(std::move(texts)) { link(); }
    char* const* get() { return pointers_.data(); }

private:
    // pointers_ points into the strings of texts_, so texts_ must not change after link; the
    // trailing nullptr ends the vector as exec requires.
    void link()
    {
        for (auto& text : texts_) {
            pointers_.push_back(text.data());
        }
        pointers_.push_back(nullptr);
    }
    std::vector<std::string> texts_;
    std::vector<char*> pointers_;
};

// Stands in for the syslog daemon: every datagram a pool sends, including any from a child.
class DatagramSink {
public:
    explicit DatagramSink(const std::string& path)
    {
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // A path too long for sun_path, counting its terminating null, leaves the socket unbound,
        // which isBound reports.
        if (fd_ >= 0 && path.size() < sizeof(address.sun_path)) {
            std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
            bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        }
    }
    ~DatagramSink() { ::close(fd_); }
    bool isBound() const { return bound_; }
    // What has arrived so far; no waiting: callers drain after the sender is done.
    std::vector<std::string> drain()
    {
        std::vector<std::string> received;
        char buffer[4096];
        ssize_t n;
        // Each datagram becomes one string, cut at 4096 bytes. The loop ends at the first recv
        // that fails, which with MSG_DONTWAIT is when nothing more is queued.
        while ((n = recv(fd_, buffer, sizeof(buffer), MSG_DONTWAIT)) >= 0) {
            received.emplace_back(buffer, static_cast<size_t>(n));
        }
        return received;
    }

private:
    int fd_ = -1;
    bool bound_ = false;
};

struct ExternalProcessTest : testing::Test {
    TempRoot root;
    RecordingLog log;

    // An executable /bin/sh script at a daemon path under the root.
    void writeScript(const std::string& path, const std::string& body)
    {
        root.writeFile(path, "#!/bin/sh\n" + body);
        ASSERT_EQ(chmod(root.hostPath(path).c_str(), 0755), 0) << std::strerror(errno);
    }
    std::string readFile(const std::string& path)
    {
        std::ifstream in(root.hostPath(path));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Runs a program to its end and returns its exit code, or -1000 when start or wait failed.
    int run(const char* path, Arguments arguments)
    {
        ExternalProcess process(&log);
        // wait runs only after a successful start. -1000 lies outside every exit code these tests
        // expect, which are 0 to 255 and 128 plus a signal.
        if (process.start(path, arguments.get()) != 0 || process.wait() != 0) {
            return -1000;
        }
        return process.getExitCode();
    }
    // A script that blocks until the test writes a line into the fifo at /run/go.
    void writeBlockingScript(const std::string& path, int exitCode)
    {
        root.makeParent("/run/go");
        // Opening a fifo for reading blocks until a writer appears, so the script stays alive
        // inside its read until release.
        ASSERT_EQ(mkfifo(root.hostPath("/run/go").c_str(), 0600), 0) << std::strerror(errno);
        writeScript(path, "read line < \"$ZR2S_ROOT/run/go\"\nexit " + std::to_string(exitCode) + "\n");
    }
    void release()
    {
        // Opening the fifo for writing blocks until the script has it open for reading, so release
        // returns only once the child is waiting there.
        std::ofstream go(root.hostPath("/run/go"));
        go << "go\n";
    }
};

TEST_F(ExternalProcessTest, AProgramThatCannotRunShowsAsExitCodeOneWithBothLinesLogged)
{
    // Written without chmod, so the file lacks execute permission and exec fails with EACCES,
    // while the missing path fails with ENOENT.
    root.writeFile("/usr/bin/not-executable", "#!/bin/sh\nexit 0\n");
    const struct {
        const char* path;
        int error;
    } cases[] = {
        {"/usr/bin/missing", ENOENT},
        {"/usr/bin/not-executable", EACCES},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        RecordingLog caseLog;
        ExternalProcess process(&caseLog);
        Arguments arguments{"tool", "--flag"};
        // start succeeds even when exec fails. The failure arrives as the child's exit code 1 and
        // a level 3 log line carrying errno as its code.
        ASSERT_EQ(process.start(c.path, arguments.get()), 0);
        ASSERT_EQ(process.wait(), 0);
        EXPECT_EQ(process.getExitCode(), 1);
        // The command text ends with a space after each argument, including the last.
        const std::vector<Line> expected = {
            {1, "ExternalProcess", 0, std::string("Executing command: ") + c.path + " tool --flag "},
            {3, "ExternalProcess", static_cast<uint32_t>(c.error),
             std::string("exec() ") + c.path + " failed with error: " + std::strerror(c.error)},
        };
        EXPECT_EQ(caseLog.lines(), expected);
    }
}

TEST_F(ExternalProcessTest, ExitCodesAndSignalsReachTheParent)
{
    // The script either exits with its first argument or sends itself the named signal through $$.
    writeScript("/usr/bin/fake-tool", "case \"$1\" in\n"
                                      "  signal) kill -\"$2\" $$ ;;\n"
                                      "  *) exit \"$1\" ;;\n"
                                      "esac\n");
    const struct {
        std::vector<std::string> arguments;
        int exitCode;
    } cases[] = {
        {{"fake-tool", "0"}, 0},
        {{"fake-tool", "3"}, 3},
        {{"fake-tool", "255"}, 255},
        // A crash must never read as success.
        {{"fake-tool", "signal", "KILL"}, 128 + SIGKILL},
        {{"fake-tool", "signal", "TERM"}, 128 + SIGTERM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments[1] + (c.arguments.size() > 2 ? " " + c.arguments[2] : ""));
        EXPECT_EQ(run("/usr/bin/fake-tool", Arguments(c.arguments)), c.exitCode);
    }
    // A successful exec logs nothing but the command.
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.level, 1) << line;
    }
}

TEST_F(ExternalProcessTest, TheChildGetsTheWholeVectorWhileTheLogLineIsCut)
{
    writeScript("/usr/bin/fake-tool",
                "for argument in \"$@\"; do printf '%s\\n' \"$argument\"; done > \"$ZR2S_ROOT/args\"\n");
    std::vector<std::string> texts = {"fake-tool", "with space", ""};
    // The script prints from $1, so the expected file skips argv[0] and the empty argument becomes
    // an empty line.
    std::string expectedArgs = "with space\n\n";
    // Forty 49-character arguments, each 50 with its separator, plus 22 for the first three make a
    // 2022-character joined line, well past the 1023-character cap.
    for (int i = 0; i < 40; ++i) {
        texts.push_back(std::string(49, static_cast<char>('a' + i % 26)));
        expectedArgs += texts.back() + "\n";
    }
    std::string joined;
    for (const auto& text : texts) {
        joined += text + " ";
    }
    ASSERT_GT(joined.size(), 1023u);

    ASSERT_EQ(run("/usr/bin/fake-tool", Arguments(texts)), 0);
    EXPECT_EQ(readFile("/args"), expectedArgs);
    // Only the first 1023 characters of the joined arguments follow the path in the single log
    // line.
    const std::vector<Line> expected = {
        {1, "ExternalProcess", 0, "Executing command: /usr/bin/fake-tool " + joined.substr(0, 1023)},
    };
    EXPECT_EQ(log.lines(), expected);
}

TEST_F(ExternalProcessTest, SecretArgumentsReachTheChildButNeverTheLog)
{
    // Through a real pool on a socket: a line that the child itself logged would show here too.
    DatagramSink sink(root.hostPath("/log"));
    ASSERT_TRUE(sink.isBound());
    LogPool pool(root.hostPath("/log").c_str());
    Log* poolLog = pool.getLog("ezr-core", 128);

    // The script writes its third positional parameter, which for the argv busybox sh -c secret is
    // the secret itself.
    writeScript("/bin/busybox", "printf '%s' \"$3\" > \"$ZR2S_ROOT/secret\"\n");
    const std::string secret = "printf 'hunter2\\nhunter2\\n' | passwd root";
    for (const char* path : {"/bin/busybox", "/bin/missing"}) {
        SCOPED_TRACE(path);
        Arguments arguments{"busybox", "sh", "-c", secret};
        ExternalProcess process(poolLog);
        // The limit of 3 keeps the fourth argument, the secret, out of the logged command while
        // the child still receives it.
        ASSERT_EQ(process.start(path, arguments.get(), 3), 0);
        ASSERT_EQ(process.wait(), 0);

        const std::vector<std::string> lines = sink.drain();
        // A missing program adds the exec error line after the command line; a found one logs only
        // the command.
        ASSERT_EQ(lines.size(), std::string(path) == "/bin/missing" ? 2u : 1u);
        EXPECT_NE(lines[0].find(std::string("Executing command: ") + path + " busybox sh -c "),
                  std::string::npos)
            << lines[0];
        for (const auto& line : lines) {
            EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
        }
    }
    // Only the /bin/busybox round writes this file.
    EXPECT_EQ(readFile("/secret"), secret);
}

TEST_F(ExternalProcessTest, HasExitedPollsUntilTheChildIsReaped)
{
    writeBlockingScript("/usr/bin/fake-tool", 5);
    ExternalProcess process(&log);
    Arguments arguments{"fake-tool"};
    ASSERT_EQ(process.start("/usr/bin/fake-tool", arguments.get()), 0);
    // The script is held in its fifo read, so the child cannot have exited yet.
    EXPECT_FALSE(process.hasExited());
    release();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // hasExited is polled instead of calling wait. The 20-second deadline only bounds a hung
    // child, and the expectation below catches a timeout.
    while (!process.hasExited() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(process.getExitCode(), 5);
    // Nothing is left to wait for, and the stored code stays.
    EXPECT_EQ(process.wait(), -1);
    // The failing wait reports ECHILD because hasExited has already reaped the child.
    EXPECT_EQ(errno, ECHILD);
    EXPECT_EQ(process.getExitCode(), 5);
}

TEST_F(ExternalProcessTest, KillReachesTheChildAndNothingOnceItIsReaped)
{
    writeBlockingScript("/usr/bin/fake-tool", 0);
    ExternalProcess process(&log);
    Arguments arguments{"fake-tool"};
    ASSERT_EQ(process.start("/usr/bin/fake-tool", arguments.get()), 0);
    // SIGTERM ends the shell while it blocks in the fifo read, so the exit code is 128 + 15 = 143.
    EXPECT_EQ(process.kill(SIGTERM), 0);
    ASSERT_EQ(process.wait(), 0);
    EXPECT_EQ(process.getExitCode(), 128 + SIGTERM);
    // The number may belong to someone else by now.
    EXPECT_EQ(process.kill(0), -1);
    EXPECT_EQ(errno, ESRCH);
}

TEST_F(ExternalProcessTest, AnUnstartedProcessNeitherReapsNorSignalsOthers)
{
    writeBlockingScript("/usr/bin/fake-tool", 7);
    ExternalProcess other(&log);
    Arguments arguments{"fake-tool"};
    // other is a real child that unstarted could reap or signal by mistake.
    ASSERT_EQ(other.start("/usr/bin/fake-tool", arguments.get()), 0);

    ExternalProcess unstarted(&log);
    // Pid 0 would mean the whole process group to kill and any child to waitpid.
    EXPECT_EQ(unstarted.kill(0), -1);
    EXPECT_EQ(errno, ESRCH);
    // Releasing first lets other exit, so an unstarted wait that reached any child would reap it
    // here and make other.wait below fail.
    release();
    EXPECT_EQ(unstarted.wait(), -1);
    EXPECT_EQ(errno, ECHILD);
    EXPECT_TRUE(unstarted.hasExited());
    // An unstarted process reports that it has exited, with code 0.
    EXPECT_EQ(unstarted.getExitCode(), 0);

    ASSERT_EQ(other.wait(), 0);
    EXPECT_EQ(other.getExitCode(), 7);
}

TEST_F(ExternalProcessTest, ConcurrentStartsEachReapTheirOwnChild)
{
    writeScript("/usr/bin/fake-tool", "exit \"$1\"\n");
    // Eight threads of five rounds each expect their own code 10 + i. A start or wait that reaped
    // another thread's child would give a different code or -1000.
    constexpr int kThreads = 8;
    std::vector<int> codes(kThreads, -1);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([this, i, &codes] {
            for (int round = 0; round < 5; ++round) {
                codes[i] = run("/usr/bin/fake-tool", Arguments{"fake-tool", std::to_string(10 + i)});
                if (codes[i] != 10 + i) {
                    // Stopping at the first wrong code keeps it in codes for the message below.
                    break;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(codes[i], 10 + i) << "thread " << i;
    }
}

TEST_F(ExternalProcessTest, ANullPathOrVectorStartsNothing)
{
    Arguments arguments{"tool"};
    ExternalProcess process(&log);
    // Each null argument is rejected before anything is logged, and the wait afterwards has no
    // child to wait for.
    EXPECT_EQ(process.start(nullptr, arguments.get()), -1);
    EXPECT_EQ(process.start("/usr/bin/tool", nullptr), -1);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(process.wait(), -1);
}

} // namespace

TEST_F(ExternalProcessTest, StandardInputReachesTheChildUnchangedAndNeverTheLog)
{
    // Shell and printf specials stay plain bytes: nothing here goes through a shell.
    const std::string input = "`touch pwned`$HOME\\'q%\n\"x\" ;)\n";
    writeScript("/usr/bin/record", "cat > \"$ZR2S_ROOT/stdin.txt\"\n");
    ExternalProcess process(&log);
    process.setStandardInput(input);
    Arguments arguments{"record", "qx3user"};
    ASSERT_EQ(process.start("/usr/bin/record", arguments.get()), 0);
    ASSERT_EQ(process.wait(), 0);
    EXPECT_EQ(process.getExitCode(), 0);
    // cat copies until end of input, so a byte-for-byte match also shows that the input was closed
    // after the last byte.
    EXPECT_EQ(readFile("/stdin.txt"), input);
    for (const Line& line : log.lines()) {
        EXPECT_EQ(line.text.find("pwned"), std::string::npos) << line.text;
    }

    // The bytes are for one start only: the next child shares the daemon's input again, here
    // an empty one.
    Arguments again{"record"};
    ASSERT_EQ(process.start("/usr/bin/record", again.get()), 0);
    ASSERT_EQ(process.wait(), 0);
}

TEST_F(ExternalProcessTest, FeedingAChildThatIgnoresItsInputNeitherBlocksNorKillsTheDaemon)
{
    writeScript("/usr/bin/quick", "exit 3\n");
    ExternalProcess process(&log);
    // More than a socket buffer holds: the child is gone before reading any of it.
    process.setStandardInput(std::string(4u << 20, 'x'));
    Arguments arguments{"quick"};
    // start and wait still succeed and the exit code is the script's 3. The unread input therefore
    // neither blocks the writer nor ends the test process with SIGPIPE.
    ASSERT_EQ(process.start("/usr/bin/quick", arguments.get()), 0);
    ASSERT_EQ(process.wait(), 0);
    EXPECT_EQ(process.getExitCode(), 3);
}
