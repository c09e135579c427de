/*
 * Drives SerialPort against a pseudo-terminal and reads its settings back with tcgetattr.
 * SerialPortSettings holds four indexes. The baud index selects from the speed table, where 12 is
 * 115200. Data bits use 3 for eight and 2 for seven. Parity uses 0 for none, 1 odd, 2 even, 3 mark
 * and 4 space. Stop bits use 0 for one and 2 for two. Each test opens the port itself.
 * Out-of-range settings must be refused without touching the port, and settings the driver drops
 * must be reported as failures.
 */
#include "SerialPort/SerialPort.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "TempRoot.hpp"

namespace {

constexpr SerialPortSettings defaultSettings{12, 3, 0, 0}; // 115200 8N1

// A pseudo-terminal whose terminal side is linked into the root as /dev/ttymxc0, so the
// port opens it by its daemon path; the test plays the other end of the line.
class SerialPortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // line_ is the master side that the test writes and reads; terminal_ is the slave side the
        // port opens through the link.
        ASSERT_EQ(openpty(&line_, &terminal_, nullptr, nullptr, nullptr), 0);
        root.makeParent("/dev/ttymxc0");
        ASSERT_EQ(symlink(ttyname(terminal_), root.hostPath("/dev/ttymxc0").c_str()), 0);
    }
    void TearDown() override
    {
        ::close(terminal_);
        ::close(line_);
    }

    termios attributes() const
    {
        termios t{};
        EXPECT_EQ(tcgetattr(port.getFd(), &t), 0);
        return t;
    }

    // Waits up to a second for the port's side to have input pending.
    bool inputPending() const
    {
        pollfd p{port.getFd(), POLLIN, 0};
        return poll(&p, 1, 1000) == 1;
    }

    std::string readLine(size_t count)
    {
        // Reads until count bytes arrive or a second passes with none, and returns what came, so a
        // short result shows missing output.
        std::string text(count, '\0');
        size_t done = 0;
        while (done < count) {
            pollfd p{line_, POLLIN, 0};
            if (poll(&p, 1, 1000) != 1) {
                break;
            }
            const ssize_t n = ::read(line_, text.data() + done, count - done);
            if (n <= 0) {
                break;
            }
            done += static_cast<size_t>(n);
        }
        text.resize(done);
        return text;
    }

    TempRoot root;
    SerialPort port;
    int line_ = -1;     // the far end of the line
    int terminal_ = -1; // held open so the line stays up between the port's opens
};

