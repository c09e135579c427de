/*
 * Tests exercise EzrIoPortUart nodes on their own: client writes to line properties send a control
 * message holding every field written so far, and board reports set properties, mark the
 * class-wide active port and record FIFO space. Static functions act on whichever port is active,
 * reserving FIFO space, sending data chunks and passing board bytes to a single registered
 * receiver. Two UartPort instances share one log, so tests can check how ports hand over the
 * active role. The last test checks lock order between a property SET and a board report running
 * on another thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "ChannelFixtures.hpp"
#include "PbUart/UartControlMessage.pb.h"
#include "PbUart/UartDataMessage.pb.h"
#include "RecordingLog.hpp"
#include "io/EzrIoPortUart.hpp"

namespace {

// Declared ahead because ~UartPort calls it before its definition further down.
UartControlMessage mode(uint32_t value);

// One DisplayPort output's UART node over a capturing output FIFO.
struct UartPort {
    explicit UartPort(RecordingLog* log) : node(control, data, log) {}
    // Deleting a node leaves the class-wide active port as it is: the board's Off clears it
    // first, so no later test meets a node that is gone.
    ~UartPort()
    {
        if (node.isActivePort()) {
            report(mode(0));
        }
    }

    // A board report, given as the fields it holds.
    void report(const UartControlMessage& message)
    {
        PbUartControlMessage view;
        // Copies the given fields into the view, so a report carries only the fields set on the
        // message.
        view.message() = message;
        node.handle(view);
    }
    // Reads the last captured message as a control message; at least one message must have been
    // sent.
    UartControlMessage lastControl() const { return output.at<UartControlMessage>(output.sent().size() - 1); }
    size_t sent() const { return output.sent().size(); }

    CapturingOutput output;
    PbUartControlTransmitter control{&output};
    PbUartDataTransmitter data{&output};
    EzrIoPortUart node;
};

UartControlMessage mode(uint32_t value)
{
    UartControlMessage message;
    message.set_accessmode(static_cast<UartControlMessage::UartAccessMode>(value));
    return message;
}

UartControlMessage space(uint32_t value)
{
    UartControlMessage message;
    message.set_fifospace(value);
    return message;
}

// Copies value into a writable 64-byte buffer and passes both its length and capacity; longer
// values are cut to 63 characters by snprintf.
Qx3ErrorCode set(EzrIoPortUart& node, const char* property, const char* value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%s", value);
    return node.setProperty(property, text, static_cast<uint32_t>(std::strlen(text)), sizeof text);
}

struct Sink : EzrIoPortUart::PortDataReceiverInterface {
    void receive(const unsigned char* bytes, unsigned length) override
    {
        data.append(reinterpret_cast<const char*>(bytes), length);
    }
    std::string data;
};

class UartNodeTest : public testing::Test {
protected:
    RecordingLog log_;
    // Active port state is class-wide, so each UartPort destructor turns off an active node so the
    // next test starts with none.
    UartPort a_{&log_};
    UartPort b_{&log_};
};

TEST_F(UartNodeTest, PropertiesStartAtTheirInitialValuesAndRefuseOutOfRangeWrites)
{
    char text[64] = {};
    const std::pair<const char*, const char*> initial[] = {
        {"AccessMode", "Off"}, {"Baudrate", "1200"}, {"Databits", "8"}, {"Stopbits", "1"}, {"Parity", "0"}};
    for (const auto& [name, value] : initial) {
        ASSERT_NE(a_.node.findProperty(name), nullptr) << name;
        a_.node.findProperty(name)->toString(text, sizeof text);
        EXPECT_STREQ(text, value) << name;
    }
    // 230400 falls outside the Baudrate range, and "Sideways" is no AccessMode name; neither write
    // reaches the board.
    EXPECT_EQ(set(a_.node, "Baudrate", "230400"), Qx3Error::invalidValue);
    EXPECT_EQ(set(a_.node, "AccessMode", "Sideways"), Qx3Error::invalidValue);
    EXPECT_EQ(a_.sent(), 0u) << "a refused write sends nothing";
}

TEST_F(UartNodeTest, EveryControlMessageCarriesEveryFieldWrittenSoFar)
{
    ASSERT_EQ(set(a_.node, "AccessMode", "Exclusive"), Qx3Error::success);
    ASSERT_EQ(set(a_.node, "Baudrate", "9600"), Qx3Error::success);
    ASSERT_EQ(set(a_.node, "Parity", "2"), Qx3Error::success);
    ASSERT_EQ(a_.sent(), 3u);
    const UartControlMessage last = a_.lastControl();
    // Control messages carry type 17, unlike the 33 of data chunks.
    EXPECT_EQ(a_.output.sent()[2].type, 17u);
    EXPECT_EQ(last.accessmode(), 1);
    EXPECT_EQ(last.baudrate(), 9600u);
    EXPECT_EQ(last.parity(), 2u);
    // Databits was never written, so the field is absent rather than sent with its initial value.
    EXPECT_FALSE(last.has_databits());
    EXPECT_FALSE(a_.node.isActivePort()) << "only the board's report makes a port active";
}

TEST_F(UartNodeTest, ANonOffWriteTurnsTheOtherActivePortOff)
{
    a_.report(mode(1));
    ASSERT_TRUE(a_.node.isActivePort());
    EXPECT_EQ(a_.node.accessMode().getNumericValue(), 1) << "the report sets the property";
    a_.output.clear();

    // B's write sends Off to A's board and sets A's property to 0, but A keeps the active role
    // until a board reports otherwise.
    ASSERT_EQ(set(b_.node, "AccessMode", "Exclusive"), Qx3Error::success);
    EXPECT_EQ(a_.node.accessMode().getNumericValue(), 0);
    ASSERT_EQ(a_.sent(), 1u);
    EXPECT_EQ(a_.lastControl().accessmode(), 0);
    EXPECT_EQ(b_.lastControl().accessmode(), 1);
    EXPECT_TRUE(a_.node.isActivePort()) << "A stays active until a board says otherwise";

    b_.report(mode(1));
    EXPECT_TRUE(b_.node.isActivePort());
    EXPECT_FALSE(a_.node.isActivePort());
    // An Off report from a board that is no longer active does not clear the active port.
    a_.report(mode(0));
    EXPECT_TRUE(b_.node.isActivePort()) << "Off from another board leaves B active";
    b_.report(mode(0));
    EXPECT_FALSE(b_.node.isActivePort());
}

TEST_F(UartNodeTest, ReportedLineParametersFollowTheirRange)
{
    UartControlMessage report;
    report.set_baudrate(57600);
    a_.report(report);
    int32_t value = 0;
    a_.node.baudrate().getValue(value);
    EXPECT_EQ(value, 57600);
    // The accepted value is echoed to the board as a control message.
    ASSERT_EQ(a_.sent(), 1u) << "the new value goes back to the board";
    EXPECT_EQ(a_.lastControl().baudrate(), 57600u);

    report.set_baudrate(230400);
    a_.report(report);
    a_.node.baudrate().getValue(value);
    EXPECT_EQ(value, 57600);
    EXPECT_EQ(a_.sent(), 1u) << "an out-of-range report sends nothing";
    ASSERT_FALSE(log_.lines().empty());
    EXPECT_EQ(log_.lines().back().text, "UART report: Baudrate 230400 refused");

    // The first mode-2 report changes the property and may send; clearing afterwards isolates the
    // repeat.
    a_.report(mode(2));
    a_.output.clear();
    a_.report(mode(2));
    EXPECT_TRUE(a_.node.isActivePort());
    EXPECT_EQ(a_.sent(), 0u) << "a mode the property already shows is not sent again";
}

TEST_F(UartNodeTest, ReservationsNeedTheThresholdAndWarnWhenTheBoardIsNearlyFull)
{
    // With no active port, every reservation is refused.
    EXPECT_FALSE(EzrIoPortUart::reserveActivePortFifoSpace(64)) << "no active port";
    UartControlMessage report = mode(1);
    report.set_fifospace(4000);
    a_.report(report);
    EXPECT_TRUE(EzrIoPortUart::reserveActivePortFifoSpace(64));
    EXPECT_TRUE(EzrIoPortUart::reserveActivePortFifoSpace(64));
    EXPECT_TRUE(EzrIoPortUart::reserveActivePortFifoSpace(64));
    // Three 64-byte reservations take 4000 down to 3808, and the fourth is refused without a
    // warning.
    EXPECT_EQ(a_.node.getFifoSpace(), 3808u);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(EzrIoPortUart::reserveActivePortFifoSpace(64));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "3808 is not low enough to warn";

    // A space-only report updates the active port's space to 100, low enough for the refusal to
    // also print a warning.
    a_.report(space(100));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(EzrIoPortUart::reserveActivePortFifoSpace(64));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning! Receiving fifo space is too low:100\n");
}

TEST_F(UartNodeTest, OnlyTheActivePortsBytesReachTheReceiver)
{
    Sink sink;
    EzrIoPortUart::setPortDataReceiver(&sink);
    a_.report(mode(1));
    const unsigned char bytes[] = {'a', 'b', 'c'};
    a_.node.handle(bytes, 3);
    // B is not active, so its two bytes never reach the sink.
    b_.node.handle(bytes, 2);
    EXPECT_EQ(sink.data, "abc");

    EXPECT_TRUE(EzrIoPortUart::sendToActivePort(bytes, 3));
    EXPECT_EQ(a_.output.sent().back().type, 33u);
    const std::vector<unsigned char> tooLong(65, 'x');
    // 65 bytes is refused, one more than the 64-byte chunks the bridge sends.
    EXPECT_FALSE(EzrIoPortUart::sendToActivePort(tooLong.data(), 65));

    Sink other;
    // Clearing works only for the receiver currently set, so passing another one leaves sink in
    // place.
    EzrIoPortUart::clearPortDataReceiver(&other);
    a_.node.handle(bytes, 1);
    EXPECT_EQ(sink.data, "abca") << "clearing another receiver changes nothing";
    EzrIoPortUart::clearPortDataReceiver(&sink);
    a_.node.handle(bytes, 1);
    EXPECT_EQ(sink.data, "abca");
}

TEST_F(UartNodeTest, ARefusedControlSendIsLogged)
{
    a_.output.accepting = false;
    ASSERT_EQ(set(a_.node, "Stopbits", "2"), Qx3Error::success);
    ASSERT_FALSE(log_.lines().empty());
    // The write still succeeds and the property keeps its new value; the failed queueing only
    // logs.
    EXPECT_EQ(log_.lines().back().text,
              "UART control message (stopBits 2) could not be queued for the board");
    char text[8] = {};
    a_.node.findProperty("Stopbits")->toString(text, sizeof text);
    EXPECT_STREQ(text, "2") << "the property keeps its new value";
}

// Listens to a property: its notify runs on the setting thread with the property's lock held.
// It stops there until released, then takes the UART lock, as the node's own change handling
// does under that lock.
class HoldingListener : public PropertyInteger {
public:
    HoldingListener() : PropertyInteger("holding", 0) {}
    void notify() override
    {
        // Only the first notify blocks; later calls from the report's own change return at once.
        if (calls++ != 0) {
            return;
        }
        holding.set_value();
        // Waits here while the SET thread holds the property lock, then takes the UART lock inside
        // reserveActivePortFifoSpace.
        release.get_future().wait();
        (void)EzrIoPortUart::reserveActivePortFifoSpace(0);
    }
    std::promise<void> holding;
    std::promise<void> release;
    std::atomic<int> calls{0};
};

TEST_F(UartNodeTest, ABoardReportDoesNotTakeAPropertyLockUnderTheUartLock)
{
    HoldingListener listener;
    b_.node.accessMode().addListener(&listener);
    // A SET on a protocol worker: it holds the property's lock while it notifies.
    std::thread set([&] { (void)::set(b_.node, "AccessMode", "Capture"); });
    // From here on the SET thread holds AccessMode's lock and is paused inside notify.
    listener.holding.get_future().wait();
    // The board's report on the I/O thread meanwhile.
    std::atomic<bool> done{false};
    std::thread report([&] {
        UartControlMessage message = mode(1);
        message.set_fifospace(4096);
        b_.report(message);
        done = true;
    });
    // Gives the report thread time to enter the node and take whatever locks it takes before the
    // listener moves on to the UART lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    listener.release.set_value();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done.load() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!done.load()) {
        // The two threads hold each other's lock: nothing can be cleaned up.
        std::fprintf(stderr, "the SET and the board report deadlocked\n");
        // _Exit skips destructors and joins, which would hang on the deadlocked threads.
        std::_Exit(1);
    }
    set.join();
    report.join();
    b_.node.accessMode().removeListener(&listener);
    EXPECT_TRUE(b_.node.isActivePort());
    // The SET's Capture is overridden by the later report's mode 1.
    EXPECT_EQ(b_.node.accessMode().getNumericValue(), 1) << "the report is applied after the SET";
    EXPECT_EQ(b_.node.getFifoSpace(), 4096u);
}

} // namespace
