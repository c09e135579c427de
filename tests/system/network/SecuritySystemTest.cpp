#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "Eventually.hpp"
#include "Loopback.hpp"
#include "SimDaemon.hpp"
#include "SystemTestText.hpp"
#include "TempRoot.hpp"
#include "TestMain.hpp"

namespace {

// One QX3 request whose answer may take long (a 4096-bit key on a loaded machine).
std::string askQx3Slowly(const std::string& request)
{
    const int fd = connectLoopback(6107);
    if (fd < 0) {
        return "<no connection>";
    }
    std::string answer;
    if (writeText(fd, request + "\n")) {
        readUntil(fd, answer, "\r\n", 120000);
    }
    ::close(fd);
    return answer;
}

// Whether a thread of the process has that name.
bool hasThread(pid_t pid, const std::string& name)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* directory = ::opendir(tasks.c_str());
    if (directory == nullptr) {
        return false;
    }
    bool found = false;
    while (const dirent* entry = ::readdir(directory)) {
        if (entry->d_name[0] != '.' && readWholeFile(tasks + "/" + entry->d_name + "/comm") == name + "\n") {
            found = true;
            break;
        }
    }
    ::closedir(directory);
    return found;
}

class SecuritySystemTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!TestMain::networkError().empty()) {
            GTEST_SKIP() << "no network namespace of our own: " << TestMain::networkError();
        }
        ASSERT_TRUE(daemon_.start() &&
                    daemon_.waitFor("Ready to accept DEBUGPROTOCOL connections on port 6666!"))
            << daemon_.output;
    }

    std::string file(const std::string& path) { return readWholeFile(root_.hostPath(path)); }
    size_t calls(const std::string& line) { return countOf(file("/sim/systemctl.log"), line + "\n"); }
    mode_t modeOf(const std::string& path)
    {
        struct stat status {};
        EXPECT_EQ(stat(root_.hostPath(path).c_str(), &status), 0);
        return status.st_mode & 07777;
    }
    // openssl's own check and description of the device key; empty when it refuses it.
    std::string checkedKey()
    {
        const std::string command =
            "openssl pkey -in '" + root_.hostPath("/etc/ssl/rsa.pem") + "' -check -text -noout 2>&1";
        std::string text;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char chunk[256];
            while (std::fgets(chunk, sizeof chunk, pipe) != nullptr) {
                text += chunk;
            }
            if (::pclose(pipe) != 0) {
                return "";
            }
        }
        return text;
    }

    TempRoot root_;
    SimDaemon daemon_{ZR2S_CORE_SIM};
};

TEST_F(SecuritySystemTest, ThePasswordGoesToPasswdAsDataAndNeverToTheLog)
{
    const std::string password = "p\"`touch pwned`$HOME\\'q%";
    EXPECT_EQ(askQx3("CALL /MANAGEMENT/NETWORK/SECURITY:setUserPassword(" + password + ")"),
              "mO /MANAGEMENT/NETWORK/SECURITY:setUserPassword=\r\n");
    EXPECT_EQ(file("/sim/passwd.log"), "passwd qx3user\n");
    EXPECT_EQ(file("/sim/passwd.stdin"), password + "\n" + password + "\n");
    for (const char* place : {"/pwned", "/root/pwned", "/usr/bin/pwned"}) {
        EXPECT_EQ(::access(root_.hostPath(place).c_str(), F_OK), -1) << place;
    }

    root_.writeFile("/sim/passwd-exit", "1");
    EXPECT_NE(askQx3("CALL /MANAGEMENT/NETWORK/SECURITY:setUserPassword(other)").find("%E010"),
              std::string::npos);

    ASSERT_TRUE(daemon_.press('q'));
    EXPECT_EQ(daemon_.waitExit(30000), 0);
    const std::string log = file("/var/log/messages");
    EXPECT_NE(log.find("/usr/bin/passwd passwd qx3user"), std::string::npos) << log;
    EXPECT_EQ(log.find("touch pwned"), std::string::npos);
    EXPECT_EQ(log.find("other"), std::string::npos);
}

