#include "TcpTestSupport.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "Ip/IpV4SocketAddress.hpp"

namespace {

constexpr uint8_t kTestMask[4] = {0x37, 0xFA, 0x21, 0x3D};

sockaddr_in loopbackAddress(uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

int remainingMs(std::chrono::steady_clock::time_point end)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// One read after waiting up to timeoutMs: bytes read, 0 at the peer's end, -1 on time-out or error.
ssize_t readSome(int fd, char* buffer, size_t size, int timeoutMs)
{
    pollfd wait{fd, POLLIN, 0};
    if (poll(&wait, 1, timeoutMs) <= 0) {
        return -1;
    }
    return read(fd, buffer, size);
}

} // namespace

StreamPair makeStreamPair()
{
    StreamPair pair;
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopbackAddress(0);
    socklen_t length = sizeof(address);
    if (listener < 0 || bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (listener >= 0) {
            close(listener);
        }
        return pair;
    }
    pair.peer = connectLoopback(ntohs(address.sin_port));
    const int noDelay = 1;
    if (pair.peer >= 0) {
        setsockopt(pair.peer, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof(noDelay));
    }
    sockaddr_in peer{};
    socklen_t peerLength = sizeof(peer);
    const int accepted = pair.peer >= 0 ? accept(listener, reinterpret_cast<sockaddr*>(&peer), &peerLength) : -1;
    close(listener);
    if (accepted >= 0) {
        pair.stream = new TcpStream(accepted, IpV4SocketAddress(peer));
    }
    return pair;
}

bool writeBytes(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string readUntil(int fd, const std::string& suffix, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string text;
    char byte = 0;
    while (text.size() < suffix.size() || text.compare(text.size() - suffix.size(), suffix.size(), suffix) != 0) {
        if (readSome(fd, &byte, 1, remainingMs(end)) != 1) {
            break;
        }
        text.push_back(byte);
    }
    return text;
}

bool staysQuiet(int fd, int waitMs)
{
    pollfd wait{fd, POLLIN, 0};
    return poll(&wait, 1, waitMs) == 0;
}

std::string clientFrame(const std::string& payload, uint8_t opcode, bool masked, bool fin)
{
    std::string frame;
    frame.push_back(static_cast<char>((fin ? 0x80 : 0) | (opcode & 0x0F)));
    const uint8_t maskBit = masked ? 0x80 : 0;
    const uint64_t length = payload.size();
    if (length < 126) {
        frame.push_back(static_cast<char>(maskBit | length));
    } else if (length <= 0xFFFF) {
        frame.push_back(static_cast<char>(maskBit | 126));
        frame.push_back(static_cast<char>(length >> 8));
        frame.push_back(static_cast<char>(length & 0xFF));
    } else {
        frame.push_back(static_cast<char>(maskBit | 127));
        for (int shift = 56; shift >= 0; shift -= 8) {
            frame.push_back(static_cast<char>((length >> shift) & 0xFF));
        }
    }
    if (masked) {
        frame.append(reinterpret_cast<const char*>(kTestMask), sizeof(kTestMask));
    }
    for (size_t i = 0; i < payload.size(); ++i) {
        frame.push_back(static_cast<char>(masked ? payload[i] ^ kTestMask[i % 4] : payload[i]));
    }
    return frame;
}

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

ServerFrame readServerFrame(int fd, int timeoutMs)
{
    ServerFrame frame;
    const std::string head = readFor(fd, 2, timeoutMs);
    if (head.size() < 2) {
        return frame;
    }
    const auto first = static_cast<uint8_t>(head[0]);
    const auto second = static_cast<uint8_t>(head[1]);
    uint64_t length = second & 0x7F;
    frame.headerLength = 2;
    if (length >= 126) {
        const size_t extra = length == 126 ? 2 : 8;
        const std::string bytes = readFor(fd, extra, timeoutMs);
        if (bytes.size() < extra) {
            return frame;
        }
        length = 0;
        for (char c : bytes) {
            length = (length << 8) | static_cast<uint8_t>(c);
        }
        frame.headerLength += extra;
    }
    if ((second & 0x80) != 0) {
        return frame; // a server never masks
    }
    frame.payload = readFor(fd, static_cast<size_t>(length), timeoutMs);
    if (frame.payload.size() == length) {
        frame.opcode = first & 0x0F;
    }
    return frame;
}

void FramerRecord::add(const std::string& text)
{
    std::lock_guard hold(mutex_);
    texts_.push_back(text);
}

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

void RecordingLineFramer::append(const char* text)
{
    record_->add(text);
    pending_ += text;
    for (size_t end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
        handler_->handleCommand(String(pending_.substr(0, end).c_str()));
        pending_.erase(0, end + 1);
    }
}

uint32_t EchoMessage::execute()
{
    const std::string line = Command::getText();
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
        return type_ == ProtocolType::Qx3 ? new EchoMessage(text, client) : nullptr;
    }
    CommandProcessor* createProcessor() override { return nullptr; }
    bool answerAtOnce(ProtocolClient*, const String& command, String& answer) override
    {
        if (type_ != ProtocolType::Debug) {
            return false;
        }
        answer = (std::string("(") + command.c_str() + ")").c_str();
        return true;
    }

private:
    ProtocolType type_;
    FramerRecord* record_;
};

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
