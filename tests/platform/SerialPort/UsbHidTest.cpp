/*
 * Tests UsbHid against a fake gadget: a system-call table whose open hands out a duplicate of one
 * end of a SOCK_SEQPACKET socket pair, so each report UsbHid writes arrives at the other, host,
 * end as one packet. Before each test the fixture creates the pair, points the global gadget at it
 * and installs the table, and afterwards it uninstalls the table before closing both ends.
 * FakeSetup counts setUp and tearDown calls and returns results the test chooses. At tear-down it
 * polls the host end to learn whether the device descriptor was already closed.
 */
#include "SerialPort/UsbHid.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "SerialPort/UsbHidSetupInterface.hpp"
#include "System/SystemCalls.hpp"
#include "TempRoot.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

// The gadget device stands in as one end of a SOCK_SEQPACKET pair, one report per packet:
// opening /dev/hidg0 through the system-call table hands out a duplicate of that end.
struct Gadget {
    int deviceEnd = -1;
    int hostEnd = -1;
    int opens = 0;
    int lastFlags = 0;
};
Gadget* gadget = nullptr;

// Intercepts only /dev/hidg0, and only while a fixture has set gadget. It records the call and
// returns a new descriptor for the device end that is close-on-exec only if the caller asked for
// it, so the flag test sees what UsbHid requested. Every other path goes to the real libc open.
int gadgetOpen(const char* path, int flags, mode_t mode)
{
    if (gadget != nullptr && std::strcmp(path, "/dev/hidg0") == 0) {
        ++gadget->opens;
        gadget->lastFlags = flags;
        return fcntl(gadget->deviceEnd, (flags & O_CLOEXEC) != 0 ? F_DUPFD_CLOEXEC : F_DUPFD, 0);
    }
    return libcSystemCalls().open(path, flags, mode);
}

SystemCalls gadgetTable()
{
    SystemCalls table = libcSystemCalls();
    table.open = gadgetOpen;
    return table;
}

// Built once at namespace scope, so the pointer given to installSystemCalls stays valid for every
// test.
const SystemCalls gadgetCalls = gadgetTable();

class FakeSetup : public UsbHidSetupInterface {
public:
    int setUp() override
    {
        ++setUps;
        return setUpResult;
    }
    int tearDown() override
    {
        ++tearDowns;
        // The device must already be closed: the host end then sees the hang-up.
        pollfd p{hostEnd, POLLIN, 0};
        // POLLHUP shows on the host end only once every descriptor for the device end is closed.
        // That is why the close test first closes the fixture's own copy.
        closedBeforeTearDown = poll(&p, 1, 0) == 1 && (p.revents & POLLHUP) != 0;
        return tearDownResult;
    }
    int setUps = 0;
    int tearDowns = 0;
    int setUpResult = 0;
    int tearDownResult = 0;
    int hostEnd = -1;
    bool closedBeforeTearDown = false;
};

class UsbHidTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        int ends[2];
        // SOCK_SEQPACKET keeps message boundaries, so each report write becomes one packet that
        // hostReports receives separately.
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
        state.deviceEnd = ends[0];
        state.hostEnd = ends[1];
        setup.hostEnd = state.hostEnd;
        // gadget must point at this test's state before the table is installed, because gadgetOpen
        // reads it on every open.
        gadget = &state;
        installSystemCalls(&gadgetCalls);
    }
    void TearDown() override
    {
        installSystemCalls(nullptr);
        gadget = nullptr;
        ::close(state.deviceEnd);
        ::close(state.hostEnd);
    }

    // The reports the host has received so far, one per packet.
    std::vector<Bytes> hostReports() const
    {
        std::vector<Bytes> reports;
        for (;;) {
            uint8_t packet[256];
            // MSG_DONTWAIT makes recv return -1 on an empty queue instead of blocking, which ends
            // the loop; 0 from a closed peer ends it too.
            const ssize_t n = recv(state.hostEnd, packet, sizeof packet, MSG_DONTWAIT);
            if (n <= 0) {
                return reports;
            }
            reports.emplace_back(packet, packet + n);
        }
    }

    TempRoot root;
    Gadget state;
    FakeSetup setup;
};

