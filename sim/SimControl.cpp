/*
 * Serves the simulation's control protocol: one text command per line, each answered with one line
 * that starts with OK or ERR. Commands are named handlers kept in a table guarded by mutex_.
 * execute splits a line into words, looks up the first word and calls its handler with the rest.
 * runWorldFile feeds a file through execute line by line. start binds a Unix socket and runs serve
 * on its own thread, where each connection sends one line, gets one answer and is closed; stop
 * ends that thread, then removes the socket and closes its descriptors.
 */
#include "SimControl.hpp"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <list>

#include "SimSystemText.hpp"
#include "String/TextRoutines.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// How long the server waits at most with nothing to do, so a lost wake-up cannot hang it.
constexpr int idlePollMs = 1000;

// Only "OK" alone, or "OK " followed by more, counts as success, so "OKAY" is a failure.
bool isOk(const std::string& answer)
{
    return answer == "OK" || answer.rfind("OK ", 0) == 0;
}

// One answer, one line: a handler's stray line ends become spaces.
std::string oneLine(std::string answer)
{
    std::replace_if(
        answer.begin(), answer.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return answer;
}

} // namespace

// Words are runs of printable ASCII separated by spaces and tabs. Any other byte, including CR,
// control bytes and bytes above 0x7E, refuses the whole line. A line of blanks returns true with
// no words.
bool splitControlLine(const std::string& line, std::vector<std::string>& words)
{
    words.clear();
    std::string word;
    for (const char c : line) {
        if (c == ' ' || c == '\t') {
            if (!word.empty()) {
                words.push_back(std::move(word));
                word.clear();
            }
        } else if (c > 0x20 && c < 0x7F) {
            word += c;
        } else {
            return false;
        }
    }
    if (!word.empty()) {
        words.push_back(std::move(word));
    }
    return true;
}

bool parseControlNumber(const std::string& word, unsigned long max, unsigned long& value)
{
    // Only a word longer than "0x" is hex, so "0x" alone is read as decimal and fails on the x; an
    // empty word fails.
    const bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
    const size_t first = hex ? 2 : 0;
    if (word.size() <= first) {
        return false;
    }
    unsigned long result = 0;
    for (size_t i = first; i < word.size(); ++i) {
        const int digit =
            hex ? hexDigitValue(word[i]) : (word[i] >= '0' && word[i] <= '9' ? word[i] - '0' : -1);
        // Worked decimal case with max 255: "255" passes because 25 is not above (255-5)/10 = 25,
        // but "256" fails because 25 is above (255-6)/10 = 24.
        const unsigned long base = hex ? 16 : 10;
        // A digit above max would wrap the bound below and let any number through.
        if (digit < 0 || static_cast<unsigned long>(digit) > max ||
            result > (max - static_cast<unsigned long>(digit)) / base) {
            return false;
        }
        result = result * base + static_cast<unsigned long>(digit);
    }
    value = result;
    return true;
}

// Appends to bytes without clearing it, two hex digits per byte, with the words run together, so
// "01 ff" and "01ff" both add 0x01 and 0xff. An odd-length word or a non-hex digit returns false,
// leaving what was parsed before it already added.
bool parseControlHex(const std::vector<std::string>& words, size_t first, std::vector<uint8_t>& bytes)
{
    for (size_t w = first; w < words.size(); ++w) {
        const std::string& word = words[w];
        if (word.size() % 2 != 0) {
            return false;
        }
        for (size_t i = 0; i < word.size(); i += 2) {
            const int high = hexDigitValue(word[i]);
            const int low = hexDigitValue(word[i + 1]);
            if (high < 0 || low < 0) {
                return false;
            }
            bytes.push_back(static_cast<uint8_t>(high << 4 | low));
        }
    }
    return true;
}

