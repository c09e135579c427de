// Fan-out of port status changes through ZR2S-core-sim on frame row 17 (48 inputs, 48 outputs):
// 16 QX3 clients each OPEN every port's VIDEO and VIDEOSETTINGS node. Then
// - status: every port's board reports a new signal (the sim's "source plug", one command per
//   port, as fast as the control socket takes them): the time from the first command to the
//   last SignalPresent CHG at the last client;
// - settings: as many SETs (one per port, on one client) as there were status changes: the
//   time from the first SET to the last CHG of those SETs at the last client.
// Each round is run a few times with the signal alternating (VIC 16 and VIC 4), so that every
// round is a change. The I/O thread's longest pass for such a change of all 96 ports is the
// in-process figure of bench_io (BM_StatusChangeOnEveryPort).
// Usage: bench_ioports_fanout [rounds] (default 5).

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Loopback.hpp"
#include "NetworkNamespace.hpp"
#include "SimControlClient.hpp"
#include "SimDaemon.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int clientCount = 16;
constexpr unsigned boardsPerDirection = 12;
constexpr unsigned portsPerBoard = 4;
const char* const ready = "Ready to accept DEBUGPROTOCOL connections on port 6666!";

double msSince(Clock::time_point start, Clock::time_point end)
{
    return std::chrono::duration<double, std::milli>(end - start).count();
}

std::string portNode(bool isOutput, unsigned board, unsigned port)
{
    return std::string("/SYS/") + (isOutput ? "OB" : "IB") + std::to_string(board) + "/PORT" +
           std::to_string(port);
}

std::vector<std::string> allPorts()
{
    std::vector<std::string> ports;
    for (bool isOutput : {false, true}) {
        for (unsigned board = 1; board <= boardsPerDirection; ++board) {
            for (unsigned port = 1; port <= portsPerBoard; ++port) {
                ports.push_back(portNode(isOutput, board, port));
            }
        }
    }
    return ports;
}

// One QX3 client: everything it read, and how many lines with a given head since a mark.
struct Client {
    int fd = -1;
    std::string text;
    size_t mark = 0;

    // Lines since the mark that start with head and contain part.
    size_t countSinceMark(const std::string& head, const std::string& part) const
    {
        size_t count = 0;
        size_t at = mark;
        while (at < text.size()) {
            const size_t end = text.find('\n', at);
            if (end == std::string::npos) {
                break;
            }
            const std::string line = text.substr(at, end + 1 - at);
            count += line.rfind(head, 0) == 0 && line.find(part) != std::string::npos ? 1 : 0;
            at = end + 1;
        }
        return count;
    }
};

