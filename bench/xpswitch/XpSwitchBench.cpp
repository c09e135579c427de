// Switching figures of the router room over QX3 on loopback, measured in one run:
// - switch: CALL /MEDIA/XP/VIDEO:switchMulti with an item for every output, two patterns in
//   turn (each output from its own input, then from the mirrored one), so that every call moves
//   every output; CALL-to-answer p50/p99 minus the switch delay in force, against a GET round
//   trip on the same connection between the calls. In process on a 64x64 room (the room built
//   as the boot builds it, the daemon's QX3 server, chips that do nothing), then on
//   ZR2S-core-sim of this build on frame row 17 (48x48) under a throw-away root. For scale, the
//   switch of one output on the same connection.
// - fan-out: 100 QX3 clients of the in-process room that OPENed /MEDIA/XP/VIDEO and /MEDIA; a
//   101st switches output 1 to and fro: CALL to the last client's CHG of the connection list,
//   against a SET of /MEDIA.Description to the last client's CHG of it. The daemon's ports admit
//   16 clients each; the in-process listener is given room for all.
// The switch delay (XpSwitchDelayMs, 210 stored) is waited for only once the I/O side hands the
// video layer its port configuration: in process there is none, and the daemon's is set to 0
// before its run, so the delay in force is 0 and nothing is taken off. The process moves into a network
// namespace of its own when it may; otherwise the daemon part is left out (it needs its fixed ports) and the
// in-process room uses a free port. Usage: bench_xpswitch [switch calls] [fan-out rounds] [daemon calls]
// (defaults 2000, 300, 1000).

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "InProcessRoom.hpp"
#include "NetworkNamespace.hpp"
#include "Qx3LineClient.hpp"
#include "SimDaemon.hpp"

namespace {

constexpr int kWarmUp = 50;
constexpr int kFanOutClients = 100;
const std::string xp = "/MEDIA/XP/VIDEO";

uint16_t freePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    uint16_t port = 0;
    if (fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    if (fd >= 0) {
        close(fd);
    }
    return port;
}

// "I1;I2;...;In;" or its mirror "In;...;I1;".
std::string pattern(int outputs, bool mirrored)
{
    std::string items;
    for (int output = 1; output <= outputs; ++output) {
        items += 'I';
        items += std::to_string(mirrored ? outputs + 1 - output : output);
        items += ';';
    }
    return items;
}

// The value of a "pr /path.Property=value\r\n" answer, or "".
std::string valueOf(const std::string& answer)
{
    const size_t equals = answer.find('=');
    if (equals == std::string::npos) {
        return "";
    }
    std::string value = answer.substr(equals + 1);
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) {
        value.pop_back();
    }
    return value;
}

void printFigures(const char* what, const LatencyFigures& figures, double delayMs)
{
    std::printf("  %-44s %6zu: p50 %9.1f us   p99 %9.1f us   max %9.1f us\n", what, figures.samples,
                figures.p50Us - delayMs * 1000, figures.p99Us - delayMs * 1000,
                figures.maxUs - delayMs * 1000);
}

// switchMulti over every output, alternating, with a GET between the calls; false on a
// failure (printed).
bool switchFigures(const char* label, uint16_t port, int calls)
{
    Qx3LineClient client(port);
    std::string answer;
    if (!client.connected() || !client.ask("GET /MEDIA.Size\n", answer)) {
        std::printf("%s: no QX3 connection\n", label);
        return false;
    }
    const std::string size = valueOf(answer); // "inputs;outputs;"
    const int outputs = std::atoi(size.substr(size.find(';') + 1).c_str());
    if (outputs <= 0 || !client.ask("GET /MEDIA/XP/DEBUGSETTINGS.XpSwitchDelayMs\n", answer)) {
        std::printf("%s: unexpected size answer %s\n", label, size.c_str());
        return false;
    }
    const std::string stored = valueOf(answer);
    // No I/O side hands the video layer its port configuration yet: it does not wait.
    const double delayInForceMs = 0;
    std::printf("%s: room %s switchMulti of %d items, XpSwitchDelayMs %s stored, %.0f ms in force\n", label,
                size.c_str(), outputs, stored.c_str(), delayInForceMs);

    const std::string calls2[2] = {"CALL " + xp + ":switchMulti(" + pattern(outputs, false) + ")\n",
                                   "CALL " + xp + ":switchMulti(" + pattern(outputs, true) + ")\n"};
    const std::string ok = "mO " + xp + ":switchMulti=OK\r\n";
    const std::string get = "GET /MEDIA.Size\n";
    std::vector<int64_t> switchNs;
    std::vector<int64_t> getNs;
    for (int call = 0; call < kWarmUp + calls; ++call) {
        int64_t start = nowNs();
        if (!client.ask(calls2[call % 2], answer) || answer != ok) {
            std::printf("%s: call %d answered %s\n", label, call, answer.c_str());
            return false;
        }
        const int64_t switched = nowNs() - start;
        start = nowNs();
        if (!client.ask(get, answer)) {
            std::printf("%s: GET %d not answered\n", label, call);
            return false;
        }
        if (call >= kWarmUp) {
            switchNs.push_back(switched);
            getNs.push_back(nowNs() - start);
        }
    }
    // The room ended on the last pattern.
    const std::string expected = pattern(outputs, (kWarmUp + calls - 1) % 2 == 1);
    if (!client.ask("GET " + xp + ".DestinationConnectionStatus\n", answer) || valueOf(answer) != expected) {
        std::printf("%s: the connections are not the last pattern: %s\n", label, answer.c_str());
        return false;
    }
    // For scale: one output, one batch.
    const std::string singles[2] = {"CALL " + xp + ":switch(I2:O1)\n", "CALL " + xp + ":switch(I1:O1)\n"};
    std::vector<int64_t> singleNs;
    for (int call = 0; call < kWarmUp + calls; ++call) {
        const int64_t start = nowNs();
        if (!client.ask(singles[call % 2], answer) || answer != "mO " + xp + ":switch=OK\r\n") {
            std::printf("%s: switch %d answered %s\n", label, call, answer.c_str());
            return false;
        }
        if (call >= kWarmUp) {
            singleNs.push_back(nowNs() - start);
        }
    }
    printFigures("switchMulti CALL to answer, minus delay", latencyOf(switchNs), delayInForceMs);
    printFigures("GET round trip, same connection", latencyOf(getNs), 0);
    printFigures("switch of one output, minus delay", latencyOf(singleNs), delayInForceMs);
    return true;
}