TEST_F(SecuritySystemTest, TheDeviceKeyIsAValidPrivateKeyOfTheAskedLength)
{
    if (std::system("command -v openssl >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no openssl program (Debian package openssl)";
    }
    EXPECT_NE(checkedKey().find("Private-Key: (2048 bit"), std::string::npos);
    EXPECT_EQ(modeOf("/etc/ssl/rsa.pem"), 0600u);
    EXPECT_EQ(askQx3Slowly("CALL /MANAGEMENT/NETWORK/SECURITY:regeneratePrivateKey(4096)"),
              "mO /MANAGEMENT/NETWORK/SECURITY:regeneratePrivateKey=\r\n");
    const std::string key = checkedKey();
    EXPECT_NE(key.find("Private-Key: (4096 bit"), std::string::npos) << key;
    EXPECT_NE(key.find("Key is valid"), std::string::npos) << key;
    EXPECT_EQ(modeOf("/etc/ssl/rsa.pem"), 0600u);
    EXPECT_EQ(askQx3Slowly("CALL /MANAGEMENT/NETWORK/SECURITY:regeneratePrivateKey()"),
              "mO /MANAGEMENT/NETWORK/SECURITY:regeneratePrivateKey=\r\n");
    EXPECT_NE(checkedKey().find("Private-Key: (2048 bit"), std::string::npos);
}

// q 0.3 s into a 4096-bit key generation (some 0.5-8 s) stops the client threads within a second
// of the I/O boards (whose last pass may wait on a busy disk), the daemon ends, the stored key
// stays the old one byte for byte, and the next start serves. Before, the stop waited for the
// rest of the generation: 2.7 s in one run. A generation that ends before the stop
// reaches it stores its key whole, as it should; the test then tries again on a fresh start.
// Either way the caller reads the answer of its call before the daemon ends.
TEST_F(SecuritySystemTest, QDuringAKeyGenerationEndsItAndKeepsTheStoredKeyMendsStopWaitingForAKey)
{
    constexpr int kTries = 3;
    bool interrupted = false;
    for (int attempt = 0; attempt < kTries && !interrupted; ++attempt) {
        SCOPED_TRACE(attempt);
        if (attempt > 0) {
            daemon_.output.clear();
            ASSERT_TRUE(daemon_.start() &&
                        daemon_.waitFor("Ready to accept DEBUGPROTOCOL connections on port 6666!"))
                << daemon_.output;
        }
        // The run loop reads the keys: the thread table it prints marks the end of the start.
        ASSERT_TRUE(daemon_.press('t') && daemon_.waitFor("ClientHandler")) << daemon_.output;
        const std::string stored = file("/etc/ssl/rsa.pem");
        ASSERT_FALSE(stored.empty());
        const int client = connectLoopback(6107);
        ASSERT_GE(client, 0);
        const size_t before = daemon_.output.size();
        ASSERT_TRUE(writeText(client, "CALL /MANAGEMENT/NETWORK/SECURITY:regeneratePrivateKey(4096)\n"));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_TRUE(daemon_.press('q'));
        const auto pressed = std::chrono::steady_clock::now();
        const long long threadsMs = daemon_.msBetween("\tFdProtocolServer\n", "Threads stopped.", 30000);
        const int status = daemon_.waitExit(30000);
        const auto stoppedMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - pressed)
                .count();
        std::string answer;
        readUntil(client, answer, "\r\n", 5000);
        ::close(client);
        const std::string run = daemon_.output.substr(before);
        ASSERT_NE(run.find("regenerating RSA"), std::string::npos) << run;
        interrupted = run.find(" saving RSA") == std::string::npos;
        // The caller is answered either way before the daemon ends.
        EXPECT_EQ(answer,
                  interrupted
                      ? "mE /MANAGEMENT/NETWORK/SECURITY:regeneratePrivateKey %E010: Internal error\r\n"
                      : "mO /MANAGEMENT/NETWORK/SECURITY:regeneratePrivateKey=\r\n");
        std::printf(
            "q 0.3 s into a 4096-bit key generation: the client threads stopped %lld ms after the I/O "
            "boards (-1 not at all), the daemon ended after %lld ms, the generation %s\n",
            threadsMs, static_cast<long long>(stoppedMs),
            interrupted ? "ended by the stop" : "done before it");
        EXPECT_EQ(status, 0);
        EXPECT_GE(threadsMs, 0) << daemon_.output;
        EXPECT_LT(threadsMs, 1000) << "the stop waited for the key generation";
        if (interrupted) {
            EXPECT_EQ(file("/etc/ssl/rsa.pem"), stored) << "the stored key changed";
        } else if (std::system("command -v openssl >/dev/null 2>&1") == 0) {
            EXPECT_NE(checkedKey().find("Private-Key: (4096 bit"), std::string::npos);
        }
    }
    ASSERT_TRUE(interrupted) << "no generation was ended by the stop in " << kTries << " tries";

    const std::string stored = file("/etc/ssl/rsa.pem");
    daemon_.output.clear();
    ASSERT_TRUE(daemon_.start() && daemon_.waitFor("Ready to accept DEBUGPROTOCOL connections on port 6666!"))
        << daemon_.output;
    EXPECT_EQ(askQx3("GET /MANAGEMENT/NETWORK/PROTOCOL.Qx3Port"),
              "pr /MANAGEMENT/NETWORK/PROTOCOL.Qx3Port=6107\r\n");
    EXPECT_EQ(file("/etc/ssl/rsa.pem"), stored) << "the next start did not take the stored key";
    ASSERT_TRUE(daemon_.press('q'));
    EXPECT_EQ(daemon_.waitExit(30000), 0);
}