// Reads every client until each has count lines containing part since its mark; the time the
// last one got its last line, or a negative value after timeoutMs.
double waitAll(std::vector<Client>& clients, const std::string& head, const std::string& part, size_t count,
               Clock::time_point start, int timeoutMs = 60000)
{
    std::vector<pollfd> fds(clients.size());
    std::vector<bool> done(clients.size(), false);
    double last = 0.0;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    size_t remaining = clients.size();
    while (remaining > 0 && Clock::now() < end) {
        for (size_t i = 0; i < clients.size(); ++i) {
            fds[i] = {clients[i].fd, POLLIN, 0};
        }
        if (poll(fds.data(), fds.size(), 100) < 0) {
            return -1.0;
        }
        for (size_t i = 0; i < clients.size(); ++i) {
            if ((fds[i].revents & POLLIN) == 0) {
                continue;
            }
            char buffer[65536];
            const ssize_t n = read(clients[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                return -1.0;
            }
            clients[i].text.append(buffer, static_cast<size_t>(n));
            if (!done[i] && clients[i].countSinceMark(head, part) >= count) {
                done[i] = true;
                --remaining;
                last = msSince(start, Clock::now());
            }
        }
    }
    return remaining == 0 ? last : -1.0;
}

void markAll(std::vector<Client>& clients)
{
    for (Client& client : clients) {
        client.mark = client.text.size();
    }
}

bool openAll(std::vector<Client>& clients, const std::vector<std::string>& ports)
{
    for (Client& client : clients) {
        client.fd = connectLoopback(6107);
        if (client.fd < 0) {
            return false;
        }
        std::string requests;
        for (const std::string& port : ports) {
            requests += "OPEN " + port + "/VIDEO\nOPEN " + port + "/VIDEOSETTINGS\n";
        }
        if (!writeText(client.fd, requests)) {
            return false;
        }
    }
    markAll(clients);
    for (Client& client : clients) {
        client.mark = 0;
    }
    return waitAll(clients, "o- ", "", 2 * ports.size(), Clock::now(), 60000) >= 0.0;
}

// A property every port's VIDEOSETTINGS has, with two values to alternate.
struct Setting {
    const char* input;
    const char* output;
    const char* values[2];
};
const Setting setting{"ForcedSignalType", "ForcedSignalType", {"DVI", "AUTO"}};

bool rounds(const std::string& root, int count)
{
    const std::vector<std::string> ports = allPorts();
    std::vector<Client> clients(clientCount);
    if (!openAll(clients, ports)) {
        std::printf("  the clients could not OPEN every VIDEO and VIDEOSETTINGS node\n");
        return false;
    }
    std::printf("  %d clients, %zu VIDEO and %zu VIDEOSETTINGS nodes each\n", clientCount, ports.size(),
                ports.size());
    // The SETs go over the first client's connection: the protocol takes 16 clients at most.
    const int setter = clients[0].fd;
    std::vector<double> status;
    std::vector<double> commands;
    std::vector<double> sets;
    for (int round = 0; round < count; ++round) {
        // Status: every port's source changes.
        markAll(clients);
        const char* format = round % 2 == 0 ? "VIC16" : "VIC4";
        const Clock::time_point start = Clock::now();
        for (bool isOutput : {false, true}) {
            for (unsigned board = 1; board <= boardsPerDirection; ++board) {
                for (unsigned port = 1; port <= portsPerBoard; ++port) {
                    const std::string where = std::string(isOutput ? "OB" : "IB") + std::to_string(board) +
                                              "/" + std::to_string(port);
                    const std::string answer = simControl(root, "source plug " + where + " format=" + format);
                    if (answer.rfind("OK", 0) != 0) {
                        std::printf("  source plug %s: %s\n", where.c_str(), answer.c_str());
                        return false;
                    }
                }
            }
        }
        commands.push_back(msSince(start, Clock::now()));
        const double took = waitAll(clients, "CHG ", "/VIDEO.ActiveResolution=", ports.size(), start);
        if (took < 0) {
            std::printf("  round %d: not every client got every status change\n", round);
            return false;
        }
        status.push_back(took);

        // Settings: as many SETs.
        markAll(clients);
        const char* value = setting.values[round % 2];
        std::string requests;
        for (const std::string& port : ports) {
            const bool isOutput = port.find("/OB") != std::string::npos;
            requests += "SET " + port + "/VIDEOSETTINGS." + (isOutput ? setting.output : setting.input) +
                        "=" + value + "\n";
        }
        const Clock::time_point setStart = Clock::now();
        if (!writeText(setter, requests)) {
            return false;
        }
        const std::string part = std::string("/VIDEOSETTINGS.") + setting.output + "=" + value + "\r\n";
        const double setTook = waitAll(clients, "CHG ", part, ports.size(), setStart);
        if (setTook < 0) {
            std::printf(
                "  round %d: not every client got every settings change (%zu of %zu at the first)\n%s\n",
                round, clients[0].countSinceMark("CHG ", part), ports.size(),
                clients[0].text.substr(clients[0].mark, 2000).c_str());
            return false;
        }
        sets.push_back(setTook);
    }
    const auto line = [](const char* name, std::vector<double> values) {
        std::sort(values.begin(), values.end());
        std::printf("  %-46s median %8.1f ms  max %8.1f ms\n", name, values[values.size() / 2],
                    values.back());
    };
    line("96 status changes: last CHG at the last client", status);
    line("  of which sending the 96 sim commands", commands);
    line("96 SETs: last CHG at the last client", sets);
    for (Client& client : clients) {
        close(client.fd);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const NamespaceEntry network = enterFreshNetworkNamespace();
    if (!network.entered) {
        std::printf("fan-out benchmark left out: no network namespace of our own (%s)\n",
                    network.error.c_str());
        return 0;
    }
    signal(SIGPIPE, SIG_IGN);
    char rootTemplate[] = "/tmp/fanoutbench.XXXXXX";
    const char* root = mkdtemp(rootTemplate);
    if (root == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    setenv("ZR2S_ROOT", root, 1);
    std::printf("frame row 17\n");
    bool ok = false;
    {
        SimDaemon daemon(ZR2S_CORE_SIM);
        if (!daemon.start({{"ZR2S_SIM_FRAME", "17"}}) || !daemon.waitFor(ready, 60000)) {
            std::printf("  ZR2S-core-sim did not come up:\n%s\n", daemon.output.c_str());
        } else {
            ok = rounds(root, count);
            if (!daemon.press('q') || daemon.waitExit(30000) != 0) {
                std::printf("  the daemon did not end with 'q'\n");
            }
        }
    }
    const std::string command = std::string("rm -rf '") + root + "'";
    if (std::system(command.c_str()) != 0) {
        std::printf("  %s left behind\n", root);
    }
    return ok ? 0 : 1;
}
