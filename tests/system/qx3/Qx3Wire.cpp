/*
 * Drives the server from the test side over raw loopback sockets and through a separate Python
 * websockets process. Plain QX3 traffic goes through Qx3Connection::exchange, which sends the sync
 * request behind each request and cuts the reply at the sync answer. WebSocket replies are read
 * frame by frame with readFramesUntilSync, which stops on the same sync answer. runPythonClient
 * writes the embedded script to a scratch file, forks an interpreter that is looked up once, waits
 * for it under a deadline and reads back its captured output. Requests and answers pass between
 * the two processes as length-prefixed records built by toRecords and parsed by fromRecords.
 */
#include "Qx3Wire.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "PeerProgram.hpp"

namespace {

// Bounds the whole Python run, polled in runPythonClient; the script gives up on any single reply
// after 20 s, so several slow replies in one table run can add up to this limit.
constexpr int kPythonTimeoutMs = 60000;

// The independent WebSocket client; see runPythonClient.
constexpr char kPythonClient[] = R"PY(
import asyncio, sys
import websockets

URI = "ws://127.0.0.1:6107"
SYNC = "FFFF#MAN /SYNC\n"
SYNC_ANSWER = "{FFFF\r\nnm /SYNC sync\r\n}\r\n"

def read_records(path):
    data = open(path, "rb").read()
    records, at = [], 0
    while at < len(data):
        end = data.index(b"\n", at)
        length = int(data[at:end])
        records.append(data[end + 1:end + 1 + length])
        at = end + 1 + length
    return records

def write_records(path, texts):
    with open(path, "wb") as out:
        for text in texts:
            data = text.encode("utf-8")
            out.write(b"%d\n" % len(data) + data)

async def table(path):
    answers = []
    async with websockets.connect(URI, compression=None, max_size=None) as ws:
        try:
            for raw in read_records(path):
                try:
                    request = raw.decode("utf-8")
                except UnicodeDecodeError:
                    request = raw # not UTF-8: a binary frame, whose payload the server takes alike
                await ws.send(request)
                await ws.send(SYNC)
                parts = []
                while True:
                    message = await asyncio.wait_for(ws.recv(), 20)
                    if message == SYNC_ANSWER:
                        break
                    parts.append(message)
                answers.append("".join(parts))
            await ws.close()
        except websockets.exceptions.ConnectionClosed:
            pass # the close code below tells why
        answers.append("close %s" % ws.close_code)
    write_records(path, answers)
    return 0

async def origin(value):
    try:
        async with websockets.connect(URI, origin=value, compression=None):
            print("accepted")
            return 1
    except websockets.exceptions.InvalidStatusCode as refused:
        print("refused %d" % refused.status_code)
        return 0

mode, argument = sys.argv[1], sys.argv[2]
sys.exit(asyncio.run(table(argument) if mode == "table" else origin(argument)))
)PY";

} // namespace

int connectTo(uint16_t port)
{
    const int fd = connectLoopback(port);
    if (fd < 0) {
        return -1;
    }
    const int noDelay = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof(noDelay));
    return fd;
}

// Connects to kQx3Port through connectTo's default argument; a failed connect leaves fd_ at -1,
// which connected() reports and the destructor skips.
Qx3Connection::Qx3Connection() : fd_(connectTo())
{
}

Qx3Connection::~Qx3Connection()
{
    if (fd_ >= 0) {
        close(fd_);
    }
}

// Example: for "GET /A.B\n", if the server sends "pw /A.B=1\r\n" and then kSyncAnswer, readUntil
// returns both, and only "pw /A.B=1\r\n" is returned.
std::string Qx3Connection::exchange(const std::string& bytes)
{
    if (!writeBytes(fd_, bytes + kSyncRequest)) {
        return "<not sent>";
    }
    const std::string sync = kSyncAnswer;
    std::string text = readUntil(fd_, sync);
    // readUntil can stop on timeout or close without the suffix, so the size check runs first and
    // keeps compare from starting before the text.
    if (text.size() < sync.size() || text.compare(text.size() - sync.size(), sync.size(), sync) != 0) {
        return "<no sync>" + text;
    }
    return text.substr(0, text.size() - sync.size());
}

