// Throughput of the TCP-to-UART bridge on loopback against a 115200-baud line (8N1: 11520
// bytes a second), both ways, with the bridge's real server thread and a stand-in board.
//
// Towards the board: a client sends 1 MiB; the board takes every 64-byte chunk at once and
// reports its whole FIFO free again from its own thread (as the I/O thread delivers reports),
// so the figure is what the bridge itself can move. Towards the client: an "I/O thread" hands
// the UART node 64-byte chunks at a set multiple of the line rate for 2 s; the figure is what
// the client got, and what the 16 KiB ring had to drop.
//
// Usage: bench_uartbridge

#include <google/protobuf/message_lite.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "Log/Log.hpp"
#include "Loopback.hpp"
#include "PbUart/Controller/Linux/PbUart.hpp"
#include "boardlink/QxPbFifoOutput.hpp"
#include "io/EzrTcpUartServer.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double lineBytesPerSecond = 115200.0 / 10.0;

class QuietLog : public Log {
public:
    void log(int, const char*, uint32_t, const char*, ...) override { lines += 1; }
    std::atomic<uint32_t> lines{0};
};

// Counts the data bytes the board takes.
class BoardOutput : public QxPbFifoOutput {
public:
    BoardOutput() : QxPbFifoOutput(nullptr, nullptr) {}
    bool send(uint32_t type, const google::protobuf::MessageLite& message) override
    {
        if (type == 33) {
            // The message bytes: data field tag, length, data.
            const size_t size = message.ByteSizeLong();
            bytes += size > 2 ? size - 2 : 0;
            chunks += 1;
        }
        return true;
    }
    std::atomic<uint64_t> bytes{0};
    std::atomic<uint64_t> chunks{0};
};

void report(EzrIoPortUart& node, uint32_t mode, uint32_t space)
{
    PbUartControlMessage view;
    view.setAccessMode(mode, true);
    view.setFifoSpace(space, true);
    node.handle(view);
}

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

void towardsBoard(EzrIoPortUart& node, BoardOutput& output, uint16_t port)
{
    const int client = connectLoopback(port);
    if (client < 0) {
        std::printf("no connection\n");
        return;
    }
    std::atomic<bool> stop{false};
    std::thread board([&] {
        uint64_t seen = 0;
        while (!stop.load()) {
            const uint64_t now = output.chunks.load();
            if (now != seen) {
                seen = now;
                report(node, 1, 4096);
            } else {
                std::this_thread::yield();
            }
        }
    });
    const size_t total = 1u << 20;
    const std::string bytes(total, 'u');
    const uint64_t before = output.bytes.load();
    const auto start = Clock::now();
    std::thread writer([&] { (void)writeText(client, bytes); });
    while (output.bytes.load() - before < total && Clock::now() - start < std::chrono::seconds(60)) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const double elapsed = seconds(Clock::now() - start);
    writer.join();
    stop = true;
    board.join();
    ::close(client);
    const double rate = static_cast<double>(output.bytes.load() - before) / elapsed;
    std::printf("client -> board: %8.0f bytes/s  (%5.1f x 115200 baud)  %zu bytes in %.3f s\n", rate,
                rate / lineBytesPerSecond, total, elapsed);
}

void towardsClient(EzrIoPortUart& node, uint16_t port, double multiple)
{
    const int client = connectLoopback(port);
    if (client < 0) {
        std::printf("no connection\n");
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the server makes its handler
    std::atomic<bool> done{false};
    std::atomic<uint64_t> received{0};
    std::thread reader([&] {
        char buffer[65536];
        while (!done.load()) {
            pollfd entry{client, POLLIN, 0};
            if (::poll(&entry, 1, 20) > 0) {
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    break;
                }
                received += static_cast<uint64_t>(n);
            }
        }
    });
    const double rate = multiple * lineBytesPerSecond;
    const auto duration = std::chrono::seconds(2);
    const unsigned char chunk[64] = {};
    uint64_t pushed = 0;
    const auto start = Clock::now();
    for (auto now = start; now - start < duration; now = Clock::now()) {
        const auto due = static_cast<uint64_t>(seconds(now - start) * rate);
        while (pushed + 64 <= due) {
            node.handle(chunk, 64);
            pushed += 64;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Whatever is still in the ring goes out within a pass or two.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    done = true;
    reader.join();
    ::close(client);
    const double got = static_cast<double>(received.load()) / seconds(duration);
    std::printf("board -> client at %5.1f x line rate: %8.0f bytes/s delivered (%5.1f x 115200 baud), "
                "%llu of %llu bytes dropped\n",
                multiple, got, got / lineBytesPerSecond,
                static_cast<unsigned long long>(pushed - std::min<uint64_t>(pushed, received.load())),
                static_cast<unsigned long long>(pushed));
}

} // namespace

int main()
{
    QuietLog log;
    BoardOutput output;
    PbUartControlTransmitter control(&output);
    PbUartDataTransmitter data(&output);
    EzrIoPortUart node(control, data, &log);
    report(node, 1, 4096);
    EzrTcpUartServer server(0, &log);
    const uint16_t port = server.boundPort();
    if (port == 0 || server.start() != 0) {
        std::printf("the bridge does not listen\n");
        return 1;
    }
    towardsBoard(node, output, port);
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the server drops the client
    for (const double multiple : {1.0, 4.0, 12.0, 16.0}) {
        towardsClient(node, port, multiple);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    server.stop();
    return 0;
}