std::string formatControlHex(const uint8_t* bytes, size_t length)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * length);
    for (size_t i = 0; i < length; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

// A connection being served: what it sent so far, and until when it may send the rest.
struct SimControl::Client {
    int fd = -1;
    std::string received;
    Clock::time_point deadline;
};

SimControl& SimControl::instance()
{
    // Built on the first call and destroyed at process exit, when the destructor stops the server.
    static SimControl control;
    return control;
}

SimControl::~SimControl()
{
    stop();
}

void SimControl::registerCommand(const std::string& name, Handler handler, const std::string& help)
{
    std::lock_guard lock(mutex_);
    // A name registered again replaces the earlier handler and help.
    commands_[name] = Command{std::move(handler), help};
}

std::string SimControl::helpLine() const
{
    std::lock_guard lock(mutex_);
    std::string line = "OK help";
    for (const auto& [name, command] : commands_) {
        line += "; " + name;
        if (!command.help.empty()) {
            line += " " + command.help;
        }
    }
    return line;
}

std::string SimControl::execute(const std::string& line)
{
    std::vector<std::string> words;
    if (!splitControlLine(line, words)) {
        return "ERR bad characters";
    }
    if (words.empty()) {
        return "ERR empty line";
    }
    // help is answered here before the table is searched, so a command registered under that name
    // is never reached.
    if (words[0] == "help") {
        return helpLine();
    }
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        const auto found = commands_.find(words[0]);
        if (found == commands_.end()) {
            return "ERR unknown command";
        }
        // The handler is copied under the lock and called after the lock is released, so a handler
        // may register commands or call helpLine without waiting on mutex_.
        handler = found->second.handler;
    }
    words.erase(words.begin());
    return oneLine(handler(words));
}

int SimControl::runWorldFile(const std::string& path, std::FILE* errors)
{
    std::FILE* in = std::fopen(path.c_str(), "re");
    if (in == nullptr) {
        // A missing world file is not an error: nothing runs and no line counts as failed.
        if (errno == ENOENT) {
            return 0;
        }
        std::fprintf(errors, "sim world %s: %s\n", path.c_str(), std::strerror(errno));
        return -1;
    }
    // The result is the number of lines that failed, or -1 when the file cannot be opened or read.
    int failed = 0;
    unsigned number = 0;
    // Room for the longest line, CR, LF and the terminator; a longer line is read on to its
    // end and refused.
    char buffer[maxLineLength + 3];
    while (std::fgets(buffer, sizeof buffer, in) != nullptr) {
        // A line too long for the buffer is read in several chunks by the loop below but counted
        // once, so the numbers in messages match the file's lines.
        ++number;
        std::string line = buffer;
        bool tooLong = false;
        while (!line.empty() && line.back() != '\n' && !std::feof(in) &&
               std::fgets(buffer, sizeof buffer, in) != nullptr) {
            tooLong = true;
            line = buffer; // only its end matters now
        }
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
        }
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        tooLong = tooLong || line.size() > maxLineLength;
        const size_t start = line.find_first_not_of(" \t");
        // Blank lines and lines starting with # are skipped, but an over-long line is reported
        // whatever it starts with.
        if (!tooLong && (start == std::string::npos || line[start] == '#')) {
            continue;
        }
        const std::string answer = tooLong ? std::string("ERR line too long") : execute(line);
        if (!isOk(answer)) {
            ++failed;
            std::fprintf(errors, "sim world %s:%u: %s: %s\n", path.c_str(), number,
                         tooLong ? "(cut)" : line.c_str(), answer.c_str());
        }
    }
    const bool readFailed = std::ferror(in) != 0;
    std::fclose(in);
    if (readFailed) {
        std::fprintf(errors, "sim world %s: read failed after line %u\n", path.c_str(), number);
        return -1;
    }
    return failed;
}

std::string SimControl::start(const std::string& socketPath, int clientTimeoutMs)
{
    // A second start while serving keeps the running server with its socket path and timeout.
    if (serving()) {
        return "";
    }
    sockaddr_un address;
    if (!unixSocketAddress(socketPath, address)) {
        return systemFailure(socketPath);
    }
    // A socket left by an earlier run is replaced: the path is the simulation's own.
    if (::unlink(socketPath.c_str()) != 0 && errno != ENOENT) {
        return systemFailure(socketPath);
    }
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // The backlog is maxClients, the same number of connections that serve takes at once.
    if (listener_ < 0 ||
        ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, static_cast<int>(maxClients)) != 0) {
        const std::string error = systemFailure(socketPath);
        closeIfOpen(listener_);
        return error;
    }
    socketPath_ = socketPath;
    // If eventfd fails, stop removes the socket just bound and closes the listener; no thread has
    // been started yet.
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0) {
        const std::string error = systemFailure("eventfd");
        stop();
        return error;
    }
    clientTimeoutMs_ = clientTimeoutMs;
    thread_ = std::thread(&SimControl::serve, this);
    return "";
}

void SimControl::stop()
{
    wakeAndJoin(thread_, wake_, "sim control");
    removeBoundSocket(socketPath_);
    closeIfOpen(wake_);
    closeIfOpen(listener_);
}

void SimControl::closeClient(Client& client)
{
    closeIfOpen(client.fd);
}

