/*
 * Builds the sockets, byte strings and echo protocol that the TCP server tests drive. A connected
 * loopback pair wraps its accepted end in a TcpStream. A forged ICMP host-unreachable message can
 * be aimed at a live connection. Incoming bytes are recorded and split into lines, and each line
 * becomes an EchoMessage that answers with "echo:" and the line. EchoGate is process-wide state
 * shared between the test thread and server workers: the test closes it before sending "HOLD" and
 * opens it to release the waiting message.
 */
#include "TcpTestSupport.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "Ip/IpV4SocketAddress.hpp"

namespace {

// Takes the port in host order; port 0 lets bind choose a free port, which getsockname then reads
// back.
sockaddr_in loopbackAddress(uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

} // namespace

// Uses a listener with backlog 1, accepts exactly one connection and closes the listener. On any
// failure the pair is returned with whatever part was made, and peer is -1 when its connect
// failed.
StreamPair makeStreamPair(int peerReceiveBuffer)
{
    StreamPair pair;
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopbackAddress(0);
    socklen_t length = sizeof(address);
    if (listener < 0 || bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (listener >= 0) {
            close(listener);
        }
        return pair;
    }
    // A non-positive size keeps the system's default receive buffer and connects through
    // connectLoopback.
    if (peerReceiveBuffer <= 0) {
        pair.peer = connectLoopback(ntohs(address.sin_port));
    } else {
        // Before the connection, so the window it offers stays that small.
        pair.peer = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (pair.peer >= 0 &&
            (setsockopt(pair.peer, SOL_SOCKET, SO_RCVBUF, &peerReceiveBuffer, sizeof(peerReceiveBuffer)) !=
                 0 ||
             connect(pair.peer, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)) {
            close(pair.peer);
            pair.peer = -1;
        }
    }
    // Turns off Nagle on the peer so that small test writes leave at once instead of being merged.
    const int noDelay = 1;
    if (pair.peer >= 0) {
        setsockopt(pair.peer, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof(noDelay));
    }
    sockaddr_in peer{};
    socklen_t peerLength = sizeof(peer);
    // Accepts only when the peer connected; otherwise accept would block with no client coming.
    const int accepted =
        pair.peer >= 0 ? accept(listener, reinterpret_cast<sockaddr*>(&peer), &peerLength) : -1;
    close(listener);
    if (accepted >= 0) {
        pair.stream = new TcpStream(accepted, IpV4SocketAddress(peer));
    }
    return pair;
}

namespace {

// Computes the one's complement sum of big-endian 16-bit words, with an odd last byte padded as a
// high byte and carries folded back. Example: bytes 01 02 03 give 0x0102 + 0x0300 = 0x0402,
// inverted to 0xFBFD and returned in network order.
uint16_t internetChecksum(const uint8_t* bytes, size_t length)
{
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < length; i += 2) {
        sum += static_cast<uint32_t>(bytes[i] << 8 | bytes[i + 1]);
    }
    if (length % 2 != 0) {
        sum += static_cast<uint32_t>(bytes[length - 1] << 8);
    }
    while (sum >> 16 != 0) {
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return htons(static_cast<uint16_t>(~sum));
}

// Reads errno, so it must run right after the failing call.
std::string failed(const char* call)
{
    return std::string(call) + ": " + std::strerror(errno);
}

} // namespace

// Returns an empty string on success, else the failing step and its errno text. On Linux, both
// repair mode and the raw socket need network admin privileges.
std::string reportHostUnreachable(int fd)
{
    const int on = 1;
    // With IP_RECVERR, an ICMP error becomes the socket's pending error at once instead of a soft
    // error.
    if (setsockopt(fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on) != 0) {
        return failed("IP_RECVERR");
    }
    // The error is taken only when it quotes the next sequence number to be acknowledged.
    int repair = TCP_REPAIR_ON;
    const int queue = TCP_SEND_QUEUE;
    uint32_t sequence = 0;
    socklen_t sequenceLength = sizeof sequence;
    if (setsockopt(fd, IPPROTO_TCP, TCP_REPAIR, &repair, sizeof repair) != 0) {
        return failed("TCP_REPAIR");
    }
    const bool read = setsockopt(fd, IPPROTO_TCP, TCP_REPAIR_QUEUE, &queue, sizeof queue) == 0 &&
                      getsockopt(fd, IPPROTO_TCP, TCP_QUEUE_SEQ, &sequence, &sequenceLength) == 0;
    const std::string why = read ? std::string() : failed("TCP_QUEUE_SEQ");
    // Repair mode is switched off again even when the read failed, so the socket is never left in
    // repair mode.
    repair = TCP_REPAIR_OFF;
    // A failed read is reported ahead of a failure to leave repair mode.
    if (setsockopt(fd, IPPROTO_TCP, TCP_REPAIR, &repair, sizeof repair) != 0 || !why.empty()) {
        return why.empty() ? failed("TCP_REPAIR off") : why;
    }
    sockaddr_in local{};
    sockaddr_in remote{};
    socklen_t length = sizeof local;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        return failed("getsockname");
    }
    length = sizeof remote;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &length) != 0) {
        return failed("getpeername");
    }
    // ICMP destination unreachable, code 1 (host), quoting the connection's own packet: its
    // IP header and the first 8 bytes of its TCP header.
    uint8_t message[8 + 20 + 8] = {};
    message[0] = 3;
    message[1] = 1;
    uint8_t* quoted = message + 8;
    // IPv4 with a 20-byte header; the total length of 40 covers that header plus a 20-byte TCP
    // header.
    quoted[0] = 0x45;
    quoted[3] = 40;
    quoted[8] = 64;
    quoted[9] = IPPROTO_TCP;
    // The quoted packet goes from this socket to its peer, as one it sent itself would.
    std::memcpy(quoted + 12, &local.sin_addr, 4);
    std::memcpy(quoted + 16, &remote.sin_addr, 4);
    // Computed while the checksum field is still zero, then stored at offset 10.
    const uint16_t quotedSum = internetChecksum(quoted, 20);
    std::memcpy(quoted + 10, &quotedSum, 2);
    uint8_t* tcp = quoted + 20;
    std::memcpy(tcp, &local.sin_port, 2);
    std::memcpy(tcp + 2, &remote.sin_port, 2);
    const uint32_t networkSequence = htonl(sequence);
    std::memcpy(tcp + 4, &networkSequence, 4);
    // Covers all 36 bytes while the ICMP checksum field is still zero.
    const uint16_t sum = internetChecksum(message, sizeof message);
    std::memcpy(message + 2, &sum, 2);

    const int raw = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (raw < 0) {
        return failed("raw socket");
    }
    // Sent to the socket's own address, so the local stack receives it; success means only that
    // all 36 bytes were sent.
    const ssize_t sent =
        sendto(raw, message, sizeof message, 0, reinterpret_cast<const sockaddr*>(&local), sizeof local);
    const std::string sendError =
        sent == static_cast<ssize_t>(sizeof message) ? std::string() : failed("sendto");
    close(raw);
    return sendError;
}

