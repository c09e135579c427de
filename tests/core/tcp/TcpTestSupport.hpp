#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CoordinatorSupport.hpp"
#include "Eventually.hpp"
#include "Loopback.hpp"
#include "MonotonicTimer/Timer.hpp"
#include "Socket/TcpListener.hpp"
#include "Socket/TcpStream.hpp"
#include "WireBytes.hpp"
#include "protocols/dispatch/CommandBufferInterface.hpp"
#include "protocols/dispatch/CommandProcessor.hpp"
#include "protocols/dispatch/ProtocolMessage.hpp"
#include "protocols/dispatch/ProtocolSupportInterface.hpp"

// Loopback sockets made with plain libc, so the server meets an independent peer (beside the
// shared ones of Loopback.hpp).

// A connected pair over 127.0.0.1: the test's end and the accepted end as a TcpStream.
struct StreamPair {
    int peer = -1;
    TcpStream* stream = nullptr; // for whoever takes it
};
// peerReceiveBuffer: the test end's SO_RCVBUF, set before it connects (0: the default).
StreamPair makeStreamPair(int peerReceiveBuffer = 0);

// Makes the kernel report "host unreachable" on fd's connection, as an ICMP error from a
// router on the way would (IP_RECVERR makes it an error that the next send returns); nothing
// may wait unacknowledged on the connection. Needs CAP_NET_ADMIN (TCP_REPAIR, to read the
// sequence number the error must quote) and CAP_NET_RAW. Empty, or why it could not.
std::string reportHostUnreachable(int fd);

// The wire helpers of WireBytes.hpp wait 5 s unless told otherwise.
std::string readUntil(int fd, const std::string& suffix, int timeoutMs = 5000);
ServerFrame readServerFrame(int fd, int timeoutMs = 5000);

// An upgrade request with the RFC 6455 sample key and the given extra header lines.
std::string upgradeRequest(const std::string& extraHeaders = "");
// The server's answer to upgradeRequest.
std::string acceptAnswer();

// A clock that moves only when the test says so.
class FakeClock : public Timer {
public:
    int getClockId() const override { return 1; }
    uint32_t getSeconds() const override { return now_.load() / 1000; }
    uint32_t getMilliseconds() const override { return now_.load(); }
    void sleep(uint32_t) const override {}
    timespec getDeadline(uint32_t) const override { return {}; }
    void advance(uint32_t ms) { now_ += ms; }

private:
    std::atomic<uint32_t> now_{1000};
};

// What the test framers were handed, in order, across every client.
class FramerRecord {
public:
    void add(const std::string& text);
    std::vector<std::string> texts();
    // The texts joined.
    std::string joined();
    void clear();

private:
    std::mutex mutex_;
    std::vector<std::string> texts_;
};

// Records every chunk it is handed and passes each LF-terminated line on.
class RecordingLineFramer : public CommandBufferInterface {
public:
    RecordingLineFramer(CommandHandlerInterface* handler, FramerRecord* record)
        : handler_(handler), record_(record)
    {
    }
    using CommandBufferInterface::append;
    void append(const char* bytes, size_t length) override;

private:
    CommandHandlerInterface* handler_;
    FramerRecord* record_;
    std::string pending_;
};

// Holds "HOLD" lines in execution while closed (open at the start): the test decides when a
// request is answered.
class EchoGate {
public:
    static void close();
    static void open();
    // Requests held now.
    static int held();
    // Called by the processor: waits while the gate is closed, at most 10 s.
    static void pass();
};

// The answer to one line: "SIZE n" gives n 'x' bytes, "QUIET" nothing, "HOLD" waits at the
// gate and is echoed, any other line "echo:" + line + CR LF.
class EchoMessage : public ProtocolMessage {
public:
    EchoMessage(const char* text, ProtocolClient* client) : ProtocolMessage(text, client) {}
    uint32_t execute() override;
};

class EchoProcessor : public CommandProcessor {
public:
    EchoProcessor() : CommandProcessor("QX3-0") {}
    ~EchoProcessor() override { stop(); }
    ProtocolType getProtocolType() const override { return ProtocolType::Qx3; }

protected:
    void execute() override;
};

// The test protocols, installed while the object lives: QX3 and QX2 frame at LF through the
// coordinator (QX3 answered by EchoProcessor), the debug protocol answers "(line)" at once.
class InstalledEchoProtocols {
public:
    explicit InstalledEchoProtocols(FramerRecord* record);
    ~InstalledEchoProtocols();

    // Runs on the reading thread before each debug command is answered, with its text: what
    // the command costs (a fake clock advanced) or does meanwhile. Set before clients read.
    void onAnswerAtOnce(std::function<void(const std::string&)> hook);

private:
    class Support;
    std::unique_ptr<Support> qx3_;
    std::unique_ptr<Support> qx2_;
    std::unique_ptr<Support> debug_;
};
