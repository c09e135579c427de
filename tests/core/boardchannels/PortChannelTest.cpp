#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ChannelFixtures.hpp"
#include "EzrPbCommon/BootConfigMessage.pb.h"
#include "EzrPbCommon/Controller/Linux/PbBootConfig.hpp"
#include "EzrPbCommon/Controller/Linux/PbStatusMessageReceiverMeasurementAccessor.hpp"
#include "EzrPbCommon/Controller/Linux/PbTestLoop.hpp"
#include "EzrPbCommon/StatusMessage.pb.h"
#include "EzrPbCommon/TestLoopMessage.pb.h"
#include "Lock/Event.hpp"
#include "MonotonicTimer/Timer.hpp"
#include "PbConsole/ConsoleMessage.pb.h"
#include "PbDebugProtocol/DebugProtocolRequest.pb.h"
#include "PbDebugProtocol/DebugProtocolResponse.pb.h"
#include "PbDisplayportAuxCapture/DisplayportAuxCaptureCommandMessage.pb.h"
#include "PbDisplayportAuxCapture/DisplayportAuxCaptureDataMessage.pb.h"
#include "PbUart/Controller/Linux/PbUart.hpp"
#include "PbUart/UartControlMessage.pb.h"
#include "PbUart/UartDataMessage.pb.h"
#include "RecordingLog.hpp"
#include "TempRoot.hpp"
#include "boardlink/PbConsoleNode.hpp"
#include "boardlink/PbDebugProtocolCard.hpp"
#include "boardlink/PbDisplayportAuxCaptureNode.hpp"
#include "boardlink/QxPbMessageType.hpp"
#include "nodes/Property.hpp"

namespace {

namespace T = QxPbMessageType;

// A clock the test moves.
class StepClock : public Timer {
public:
    int getClockId() const override { return 1; }
    uint32_t getSeconds() const override { return ms / 1000; }
    uint32_t getMilliseconds() const override { return ms; }
    void sleep(uint32_t) const override {}
    timespec getDeadline(uint32_t) const override { return {}; }
    uint32_t ms = 5;
};

TEST(StatusReadings, FieldsFillTheirChannelsAndKeepThemWhenAbsent)
{
    PbStatusMessageReceiverMeasurementAccessor status(false, 2);
    EXPECT_STREQ(status.getSourceName(), "IN3");
    StatusMessage message;
    message.set_temperature(41);
    message.set_power1v3(130);
    message.set_au3v3(333);
    ASSERT_TRUE(deliver(status, T::Status, message));
    StatusMessage onlyTemperature;
    onlyTemperature.set_temperature(42);
    ASSERT_TRUE(deliver(status, T::Status, onlyTemperature));
    EXPECT_FLOAT_EQ(status.readValue(0), 42.0f);
    EXPECT_FLOAT_EQ(status.readValue(4), 1.3f);
    EXPECT_FLOAT_EQ(status.readValue(5), 1.3f);
    EXPECT_FLOAT_EQ(status.readValue(12), 3.33f);
    EXPECT_FLOAT_EQ(status.readValue(13), 0.0f);
    ASSERT_TRUE(deliver(status, T::Status, message, false));
    EXPECT_FLOAT_EQ(status.readValue(0), 42.0f);
}

TEST(BootConfigView, DigestsTakeAtMost20BytesAndShortOnesAreZeroFilled)
{
    BootConfigMessage message;
    message.set_firmwarestm32hash(std::string(25, '\x11'));
    message.set_firmwaremcdphash(std::string(3, '\x22'));
    const PbBootConfig view(&message);
    PbDigest longOne{};
    longOne.fill(0x11);
    EXPECT_EQ(view.getFirmwareStm32Hash(), longOne);
    const PbDigest shortOne = view.getFirmwareMcdpHash();
    EXPECT_EQ(shortOne[2], 0x22);
    EXPECT_EQ(shortOne[3], 0x00);
    EXPECT_EQ(shortOne[19], 0x00);
    EXPECT_FALSE(view.hasFirmwareSii9396Hash());
    EXPECT_FALSE(view.hasCardHwVersion());
}

class TestLoop : public ::testing::Test {
protected:
    TestLoopMessage sentAt(size_t index) { return output.at<TestLoopMessage>(index); }
    std::string echo(const TestLoopMessage& message)
    {
        testing::internal::CaptureStdout();
        deliver(handler, T::TestLoop, message);
        return testing::internal::GetCapturedStdout();
    }