// extraHeaders must end each header with CRLF, since only the closing blank line is appended. The
// key is the one acceptAnswer's accept value is derived from.
std::string upgradeRequest(const std::string& extraHeaders)
{
    return "GET /chat HTTP/1.1\r\nHost: 127.0.0.1:6107\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n" +
           extraHeaders + "\r\n";
}

std::string acceptAnswer()
{
    // The sample handshake of RFC 6455 section 1.3.
    return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n";
}

void FramerRecord::add(const std::string& text)
{
    std::lock_guard hold(mutex_);
    texts_.push_back(text);
}

// Returns a copy, so joined concatenates without holding the mutex.
std::vector<std::string> FramerRecord::texts()
{
    std::lock_guard hold(mutex_);
    return texts_;
}

std::string FramerRecord::joined()
{
    std::string all;
    for (const std::string& text : texts()) {
        all += text;
    }
    return all;
}

void FramerRecord::clear()
{
    std::lock_guard hold(mutex_);
    texts_.clear();
}

// Records each raw chunk before splitting it. Each complete line goes to the handler without its
// '\n', and the rest waits for later chunks: "GE" then "T /A\nGET" yields "GET /A" and keeps
// "GET". A '\r' before '\n' stays in the line.
void RecordingLineFramer::append(const char* bytes, size_t length)
{
    const std::string text(bytes, length);
    record_->add(text);
    pending_ += text;
    for (size_t end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
        handler_->handleCommand(String(pending_.substr(0, end).c_str()));
        pending_.erase(0, end + 1);
    }
}

