// Reads of a port card whose board answers late or not at all, end to end: the daemon on row 17,
// its first input port's board switched over the simulation's control socket, debug clients on
// port 6666 reading one register at a time. On the simulated board each register of chip 0
// holds its own number, so every answer tells which register it came from.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Eventually.hpp"
#include "Loopback.hpp"
#include "SimControlClient.hpp"
#include "SimDaemon.hpp"
#include "TempRoot.hpp"
#include "TestMain.hpp"

namespace {

// The program's network namespace is asked for in BoardChannelsSystemTest.cpp.

using Clock = std::chrono::steady_clock;

// Well past the longest read, so that a read that takes too long is measured, not cut off.
constexpr int kReadBoundMs = 15000;
// A read of a late or silent board ends with the card's time-out (2 s), whatever came before
// it. Before, it waited first for the earlier request's answer: 2.5 s a read of a late board,
// 4 s of a silent one. The time-out drives it, so ThreadSanitizer's build is bound alike.
constexpr long long kReadWithinMs = 2300;
// Writes, each right after a read of the silent board that then answers in time again.
constexpr int kWritesAfterASilentRead = 3;
constexpr useconds_t kBetweenWritesUs = 300000;
// The switch delay that holds the I/O thread: from shortly after the first read of a late board
// until well past its request's horizon (two time-outs).
constexpr int kSwitchDelayMs = 4500;
constexpr useconds_t kPlugAfterUs = 300000;

// One read of one register of chip 0 of card 2 (the first input port), one at a time.
struct Read {
    std::string answer;
    long long ms = -1;
};

Read readRegister(int fd, int reg)
{
    Read read;
    const Clock::time_point start = Clock::now();
    const std::string request = "{!RD(2,0,0," + std::to_string(reg) + ",1)}";
    if (write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
        read.answer = "<write failed>";
        return read;
    }
    readUntil(fd, read.answer, ")", kReadBoundMs);
    read.ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    return read;
}

std::string expectedRead(int reg)
{
    char answer[16];
    std::snprintf(answer, sizeof answer, "(RD=%02X)", reg);
    return answer;
}

// A debug client that has been served (a PING answered), or -1.
int connectDebugClient()
{
    return connectAnswered(6666, "{PING}", "(PONG!)", 10000);
}

// Whether the settings file has stayed as it is, with no commit under way, for kRestMs.
constexpr int kRestMs = 1000;
constexpr int kSettleBoundMs = 120000;

bool settingsAtRest(const std::string& root)
{
    const std::string database = root + "/root/zr2.db";
    const std::string journal = database + "-journal";
    timespec last{};
    Clock::time_point still = Clock::now();
    const Clock::time_point end = still + std::chrono::milliseconds(kSettleBoundMs);
    while (Clock::now() < end) {
        struct stat file {};
        struct stat inCommit {};
        const bool changed = ::stat(database.c_str(), &file) != 0 ||
                             ::stat(journal.c_str(), &inCommit) == 0 || file.st_mtim.tv_sec != last.tv_sec ||
                             file.st_mtim.tv_nsec != last.tv_nsec;
        if (changed) {
            last = file.st_mtim;
            still = Clock::now();
        } else if (Clock::now() - still >= std::chrono::milliseconds(kRestMs)) {
            return true;
        }
        usleep(50000);
    }
    return false;
}

class LateBoardReadsSystemTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!TestMain::networkError().empty()) {
            GTEST_SKIP() << "no network namespace of our own: " << TestMain::networkError();
        }
        // The run loop reads the keys: the thread table it prints marks the end of the start.
        ASSERT_TRUE(daemon_.start({{"ZR2S_SIM_FRAME", "17"}}) &&
                    daemon_.waitFor("Ready to accept DEBUGPROTOCOL connections on port 6666!") &&
                    daemon_.press('t') && daemon_.waitFor("ClientHandler"))
            << daemon_.output;
        // The first boot writes each port's initial settings, a commit each, on the I/O thread
        // once its board reported its boot; on a busy disk they hold the boards' answers for
        // seconds. The reads here start once that is over.
        ASSERT_TRUE(everyPortAnswered()) << "a board's boot configuration was not answered";
        ASSERT_TRUE(settingsAtRest(root_.path())) << "the settings file is still being written";
    }
    void TearDown() override
    {
        if (daemon_.pid() >= 0) {
            EXPECT_TRUE(daemon_.press('q'));
            EXPECT_EQ(daemon_.waitExit(30000), 0);
        }
    }

    std::string control(const std::string& line) { return simControl(root_.path(), line); }

    bool everyPortAnswered()
    {
        // "OK IB1:hdmi ... OB1:... " names every slot, fitted or empty.
        std::istringstream slots(control("board"));
        std::string slot;
        int boards[2] = {0, 0};
        while (slots >> slot) {
            if (slot.find(":empty") == std::string::npos && slot.size() > 2 && slot[1] == 'B') {
                ++boards[slot[0] == 'O' ? 1 : 0];
            }
        }
        for (int side = 0; side < 2; ++side) {
            for (int board = 0; board < boards[side]; ++board) {
                for (int port = 0; port < 4; ++port) {
                    const std::string ask = std::string("board ") + (side == 0 ? "in " : "out ") +
                                            std::to_string(board) + " " + std::to_string(port) +
                                            " bootconfig";
                    if (!eventually([&] { return control(ask).find("answered=yes") != std::string::npos; },
                                    kSettleBoundMs)) {
                        return false;
                    }
                }
            }
        }
        return boards[0] > 0;
    }

    TempRoot root_; // before the daemon: it takes ZR2S_ROOT from the environment
    SimDaemon daemon_{ZR2S_CORE_SIM};
};