// Waits until every listener holds a line starting with expected; the time of the last one (ns),
// or -1 after 10 s.
int64_t lastArrival(std::vector<Qx3LineClient*>& listeners, const std::string& expected)
{
    std::vector<bool> done(listeners.size(), false);
    size_t left = listeners.size();
    int64_t last = -1;
    const int64_t end = nowNs() + 10'000'000'000;
    std::vector<pollfd> waits(listeners.size());
    while (left > 0 && nowNs() < end) {
        for (size_t index = 0; index < listeners.size(); ++index) {
            waits[index] = {listeners[index]->fd(), static_cast<short>(done[index] ? 0 : POLLIN), 0};
        }
        if (poll(waits.data(), waits.size(), 100) < 0) {
            continue;
        }
        for (size_t index = 0; index < listeners.size(); ++index) {
            if (done[index] || (waits[index].revents & POLLIN) == 0) {
                continue;
            }
            if (!listeners[index]->readAvailable()) {
                return -1;
            }
            std::string& unread = listeners[index]->unread();
            for (size_t lineEnd = unread.find("\r\n"); lineEnd != std::string::npos;
                 lineEnd = unread.find("\r\n")) {
                const bool match = unread.compare(0, expected.size(), expected) == 0;
                unread.erase(0, lineEnd + 2);
                if (match) {
                    done[index] = true;
                    --left;
                    last = nowNs();
                    break;
                }
            }
        }
    }
    return left == 0 ? last : -1;
}

struct FanOutStep {
    std::string request;
    std::string answer;
    std::string notification; // the start of the CHG line each listener waits for
};

bool fanOutRun(const char* label, Qx3LineClient& control, std::vector<Qx3LineClient*>& listeners,
               const FanOutStep (&steps)[2], int rounds)
{
    std::vector<int64_t> toAnswer;
    std::vector<int64_t> toLast;
    for (int round = 0; round < kWarmUp + rounds; ++round) {
        const FanOutStep& step = steps[round % 2];
        const int64_t start = nowNs();
        std::string answer;
        if (!control.ask(step.request, answer) || answer != step.answer) {
            std::printf("fan-out %s: round %d answered %s\n", label, round, answer.c_str());
            return false;
        }
        const int64_t answered = nowNs();
        const int64_t last = lastArrival(listeners, step.notification);
        if (last < 0) {
            std::printf("fan-out %s: round %d: not every listener read %s\n", label, round,
                        step.notification.c_str());
            return false;
        }
        if (round >= kWarmUp) {
            toAnswer.push_back(answered - start);
            toLast.push_back(last - start);
        }
    }
    printFigures((std::string(label) + " CALL/SET to answer").c_str(), latencyOf(toAnswer), 0);
    printFigures((std::string(label) + " CALL/SET to last CHG read").c_str(), latencyOf(toLast), 0);
    return true;
}

