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

// The worker of one test protocol: "QX3-0" for QX3 unless named otherwise.
class EchoProcessor : public CommandProcessor {
public:
    explicit EchoProcessor(const char* name = "QX3-0", ProtocolType type = ProtocolType::Qx3)
        : CommandProcessor(name), type_(type)
    {
    }
    ~EchoProcessor() override { stop(); }
    ProtocolType getProtocolType() const override { return type_; }

protected:
    void execute() override;

private:
    const ProtocolType type_;
};

// The test protocols, installed while the object lives: QX3, QX2 and the debug protocol frame
// at LF through the coordinator, whose EchoProcessors answer them.
class InstalledEchoProtocols {
public:
    explicit InstalledEchoProtocols(FramerRecord* record);
    ~InstalledEchoProtocols();

private:
    class Support;
    std::unique_ptr<Support> qx3_;
    std::unique_ptr<Support> qx2_;
    std::unique_ptr<Support> debug_;
};