std::string timesOf(const std::vector<Read>& reads)
{
    std::string text;
    for (const Read& read : reads) {
        text += (text.empty() ? "" : ", ") + std::to_string(read.ms);
    }
    return text;
}

// Reads of the registers from first on that a board back in time answers: the first may still
// fail, while the card waits for the last late answer or gives up a silent request, and every
// read after it is exact.
void expectBackInTime(const std::vector<Read>& reads, int first)
{
    for (size_t i = 0; i < reads.size(); ++i) {
        const std::string exact = expectedRead(first + static_cast<int>(i));
        if (i == 0 && reads[i].answer == "(RD=NACK)") {
            continue;
        }
        EXPECT_EQ(reads[i].answer, exact) << "back in time, read " << i + 1;
    }
}

void expectEachWithinATimeOut(const std::vector<Read>& reads, const char* what)
{
    for (size_t i = 0; i < reads.size(); ++i) {
        EXPECT_GE(reads[i].ms, 0) << what << ", read " << i + 1;
        EXPECT_LT(reads[i].ms, kReadWithinMs) << what << ", read " << i + 1;
    }
}

// The board answers each request 2.5 s after it, past the card's time-out (2 s). One client reads
// registers 0x21 to 0x26, then a second client reads 0x34: every read fails, each within the
// time-out. Back in time, the board's registers read exactly. Before the card kept a late answer
// out, the first client got NACK, NACK and then each read the register before it (22 for 0x23),
// and the second client 26, the first client's last register; before each read's waits were
// bounded together, each read took 2.5 s.
TEST_F(
    LateBoardReadsSystemTest,
    ALateBoardsReadsFailWithinATimeOutAndNoneGivesAnotherRegisterMendsLateAnswerTakenForAnotherAndReadPastOneTimeOut)
{
    ASSERT_EQ(control("board in 0 0 debug late"), "OK");
    const int first = connectDebugClient();
    ASSERT_GE(first, 0);
    std::vector<Read> firstReads;
    for (int reg = 0x21; reg <= 0x26; ++reg) {
        firstReads.push_back(readRegister(first, reg));
    }
    close(first);

    const int second = connectDebugClient();
    ASSERT_GE(second, 0);
    const Read secondRead = readRegister(second, 0x34);
    ASSERT_EQ(control("board in 0 0 debug normal"), "OK");
    std::vector<Read> backReads;
    for (int reg = 0x35; reg <= 0x37; ++reg) {
        backReads.push_back(readRegister(second, reg));
    }
    close(second);

    std::printf(
        "a late board (2.5 s): the first client's six reads took %s ms, the second client's read %lld "
        "ms; back in time, its next reads %s ms\n",
        timesOf(firstReads).c_str(), secondRead.ms, timesOf(backReads).c_str());
    for (size_t i = 0; i < firstReads.size(); ++i) {
        EXPECT_EQ(firstReads[i].answer, "(RD=NACK)") << "register 0x" << std::hex << 0x21 + i;
    }
    EXPECT_EQ(secondRead.answer, "(RD=NACK)") << "the second client's read of 0x34";
    expectBackInTime(backReads, 0x35);
    expectEachWithinATimeOut(firstReads, "the first client");
    expectEachWithinATimeOut({secondRead}, "the second client");
    expectEachWithinATimeOut(backReads, "back in time");
}

