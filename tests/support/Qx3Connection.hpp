#pragma once

#include <cstdint>
#include <string>

// One client of the daemon's QX3 port on 127.0.0.1:6107, plain TCP or WebSocket (masked text
// frames, as a browser sends them), that sends request lines and reads answer lines. An answer
// that takes longer than 10 s counts as lost. Not thread-safe; one owner.
class Qx3Connection {
public:
    explicit Qx3Connection(bool webSocket);
    ~Qx3Connection();
    Qx3Connection(const Qx3Connection&) = delete;
    Qx3Connection& operator=(const Qx3Connection&) = delete;

    static constexpr uint16_t port = 6107;

    bool connected() const { return fd_ >= 0; }
    // One request line with its LF (a WebSocket frame holds at most 125 bytes).
    bool send(const std::string& line);
    // The next line with its CRLF; false on a close or a time-out.
    bool readLine(std::string& line);

private:
    bool readSome(std::string& into);
    bool take(size_t n, std::string& bytes);
    bool readFrame();
    bool upgrade();

    int fd_;
    bool webSocket_;
    std::string raw_;  // WebSocket bytes not yet taken as a frame
    std::string text_; // answer text not yet taken as a line
};
