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

sockaddr_in loopbackAddress(uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

} // namespace

StreamPair makeStreamPair()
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
    pair.peer = connectLoopback(ntohs(address.sin_port));
    const int noDelay = 1;
    if (pair.peer >= 0) {
        setsockopt(pair.peer, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof(noDelay));
    }
    sockaddr_in peer{};
    socklen_t peerLength = sizeof(peer);
    const int accepted =
        pair.peer >= 0 ? accept(listener, reinterpret_cast<sockaddr*>(&peer), &peerLength) : -1;
    close(listener);
    if (accepted >= 0) {
        pair.stream = new TcpStream(accepted, IpV4SocketAddress(peer));
    }
    return pair;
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