// The board stops answering: each read fails within the card's time-out, the second and third in
// a row too (before, they took 4 s each). Back in time, reads are exact from the second on.
TEST_F(LateBoardReadsSystemTest,
       ASilentBoardsReadsFailWithinATimeOutAndBackInTimeReadsAreExactMendsReadPastOneTimeOut)
{
    ASSERT_EQ(control("board in 0 0 debug silent"), "OK");
    const int debug = connectDebugClient();
    ASSERT_GE(debug, 0);
    std::vector<Read> silentReads;
    for (int reg = 0x41; reg <= 0x43; ++reg) {
        silentReads.push_back(readRegister(debug, reg));
    }
    ASSERT_EQ(control("board in 0 0 debug normal"), "OK");
    std::vector<Read> backReads;
    for (int reg = 0x44; reg <= 0x46; ++reg) {
        backReads.push_back(readRegister(debug, reg));
    }
    close(debug);

    std::printf("a silent board: three reads took %s ms; back in time, the next reads %s ms\n",
                timesOf(silentReads).c_str(), timesOf(backReads).c_str());
    for (const Read& read : silentReads) {
        EXPECT_EQ(read.answer, "(RD=NACK)");
    }
    expectBackInTime(backReads, 0x44);
    expectEachWithinATimeOut(silentReads, "silent");
    expectEachWithinATimeOut(backReads, "back in time");
}

// The simulation's answer for a register of chip 0 that holds value.
std::string heldByte(int value)
{
    char answer[16];
    std::snprintf(answer, sizeof answer, "OK %02x", value);
    return answer;
}

// One write of one byte to register reg of chip 0 of card 2: its answer and time.
Read writeRegister(int fd, int reg, int value)
{
    Read write;
    char request[48];
    std::snprintf(request, sizeof request, "{!WR(2,0,0,%d)=%02X}", reg, value);
    const Clock::time_point start = Clock::now();
    const ssize_t length = static_cast<ssize_t>(std::strlen(request));
    if (::write(fd, request, static_cast<size_t>(length)) != length) {
        write.answer = "<write failed>";
        return write;
    }
    readUntil(fd, write.answer, ")", kReadBoundMs);
    write.ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    return write;
}

// A read of the silent board times out; the board answers in time again, and the client writes
// a register at once. The silent request's horizon passes a few ms before the write's time-out
// ends, too late for a board in time to answer: the write fails unsent, so its NACK agrees with the
// board. Each answer agrees with what the board's register holds, and each write ends within a
// time-out. Before, the write went out with those few ms left: the board carried it out and the
// card answered NACK. Then, a board in time is written and read back exactly.
TEST_F(LateBoardReadsSystemTest, AWriteRightAfterASilentReadAgreesWithTheBoardMendsWriteDoneYetAnsweredNack)
{
    const int debug = connectDebugClient();
    ASSERT_GE(debug, 0);
    std::vector<Read> writes;
    std::vector<std::string> held;
    for (int reg = 0x50; reg < 0x50 + kWritesAfterASilentRead; ++reg) {
        ASSERT_EQ(control("board in 0 0 debug silent"), "OK");
        EXPECT_EQ(readRegister(debug, reg).answer, "(RD=NACK)");
        ASSERT_EQ(control("board in 0 0 debug normal"), "OK");
        writes.push_back(writeRegister(debug, reg, reg ^ 0xFF));
        held.push_back(control("board in 0 0 regs 0 " + std::to_string(reg) + " 1"));
        // Whatever the write left pending on the card is over before the next silent read.
        usleep(kBetweenWritesUs);
    }
    const Read inTime = writeRegister(debug, 0x5F, 0xA5);
    const Read readBack = readRegister(debug, 0x5F);
    close(debug);

    std::printf("writes right after a silent read took %s ms\n", timesOf(writes).c_str());
    for (size_t i = 0; i < writes.size(); ++i) {
        const int reg = 0x50 + static_cast<int>(i);
        const bool done = held[i] == heldByte(reg ^ 0xFF);
        EXPECT_TRUE(done || held[i] == heldByte(reg)) << "register 0x" << std::hex << reg << ": " << held[i];
        EXPECT_EQ(writes[i].answer, done ? "(WR=OK)" : "(WR=NACK)")
            << "register 0x" << std::hex << reg << " holds " << held[i];
    }
    expectEachWithinATimeOut(writes, "writes");
    EXPECT_EQ(inTime.answer, "(WR=OK)");
    EXPECT_EQ(readBack.answer, "(RD=A5)");
}

