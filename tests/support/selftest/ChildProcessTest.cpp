/*
 * Checks runInChildProcess against each way a child can end: a normal return, a signal, a hang in
 * the body or in the prepare step, a refusal from prepare, and a time-out of a child that forked a
 * grandchild. Each parameter row gives the unavailable, exited and exit-code values the outcome
 * should report, plus a substring its error must contain. The last test passes the grandchild's
 * pid back through a pipe to check that the time-out ended it as well.
 */
#include "ChildProcess.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>

#include "Eventually.hpp"

namespace {

// One row. body and the optional prepare step run in the child, timeoutMs bounds the run, and the
// remaining fields are what the outcome should report.
struct ChildCase {
    const char* label;
    std::function<int()> body;
    std::function<std::string()> prepare;
    int timeoutMs;
    bool unavailable;
    bool exited;
    int exitCode;
    const char* errorHas; // a part of the error; "" when none is expected
};

class RunInChildProcess : public testing::TestWithParam<ChildCase> {};

TEST_P(RunInChildProcess, ReportsHowTheChildEnded)
{
    const ChildCase& c = GetParam();
    const ChildOutcome outcome = runInChildProcess(c.body, c.timeoutMs, c.prepare);
    EXPECT_EQ(outcome.unavailable, c.unavailable) << outcome.describe();
    EXPECT_EQ(outcome.exited, c.exited) << outcome.describe();
    if (c.exited) {
        EXPECT_EQ(outcome.exitCode, c.exitCode);
        EXPECT_EQ(outcome.succeeded(), c.exitCode == 0);
    } else {
        EXPECT_FALSE(outcome.succeeded());
    }
    // An empty errorHas is found in any string, so rows that expect no error still pass this
    // check.
    EXPECT_NE(outcome.error.find(c.errorHas), std::string::npos) << outcome.error;
}

// Taken in the test process during static initialisation. A body that sees this same pid did not
// run in a child, and InTheChild turns that into exit code 1.
const pid_t kTestProcess = getpid();
constexpr int kAmple = 30000; // ms, for a child that should not come near it

INSTANTIATE_TEST_SUITE_P(
    ChildProcess, RunInChildProcess,
    testing::Values(
        ChildCase{
            "InTheChild", [] { return getpid() == kTestProcess ? 1 : 0; }, {}, kAmple, false, true, 0, ""},
        ChildCase{"ReturnsACode", [] { return 3; }, {}, kAmple, false, true, 3, ""},
        ChildCase{"IsKilled",
                  [] {
                      raise(SIGTERM);
                      return 0;
                  },
                  {},
                  kAmple,
                  false,
                  false,
                  -1,
                  "signal 15"},
        ChildCase{"Hangs",
                  [] {
                      // pause waits for a signal that never comes, so only the 300 ms time-out can
                      // end the child.
                      pause();
                      return 0;
                  },
                  {},
                  300,
                  false,
                  false,
                  -1,
                  "killed after 300 ms"},
        ChildCase{"HangsWhilePreparing", [] { return 0; },
                  [] {
                      pause();
                      return std::string();
                  },
                  300, false, false, -1, "killed after 300 ms"},
        ChildCase{"IsRefused", [] { return 0; }, [] { return std::string("no room here"); }, kAmple, true,
                  false, -1, "no room here"},
        ChildCase{"IsPrepared", [] { return 0; }, [] { return std::string(); }, kAmple, false, true, 0, ""}),
    [](const testing::TestParamInfo<ChildCase>& testInfo) { return testInfo.param.label; });

// Still a process (not gone, not a zombie awaiting its reaper).
bool running(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pidText, name, state;
    // The third field of /proc/<pid>/stat is the state letter. Z (zombie) and X (dead) count as
    // not running, as does a file that cannot be read.
    return static_cast<bool>(stat >> pidText >> name >> state) && state != "Z" && state != "X";
}

TEST(ChildProcess, ATimeOutAlsoEndsWhatTheChildStarted)
{
    int pids[2] = {-1, -1};
    // The child writes the grandchild's pid into this pipe, because the parent has no other way to
    // learn it.
    ASSERT_EQ(pipe2(pids, O_CLOEXEC), 0);
    const ChildOutcome outcome = runInChildProcess(
        [&] {
            const pid_t grandchild = fork();
            if (grandchild == 0) {
                pause();
                _exit(0);
            }
            if (write(pids[1], &grandchild, sizeof grandchild) != sizeof grandchild) {
                return 1;
            }
            pause();
            return 0;
        },
        500);
    // Closed before the read, so that a child that never wrote gives end of file instead of
    // blocking on the parent's own write end.
    close(pids[1]);
    EXPECT_FALSE(outcome.exited);
    pid_t grandchild = -1;
    ASSERT_EQ(read(pids[0], &grandchild, sizeof grandchild), static_cast<ssize_t>(sizeof grandchild));
    close(pids[0]);
    ASSERT_GT(grandchild, 0);
    // eventually polls until the grandchild is gone, so the time-out must have ended it along with
    // the child.
    EXPECT_TRUE(eventually([&] { return !running(grandchild); })) << "a left-over server would linger";
}

} // namespace