// Zero-pads data to UsbHid::ReportSize, e.g. six bytes become those six followed by ReportSize - 6
// zeros.
Bytes report(const Bytes& data)
{
    Bytes r(data);
    r.resize(UsbHid::ReportSize, 0);
    return r;
}

// Consecutive byte values from first, wrapping through the uint8_t cast; sequence(3, 1) is {1, 2,
// 3}.
Bytes sequence(size_t count, uint8_t first)
{
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<uint8_t>(first + i);
    }
    return bytes;
}

TEST_F(UsbHidTest, OpenRunsTheSetUpFirstAndOpensReadWriteCloseOnExec)
{
    UsbHid hid(&setup);
    ASSERT_EQ(hid.open("/dev/hidg0"), 0);
    EXPECT_EQ(setup.setUps, 1);
    EXPECT_EQ(state.opens, 1);
    // Only the access mode and close-on-exec bits are compared, so other flags UsbHid may pass
    // don't matter.
    EXPECT_EQ(state.lastFlags & (O_ACCMODE | O_CLOEXEC), O_RDWR | O_CLOEXEC);
    EXPECT_EQ(setup.tearDowns, 0);
}

TEST_F(UsbHidTest, FailedSetUpOpensNothing)
{
    // Any non-zero setUp result is expected to make open return -1 before the device is touched.
    setup.setUpResult = 1;
    UsbHid hid(&setup);
    EXPECT_EQ(hid.open("/dev/hidg0"), -1);
    EXPECT_FALSE(hid.isOpen());
    EXPECT_EQ(state.opens, 0);
}

TEST_F(UsbHidTest, OpenWithoutAHookAndOfAMissingDevice)
{
    // With no setup hook, /dev/hidg1 is not intercepted and goes to libc, where it is expected to
    // be missing; the same object can then still open /dev/hidg0.
    UsbHid hid(nullptr);
    EXPECT_EQ(hid.open("/dev/hidg1"), -1);
    EXPECT_FALSE(hid.isOpen());
    EXPECT_EQ(hid.open("/dev/hidg0"), 0);
}

TEST_F(UsbHidTest, CloseTearsDownAfterClosingAndReportsItsResult)
{
    UsbHid hid(&setup);
    ASSERT_EQ(hid.open("/dev/hidg0"), 0);
    ::close(state.deviceEnd); // only the device's own descriptor keeps the host end up
    state.deviceEnd = -1;
    EXPECT_EQ(hid.close(), 0);
    EXPECT_FALSE(hid.isOpen());
    EXPECT_EQ(setup.tearDowns, 1);
    EXPECT_TRUE(setup.closedBeforeTearDown);

    // The reopen needs a live device end, so a fresh pair replaces the closed one; this round
    // checks only that a non-zero tear-down result turns into -1 from close.
    setup.tearDownResult = 1;
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
    state.deviceEnd = ends[0];
    ::close(state.hostEnd);
    state.hostEnd = ends[1];
    ASSERT_EQ(hid.open("/dev/hidg0"), 0);
    EXPECT_EQ(hid.close(), -1) << "a failed tear-down fails the close";
    EXPECT_FALSE(hid.isOpen());
}

TEST_F(UsbHidTest, DestructionClosesWithoutTearDown)
{
    {
        UsbHid hid(&setup);
        ASSERT_EQ(hid.open("/dev/hidg0"), 0);
    }
    // Destruction alone is expected to close the device without calling tearDown.
    EXPECT_EQ(setup.tearDowns, 0);
}

