// Clients that misbehave: endless lines that never end, and bursts sent by clients that hang
// up without reading. A probe beside them tells whether others are still served.

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>

#include "Loopback.hpp"
#include "Qx3Connection.hpp"
#include "Qx3LineClient.hpp"
#include "StormPatterns.hpp"

namespace {

// How long readLine waits for a probe's answer before the probe counts as refused.
constexpr int kProbeAnswerMs = 2000;

void pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// With SO_SNDTIMEO set, a blocking send that waits that long returns with EAGAIN or EWOULDBLOCK;
// the function returns false if setsockopt itself fails.
bool setSendTimeout(int fd, int seconds)
{
    timeval timeout{seconds, 0};
    return setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout) == 0;
}

// A new QX3 client every 250 ms that asks one thing: answered within 2 s, or refused.
void spawnProbe(StormLoad& load)
{
    // Each pass opens a fresh connection, and running() is checked only between passes, so the
    // probe can outlast the storm by up to 2 s plus the 250 ms pause.
    load.spawn([&load] {
        while (load.running()) {
            Qx3LineClient probe(Qx3Connection::port);
            std::string answer;
            if (!probe.connected()) {
                load.refused("a new QX3 client could not connect");
            } else if (!probe.send("GET /MEDIA/XP/DEBUGSETTINGS.XpSwitchDelayMs\n") ||
                       !probe.readLine(answer, kProbeAnswerMs)) {
                load.refused("a new QX3 client was turned away or not answered within 2 s");
            } else if (answer.rfind("pw ", 0) != 0) {
                load.refused("a new QX3 client was answered " + answer);
            } else {
                load.answered();
            }
            pause(250);
        }
    });
}

// The opening is written once per connection, and then blocks of filler are sent until the
// connection fails or the storm ends.
struct PartialSender {
    const char* name;
    uint16_t port;
    const char* opening; // then filler bytes that never complete a command
    char filler;
};

} // namespace

std::string startPartialLines(StormLoad& load)
{
    // Static, so the elements captured by reference in the threads stay alive after this function
    // returns.
    static const PartialSender senders[] = {
        {"QX3", 6107, "GET /", 'A'},
        {"QX2", 10001, "{", 'x'},
        {"SIS", 23, "", '1'},
        {"debug", 6666, "{", 'x'},
    };
    // One thread per sender, four in all, and the probe beside them makes five.
    for (const PartialSender& sender : senders) {
        load.spawn([&load, &sender] {
            const std::string filler(4096, sender.filler);
            uint64_t bytes = 0;
            uint64_t cutOffs = 0;
            bool everConnected = false;
            while (load.running()) {
                const int fd = connectLoopback(sender.port);
                if (fd < 0) {
                    // A port that refused the very first connection is noted and its thread ends;
                    // after one success, later refusals are counted and retried every second.
                    if (!everConnected) {
                        load.addNote(std::string(sender.name) + ": port " + std::to_string(sender.port) +
                                     " not listening, left out");
                        return;
                    }
                    load.refused(std::string(sender.name) + " connection refused");
                    pause(1000);
                    continue;
                }
                everConnected = true;
                // A send that waits longer than a second lets the loop see the storm's end.
                bool open = setSendTimeout(fd, 1) && writeText(fd, sender.opening);
                // EAGAIN or EWOULDBLOCK from the one-second timeout and EINTR keep the connection;
                // any other error ends it, and MSG_NOSIGNAL turns a closed peer into EPIPE rather
                // than SIGPIPE.
                while (open && load.running()) {
                    const ssize_t n = send(fd, filler.data(), filler.size(), MSG_NOSIGNAL);
                    if (n > 0) {
                        bytes += static_cast<uint64_t>(n);
                    } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                        open = false;
                    }
                }
                // A connection left only because the storm ended is not counted as cut off.
                if (!open) {
                    ++cutOffs;
                    load.cutOff(std::string(sender.name) + " partial line cut off");
                    pause(100);
                }
                close(fd);
            }
            // Bytes are shown as whole KiB, rounded down: 10,000 bytes shows as 9.
            load.addNote(std::string(sender.name) + ": " + std::to_string(bytes / 1024) +
                         " KiB sent without an end, " + std::to_string(cutOffs) + " connections cut off");
        });
    }
    spawnProbe(load);
    return "";
}

std::string startBurstAndHangUp(StormLoad& load)
{
    // Whole switch lines, 128 KiB in all, as the client of a script that never reads them.
    auto burst = std::make_shared<std::string>();
    // The second argument steps every line and the first every load.ports() lines; with 16 ports,
    // n = 17 gives videoSwitch(2, 2). The loop stops before a line would carry the burst past
    // 131,072 bytes.
    for (uint64_t n = 0;; ++n) {
        const std::string line = videoSwitch(static_cast<unsigned>((n / load.ports()) % load.ports()) + 1,
                                             static_cast<unsigned>(n % load.ports()) + 1) +
                                 "\n";
        if (burst->size() + line.size() > 128 * 1024) {
            break;
        }
        *burst += line;
    }
    // Shared and atomic because four threads and the note outlive this function and update or read
    // these counters concurrently.
    auto bursts = std::make_shared<std::atomic<uint64_t>>(0);
    auto turnedAway = std::make_shared<std::atomic<uint64_t>>(0);
    constexpr int kSenders = 4;
    for (int sender = 0; sender < kSenders; ++sender) {
        load.spawn([&load, burst, bursts, turnedAway] {
            while (load.running()) {
                const int fd = connectLoopback(Qx3Connection::port);
                if (fd < 0) {
                    ++*turnedAway;
                    pause(200);
                    continue;
                }
                // A failed timeout setting, or a write that fails, for example after waiting 5 s
                // on a full buffer, counts as turned away.
                if (!setSendTimeout(fd, 5) || !writeText(fd, *burst)) {
                    ++*turnedAway;
                } else {
                    ++*bursts;
                }
                // Hang up with a reset, as a killed script's connection ends.
                const linger reset{1, 0};
                // SO_LINGER on with a zero time makes close send a reset and drop unsent data
                // instead of a normal close.
                setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                close(fd);
                pause(200);
            }
        });
    }
    // The note is a function of the shared counters, so its text shows their values when it is
    // called, not now.
    load.addNote([bursts, turnedAway] {
        return "bursts sent whole " + std::to_string(bursts->load()) +
               ", burst clients that could not connect or send it all " + std::to_string(turnedAway->load());
    });
    spawnProbe(load);
    return "";
}