bool fanOutFigures(uint16_t port, int rounds)
{
    std::vector<std::unique_ptr<Qx3LineClient>> clients;
    std::vector<Qx3LineClient*> listeners;
    for (int index = 0; index < kFanOutClients; ++index) {
        clients.push_back(std::make_unique<Qx3LineClient>(port));
        Qx3LineClient& client = *clients.back();
        std::string first;
        std::string second;
        // Speaking first also settles the connection's protocol.
        if (!client.connected() || !client.ask("OPEN " + xp + "\n", first) ||
            !client.ask("OPEN /MEDIA\n", second) || first != "o- " + xp + "\r\n" ||
            second != "o- /MEDIA\r\n") {
            std::printf("fan-out: listener %d not subscribed (%s %s)\n", index + 1, first.c_str(),
                        second.c_str());
            return false;
        }
        listeners.push_back(&client);
    }
    Qx3LineClient control(port);
    std::string answer;
    if (!control.ask("CALL " + xp + ":switch(I1:O1)\n", answer)) {
        std::printf("fan-out: no control connection\n");
        return false;
    }
    // Whatever that first switch sent is read and dropped.
    for (const int64_t end = nowNs() + 500'000'000; nowNs() < end;) {
        for (Qx3LineClient* listener : listeners) {
            listener->readAvailable();
            listener->unread().clear();
        }
    }
    std::printf("fan-out: %d listeners on %s and /MEDIA, one control connection\n", kFanOutClients,
                xp.c_str());
    const std::string list = "CHG " + xp + ".DestinationConnectionStatus=";
    const FanOutStep switches[2] = {
        {"CALL " + xp + ":switch(I2:O1)\n", "mO " + xp + ":switch=OK\r\n", list + "I2;"},
        {"CALL " + xp + ":switch(I1:O1)\n", "mO " + xp + ":switch=OK\r\n", list + "I1;"},
    };
    const FanOutStep descriptions[2] = {
        {"SET /MEDIA.Description=Hall A\n", "pw /MEDIA.Description=Hall A\r\n",
         "CHG /MEDIA.Description=Hall A\r\n"},
        {"SET /MEDIA.Description=Hall B\n", "pw /MEDIA.Description=Hall B\r\n",
         "CHG /MEDIA.Description=Hall B\r\n"},
    };
    return fanOutRun("switch(I2:O1)/(I1:O1)", control, listeners, switches, rounds) &&
           fanOutRun("SET /MEDIA.Description", control, listeners, descriptions, rounds);
}

bool daemonFigures(const std::string& root, int calls)
{
    const std::string daemonRoot = root + "/daemon";
    setenv("ZR2S_ROOT", daemonRoot.c_str(), 1);
    SimDaemon daemon(ZR2S_CORE_SIM);
    if (!daemon.start({{"ZR2S_SIM_FRAME", "17"}}) ||
        !daemon.waitFor("Ready to accept DEBUGPROTOCOL connections on port 6666!", 60000)) {
        std::printf("daemon: ZR2S-core-sim did not come up:\n%s\n", daemon.output.c_str());
        return false;
    }
    // The daemon's I/O side puts the stored delay in force (48 items x 210 ms a call): with none,
    // the figure is the daemon's own work, as in process.
    bool ok = false;
    {
        Qx3LineClient client(6107);
        std::string answer;
        ok = client.connected() && client.ask("SET /MEDIA/XP/DEBUGSETTINGS.XpSwitchDelayMs=0\n", answer);
        if (!ok) {
            std::printf("daemon: the switch delay could not be set to 0\n");
        }
    }
    ok = ok && switchFigures("daemon, frame row 17", 6107, calls);
    if (!daemon.press('q') || daemon.waitExit(15000) != 0) {
        std::printf("daemon: did not end with 'q'\n");
    }
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    const int calls = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 300;
    const int daemonCalls = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1000;

    // Before any thread: a network of our own, if we may.
    const NamespaceEntry network = enterFreshNetworkNamespace();
    if (MessageCoordinator::blockSignals() != 0) {
        std::perror("blocking the coordinator's signals");
        return 1;
    }
    signal(SIGPIPE, SIG_IGN);
    char rootTemplate[] = "/tmp/xpswitch.XXXXXX";
    const char* root = mkdtemp(rootTemplate);
    if (root == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    // Every path the room's code opens stays under this throw-away root.
    setenv("ZR2S_ROOT", root, 1);
    const uint16_t port = network.entered ? 6107 : freePort();
    std::printf("router room switch benchmark: %s\n",
                network.entered ? "own network namespace"
                                : ("host loopback (" + network.error + ")").c_str());

    bool ok = true;
    {
        InProcessRoom room(64, 64);
        const std::string error = room.start(port, kFanOutClients + 1);
        if (!error.empty()) {
            std::printf("in process: %s\n", error.c_str());
            return 1;
        }
        ok = switchFigures("in process, 64x64", port, calls) && fanOutFigures(port, rounds);
        room.stop();
    }
    if (network.entered) {
        ok = daemonFigures(root, daemonCalls) && ok;
    } else {
        std::printf("daemon: left out, its fixed ports need a network namespace of its own\n");
    }
    const std::string cleanup = std::string("rm -rf ") + root;
    if (std::system(cleanup.c_str()) != 0) {
        std::fprintf(stderr, "could not remove %s\n", root);
    }
    return ok ? 0 : 1;
}
