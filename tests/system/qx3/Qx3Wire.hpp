#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Loopback.hpp"
#include "WireBytes.hpp"

// The test's side of the wire: plain sockets and hand-built frames, independent of the code
// under test, and Python's websockets package as an independent WebSocket client.

constexpr uint16_t kQx3Port = 6107;
// Asked after every request: its answer closes the request's answer (answers come in order).
constexpr char kSyncRequest[] = "FFFF#MAN /SYNC\n";
constexpr char kSyncAnswer[] = "{FFFF\r\nnm /SYNC sync\r\n}\r\n";

// A blocking connection to 127.0.0.1:port (without Nagle's delay), or -1.
int connectTo(uint16_t port = kQx3Port);
// The wire helpers of WireBytes.hpp wait 10 s unless told otherwise.
std::string readUntil(int fd, const std::string& suffix, int timeoutMs = 10000);
ServerFrame readServerFrame(int fd, int timeoutMs = 10000);

// One plain QX3 connection.
class Qx3Connection {
public:
    Qx3Connection();
    ~Qx3Connection();
    Qx3Connection(const Qx3Connection&) = delete;
    Qx3Connection& operator=(const Qx3Connection&) = delete;

    bool connected() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // Sends the bytes (a request with its line end) and returns everything that arrives
    // before the answer to the sync request behind them; "<no sync>" and what came when the
    // sync answer did not come.
    std::string exchange(const std::string& bytes);

private:
    int fd_;
};

// The upgrade request a browser-less client sends, with the RFC 6455 sample key.
std::string upgradeRequest(const std::string& extraHeaders = "");
std::string acceptAnswer();
// Reads frames up to and including the sync answer; their payloads before it, joined.
std::string readFramesUntilSync(int fd, std::vector<ServerFrame>* frames = nullptr);

// Python's websockets client against ws://127.0.0.1:6107, run as a program of its own.
struct PythonRun {
    bool ran = false; // exited on its own within the time allowed
    int exitCode = -1;
    std::string output; // what it wrote on standard output and error
};
// "table": sends each request as one text frame (a binary one when it is no UTF-8) followed
// by the sync request, collects the frames that come before the sync answer, closes, and
// reports the answers and the close code (the server's, or the client's own when it closed on
// a frame it could not take). requests and answers is a file of records ("<length>\n<bytes>"),
// written with the requests and read back with the answers.
// "origin": opens with the Origin header given in argument and prints "refused <status>" or
// "accepted".
PythonRun runPythonClient(const std::string& mode, const std::string& argument);
// Empty when that client can run; else why not, naming the Debian package (the tests skip).
std::string pythonClientMissing();
// Records of texts: each its decimal length, LF, its bytes.
std::string toRecords(const std::vector<std::string>& texts);
std::vector<std::string> fromRecords(const std::string& records);
std::string readFile(const std::string& path);
bool writeFile(const std::string& path, const std::string& contents);
// A path for a scratch file of the test process.
std::string scratchPath(const std::string& name);
