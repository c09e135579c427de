#include "PresetStorm.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "Loopback.hpp"
#include "WireBytes.hpp"

namespace {

constexpr uint16_t kQx3Port = 6107;

int connectQx3()
{
    const int fd = connectLoopback(kQx3Port);
    if (fd < 0) {
        return -1;
    }
    const int one = 1;
    timeval timeout{10, 0}; // an answer that takes longer counts as lost
    if (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0 ||
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// One QX3 connection, plain or WebSocket, that sends request lines and reads answer lines.
class Connection {
public:
    explicit Connection(bool webSocket) : fd_(connectQx3()), webSocket_(webSocket)
    {
        if (fd_ >= 0 && webSocket_ && !upgrade()) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~Connection()
    {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool connected() const { return fd_ >= 0; }

    bool send(const std::string& line)
    {
        if (!webSocket_) {
            return writeBytes(fd_, line);
        }
        // A masked text frame, as a browser sends it (short lines only).
        const uint8_t mask[4] = {0x37, 0xFA, 0x21, 0x3D};
        std::string frame;
        frame += static_cast<char>(0x81);
        frame += static_cast<char>(0x80 | line.size());
        frame.append(reinterpret_cast<const char*>(mask), 4);
        for (size_t i = 0; i < line.size(); ++i) {
            frame += static_cast<char>(line[i] ^ static_cast<char>(mask[i % 4]));
        }
        return writeBytes(fd_, frame);
    }

    // The next line with its CRLF; false on a close or a time-out.
    bool readLine(std::string& line)
    {
        for (;;) {
            const size_t end = text_.find("\r\n");
            if (end != std::string::npos) {
                line = text_.substr(0, end + 2);
                text_.erase(0, end + 2);
                return true;
            }
            if (!(webSocket_ ? readFrame() : readSome(text_))) {
                return false;
            }
        }
    }

private:
    bool readSome(std::string& into)
    {
        char buffer[4096];
        const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) {
            return false;
        }
        into.append(buffer, static_cast<size_t>(n));
        return true;
    }
    bool take(size_t n, std::string& bytes)
    {
        while (raw_.size() < n) {
            if (!readSome(raw_)) {
                return false;
            }
        }
        bytes = raw_.substr(0, n);
        raw_.erase(0, n);
        return true;
    }
    // One server frame's payload appended to the text.
    bool readFrame()
    {
        std::string header;
        if (!take(2, header)) {
            return false;
        }
        uint64_t length = static_cast<uint8_t>(header[1]) & 0x7F;
        const size_t extra = length == 126 ? 2 : length == 127 ? 8 : 0;
        std::string lengthBytes;
        if (extra > 0) {
            if (!take(extra, lengthBytes)) {
                return false;
            }
            length = 0;
            for (const char byte : lengthBytes) {
                length = (length << 8) | static_cast<uint8_t>(byte);
            }
        }
        std::string payload;
        if (!take(static_cast<size_t>(length), payload)) {
            return false;
        }
        if ((static_cast<uint8_t>(header[0]) & 0x0F) == 0x8) {
            return false; // closed by the daemon
        }
        text_ += payload;
        return true;
    }
    bool upgrade()
    {
        const std::string request =
            "GET / HTTP/1.1\r\nHost: 127.0.0.1:6107\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
        if (!writeBytes(fd_, request)) {
            return false;
        }
        while (raw_.find("\r\n\r\n") == std::string::npos) {
            if (!readSome(raw_)) {
                return false;
            }
        }
        const size_t end = raw_.find("\r\n\r\n") + 4;
        const bool switched = raw_.rfind("HTTP/1.1 101", 0) == 0;
        raw_.erase(0, end);
        return switched;
    }

    int fd_;
    bool webSocket_;
    std::string raw_;  // WebSocket bytes not yet taken as a frame
    std::string text_; // answer text not yet taken as a line
};

} // namespace

PresetStorm::~PresetStorm()
{
    stop();
}

std::string PresetStorm::prepare(int presets)
{
    Connection connection(false);
    if (!connection.connected()) {
        return "no QX3 connection";
    }
    std::vector<std::pair<std::string, std::string>> steps = {
        {"SET /MEDIA/XP/DEBUGSETTINGS.XpSwitchDelayMs=0\n",
         "pw /MEDIA/XP/DEBUGSETTINGS.XpSwitchDelayMs=0\r\n"}};
    for (int i = 1; i <= presets; ++i) {
        const std::string name = "L" + std::to_string(i);
        steps.emplace_back("CALL /MEDIA/PRESET:create(" + name + ",VIDEO)\n", "mO /MEDIA/PRESET:create=");
    }
    for (const auto& [request, answer] : steps) {
        std::string line;
        if (!connection.send(request) || !connection.readLine(line) || line.rfind(answer, 0) != 0) {
            return request + " answered " + line;
        }
    }
    return "";
}

bool PresetStorm::start(int clients, int presets)
{
    std::vector<std::unique_ptr<Connection>> connections;
    for (int i = 0; i < clients; ++i) {
        connections.push_back(std::make_unique<Connection>(i % 2 == 1));
        if (!connections.back()->connected()) {
            return false;
        }
    }
    running_ = true;
    for (int i = 0; i < clients; ++i) {
        const std::string name = "/MEDIA/PRESET/L" + std::to_string(i % presets + 1);
        clients_.emplace_back(
            [this, name, connection = std::shared_ptr<Connection>(std::move(connections[i]))] {
                const std::string request = "CALL " + name + ":load()\n";
                const std::string expected = "mO " + name + ":load=Ok\r\n";
                std::string answer;
                while (running_) {
                    if (!connection->send(request) || !connection->readLine(answer)) {
                        fail(request + " lost its connection");
                        return;
                    }
                    if (answer == expected) {
                        ++recalls_;
                    } else {
                        fail(request + " answered " + answer);
                    }
                }
            });
    }
    return true;
}

void PresetStorm::stop()
{
    running_ = false;
    for (std::thread& client : clients_) {
        client.join();
    }
    clients_.clear();
}

std::string PresetStorm::firstFailure()
{
    std::lock_guard hold(failureMutex_);
    return firstFailure_;
}

void PresetStorm::fail(const std::string& what)
{
    ++failures_;
    std::lock_guard hold(failureMutex_);
    if (firstFailure_.empty()) {
        firstFailure_ = what;
    }
}