TEST_F(UsbHidTest, WritesGoOutInZeroPaddedReports)
{
    struct Case {
        size_t length;
        int result;
        size_t reports;
    };
    // Each case gives input length, expected return and report count, assuming 64-byte reports.
    // The return counts padded bytes: 65 bytes go out as two reports and return 128, and an empty
    // write sends nothing and returns 0.
    const Case cases[] = {{0, 0, 0}, {1, 64, 1}, {10, 64, 1}, {64, 64, 1}, {65, 128, 2}, {130, 192, 3}};
    UsbHid hid(nullptr);
    ASSERT_EQ(hid.open("/dev/hidg0"), 0);
    for (const Case& c : cases) {
        for (bool all : {false, true}) {
            const Bytes data = sequence(c.length, 1);
            const int result =
                all ? hid.writeAll(data.data(), data.size()) : hid.write(data.data(), data.size());
            EXPECT_EQ(result, c.result) << c.length << " bytes";
            // Draining the host end after every write keeps one case's reports out of the next
            // case.
            const auto reports = hostReports();
            ASSERT_EQ(reports.size(), c.reports) << c.length << " bytes";
            for (size_t r = 0; r < reports.size(); ++r) {
                // Report r holds data from r * ReportSize up to the data's end; for 130 bytes,
                // report 2 holds bytes 128 and 129 followed by 62 zeros.
                const size_t from = r * UsbHid::ReportSize;
                const size_t to = std::min(c.length, from + UsbHid::ReportSize);
                EXPECT_EQ(reports[r], report(Bytes(data.begin() + from, data.begin() + to)))
                    << c.length << " bytes, report " << r;
            }
        }
    }
}

TEST_F(UsbHidTest, WriteGivesUpWhenTheHostTakesNoReport)
{
    const int small = 1; // the kernel rounds this up to its minimum
    // With a minimal send buffer and no reader on the host end, the device end fills after a few
    // reports.
    ASSERT_EQ(setsockopt(state.deviceEnd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
    UsbHid hid(nullptr);
    ASSERT_EQ(hid.open("/dev/hidg0"), 0);

    const Bytes data = sequence(64, 0);
    int result = 0;
    int sent = 0;
    auto started = std::chrono::steady_clock::now();
    for (; sent < 10000; ++sent) {
        // started is reset before each write, so waited measures only the write that did not
        // return 64.
        started = std::chrono::steady_clock::now();
        result = hid.write(data.data(), data.size());
        if (result != 64) {
            break;
        }
    }
    const auto waited = std::chrono::steady_clock::now() - started;
    // The stalled write is expected to give up with -2 after waiting at least 40 ms, but well
    // within 5 s.
    EXPECT_EQ(result, -2);
    EXPECT_GT(sent, 0);
    EXPECT_GE(waited, std::chrono::milliseconds(40));
    EXPECT_LT(waited, std::chrono::seconds(5));

    EXPECT_EQ(hostReports().size(), static_cast<size_t>(sent)) << "reports sent before stay sent";
    // hostReports has just drained the queue, so buffer space is free again.
    EXPECT_EQ(hid.write(data.data(), data.size()), 64) << "writes resume once the host reads";
}

TEST_F(UsbHidTest, FailedReportWriteIsMinusOne)
{
    UsbHid hid(nullptr);
    ASSERT_EQ(hid.open("/dev/hidg0"), 0);
    ::close(state.hostEnd); // the host went away: the write fails with EPIPE
    state.hostEnd = -1;
    const Bytes data = sequence(10, 0);
    EXPECT_EQ(hid.write(data.data(), data.size()), -1);

    // A UsbHid that was never opened also returns -1 from write.
    UsbHid closed(nullptr);
    EXPECT_EQ(closed.write(data.data(), data.size()), -1);
}

TEST_F(UsbHidTest, ReadsDeliverTheHostsReports)
{
    UsbHid hid(nullptr);
    ASSERT_EQ(hid.open("/dev/hidg0"), 0);
    const Bytes out = report(Bytes{'G', 'E', 'T', ' ', '/', '\n'});
    ASSERT_EQ(send(state.hostEnd, out.data(), out.size(), 0), static_cast<ssize_t>(out.size()));
    uint8_t buffer[UsbHid::ReportSize];
    // The host sent one whole padded report, so a ReportSize buffer is expected to receive it in
    // full.
    ASSERT_EQ(hid.read(buffer, sizeof buffer), static_cast<int>(sizeof buffer));
    EXPECT_EQ(Bytes(buffer, buffer + sizeof buffer), out);
}

} // namespace
