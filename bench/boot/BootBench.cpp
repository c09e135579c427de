// Boot and idle figures of ZR2S-core-sim of this build, on frame rows 1 and 17, each under a
// throw-away root:
// - boot: start to the QX3 Ready line, less what the boot waited on purpose (its BootClock
//   total, from the system log; goal under 2 s), and the time from each step's title to the
//   next one (waits included);
// - idle: CPU per thread (percent of one core) and the process's RSS and HWM over an idle
//   window, first with no client, then with one client that OPENed /SYS/CECU/HEALTH,
//   /SYS/HSMB/HEALTH and /MANAGEMENT/DATETIME and reads what they send.
// The process moves into a network namespace of its own (the daemon's ports are fixed); where
// it may not, the bench says so and ends.
// Usage: bench_boot [idle seconds] (default 30).

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Loopback.hpp"
#include "NetworkNamespace.hpp"
#include "SimDaemon.hpp"

namespace {

using Clock = std::chrono::steady_clock;

const char* const titles[] = {"Init Node Structure..",
                              "Resetting boards..",
                              "Init I2C..",
                              "Init DeviceInfo..",
                              "Init SPI..",
                              "Init GPIO..",
                              "Init GPIO expander..",
                              "Init Database..",
                              "Init Edid Management..",
                              "Init CECU..",
                              "Init HSMB..",
                              "Init Physical Crosspoints..",
                              "Init Io Boards..",
                              "Loading crosspoint state..",
                              "Init Network..",
                              "Init Protocol..",
                              "Init DateTime Node..",
                              "Init MessageCoordinator..",
                              "Init SerialPort..",
                              "Init USB Port..",
                              "Init Standby..",
                              "Starting threads.."};
const char* const ready = "Ready to accept QX3 connections on port 6107!";

double msSince(Clock::time_point start, Clock::time_point end)
{
    return std::chrono::duration<double, std::milli>(end - start).count();
}

// The boot's waits in ms, from the NOTICE line it logs after the Ready lines; -1 when absent.
long bootWaitsMs(const std::string& root)
{
    for (int attempt = 0; attempt < 40; ++attempt) {
        const std::string log = readWholeFile(root + "/var/log/messages");
        const size_t at = log.find(";BOOT: Waits of the boot in ms");
        if (at != std::string::npos && at >= 10) {
            return std::strtol(log.substr(at - 10, 10).c_str(), nullptr, 16);
        }
        usleep(50 * 1000);
    }
    return -1;
}

struct ThreadTime {
    std::string name;
    unsigned long long ticks = 0;
};

// utime + stime of every thread of the process, by thread id.
std::map<int, ThreadTime> threadTimes(pid_t pid)
{
    std::map<int, ThreadTime> times;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* directory = opendir(tasks.c_str());
    if (directory == nullptr) {
        return times;
    }
    while (dirent* entry = readdir(directory)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        const std::string stat = readWholeFile(tasks + "/" + entry->d_name + "/stat");
        const size_t open = stat.find('(');
        const size_t close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) {
            continue;
        }
        ThreadTime time;
        time.name = stat.substr(open + 1, close - open - 1);
        // Fields after the name: state is field 3; utime and stime are fields 14 and 15.
        std::vector<std::string> fields;
        size_t from = close + 2;
        while (from < stat.size() && fields.size() < 13) {
            const size_t space = stat.find(' ', from);
            fields.push_back(stat.substr(from, space - from));
            from = space == std::string::npos ? stat.size() : space + 1;
        }
        if (fields.size() == 13) {
            time.ticks = std::strtoull(fields[11].c_str(), nullptr, 10) +
                         std::strtoull(fields[12].c_str(), nullptr, 10);
            times[std::atoi(entry->d_name)] = time;
        }
    }
    closedir(directory);
    return times;
}

std::string memoryLine(pid_t pid)
{
    const std::string status = readWholeFile("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    for (const char* key : {"VmRSS:", "VmHWM:"}) {
        const size_t at = status.find(key);
        if (at != std::string::npos) {
            const size_t end = status.find('\n', at);
            std::string field = status.substr(at, end - at);
            for (size_t tab = field.find('\t'); tab != std::string::npos; tab = field.find('\t')) {
                field[tab] = ' ';
            }
            line += "  " + field;
        }
    }
    return line;
}