    CapturingOutput output;
    StepClock clock;
    PbTestLoopHandler handler{&output, "PORT_I1", 8, &clock};
};

TEST_F(TestLoop, EchoesDriveTheNextMessageAndBreaksArePrinted)
{
    handler.tick();
    handler.tick();
    ASSERT_EQ(output.sent().size(), 1u);
    TestLoopMessage first = sentAt(0);
    EXPECT_EQ(first.sequencenumber(), 0u);
    EXPECT_EQ(first.data(), std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
    EXPECT_EQ(echo(first), "");
    handler.tick();
    ASSERT_EQ(output.sent().size(), 2u);
    TestLoopMessage second = sentAt(1);
    EXPECT_EQ(second.sequencenumber(), 1u);
    EXPECT_EQ(static_cast<uint8_t>(second.data()[0]), 0x02);

    second.mutable_data()->assign("\x01\x02\x04", 3);
    EXPECT_EQ(echo(second),
              "\033[31mTestLoop error PORT_I1/#00000001:\033[0m error at 0x0002: ...02, 04...\n");
    second.mutable_data()->assign("\x01\x02\x03", 3);
    second.set_haderroronreceive(true);
    EXPECT_EQ(echo(second), "\033[31mTestLoop had error on receive PORT_I1/#00000001:\033[0m \n");
}

TEST_F(TestLoop, ASkipPrintsOneLinePerSkippedNumberAndWaitsForTheTimeOut)
{
    handler.tick();
    TestLoopMessage skipped = sentAt(0);
    skipped.set_sequencenumber(2);
    const std::string line = "\033[31mTestLoop unexpected sequence number PORT_I1/#00000002\033[0m\n";
    EXPECT_EQ(echo(skipped), line + line) << "two above the awaited number";
    handler.tick();
    EXPECT_EQ(output.sent().size(), 1u);
    clock.ms += PbTestLoopHandler::timeoutMs + 1;
    testing::internal::CaptureStdout();
    handler.tick();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\033[33mTestLoop timeout PORT_I1/#00000000\033[0m\n");
    EXPECT_EQ(output.sent().size(), 2u);
}

struct SkipCase {
    const char* name;
    uint32_t echoed; // the awaited number is 0
    std::string printed;
};

class TestLoopSkip : public TestLoop, public ::testing::WithParamInterface<SkipCase> {};

// Mends a flood of the I/O thread: an echo far ahead printed one line per skipped number, up to
// 2^32 of them.
TEST_P(TestLoopSkip, AFarSkipPrintsAFewLinesAndTheCountAndTheAwaitedNumberStays)
{
    handler.tick();
    TestLoopMessage echoed = sentAt(0);
    echoed.set_sequencenumber(GetParam().echoed);
    EXPECT_EQ(echo(echoed), GetParam().printed);
    EXPECT_TRUE(handler.isWaiting());
    EXPECT_EQ(handler.nextSequenceNumber(), 1u);

    EXPECT_EQ(echo(sentAt(0)), "") << "the awaited echo still ends the wait";
    EXPECT_FALSE(handler.isWaiting());
    handler.tick();
    ASSERT_EQ(output.sent().size(), 2u);
    EXPECT_EQ(sentAt(1).sequencenumber(), 1u);
}

std::string skipLines(const char* number, int count)
{
    std::string lines;
    for (int i = 0; i < count; ++i) {
        lines += std::string("\033[31mTestLoop unexpected sequence number PORT_I1/#") + number + "\033[0m\n";
    }
    return lines;
}

static_assert(PbTestLoopHandler::maxSkippedNumberLines == 3, "the table's limit rows");

INSTANTIATE_TEST_SUITE_P(
    Gaps, TestLoopSkip,
    ::testing::Values(
        SkipCase{"One", 1, skipLines("00000001", 1)}, SkipCase{"AtTheLimit", 3, skipLines("00000003", 3)},
        SkipCase{"OneBeyond", 4,
                 skipLines("00000004", 3) +
                     "\033[31mTestLoop 4 sequence numbers skipped PORT_I1/#00000004\033[0m\n"},
        SkipCase{"AllOf32Bits", 0xFFFFFFFF,
                 skipLines("FFFFFFFF", 3) +
                     "\033[31mTestLoop 4294967295 sequence numbers skipped PORT_I1/#FFFFFFFF\033[0m\n"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(UartCarriers, DataUpTo64BytesFieldsPersistAndAccessModeIsChecked)
{
    CapturingOutput output;
    PbUartDataTransmitter data(&output);
    const std::vector<unsigned char> bytes(65, 'x');
    EXPECT_TRUE(data.send(bytes.data(), 64));
    EXPECT_FALSE(data.send(bytes.data(), 65));
    ASSERT_EQ(output.sent().size(), 1u);
    EXPECT_EQ(output.at<UartDataMessage>(0).data().size(), 64u);

    output.clear();
    PbUartControlTransmitter control(&output);
    control.setAndSend(&UartControlInterface::setBaudRate, 9600);
    control.setAndSend(&UartControlInterface::setParity, 2);
    control.setAndSend(&UartControlInterface::setAccessMode, 7);
    ASSERT_EQ(output.sent().size(), 3u);
    const UartControlMessage last = output.at<UartControlMessage>(2);
    EXPECT_EQ(last.baudrate(), 9600u);
    EXPECT_EQ(last.parity(), 2u);
    EXPECT_FALSE(last.has_accessmode());

    struct Handler : UartControlMsgHandlerInterface, UartDataMsgHandlerInterface {
        void handle(const UartControlInterface& c) override
        {
            fifoSpace = c.getFifoSpace();
            baud = c.getBaudRate();
        }
        void handle(const unsigned char*, unsigned length) override { lengths.push_back(length); }
        PbOptionalValue fifoSpace;
        PbOptionalValue baud;
        std::vector<unsigned> lengths;
    } handler;
    PbUartControlReceiver controlReceiver(&handler);
    PbUartDataReceiver dataReceiver(&handler);
    UartControlMessage state;
    state.set_fifospace(100);
    ASSERT_TRUE(deliver(controlReceiver, T::UartControl, state));
    EXPECT_TRUE(handler.fifoSpace.present);
    EXPECT_EQ(handler.fifoSpace.value, 100u);
    EXPECT_FALSE(handler.baud.present);
    UartDataMessage empty;
    empty.set_data("");
    ASSERT_TRUE(deliver(dataReceiver, T::UartData, empty));
    testing::internal::CaptureStdout();
    ASSERT_TRUE(deliver(dataReceiver, T::UartData, empty, false));
    ASSERT_TRUE(deliver(controlReceiver, T::UartControl, state, false));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Got invalid UartData message\nGot invalid UartControl message\n");
    EXPECT_EQ(handler.lengths, (std::vector<unsigned>{0}));
}

TEST(Console, TextGoesOutWithoutEnableAndOnlyChangesOfTheSwitchAreSent)
{
    CapturingOutput output;
    PbConsoleNode node(&output);
    char result[16] = {};
    ASSERT_EQ(node.callMethod("sendConsoleMessage", "help", result, sizeof result), 0u);
    ASSERT_EQ(output.sent().size(), 1u);
    EXPECT_EQ(output.at<ConsoleMessage>(0).content(), "help");
    EXPECT_FALSE(output.at<ConsoleMessage>(0).has_enable());

    node.syncEnabled();
    EXPECT_EQ(output.sent().size(), 1u);
    char off[] = "false";
    ASSERT_EQ(node.setProperty("ConsoleEnabled", off, 5, 0), 0u);
    node.syncEnabled();
    node.syncEnabled();
    ASSERT_EQ(output.sent().size(), 2u);
    EXPECT_EQ(output.at<ConsoleMessage>(1).content(), " ");
    EXPECT_FALSE(output.at<ConsoleMessage>(1).enable());

    ConsoleMessage board;
    board.set_content(std::string(300, 'c'));
    ASSERT_TRUE(deliver(node, T::Console, board));
    EXPECT_EQ(text(node, "LastConsoleMessage"), std::string(256, 'c'));
    board.set_content("other");
    ASSERT_TRUE(deliver(node, T::Console, board, false));
    EXPECT_EQ(text(node, "LastConsoleMessage"), std::string(256, 'c'));
}

// The board side of the debug card: answers each request on another thread, as the I/O
// thread would.
class DebugCard : public ::testing::Test {
protected:
    void answerWith(DebugProtocolResponse response, bool parsedOk = true)
    {
        deliver(card, T::DebugProtocolResponse, response, parsedOk);
    }
    // Runs op on a client thread and answers the request it sends with response.
    template <typename Op>
    void whileAnswering(Op op, const DebugProtocolResponse& response, bool parsedOk = true)
    {
        const size_t before = output.sent().size();
        std::thread client(op);
        while (output.sent().size() == before) {
            std::this_thread::yield();
        }
        answerWith(response, parsedOk);
        client.join();
    }

    CapturingOutput output;
    Event event{2000};
    PbDebugProtocolCard card{2, &output, &event};
};

DebugProtocolResponse ok(const std::string& result)
{
    DebugProtocolResponse response;
    response.set_status(DebugProtocolResponse::Status_Ok);
    response.set_result(result);
    return response;
}

TEST_F(DebugCard, ReadsNamesAndWritesFromTheBoardCopyingAtMostLength)
{
    uint8_t buffer[8] = {};
    uint8_t count = 0;
    whileAnswering([&] { count = card.readRegisters(2, 1, 0, 16, 4, buffer); },
                   ok("\x01\x02\x03\x04\x05\x06"));
    EXPECT_EQ(count, 4);
    EXPECT_EQ(buffer[3], 0x04);
    EXPECT_EQ(buffer[4], 0x00);
    const DebugProtocolRequest read = output.at<DebugProtocolRequest>(0);
    EXPECT_EQ(read.command(), DebugProtocolRequest::Command_Read);
    EXPECT_EQ(read.cardnumber(), 2u);
    EXPECT_EQ(read.chipnumber(), 1u);
    EXPECT_EQ(read.registeraddress(), 16u);
    EXPECT_EQ(read.length(), 4u);

    const char* name = nullptr;
    whileAnswering([&] { name = card.getChipName(2, 0); }, ok("CHIP"));
    EXPECT_STREQ(name, "CHIP");

    bool written = false;
    const uint8_t data[2] = {0xAA, 0xBB};
    whileAnswering([&] { written = card.writeRegisters(2, 0, 0, 5, 2, data); }, ok(""));
    EXPECT_TRUE(written);
    EXPECT_EQ(output.at<DebugProtocolRequest>(2).content(), "\xAA\xBB");

    DebugProtocolResponse nack;
    nack.set_status(DebugProtocolResponse::Status_Nack);
    whileAnswering([&] { written = card.writeRegisters(2, 0, 0, 5, 2, data); }, nack);
    EXPECT_FALSE(written);
    whileAnswering([&] { name = card.getChipName(2, 0); }, ok("CHIP"), false);
    EXPECT_EQ(name, nullptr);
}

// A board and the card's event on a time of the test's own. The board answers each read with
// the number of the register it asks for, after the delay the row gives that request (-1:
// never), and in order, as one microcontroller does. The card's waits run that time on: a wait
// hands the card the answers that fall due before it ends, as the I/O thread would. That thread
// may be held for a while (a switch's delay): answers due meanwhile reach the
// card when it is free, and its dispatch stays where the hold began.
class TimedBoard : public QxPbFifoOutput, public Event, public QxPbDispatchProgressInterface {
public:
    TimedBoard(uint32_t timeoutMs, std::vector<int> delays)
        : QxPbFifoOutput(nullptr, nullptr), Event(timeoutMs), delays_(std::move(delays))
    {
    }

    bool send(uint32_t, const google::protobuf::MessageLite& message) override
    {
        DebugProtocolRequest request;
        request.ParsePartialFromString(message.SerializePartialAsString());
        const int delay = sent_ < delays_.size() ? delays_[sent_] : 0;
        ++sent_;
        sentRegisters.push_back(static_cast<int>(request.registeraddress()));
        if (delay >= 0) {
            due_ = std::max(clock.ms + static_cast<uint32_t>(delay), due_);
            const uint32_t at = isHeld(due_) ? held_.second : due_;
            answers_.push_back({at, std::string(1, static_cast<char>(request.registeraddress()))});
        }
        return true;
    }

    void set(uint32_t mask) override { flags_ |= mask; }
    void clear(uint32_t mask) override { flags_ &= ~mask; }
    uint32_t waitAll(uint32_t mask) override { return runUntil(mask, clock.ms + timeoutMs()); }
    uint32_t waitAny(uint32_t mask) override { return runUntil(mask, clock.ms + timeoutMs()); }
    uint32_t waitAnyFor(uint32_t mask, uint32_t ms) override { return runUntil(mask, clock.ms + ms); }
    // The time between two operations of a client: answers due meanwhile reach the card.
    void pause(uint32_t ms) { (void)runUntil(0, clock.ms + ms); }
    // The I/O thread is held from first to second (ms on the test's time).
    void hold(std::pair<uint32_t, uint32_t> held) { held_ = held; }
    uint32_t dispatchedAsOfMs() const override { return isHeld(clock.ms) ? held_.first : clock.ms; }

    PbDebugProtocolCard* card = nullptr;
    StepClock clock;
    std::vector<int> sentRegisters;

private:
    struct Due {
        uint32_t at;
        std::string result;
    };

    bool isHeld(uint32_t ms) const { return ms >= held_.first && ms < held_.second; }

    uint32_t runUntil(uint32_t mask, uint32_t end)
    {
        while ((flags_ & mask) == 0) {
            if (answers_.empty() || answers_.front().at > end) {
                clock.ms = std::max(clock.ms, end);
                return 0;
            }
            clock.ms = std::max(clock.ms, answers_.front().at);
            const std::string result = answers_.front().result;
            answers_.pop_front();
            DebugProtocolResponse answer;
            answer.set_status(DebugProtocolResponse::Status_Ok);
            answer.set_result(result);
            deliver(*card, T::DebugProtocolResponse, answer);
        }
        const uint32_t flags = flags_;
        flags_ = 0;
        return flags;
    }

    std::vector<int> delays_;
    size_t sent_ = 0;
    uint32_t due_ = 0;
    std::deque<Due> answers_;
    uint32_t flags_ = 0;
    std::pair<uint32_t, uint32_t> held_{0, 0};
};

struct LateCase {
    const char* name;
    std::vector<int> delays;                    // per request sent, ms; -1 never
    std::vector<std::string> reads;             // per operation: the byte read, OK for a write done, or NACK
    std::vector<uint32_t> readMs;               // per operation
    std::vector<int> sent;                      // the registers that reached the board
    const char* ops = "";                       // per operation R (read) or W (write); reads beyond it
    uint32_t pauseMs = 0;                       // between two operations
    std::pair<uint32_t, uint32_t> ioHeld{0, 0}; // from, until (ms from the first operation's start):
                                                // the I/O thread dispatches nothing
};

class LateBoardReads : public ::testing::TestWithParam<LateCase> {};

// One client reads (or writes) registers 0x21, 0x22, ... one at a time on a port's card (2 s
// time-out) whose board answers as the row says; a late answer is 2.5 s after its request. Each
// operation ends within the time-out. Before, the card took one late answer as stale, so a
// second late answer in a row was taken for the next request: a read gave the register read
// before it. Then it waited, unsent, for a timed-out request's answer for up to two time-outs
// before the time-out of its own: a silent board's reads took 2, 4, 4 s, a late board's 2.5 s
// each. Then a request went out whenever the earlier answer came or its horizon passed within
// the time-out, even with a few ms left: a board in time answered after it, and a write the
// board carried out was answered NACK. Then the horizon passed on the clock alone: an answer
// that waited behind a held I/O thread was taken for the request sent after the horizon.
TEST_P(LateBoardReads, EachReadGetsItsOwnRegisterOrNackWithinOneTimeOut)
{
    const LateCase& c = GetParam();
    TimedBoard board(2000, c.delays);
    board.hold({board.clock.ms + c.ioHeld.first, board.clock.ms + c.ioHeld.second});
    PbDebugProtocolCard card(2, &board, &board, &board.clock);
    card.setDispatchProgress(&board);
    board.card = &card;
    deliver(card, T::DebugProtocolResponse, ok("\x99")); // nobody asked
    std::vector<std::string> reads;
    std::vector<uint32_t> readMs;
    const std::string ops = c.ops;
    for (size_t i = 0; i < c.reads.size(); ++i) {
        if (i > 0) {
            board.pause(c.pauseMs);
        }
        const int reg = 0x21 + static_cast<int>(i);
        const uint32_t start = board.clock.ms;
        if (i < ops.size() && ops[i] == 'W') {
            const uint8_t value = static_cast<uint8_t>(reg);
            const bool written = card.writeRegisters(2, 0, 0, reg, 1, &value);
            readMs.push_back(board.clock.ms - start);
            reads.push_back(written ? "OK" : "NACK");
            continue;
        }
        uint8_t buffer[4] = {};
        const uint8_t count = card.readRegisters(2, 0, 0, reg, 1, buffer);
        readMs.push_back(board.clock.ms - start);
        char byte[4];
        std::snprintf(byte, sizeof byte, "%02X", buffer[0]);
        reads.push_back(count == 1 ? byte : count == 0 ? "NACK" : "length " + std::to_string(count));
    }
    EXPECT_EQ(reads, c.reads);
    EXPECT_EQ(readMs, c.readMs);
    EXPECT_EQ(board.sentRegisters, c.sent);
}

const std::string kNack = "NACK";

INSTANTIATE_TEST_SUITE_P(
    Cases, LateBoardReads,
    ::testing::Values(
        LateCase{"InTime", {100, 100, 100}, {"21", "22", "23"}, {100, 100, 100}, {0x21, 0x22, 0x23}},
        // The next read goes out when the late answer comes, and reads exactly within what is left
        // of its time-out.
        LateCase{"LateOnceThenTheNextReadIsExact",
                 {2500, 100, 100},
                 {kNack, "22", "23"},
                 {2000, 600, 100},
                 {0x21, 0x22, 0x23}},
        LateCase{"LateTwiceMendsLateAnswerTakenForAnotherAndReadPastOneTimeOut",
                 {2500, 2500, 100, 100},
                 {kNack, kNack, "23", "24"},
                 {2000, 2000, 1100, 100},
                 {0x21, 0x22, 0x23, 0x24}},
        // Each read of a late board goes out later into its time-out, until the earlier answer
        // leaves less than half of it (0x24 fails unsent when it comes, and 0x25 goes out at
        // once); once the board answers in time again, the next read is exact.
        LateCase{
            "LateEveryTimeThenInTimeMendsLateAnswerTakenForAnotherReadPastOneTimeOutAndSentWithNoTimeLeft",
            {2500, 2500, 2500, 2500, 100, 100},
            {kNack, kNack, kNack, kNack, kNack, "26", "27"},
            {2000, 2000, 2000, 1500, 2000, 600, 100},
            {0x21, 0x22, 0x23, 0x25, 0x26, 0x27}},
        // A silent request's answer is waited for within the next read's time-out; by its end the
        // request is two time-outs old and given up, so every other read goes out.
        LateCase{"SilentMendsReadPastOneTimeOut",
                 {-1, -1, -1},
                 {kNack, kNack, kNack, kNack, kNack},
                 {2000, 2000, 2000, 2000, 2000},
                 {0x21, 0x23, 0x25}},
        LateCase{"SilentThenInTimeMendsReadPastOneTimeOut",
                 {-1, 100, 100},
                 {kNack, kNack, "23", "24"},
                 {2000, 2000, 100, 100},
                 {0x21, 0x23, 0x24}},
        // The client asks again 5 ms after each answer, so the silent request's horizon passes
        // 5 ms before the end of the next operation's time-out: that one fails unsent, and the
        // next is exact. Before, it went out with 5 ms left, and its answer came after its
        // time-out.
        LateCase{"SilentThenInTimeAfterAPauseMendsSentWithNoTimeLeft",
                 {-1, 100, 100, 100},
                 {kNack, kNack, "23", "24"},
                 {2000, 1995, 100, 100},
                 {0x21, 0x23, 0x24},
                 "RRRR",
                 5},
        // The same with writes: each answer agrees with what reached the board. Before, 0x22 was
        // written on the board and answered NACK.
        LateCase{"SilentThenWritesAfterAPauseMendsWriteDoneYetAnsweredNack",
                 {-1, 100, 100, 100},
                 {kNack, kNack, "OK", "24"},
                 {2000, 1995, 100, 100},
                 {0x21, 0x23, 0x24},
                 "RWWR",
                 5},
        // The I/O thread is held from 1 s to 4.2 s, so the late answer to 0x21 (due at 2.5 s)
        // reaches the card 0.2 s into the read of 0x23: that read goes out only then, and the
        // board is read exactly once it answers in time. Before, 0x23 went out at the horizon
        // (4 s) and was answered 21.
        LateCase{"LateWhileTheIoThreadIsHeldMendsAnswerTakenForAnotherPastADispatchHold",
                 {2500, 2500, 100, 100},
                 {kNack, kNack, kNack, "24", "25"},
                 {2000, 2000, 2000, 800, 100},
                 {0x21, 0x23, 0x24, 0x25},
                 "",
                 0,
                 {1000, 4200}},
        // A board in time whose first answer the held I/O thread hands on only at 5 s. Before, 0x23
        // went out at 4 s and was answered 21.
        LateCase{"InTimeButHeldByTheIoThreadMendsAnswerTakenForAnotherPastADispatchHold",
                 {100, 100, 100},
                 {kNack, kNack, "23", "24"},
                 {2000, 2000, 1100, 100},
                 {0x21, 0x23, 0x24},
                 "",
                 0,
                 {50, 5000}},
        // A silent board: once the held thread has dispatched past the horizon (4.5 s), the read
        // waiting for it goes out with what is left of its time-out.
        LateCase{"SilentWhileTheIoThreadIsHeldGoesOutOnceItHasDispatchedPastTheHorizon",
                 {-1, 100, 100},
                 {kNack, kNack, "23", "24"},
                 {2000, 2000, 600, 100},
                 {0x21, 0x23, 0x24},
                 "",
                 0,
                 {1000, 4500}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A card whose board never answers, waiting with no time-out of its own: only the close can end
// a request. Each request runs on a thread of its own, as on the thread that serves the debug
// client; one still waiting after 10 s is released by an answer, so that the test ends.
class ClosedDebugCard : public ::testing::Test {
protected:
    template <typename Op> bool endsAlone(Op op) { return endsAlone(op, card); }
    template <typename Op> bool endsAlone(Op op, PbDebugProtocolCard& waiting)
    {
        std::future<void> request = std::async(std::launch::async, op);
        if (request.wait_for(std::chrono::seconds(10)) == std::future_status::ready) {
            return true;
        }
        while (request.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
            deliver(waiting, T::DebugProtocolResponse, ok("x"));
        }
        return false;
    }

    CapturingOutput output;
    Event forever{0};
    PbDebugProtocolCard card{2, &output, &forever};
};

// The stop closes the card while a read waits for a silent board. Before, the read waited out
// the board's whole time-out (2 s), and the stop with it.
TEST_F(ClosedDebugCard, TheWaitingReadEndsAsAFailedOneMendsStopWaitingOutABoard)
{
    uint8_t buffer[4] = {};
    uint8_t count = 1;
    std::thread closer([&] {
        while (output.sent().empty()) {
            std::this_thread::yield();
        }
        card.close();
    });
    const bool ended = endsAlone([&] { count = card.readRegisters(2, 0, 0, 100, 1, buffer); });
    closer.join();
    EXPECT_TRUE(ended) << "the read still waited for the board after the close";
    EXPECT_EQ(count, 0);
    EXPECT_EQ(output.sent().size(), 1u);
}

// A clock that stands still and counts how often it is read.
class StillClock : public Timer {
public:
    int getClockId() const override { return 1; }
    uint32_t getSeconds() const override { return 0; }
    uint32_t getMilliseconds() const override
    {
        ++readings;
        return 0;
    }
    void sleep(uint32_t) const override {}
    timespec getDeadline(uint32_t) const override { return {}; }
    mutable std::atomic<int> readings{0};
};

// The stop closes the card while a read waits, unsent, for the answer to a silent board's
// timed-out request. The clock stands still, so that request never passes its horizon and only
// the close can end the wait.
TEST_F(ClosedDebugCard, AReadWaitingForAnEarlierAnswerEndsUnsent)
{
    Event quick{100};
    StillClock still;
    PbDebugProtocolCard waiting{2, &output, &quick, &still};
    uint8_t buffer[4] = {};
    ASSERT_EQ(waiting.readRegisters(2, 0, 0, 100, 1, buffer), 0);
    const int readings = still.readings.load();
    // Closes once the read has looked at the clock, in its wait (at most 5 s on).
    std::thread closer([&] {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (still.readings.load() == readings && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::yield();
        }
        waiting.close();
    });
    uint8_t count = 1;
    const bool ended = endsAlone([&] { count = waiting.readRegisters(2, 0, 0, 101, 1, buffer); }, waiting);
    closer.join();
    EXPECT_TRUE(ended) << "the read still waited for the earlier answer after the close";
    EXPECT_EQ(count, 0);
    EXPECT_EQ(output.sent().size(), 1u);
}

// Once closed, every request fails at once and none reaches the board.
TEST_F(ClosedDebugCard, LaterRequestsFailUnsentMendsStopWaitingOutABoard)
{
    card.close();
    uint8_t buffer[4] = {};
    const uint8_t data[1] = {0x5A};
    uint8_t count = 1;
    const char* name = "";
    bool written = true;
    EXPECT_TRUE(endsAlone([&] { count = card.readRegisters(2, 0, 0, 100, 1, buffer); }));
    EXPECT_TRUE(endsAlone([&] { written = card.writeRegisters(2, 0, 0, 100, 1, data); }));
    EXPECT_TRUE(endsAlone([&] { name = card.getChipName(2, 0); }));
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(written);
    EXPECT_EQ(name, nullptr);
    EXPECT_TRUE(output.sent().empty());
}

class AuxCapture : public ::testing::Test {
protected:
    void SetUp() override { root.makeParent("/srv/http/dpaux/records/x"); }
    void packet(const std::string& bytes)
    {
        DisplayportAuxCaptureDataMessage message;
        message.set_auxdata(bytes);
        deliver(receiver, T::DisplayportAuxCapture, message);
    }
    std::string fileContent(const std::string& path)
    {
        std::ifstream file(root.hostPath(path.c_str()), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    }
    std::vector<uint32_t> commands()
    {
        std::vector<uint32_t> sent;
        for (size_t i = 0; i < output.sent().size(); ++i) {
            sent.push_back(output.at<DisplayportAuxCaptureCommandMessage>(i).auxcommand());
        }
        return sent;
    }

    TempRoot root;
    CapturingOutput output;
    RecordingLog log;
    PbDisplayportAuxCaptureCommandTransmitter transmitter{&output};
    time_t now = 1710252903;
    PbDisplayportAuxCaptureNode node{"DPAUX", &transmitter, "/srv/http/dpaux/records/",
                                     "O1_",   &log,         [this] { return now; }};
    PbDisplayportAuxCaptureReceiver receiver;
    void attach() { receiver.addUpdater(&node); }
};

TEST_F(AuxCapture, RecordsExactlyThePacketsWhileRecording)
{
    attach();
    packet("\x01\x02");
    EXPECT_EQ(text(node, "ReceivedPackets"), "1");
    ASSERT_EQ(node.recordStart(), 0u);
    const std::string first = node.recordPath();
    ASSERT_EQ(first.rfind("/srv/http/dpaux/records/O1_", 0), 0u);
    EXPECT_EQ(first.size(), std::string("/srv/http/dpaux/records/O1_20240312_141503.bin").size());
    ASSERT_EQ(node.recordStart(), 0u); // same file, a second start command
    EXPECT_EQ(node.recordPath(), first);
    packet("\x10\x11\x12");
    EXPECT_EQ(text(node, "ReceivedPackets"), "1");
    packet(std::string("\x20\x00", 2));
    EXPECT_EQ(text(node, "Aux"), "2000");
    EXPECT_EQ(text(node, "RecordStatus"), "Recording");
    ASSERT_EQ(node.recordStop(), 0u);
    packet("\x30");
    ASSERT_EQ(node.recordStop(), 0u);
    EXPECT_EQ(text(node, "RecordStatus"), "Stop");
    EXPECT_EQ(fileContent(first), std::string("\x10\x11\x12\x20\x00", 5));
    EXPECT_EQ(commands(), (std::vector<uint32_t>{1, 1, 0, 0}));

    ASSERT_EQ(node.recordStart(), 0u); // the same second again: a name of its own
    const std::string second = node.recordPath();
    EXPECT_NE(second, first);
    EXPECT_EQ(second, first.substr(0, first.size() - 4) + "_1.bin");
    node.recordStop();
    EXPECT_EQ(fileContent(first).size(), 5u);
}

TEST_F(AuxCapture, AnOpenFailureAnswers10AndSendsNothing)
{
    PbDisplayportAuxCaptureNode missing{"DPAUX", &transmitter, "/srv/http/dpaux/none/",
                                        "O1_",   &log,         [this] { return now; }};
    EXPECT_EQ(missing.recordStart(), 10u);
    EXPECT_TRUE(output.sent().empty());
    char result[16] = {};
    EXPECT_EQ(missing.callMethod("recordStart", "", result, sizeof result), 10u);
    EXPECT_EQ(text(missing, "RecordStatus"), "Stop");
    testing::internal::CaptureStdout();
    DisplayportAuxCaptureDataMessage bad;
    deliver(receiver, T::DisplayportAuxCapture, bad, false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Got invalid DP_AUX message\n");
}

TEST_F(AuxCapture, ARecordStopsGrowingAtItsLimitAndSaysSoOnce)
{
    AuxRecordFile file("/srv/http/dpaux/records/", "I4_", &log, 8);
    ASSERT_EQ(file.open(now), 0);
    EXPECT_EQ(file.path().substr(file.path().size() - 4), ".bin");
    file.write(reinterpret_cast<const uint8_t*>("12345"), 5);
    file.write(reinterpret_cast<const uint8_t*>("6789"), 4);
    file.write(reinterpret_cast<const uint8_t*>("a"), 1);
    file.write(reinterpret_cast<const uint8_t*>("bcdefgh"), 7);
    const std::string path = file.path();
    file.close();
    EXPECT_EQ(fileContent(path), "12345");
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].level, 2);
}

} // namespace