namespace {

// gateHeld counts the threads currently inside pass; all four variables are guarded by gateMutex.
std::mutex gateMutex;
std::condition_variable gateChanged;
bool gateClosed = false;
int gateHeld = 0;

} // namespace

// Sends no notification, since closing releases no waiter.
void EchoGate::close()
{
    std::lock_guard hold(gateMutex);
    gateClosed = true;
}

void EchoGate::open()
{
    {
        std::lock_guard hold(gateMutex);
        gateClosed = false;
    }
    // Notifies after releasing the lock, so woken waiters can take it at once.
    gateChanged.notify_all();
}

int EchoGate::held()
{
    std::lock_guard hold(gateMutex);
    return gateHeld;
}

// Counts itself for as long as it waits. Waiting ends when the gate opens or after 10 seconds, so
// a test that never opens the gate cannot hang. With the gate open, it passes straight through.
void EchoGate::pass()
{
    std::unique_lock hold(gateMutex);
    ++gateHeld;
    gateChanged.wait_for(hold, std::chrono::seconds(10), [] { return !gateClosed; });
    --gateHeld;
}

// "HOLD" first waits at the gate and then echoes like any line. "SIZE 70000" replaces the text
// with 70000 'x' bytes, and "QUIET" leaves the text unchanged.
uint32_t EchoMessage::execute()
{
    const std::string line = Command::getText();
    if (line == "HOLD") {
        EchoGate::pass();
    }
    if (line.rfind("SIZE ", 0) == 0) {
        setText(std::string(std::stoul(line.substr(5)), 'x').c_str());
    } else if (line != "QUIET") {
        setText(("echo:" + line + "\r\n").c_str());
    }
    return 1;
}

void EchoProcessor::execute()
{
    if (ProtocolMessage* message = getCurrent()) {
        message->execute();
    }
}

class InstalledEchoProtocols::Support : public ProtocolSupportInterface {
public:
    Support(ProtocolType type, FramerRecord* record) : type_(type), record_(record) {}

    CommandBufferInterface* createCommandBuffer(CommandHandlerInterface* handler) override
    {
        return new RecordingLineFramer(handler, record_);
    }
    ProtocolClientData* createClientData(ProtocolClient*) override { return nullptr; }
    ProtocolMessage* createMessage(const char* text, ProtocolClient* client) override
    {
        // Qx2 lines get no message; the other two types get an EchoMessage.
        return type_ != ProtocolType::Qx2 ? new EchoMessage(text, client) : nullptr;
    }
    CommandProcessor* createProcessor() override { return nullptr; }
    // As the daemon's debug protocol: straight to its worker, which writes its answers.
    bool hasOwnPath() const override { return type_ == ProtocolType::Debug; }

private:
    ProtocolType type_;
    FramerRecord* record_;
};

// All three supports are installed here. The destructor body uninstalls them before the unique_ptr
// members free them.
InstalledEchoProtocols::InstalledEchoProtocols(FramerRecord* record)
    : qx3_(std::make_unique<Support>(ProtocolType::Qx3, record)),
      qx2_(std::make_unique<Support>(ProtocolType::Qx2, record)),
      debug_(std::make_unique<Support>(ProtocolType::Debug, record))
{
    ProtocolSupportInterface::install(ProtocolType::Qx3, qx3_.get());
    ProtocolSupportInterface::install(ProtocolType::Qx2, qx2_.get());
    ProtocolSupportInterface::install(ProtocolType::Debug, debug_.get());
}

InstalledEchoProtocols::~InstalledEchoProtocols()
{
    for (ProtocolType type : {ProtocolType::Qx3, ProtocolType::Qx2, ProtocolType::Debug}) {
        ProtocolSupportInterface::install(type, nullptr);
    }
}