std::string upgradeRequest(const std::string& extraHeaders)
{
    return "GET / HTTP/1.1\r\nHost: 127.0.0.1:6107\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n" +
           extraHeaders + "\r\n";
}

std::string acceptAnswer()
{
    return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n";
}

// The sync answer's frame goes neither into the text nor into frames; a negative opcode from
// readServerFrame ends the loop and returns "<no sync>" followed by the payloads read so far.
std::string readFramesUntilSync(int fd, std::vector<ServerFrame>* frames)
{
    std::string text;
    for (;;) {
        const ServerFrame frame = readServerFrame(fd);
        if (frame.opcode < 0) {
            return "<no sync>" + text;
        }
        if (frame.payload == kSyncAnswer) {
            return text;
        }
        text += frame.payload;
        if (frames != nullptr) {
            frames->push_back(frame);
        }
    }
}

// Lengths count bytes, so texts holding LF or bytes that are not UTF-8 survive the round trip;
// {"ab", ""} gives "2\nab0\n".
std::string toRecords(const std::vector<std::string>& texts)
{
    std::string records;
    for (const std::string& text : texts) {
        records += std::to_string(text.size()) + "\n" + text;
    }
    return records;
}

// Parsing stops at a record with no LF; a non-numeric length reads as 0 and gives an empty record;
// a length past the end keeps only the bytes present and ends the loop. Example: "2\nab0\n" gives
// {"ab", ""}.
std::vector<std::string> fromRecords(const std::string& records)
{
    std::vector<std::string> texts;
    size_t at = 0;
    while (at < records.size()) {
        const size_t end = records.find('\n', at);
        if (end == std::string::npos) {
            break;
        }
        const size_t length = std::strtoul(records.substr(at, end - at).c_str(), nullptr, 10);
        texts.push_back(records.substr(end + 1, length));
        at = end + 1 + length;
    }
    return texts;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool writeFile(const std::string& path, const std::string& contents)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
    return static_cast<bool>(out);
}

std::string scratchPath(const std::string& name)
{
    // With ZR2S_ROOT unset, scratchPath("websocket_client.py") is "/tmp/websocket_client.py".
    const char* root = std::getenv("ZR2S_ROOT");
    return std::string(root != nullptr ? root : "/tmp") + "/" + name;
}

namespace {

// Looked up on first use and kept as a function-local static, so every later call in the process
// sees the same answer; empty means no interpreter with the websockets module was found.
const std::string& pythonWithWebsockets()
{
    static const std::string python = findPythonWith("websockets");
    return python;
}

} // namespace

std::string pythonClientMissing()
{
    return pythonWithWebsockets().empty() ? pythonModuleMissing("websockets", "python3-websockets")
                                          : std::string();
}

PythonRun runPythonClient(const std::string& mode, const std::string& argument)
{
    PythonRun run;
    const std::string& python = pythonWithWebsockets();
    if (python.empty()) {
        run.output = pythonClientMissing();
        return run;
    }
    const std::string script = scratchPath("websocket_client.py");
    const std::string output = scratchPath("websocket_client.out");
    if (!writeFile(script, kPythonClient)) {
        run.output = "cannot write " + script;
        return run;
    }
    const pid_t child = fork();
    if (child < 0) {
        run.output = "fork failed";
        return run;
    }
    if (child == 0) {
        const char* arguments[] = {python.c_str(), script.c_str(), mode.c_str(), argument.c_str(), nullptr};
        execPeer(python, arguments, open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
    }
    // Polls with WNOHANG every 5 ms instead of blocking, so the deadline can be enforced; on
    // timeout the child is killed and reaped, ran stays false, and the output so far gets a
    // "<timed out>" marker.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPythonTimeoutMs);
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            run.output = readFile(output) + "\n<timed out>";
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A child ended by a signal does not count as ran and reports exitCode -1.
    run.ran = WIFEXITED(status);
    run.exitCode = run.ran ? WEXITSTATUS(status) : -1;
    run.output = readFile(output);
    return run;
}