namespace {

// The answer goes out without waiting: it is one short line into an empty socket buffer.
void answer(int fd, const std::string& line)
{
    const std::string text = line + "\n";
    // MSG_NOSIGNAL keeps a vanished client from raising SIGPIPE. EPIPE and ECONNRESET pass
    // silently because the client is gone, while any other error, EAGAIN on a full buffer
    // included, is only logged.
    if (::send(fd, text.data(), text.size(), MSG_DONTWAIT | MSG_NOSIGNAL) < 0 && errno != EPIPE &&
        errno != ECONNRESET) {
        std::fprintf(stderr, "sim control: cannot answer: %s\n", std::strerror(errno));
    }
}

} // namespace

void SimControl::serve()
{
    pthread_setname_np(pthread_self(), "SimControl");
    std::list<Client> clients;
    for (;;) {
        // watched[0] is the wake eventfd, watched[1] the listener, and from index 2 come the
        // clients in list order; the reading loop below relies on that order.
        std::vector<pollfd> watched = {{wake_, POLLIN, 0}, {listener_, POLLIN, 0}};
        int timeoutMs = idlePollMs;
        const auto now = Clock::now();
        for (const Client& client : clients) {
            watched.push_back({client.fd, POLLIN, 0});
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(client.deadline - now).count();
            // The wait ends at the nearest deadline, one millisecond late so truncation cannot
            // wake it just before. For example, 2.7 ms left truncates to 2 and becomes 3; past
            // deadlines give 0, and no wait is longer than idlePollMs.
            timeoutMs = std::clamp(static_cast<int>(left) + 1, 0, timeoutMs);
        }
        const int ready = ::poll(watched.data(), watched.size(), timeoutMs);
        // EINTR leaves ready negative, so no client counts as ready and only the deadline pass
        // below runs.
        if (ready < 0 && errno != EINTR) {
            std::fprintf(stderr, "sim control: poll: %s\n", std::strerror(errno));
            break;
        }
        // Any event on the wake descriptor ends serving; the clients still open are closed after
        // the loop.
        if (ready > 0 && watched[0].revents != 0) {
            break;
        }
        // Requests of the connections that are ready.
        size_t index = 2;
        for (Client& client : clients) {
            const short events = ready > 0 ? watched[index++].revents : 0;
            if (events == 0) {
                continue;
            }
            char chunk[256];
            // room keeps received at most the longest line plus CR and LF. It is at least 1,
            // because a client that reaches that size is answered and closed in the same pass.
            const size_t room = maxLineLength + 2 - client.received.size(); // the line, CR, LF
            const ssize_t n = ::recv(client.fd, chunk, std::min(room, sizeof chunk), MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                continue;
            }
            if (n < 0) {
                closeClient(client);
                continue;
            }
            client.received.append(chunk, static_cast<size_t>(n));
            const size_t end = client.received.find('\n');
            // Without a line end the client waits for more, unless it closed its side (n is 0) or
            // filled the buffer. Bytes after the first line end are ignored.
            if (end == std::string::npos && n > 0 && client.received.size() < maxLineLength + 2) {
                continue;
            }
            std::string line = client.received.substr(0, end);
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            // A full buffer with no line end also lands here, since it is still longer than
            // maxLineLength after at most one CR is removed.
            if (line.size() > maxLineLength) {
                answer(client.fd, "ERR line too long");
            } else if (n > 0 || !client.received.empty()) {
                // A line, or what a client sent before closing its side without a line end.
                answer(client.fd, execute(line));
            }
            // Each connection gets at most one answer and is closed after its line; one that
            // closes without sending anything gets no answer.
            closeClient(client);
        }
        // Silent and slow connections end at their deadline.
        const auto after = Clock::now();
        for (Client& client : clients) {
            // The deadline counts from accept, so it bounds the whole line, not the gap between
            // chunks.
            if (client.fd >= 0 && after >= client.deadline) {
                answer(client.fd, "ERR timeout");
                closeClient(client);
            }
        }
        clients.remove_if([](const Client& client) { return client.fd < 0; });
        if (ready > 0 && (watched[1].revents & POLLIN) != 0) {
            for (;;) {
                // Accepts until the nonblocking listener has no more pending connections; the new
                // clients are polled from the next round.
                const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (fd < 0) {
                    break;
                }
                // Beyond maxClients a connection is told ERR busy and closed at once instead of
                // being left queued.
                if (clients.size() >= maxClients) {
                    answer(fd, "ERR busy");
                    ::close(fd);
                    continue;
                }
                clients.push_back(Client{fd, {}, Clock::now() + std::chrono::milliseconds(clientTimeoutMs_)});
            }
        }
    }
    for (Client& client : clients) {
        closeClient(client);
    }
}