TEST_F(SerialPortTest, DefaultSettingsGiveRaw115200EightNOne)
{
    ASSERT_EQ(port.open("/dev/ttymxc0", defaultSettings), 0);
    const termios t = attributes();

    EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B115200));
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B115200));
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(t.c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL));
    EXPECT_EQ(t.c_iflag & (IGNBRK | BRKINT | PARMRK | INPCK | ISTRIP | INLCR | ICRNL | IXON), 0u);
    EXPECT_EQ(t.c_oflag, 0u);
    EXPECT_EQ(t.c_lflag & (ISIG | ICANON | ECHO | ECHONL | IEXTEN), 0u);
    // VMIN 1 with VTIME 0 makes a read wait for at least one byte and no longer.
    EXPECT_EQ(t.c_cc[VMIN], 1);
    EXPECT_EQ(t.c_cc[VTIME], 0);

    EXPECT_EQ(fcntl(port.getFd(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    // Masking with O_ACCMODE and O_NONBLOCK checks read-write access and blocking mode together.
    EXPECT_EQ(fcntl(port.getFd(), F_GETFL) & (O_ACCMODE | O_NONBLOCK), O_RDWR) << "blocking, read-write";
}

TEST_F(SerialPortTest, BytesPassUntranslatedBothWays)
{
    ASSERT_EQ(port.open("/dev/ttymxc0", defaultSettings), 0);

    const char in[] = "a\rb\n\x03\x11\x7f"; // CR, LF, ^C, XON, DEL: all plain data in raw mode
    // sizeof in - 1 leaves out the string's terminating NUL.
    ASSERT_EQ(::write(line_, in, sizeof in - 1), static_cast<ssize_t>(sizeof in - 1));
    char got[sizeof in - 1] = {};
    ASSERT_EQ(port.readAll(got, sizeof got), static_cast<int>(sizeof got));
    EXPECT_EQ(std::string(got, sizeof got), std::string(in, sizeof in - 1));

    ASSERT_EQ(port.writeAll("x\ny", 3), 3);
    EXPECT_EQ(readLine(3), "x\ny") << "no CR added, nothing echoed";
}

TEST_F(SerialPortTest, ReadReturnsAsSoonAsOneByteArrives)
{
    ASSERT_EQ(port.open("/dev/ttymxc0", defaultSettings), 0);
    ASSERT_EQ(::write(line_, "z", 1), 1);
    char buffer[16];
    EXPECT_EQ(port.read(buffer, sizeof buffer), 1);
    EXPECT_EQ(buffer[0], 'z');
}

TEST_F(SerialPortTest, BaudIndexesSelectTheSpeedTable)
{
    // The table is indexed by the baud index, from 0 for B0 to 12 for B115200.
    const speed_t table[] = {B0,    B200,  B300,   B600,   B1200,  B1800,  B2400,
                             B4800, B9600, B19200, B38400, B57600, B115200};
    ASSERT_EQ(port.open("/dev/ttymxc0", defaultSettings), 0);
    for (int32_t index = 12; index >= 0; --index) {
        ASSERT_EQ(port.configure(SerialPortSettings{index, 3, 0, 0}), 0) << "index " << index;
        const termios t = attributes();
        EXPECT_EQ(cfgetospeed(&t), table[index]) << "index " << index;
        EXPECT_EQ(cfgetispeed(&t), table[index]) << "index " << index;
    }
}

TEST_F(SerialPortTest, OutOfRangeSettingsAreRefusedAndChangeNothing)
{
    // The refused settings are a baud index above 12 or below 0, a data bits index above 3 or
    // below 0, a parity index above 4 or below 0, and stop bits indexes 1 and 3.
    const SerialPortSettings refused[] = {
        {13, 3, 0, 0}, {-1, 3, 0, 0}, {8, 4, 0, 0}, {8, -1, 0, 0},
        {8, 3, 5, 0},  {8, 3, -1, 0}, {8, 3, 0, 1}, {8, 3, 0, 3},
    };
    const SerialPortSettings previous{8, 3, 0, 2}; // 9600 8N2
    ASSERT_EQ(port.open("/dev/ttymxc0", previous), 0);
    const termios before = attributes();
    for (const SerialPortSettings& s : refused) {
        EXPECT_EQ(port.configure(s), -1)
            << s.baudRate << " " << s.dataBits << " " << s.parity << " " << s.stopBits;
        const termios after = attributes();
        // memcmp compares the whole termios, so a change to any field fails.
        EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0) << "the previous settings stay in force";
        EXPECT_TRUE(port.isOpen());
    }
}

// A pseudo-terminal keeps 8 data bits and no parity whatever it is told, as a UART driver
// drops what its hardware cannot do: the read-back catches it.
TEST_F(SerialPortTest, SettingsTheDriverDropsAreReportedAsFailures)
{
    ASSERT_EQ(port.open("/dev/ttymxc0", defaultSettings), 0);
    // The read-back finds CS7 gone and the call returns -1.
    EXPECT_EQ(port.configure(SerialPortSettings{12, 2, 0, 0}), -1) << "7 data bits";
    EXPECT_EQ(port.configure(SerialPortSettings{12, 3, 2, 0}), -1) << "even parity";
    EXPECT_EQ(port.configure(SerialPortSettings{12, 3, 0, 2}), 0) << "two stop bits are kept";
    EXPECT_NE(attributes().c_cflag & CSTOPB, 0u);
}

TEST_F(SerialPortTest, ParityChangesClearTheOtherParityKindsBits)
{
    // The terminal drops PARENB itself, so only the odd and stick bits can be seen here.
    struct Case {
        int32_t from;
        int32_t to;
        bool odd;
        bool stick;
    };
    const Case cases[] = {
        {3, 2, false, false}, // mark to even: stick parity cleared
        {3, 1, true, false},  // mark to odd
        {1, 4, false, true},  // odd to space
        {4, 3, true, true},   // space to mark
    };
    ASSERT_EQ(port.open("/dev/ttymxc0", defaultSettings), 0);
    for (const Case& c : cases) {
        // The return values are not checked because the terminal drops PARENB, so parity changes
        // may report -1. The PARODD and CMSPAR bits are still set.
        port.configure(SerialPortSettings{12, 3, c.from, 0});
        port.configure(SerialPortSettings{12, 3, c.to, 0});
        const tcflag_t flags = attributes().c_cflag;
        EXPECT_EQ((flags & PARODD) != 0, c.odd) << c.from << " to " << c.to;
        EXPECT_EQ((flags & CMSPAR) != 0, c.stick) << c.from << " to " << c.to;
    }
}

TEST_F(SerialPortTest, FailedOpenLeavesNothingOpen)
{
    // Nothing exists at this path in the root.
    EXPECT_EQ(port.open("/dev/ttyLP0", defaultSettings), -1) << "missing device";
    EXPECT_FALSE(port.isOpen());

    root.writeFile("/dev/notatty", "");
    // A regular file is not a terminal, so the open fails.
    EXPECT_EQ(port.open("/dev/notatty", defaultSettings), -1);
    EXPECT_FALSE(port.isOpen());

    // A valid device with a refused baud index must also leave the port closed.
    EXPECT_EQ(port.open("/dev/ttymxc0", SerialPortSettings{13, 3, 0, 0}), -1);
    EXPECT_FALSE(port.isOpen());
}

TEST_F(SerialPortTest, FlushDiscardsPendingInput)
{
    ASSERT_EQ(port.open("/dev/ttymxc0", defaultSettings), 0);
    ASSERT_EQ(::write(line_, "junk", 4), 4);
    // Waiting until the bytes reach the port's side ensures flush has something to discard.
    ASSERT_TRUE(inputPending());
    EXPECT_EQ(port.flush(), 0);

    ASSERT_EQ(::write(line_, "ok", 2), 2);
    char buffer[2];
    // Reading "ok" rather than "junk" shows the flushed bytes are gone.
    ASSERT_EQ(port.readAll(buffer, 2), 2);
    EXPECT_EQ(std::string(buffer, 2), "ok");

    SerialPort closed;
    // A port that was never opened refuses to flush.
    EXPECT_EQ(closed.flush(), -1);
}

} // namespace