// An autoselect switch holds the I/O thread for its switch delay (4.5 s) from 0.3 s into the
// first read of a late board: the board's answer (2.5 s) reaches the daemon in time but waits
// behind the switch, past its request's horizon (4 s). Every read of the late board fails, and
// back in time the board's registers read exactly. Before, the horizon passed on the clock
// alone: the read of 0x23 went out at 4 s and was answered 21, and every read after it answered
// the register before it, the first ones back in time included. The switch holds the timer
// service's thread too (the crosspoint's save waits for it), and the link polls on its own
// meanwhile: else the answer would reach the daemon only after the switch.
TEST_F(LateBoardReadsSystemTest,
       ALateAnswerHeldBehindASwitchIsNotTakenForAnotherRegisterMendsAnswerTakenForAnotherPastADispatchHold)
{
    const std::string o1 = "/MEDIA/XP/VIDEO/AUTOSELECT/O1";
    const std::string delay = std::to_string(kSwitchDelayMs);
    ASSERT_EQ(askQx3("SET /MEDIA/XP/DEBUGSETTINGS.XpSwitchDelayMs=" + delay),
              "pw /MEDIA/XP/DEBUGSETTINGS.XpSwitchDelayMs=" + delay + "\r\n");
    ASSERT_EQ(askQx3("SET " + o1 + ".Policy=Last detect"), "pw " + o1 + ".Policy=Last detect\r\n");
    ASSERT_EQ(askQx3("SET " + o1 + "/I2.Included=true"), "pw " + o1 + "/I2.Included=true\r\n");
    ASSERT_EQ(control("board in 0 0 debug late"), "OK");
    const int debug = connectDebugClient();
    ASSERT_GE(debug, 0);

    std::string plugged;
    std::thread plug([&] {
        usleep(kPlugAfterUs);
        plugged = control("source plug IB1/2 format=VIC16");
    });
    std::vector<Read> lateReads;
    for (int reg = 0x21; reg <= 0x25; ++reg) {
        lateReads.push_back(readRegister(debug, reg));
    }
    plug.join();
    ASSERT_EQ(control("board in 0 0 debug normal"), "OK");
    std::vector<Read> backReads;
    for (int reg = 0x26; reg <= 0x28; ++reg) {
        backReads.push_back(readRegister(debug, reg));
    }
    close(debug);

    std::printf("a late board behind a %d ms switch: five reads took %s ms; back in time, the next reads %s "
                "ms\n",
                kSwitchDelayMs, timesOf(lateReads).c_str(), timesOf(backReads).c_str());
    EXPECT_EQ(plugged.rfind("OK", 0), 0u) << plugged;
    EXPECT_EQ(askQx3("GET /MEDIA/XP/VIDEO.DestinationConnectionStatus")
                  .rfind("pr /MEDIA/XP/VIDEO.DestinationConnectionStatus=I2;", 0),
              0u)
        << "the switch that held the I/O thread";
    for (size_t i = 0; i < lateReads.size(); ++i) {
        EXPECT_EQ(lateReads[i].answer, "(RD=NACK)") << "register 0x" << std::hex << 0x21 + i;
    }
    expectBackInTime(backReads, 0x26);
    expectEachWithinATimeOut(lateReads, "late");
    expectEachWithinATimeOut(backReads, "back in time");
}

} // namespace
