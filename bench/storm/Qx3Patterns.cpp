// The QX3 patterns: four clients each (two plain TCP, two WebSocket) unless said otherwise.

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>

#include "Loopback.hpp"
#include "PresetStorm.hpp"
#include "Qx3Connection.hpp"
#include "StormPatterns.hpp"

namespace {

constexpr int kClients = 4;

bool webSocketClient(int client)
{
    return client % 2 == 1;
}

// The node of an output (from 1) of the frame: four ports a board.
std::string outputPortNode(unsigned output)
{
    return "/SYS/OB" + std::to_string((output - 1) / 4 + 1) + "/PORT" + std::to_string((output - 1) % 4 + 1);
}

// What a client that never reads finds at the end, reading now: whether the daemon had ended
// the connection (its end waits behind the unread notifications, so it cannot be seen before),
// and the bytes that came first.
bool cutOff(int fd, uint64_t& bytes)
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            bytes += static_cast<uint64_t>(n);
        } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            return true;
        } else if (errno != EINTR) {
            return false;
        }
    }
}

} // namespace

std::string startPresetRecalls(StormLoad& load)
{
    const std::string error = PresetStorm::prepare(kClients);
    if (!error.empty()) {
        return error;
    }
    for (int client = 0; client < kClients; ++client) {
        const std::string preset = "/MEDIA/PRESET/L" + std::to_string(client + 1);
        spawnQx3Client(
            load, webSocketClient(client), [preset](uint64_t) { return "CALL " + preset + ":load()"; },
            "mO " + preset + ":load=Ok\r\n");
    }
    return "";
}

std::string startCrosspointSwitches(StormLoad& load)
{
    const unsigned ports = load.ports();
    for (int client = 0; client < kClients; ++client) {
        // Every output in turn, each round from the next input, the clients a round apart.
        spawnQx3Client(
            load, webSocketClient(client),
            [ports, client](uint64_t n) {
                return videoSwitch(static_cast<unsigned>((n / ports + client) % ports) + 1,
                                   static_cast<unsigned>(n % ports) + 1);
            },
            videoSwitchAnswer);
    }
    return "";
}

std::string startPortSettings(StormLoad& load)
{
    const unsigned ports = load.ports();
    for (int client = 0; client < kClients; ++client) {
        // Two clients set the forced signal type, two the volume, each round the other value;
        // every value reaches the output's board.
        const bool video = client < 2;
        spawnQx3Client(
            load, webSocketClient(client),
            [ports, client, video](uint64_t n) {
                const unsigned output = static_cast<unsigned>((n + client * ports / kClients) % ports) + 1;
                const bool second = (n / ports) % 2 == 1;
                return "SET " + outputPortNode(output) +
                       (video ? std::string("/VIDEOSETTINGS.ForcedSignalType=") + (second ? "HDMI" : "DVI")
                              : std::string("/AUDIOSETTINGS.VolumedB=") + (second ? "-10" : "-20"));
            },
            "pw ");
    }
    return "";
}

std::string startEdidSwitches(StormLoad& load)
{
    const unsigned ports = load.ports();
    for (int client = 0; client < kClients; ++client) {
        // Two clients switch factory EDIDs onto the inputs, two copy them into user slots.
        const bool switching = client < 2;
        spawnQx3Client(
            load, webSocketClient(client),
            [ports, client, switching](uint64_t n) {
                const std::string factory = (n / ports + client) % 2 == 0 ? "F1" : "F48";
                return switching ? "CALL /EDID:switch(" + factory + ":E" + std::to_string(n % ports + 1) + ")"
                                 : "CALL /EDID:copy(" + factory + ":U" + std::to_string(n % 8 + 1) + ")";
            },
            switching ? "mO /EDID:switch=" : "mO /EDID:copy=");
    }
    return "";
}

std::string startSubscribersThatNeverRead(StormLoad& load)
{
    // Two clients subscribe to the video crosspoint and never read; two others switch it, so
    // that every switch makes a notification for each silent one.
    auto silent = std::make_shared<std::vector<int>>();
    for (int client = 0; client < 2; ++client) {
        const int fd = connectLoopback(Qx3Connection::port);
        if (fd < 0 || !writeText(fd, "OPEN /MEDIA/XP/VIDEO\n")) {
            return "a subscriber could not connect";
        }
        silent->push_back(fd);
    }
    const unsigned ports = load.ports();
    for (int client = 0; client < 2; ++client) {
        spawnQx3Client(
            load, webSocketClient(client),
            [ports, client](uint64_t n) {
                return videoSwitch(static_cast<unsigned>((n / ports + client) % ports) + 1,
                                   static_cast<unsigned>(n % ports) + 1);
            },
            videoSwitchAnswer);
    }
    // Holds the silent connections until the storm ends, then tells whether they were cut off.
    load.spawn([&load, silent] {
        while (load.running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        int closed = 0;
        uint64_t bytes = 0;
        for (const int fd : *silent) {
            closed += cutOff(fd, bytes) ? 1 : 0;
            close(fd);
        }
        load.addNote("subscribers that never read and were cut off: " + std::to_string(closed) + " of " +
                     std::to_string(silent->size()) + ", after " + std::to_string(bytes / 1024) +
                     " KiB of notifications between them");
    });
    return "";
}

std::string startConnectionChurn(StormLoad& load)
{
    for (int client = 0; client < kClients; ++client) {
        const bool webSocket = webSocketClient(client);
        load.spawn([&load, webSocket] {
            const std::string request = "GET /MEDIA/XP/DEBUGSETTINGS.XpSwitchDelayMs\n";
            std::string answer;
            while (load.running()) {
                Qx3Connection connection(webSocket);
                if (!connection.connected()) {
                    load.refused("a QX3 connection was refused");
                } else if (!connection.send(request) || !connection.readLine(answer)) {
                    load.refused("the connection closed before its answer");
                } else if (answer.rfind("pw /MEDIA/XP/DEBUGSETTINGS.XpSwitchDelayMs=", 0) == 0) {
                    load.answered();
                } else {
                    load.refused(request + " answered " + answer);
                }
            }
        });
    }
    return "";
}
