#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "Eventually.hpp"
#include "Loopback.hpp"
#include "Sanitizers.hpp"
#include "SimControlClient.hpp"
#include "SimDaemon.hpp"
#include "TempRoot.hpp"
#include "TestMain.hpp"

namespace {

[[maybe_unused]] const bool isolated = TestMain::useNetworkNamespace();

constexpr uint16_t bridgePort = 2232;
// OB2 of row 29 is a DisplayPort output board; its port 1 is board out 1, port 0 of the sim.
constexpr const char* uartBoard = "board out 1 0 ";

std::string hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const unsigned char byte : bytes) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 15]);
    }
    return text;
}

// Byte i of the board's stream, as the sim makes it.
std::string streamBytes(size_t length)
{
    std::string bytes;
    bytes.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        bytes.push_back(static_cast<char>(i % 251));
    }
    return bytes;
}

class UartBridgeSystemTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!TestMain::networkError().empty()) {
            return;
        }
        root_ = new TempRoot();
        daemon_ = new SimDaemon(ZR2S_CORE_SIM);
        booted_ = daemon_->start({{"ZR2S_SIM_FRAME", "29"}}) &&
                  daemon_->waitFor("Ready to accept DEBUGPROTOCOL connections on port 6666!");
    }
    static void TearDownTestSuite()
    {
        delete daemon_;
        daemon_ = nullptr;
        delete root_;
        root_ = nullptr;
    }
    void SetUp() override
    {
        if (!TestMain::networkError().empty()) {
            GTEST_SKIP() << "no network namespace of our own: " << TestMain::networkError();
        }
        ASSERT_TRUE(booted_) << daemon_->output;
    }

    static std::string control(const std::string& line) { return simControl(root_->path(), line); }
    static std::string uart(const std::string& words)
    {
        return control(uartBoard + std::string("uart ") + words);
    }

    static TempRoot* root_;
    static SimDaemon* daemon_;
    static bool booted_;
};

TempRoot* UartBridgeSystemTest::root_ = nullptr;
SimDaemon* UartBridgeSystemTest::daemon_ = nullptr;
bool UartBridgeSystemTest::booted_ = false;

TEST_F(UartBridgeSystemTest, OnlyDisplayPortOutputsHaveAUart)
{
    EXPECT_EQ(askQx3("GET /SYS/OB2/PORT4/UART.Baudrate"), "pw /SYS/OB2/PORT4/UART.Baudrate=1200\r\n");
    EXPECT_NE(askQx3("GET /SYS/OB1/PORT1/UART.Baudrate").find("%E"), std::string::npos) << "HDMI output";
    EXPECT_NE(askQx3("GET /SYS/IB2/PORT1/UART.Baudrate").find("%E"), std::string::npos) << "input";
}

TEST_F(UartBridgeSystemTest, ExclusiveAccessBridgesTheLineBothWays)
{
    // Before any UART is active the client's bytes wait.
    const int client = connectLoopback(bridgePort);
    ASSERT_GE(client, 0);
    ASSERT_EQ(uart("loopback off"), "OK");
    const std::string bytes = streamBytes(200);
    ASSERT_TRUE(writeText(client, bytes));

    EXPECT_EQ(askQx3("SET /SYS/OB2/PORT1/UART.Baudrate=115200"),
              "pw /SYS/OB2/PORT1/UART.Baudrate=115200\r\n");
    EXPECT_EQ(askQx3("SET /SYS/OB2/PORT1/UART.AccessMode=Exclusive"),
              "pw /SYS/OB2/PORT1/UART.AccessMode=Exclusive\r\n");
    ASSERT_TRUE(eventually([] {
        return control(std::string(uartBoard) + "log").find("17:accessMode: UartAccessMode_exclusive") !=
               std::string::npos;
    })) << control(std::string(uartBoard) + "log");
    EXPECT_TRUE(eventually([] { return uart("") == "OK mode=1 baud=115200 databits=0 stopbits=0 parity=0"; }))
        << uart("");

    // The board's report made the port active: the waiting bytes reach the line in order.
    ASSERT_TRUE(eventually([&] { return uart("line") == "OK " + hex(bytes); }))
        << uart("line") << uart("stats");
    const std::string stats = uart("stats");
    EXPECT_EQ(stats.rfind("OK chunks=4 largest=64 overflow=0 ", 0), 0u) << stats;
    EXPECT_EQ(askQx3("GET /SYS/OB2/PORT1/UART.AccessMode"),
              "pw /SYS/OB2/PORT1/UART.AccessMode=Exclusive\r\n");

    // Line bytes reach the client.
    ASSERT_EQ(uart("feed 48656c6c6f0d0a"), "OK");
    EXPECT_EQ(readFor(client, 7, 5000), "Hello\r\n");

    // One client at a time.
    const int second = connectLoopback(bridgePort);
    ASSERT_GE(second, 0);
    EXPECT_TRUE(closedByPeerWithoutData(second, 3000));
    ::close(second);
    ASSERT_EQ(uart("feed 21"), "OK");
    EXPECT_EQ(readFor(client, 1, 5000), "!") << "the first client keeps working";

    // A 115200-baud line (11520 bytes a second) for 15 s, beyond the 13 s in which a bridge that
    // hands the client only 1 KiB per 100 ms pass overflows its ring; the board link must not
    // lose a frame while the I/O thread lags behind it. Under ThreadSanitizer the daemon is
    // slower: half the rate for 4 s.
#ifdef ZR2S_TSAN
    const size_t total = 23040;
    const char* const stream = "stream 23040 5760";
#else
    const size_t total = 172800;
    const char* const stream = "stream 172800 11520";
#endif
    ASSERT_EQ(uart(stream), "OK");
    const std::string received = readFor(client, total, 30000);
    EXPECT_EQ(received.size(), total) << uart("stats");
    EXPECT_TRUE(received == streamBytes(total))
        << "bytes lost, doubled or out of order; " << control(std::string(uartBoard) + "counters") << "\n"
        << readWholeFile(root_->hostPath("/var/log/messages")).substr(0, 20000);
    const std::string messages = readWholeFile(root_->hostPath("/var/log/messages"));
    for (const char* drop : {"TCP-to-UART", "Board frame dropped", "Dropped frame"}) {
        EXPECT_EQ(messages.find(drop), std::string::npos) << drop;
    }
    const std::string counters = control(std::string(uartBoard) + "counters");
    EXPECT_NE(counters.find(" framesDropped=0"), std::string::npos)
        << "the board's queue overflowed: " << counters;
    ::close(client);

    // Off again: the board reports it and the port stops being active.
    EXPECT_EQ(askQx3("SET /SYS/OB2/PORT1/UART.AccessMode=Off"), "pw /SYS/OB2/PORT1/UART.AccessMode=Off\r\n");
    EXPECT_TRUE(eventually([] { return uart("").rfind("OK mode=0 ", 0) == 0; }));
}

} // namespace