// q while a worker still runs a call (a password change whose passwd has not ended): the
// coordinator stops its workers after its last pass, and the answer the worker gives then reaches
// the caller before the daemon ends. Before, it was never written: a key generation that the stop
// ended lost its answer that way whenever it noticed the stop after the coordinator's last pass.
TEST_F(SecuritySystemTest, AnAnswerGivenWhileTheWorkersStopReachesTheCallerMendsAnswerLostInTheStop)
{
    root_.writeFile("/sim/passwd-hold", "");
    const int client = connectLoopback(6107);
    ASSERT_GE(client, 0);
    ASSERT_TRUE(writeText(client, "CALL /MANAGEMENT/NETWORK/SECURITY:setUserPassword(held)\n"));
    ASSERT_TRUE(eventually([&] { return file("/sim/passwd.log") == "passwd qx3user\n"; }));
    ASSERT_TRUE(daemon_.press('q'));
    ASSERT_TRUE(daemon_.waitFor("\tMessageCoordinator\n", 30000)) << daemon_.output;
    // "QX2-0" is the first worker stopped: once it has ended, the coordinator's loop is over.
    EXPECT_TRUE(eventually([&] { return !hasThread(daemon_.pid(), "QX2-0"); }, 30000));
    EXPECT_TRUE(hasThread(daemon_.pid(), "QX3-0"));
    ASSERT_EQ(std::remove(root_.hostPath("/sim/passwd-hold").c_str()), 0);
    EXPECT_EQ(daemon_.waitExit(30000), 0);
    std::string answer;
    readUntil(client, answer, "\r\n", 5000);
    ::close(client);
    EXPECT_EQ(answer, "mO /MANAGEMENT/NETWORK/SECURITY:setUserPassword=\r\n");
}

TEST_F(SecuritySystemTest, SecureModeAndTheMessageOfTheDayApplyOnce)
{
    EXPECT_EQ(askQx3("SET /MANAGEMENT/NETWORK/SECURITY.SecureMode=1"),
              "pw /MANAGEMENT/NETWORK/SECURITY.SecureMode=true\r\n");
    EXPECT_EQ(askQx3("SET /MANAGEMENT/NETWORK/SECURITY.Motd=Studio B rack"),
              "pw /MANAGEMENT/NETWORK/SECURITY.Motd=Studio B rack\r\n");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(askQx3("CALL /MANAGEMENT/NETWORK/SECURITY:applySettings()"),
                  "mO /MANAGEMENT/NETWORK/SECURITY:applySettings=\r\n");
        EXPECT_EQ(calls("enable --quiet firewall"), 1u);
        EXPECT_EQ(calls("start --quiet firewall"), 1u);
        EXPECT_EQ(calls("restart --quiet lighttpd"), 1u);
        EXPECT_EQ(file("/etc/motd"), "Studio B rack\n");
    }
}

TEST_F(SecuritySystemTest, TheDot1xFileKeepsItsLinesAndRefusesValuesThatAddLines)
{
    const std::string initial = file("/etc/wpa_supplicant.conf");
    EXPECT_EQ(countOf(initial, "\n"), 8u) << initial; // nine lines, the last without an end
    EXPECT_EQ(modeOf("/etc/wpa_supplicant.conf"), 0600u);
    EXPECT_EQ(askQx3("GET /MANAGEMENT/NETWORK/SECURITY/DOT1X.Username"),
              "pw /MANAGEMENT/NETWORK/SECURITY/DOT1X.Username=user\r\n");

    for (const char* set : {"Username=alice", "Password=p w", "Dot1xEnabled=1"}) {
        EXPECT_EQ(askQx3(std::string("SET /MANAGEMENT/NETWORK/SECURITY/DOT1X.") + set).rfind("pw ", 0), 0u)
            << set;
    }
    EXPECT_EQ(askQx3("CALL /MANAGEMENT/NETWORK/SECURITY/DOT1X:applySettings()"),
              "mO /MANAGEMENT/NETWORK/SECURITY/DOT1X:applySettings=\r\n");
    std::string expected = initial + "\n";
    expected.replace(expected.find("identity=\"user\""), 15, "identity=\"alice\"");
    const size_t password = expected.find("password=\"");
    expected.replace(password, expected.find('\n', password) - password, "password=\"p w\"");
    const std::string applied = file("/etc/wpa_supplicant.conf");
    EXPECT_EQ(applied, expected);
    EXPECT_EQ(calls("enable --quiet wpa_supplicant"), 1u);
    EXPECT_EQ(calls("start --quiet wpa_supplicant"), 1u);

    EXPECT_EQ(askQx3("SET /MANAGEMENT/NETWORK/SECURITY/DOT1X.Username=x\\n\\}\\nnetwork=\\{").rfind("pw ", 0),
              0u);
    EXPECT_NE(askQx3("CALL /MANAGEMENT/NETWORK/SECURITY/DOT1X:applySettings()").find("%E004"),
              std::string::npos);
    EXPECT_EQ(file("/etc/wpa_supplicant.conf"), applied);

    ASSERT_TRUE(daemon_.press('q'));
    EXPECT_EQ(daemon_.waitExit(30000), 0);
    EXPECT_EQ(file("/var/log/messages").find("p w"), std::string::npos);
}

} // namespace