// CPU per thread over the window, while drain (when >= 0) is read empty.
void idleWindow(const char* label, pid_t pid, int seconds, int drain)
{
    const std::map<int, ThreadTime> before = threadTimes(pid);
    const Clock::time_point start = Clock::now();
    size_t received = 0;
    while (Clock::now() - start < std::chrono::seconds(seconds)) {
        if (drain >= 0) {
            pollfd readable{drain, POLLIN, 0};
            if (poll(&readable, 1, 200) > 0) {
                char buffer[65536];
                const ssize_t got = read(drain, buffer, sizeof buffer);
                received += got > 0 ? static_cast<size_t>(got) : 0;
            }
        } else {
            usleep(200 * 1000);
        }
    }
    const double elapsed = msSince(start, Clock::now()) / 1000.0;
    const std::map<int, ThreadTime> after = threadTimes(pid);
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    std::printf("  idle %s, %.1f s%s:\n", label, elapsed,
                drain >= 0 ? (", " + std::to_string(received) + " bytes to the client").c_str() : "");
    // Threads of one name (the command processors' workers) summed.
    std::map<std::string, std::pair<double, int>> byName;
    double total = 0.0;
    for (const auto& [id, time] : after) {
        const auto earlier = before.find(id);
        const unsigned long long used = time.ticks - (earlier != before.end() ? earlier->second.ticks : 0);
        const double percent = 100.0 * static_cast<double>(used) / tick / elapsed;
        byName[time.name].first += percent;
        byName[time.name].second += 1;
        total += percent;
    }
    for (const auto& [name, figure] : byName) {
        std::printf("    %-18s x%-3d %6.2f %%\n", name.c_str(), figure.second, figure.first);
    }
    std::printf("    %-18s      %6.2f %%\n", "all", total);
    std::printf("   %s\n", memoryLine(pid).c_str());
}

bool rowFigures(unsigned row, int idleSeconds)
{
    char rootTemplate[] = "/tmp/bootbench.XXXXXX";
    const char* root = mkdtemp(rootTemplate);
    if (root == nullptr) {
        std::perror("mkdtemp");
        return false;
    }
    setenv("ZR2S_ROOT", root, 1);
    std::printf("frame row %u\n", row);
    SimDaemon daemon(ZR2S_CORE_SIM);
    const Clock::time_point start = Clock::now();
    if (!daemon.start({{"ZR2S_SIM_FRAME", std::to_string(row)}})) {
        std::printf("  ZR2S-core-sim could not be started\n");
        return false;
    }
    std::vector<Clock::time_point> seen;
    for (const char* title : titles) {
        if (!daemon.waitFor(title, 60000)) {
            std::printf("  no \"%s\":\n%s\n", title, daemon.output.c_str());
            return false;
        }
        seen.push_back(Clock::now());
    }
    if (!daemon.waitFor(ready, 60000)) {
        std::printf("  no Ready line:\n%s\n", daemon.output.c_str());
        return false;
    }
    const Clock::time_point readyAt = Clock::now();
    seen.push_back(readyAt);
    const long waits = bootWaitsMs(root);
    const double boot = msSince(start, readyAt);
    std::printf("  start to QX3 Ready: %.0f ms, of which waits %ld ms: %.0f ms of work (goal < 2000)\n", boot,
                waits, waits >= 0 ? boot - static_cast<double>(waits) : boot);
    std::printf("  start to first title: %.0f ms\n", msSince(start, seen[0]));
    for (size_t i = 0; i + 1 < seen.size(); ++i) {
        std::printf("    %-30s %8.1f ms\n", titles[i], msSince(seen[i], seen[i + 1]));
    }

    idleWindow("without clients", daemon.pid(), idleSeconds, -1);
    const int client = connectLoopback(6107);
    bool subscribed = client >= 0;
    for (const char* node : {"/SYS/CECU/HEALTH", "/SYS/HSMB/HEALTH", "/MANAGEMENT/DATETIME"}) {
        subscribed = subscribed &&
                     askOver(client, std::string("OPEN ") + node + "\n", std::string("o- ") + node + "\r\n")
                             .find("o- ") != std::string::npos;
    }
    if (subscribed) {
        idleWindow("with one client on both HEALTH nodes and DATETIME", daemon.pid(), idleSeconds, client);
    } else {
        std::printf("  the client could not subscribe\n");
    }
    if (client >= 0) {
        close(client);
    }
    if (!daemon.press('q') || daemon.waitExit(20000) != 0) {
        std::printf("  the daemon did not end with 'q'\n");
    }
    const std::string command = std::string("rm -rf '") + root + "'";
    if (std::system(command.c_str()) != 0) {
        std::printf("  %s left behind\n", root);
    }
    return subscribed;
}

} // namespace

int main(int argc, char** argv)
{
    const int idleSeconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    const NamespaceEntry network = enterFreshNetworkNamespace();
    if (!network.entered) {
        std::printf("boot benchmark left out: no network namespace of our own (%s)\n", network.error.c_str());
        return 0;
    }
    signal(SIGPIPE, SIG_IGN);
    bool ok = true;
    for (unsigned row : {1u, 17u}) {
        ok = rowFigures(row, idleSeconds) && ok;
    }
    return ok ? 0 : 1;
}
