// Memory of ZR2S-core-sim under a storm of one request pattern, then idle, and the time 'q'
// then takes. XpSwitchDelayMs is 0. Prints the daemon's RSS every 10 s with the requests
// answered and refused, the clients cut off and the answers they lost; the growth over the
// second half of each span, the frames the simulated boards dropped, the pattern's own figures,
// then how long 'q' takes to end the daemon, and last a summary line. Each run enters a network
// namespace of its own, so runs may go at once.
// Usage: bench_storm <pattern> [frame row] [storm seconds] [idle seconds] [ZR2S-core-sim]
//        bench_storm list
// (defaults: row 1, 120 s, 0 s, this build's daemon).

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "NetworkNamespace.hpp"
#include "SimControlClient.hpp"
#include "SimDaemon.hpp"
#include "StormPatterns.hpp"

namespace {

// Seconds between RSS samples; the last step of a span is shorter when the span is not a multiple
// of it.
constexpr int kSampleSeconds = 10;

// name is matched against the first argument. what is printed by 'list' and in the run header.
// start spawns the clients and returns "" or the reason it could not start.
struct StormPattern {
    const char* name;
    const char* what;
    std::string (*start)(StormLoad& load);
};

// find_if takes the first entry whose name matches, so names must differ; 'list' prints them in
// this order.
const StormPattern kPatterns[] = {
    {"presets", "four clients recall four presets", startPresetRecalls},
    {"crosspoint", "four clients switch video inputs to outputs", startCrosspointSwitches},
    {"portsettings", "four clients set output ports' signal type and volume, sent to the boards",
     startPortSettings},
    {"edid", "two clients switch factory EDIDs onto inputs, two copy them to user slots", startEdidSwitches},
    {"subscriptions", "two clients subscribe to the video crosspoint and never read, two switch it",
     startSubscribersThatNeverRead},
    {"churn", "four clients connect, ask one thing and close, over and over", startConnectionChurn},
    {"partial", "clients on the QX3, QX2, SIS and debug ports send bytes that never end a command",
     startPartialLines},
    {"qx2", "four QX2 clients switch and ask", startQx2Flood},
    {"sis", "four SIS clients tie and ask", startSisFlood},
    {"debug", "the debug client reads registers and pings", startDebugFlood},
    {"burst", "four clients send 128 KiB of switch lines and hang up with a reset, over and over",
     startBurstAndHangUp},
    {"halfclose",
     "four scripts send 1,300 large GETs, shut their sending side and read every answer to the end at "
     "1 MiB/s, over and over",
     startHalfClosingScripts},
    {"slowreader", "four open clients ask for 2,000 large answers at a time and read them at 1 MiB/s",
     startSlowReaders},
};

// VmRSS is given in kB, so "VmRSS:   51200 kB" gives stod 51200 (it stops at " kB") and 50.0 MiB.
// The result is -1 when the file or the line is missing, as for a process that has gone.
double residentMiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return -1;
}

// The sum of every board port's framesDropped counter, four ports a board.
unsigned long long boardFramesDropped(const std::string& root, unsigned ports)
{
    unsigned long long dropped = 0;
    for (const char* side : {"in", "out"}) {
        // Boards are rounded up: 10 ports give 3 boards, and all four ports of each are asked.
        for (unsigned board = 0; board < (ports + 3) / 4; ++board) {
            for (int port = 0; port < 4; ++port) {
                const std::string answer =
                    simControl(root, std::string("board ") + side + " " + std::to_string(board) + " " +
                                         std::to_string(port) + " counters");
                const size_t at = answer.find("framesDropped=");
                // An answer without the counter adds nothing; 14 is the length of
                // "framesDropped=".
                if (at != std::string::npos) {
                    dropped += std::strtoull(answer.c_str() + at + 14, nullptr, 10);
                }
            }
        }
    }
    return dropped;
}

// start is the span's first sample; growth is the last sample minus the middle one.
struct SpanFigures {
    double start = 0;
    double growth = 0; // over the second half
};

// RSS every 10 s over a span (and at its end), with the load's counts when there is one.
SpanFigures sampleSpan(const char* name, pid_t pid, int seconds, const StormLoad* load)
{
    // The first sample is taken before the clock starts and is printed as the 0 s line.
    std::vector<double> samples{residentMiB(pid)};
    const auto start = std::chrono::steady_clock::now();
    std::printf("%s: %4d s  RSS %7.1f MiB\n", name, 0, samples.back());
    uint64_t lastAnswers = 0;
    for (int elapsed = 0; elapsed < seconds;) {
        const int step = std::min(kSampleSeconds, seconds - elapsed);
        // Sleeping until start plus the total elapsed keeps sampling and printing time from adding
        // drift; 25 s gives steps of 10, 10 and 5.
        std::this_thread::sleep_until(start + std::chrono::seconds(elapsed + step));
        elapsed += step;
        samples.push_back(residentMiB(pid));
        if (load != nullptr) {
            // The rate is answers since the previous sample over this step's seconds.
            const uint64_t answers = load->answers();
            std::printf(
                "%s: %4d s  RSS %7.1f MiB  answered %9llu (%6.0f/s)  refused %llu  cut off %llu  lost %llu\n",
                name, elapsed, samples.back(), static_cast<unsigned long long>(answers),
                static_cast<double>(answers - lastAnswers) / step,
                static_cast<unsigned long long>(load->refusals()),
                static_cast<unsigned long long>(load->cutOffs()),
                static_cast<unsigned long long>(load->lostAnswers()));
            lastAnswers = answers;
        } else {
            std::printf("%s: %4d s  RSS %7.1f MiB\n", name, elapsed, samples.back());
        }
        // Flushed so progress shows at once when stdout is a pipe or file.
        std::fflush(stdout);
    }
    SpanFigures figures{samples.front(), 0};
    // A span of 0 s has one sample; growth stays 0 and no line is printed.
    if (seconds > 0) {
        // From the sample nearest the half way.
        const double half = samples[samples.size() / 2];
        // 120 s gives 13 samples, and index 6 is the 60 s one; 25 s gives samples at 0, 10, 20 and
        // 25, and index 2 is the 20 s one.
        figures.growth = samples.back() - half;
        std::printf("%s: growth in the second half %+.2f MiB (%.1f to %.1f)\n", name, figures.growth, half,
                    samples.back());
    }
    return figures;
}

// The frame's ports (inputs, as many as outputs), from the video crosspoint's connection list.
unsigned framePorts()
{
    const std::string list = qx3Value("/MEDIA/XP/VIDEO.DestinationConnectionStatus");
    // One ';' per entry is counted as one port; an empty or unreadable value gives 0, which run
    // turns into an error.
    return static_cast<unsigned>(std::count(list.begin(), list.end(), ';'));
}

int usage()
{
    std::printf("usage: bench_storm <pattern> [frame row] [storm seconds] [idle seconds] [ZR2S-core-sim]\n"
                "       bench_storm list\n");
    // Exit status 2 marks a usage error, apart from 1 for a failed run.
    return 2;
}

// Boots the daemon, runs the storm and the idle span, and times 'q'; whether all went well.
bool run(const StormPattern& pattern, const std::string& row, int stormSeconds, int idleSeconds,
         const std::string& program, const std::string& root)
{
    SimDaemon daemon(program);
    // The frame row reaches the daemon as ZR2S_SIM_FRAME; start-up counts as done when the
    // debug-port line appears within the 120000 limit.
    if (!daemon.start({{"ZR2S_SIM_FRAME", row}}) ||
        !daemon.waitFor("Ready to accept DEBUGPROTOCOL connections on port 6666!", 120000)) {
        std::printf("ZR2S-core-sim did not come up:\n%s\n", daemon.output.c_str());
        return false;
    }
    const unsigned ports = framePorts();
    std::printf("storm '%s' on frame row %s (%ux%u): %s; %s, storm %d s, idle %d s\n", pattern.name,
                row.c_str(), ports, ports, pattern.what, program.c_str(), stormSeconds, idleSeconds);
    // Built even when the storm cannot start, so the destructor still joins anything a pattern
    // spawned.
    StormLoad load(ports);
    // A zero port count or a wrong answer to the delay setting becomes the error, and the pattern
    // is never started.
    std::string error = ports == 0 ? "the frame's size could not be read"
                                   : askQx3Expecting("SET /MEDIA/XP/DEBUGSETTINGS.XpSwitchDelayMs=0",
                                                     "pw /MEDIA/XP/DEBUGSETTINGS.XpSwitchDelayMs=0");
    if (error.empty()) {
        error = pattern.start(load);
    }
    bool ok = error.empty();
    SpanFigures storm;
    if (!ok) {
        // Joins whatever clients a pattern spawned before it failed.
        load.stop();
        std::printf("the storm could not start: %s\n", error.c_str());
    } else {
        storm = sampleSpan("storm", daemon.pid(), stormSeconds, &load);
        // Stopping before the totals makes them final. It also lets the subscriptions pattern's
        // watcher, which waits for running() to turn false, add its note before notes() is read.
        load.stop();
        std::printf("storm: %llu answered, %llu refused%s%s\n",
                    static_cast<unsigned long long>(load.answers()),
                    static_cast<unsigned long long>(load.refusals()),
                    load.refusals() > 0 ? ", the first: " : "", load.firstRefusal().c_str());
        std::printf("storm: %llu clients cut off%s%s; %llu answers lost\n",
                    static_cast<unsigned long long>(load.cutOffs()),
                    load.cutOffs() > 0 ? ", the first: " : "", load.firstCutOff().c_str(),
                    static_cast<unsigned long long>(load.lostAnswers()));
        for (const std::string& note : load.notes()) {
            std::printf("storm: %s\n", note.c_str());
        }
        std::printf("storm: frames the simulated boards dropped: %llu\n", boardFramesDropped(root, ports));
        // The idle span samples RSS only; its figures are not kept.
        sampleSpan("idle", daemon.pid(), idleSeconds, nullptr);
    }
    // 'q' is pressed and timed even after a failed start, so the daemon is always asked to end.
    const auto pressed = std::chrono::steady_clock::now();
    // Success needs both the key press and waitExit returning 0 within its 300000 limit.
    const bool quit = daemon.press('q') && daemon.waitExit(300000) == 0;
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count();
    if (quit) {
        std::printf("'q' ended the daemon in %.2f s\n", took);
    } else {
        std::printf(
            "'q' had not ended the daemon after %.0f s; its last lines:\n%s\n", took,
            daemon.output.substr(daemon.output.size() > 600 ? daemon.output.size() - 600 : 0).c_str());
        ok = false;
    }
    // The summary is only printed when the storm ran, since storm's figures are otherwise zero.
    if (error.empty()) {
        std::printf(
            "summary: %s | row %s | RSS start %.1f MiB | growth over 2nd half %+.2f MiB | answered %llu | "
            "refused %llu | cut off %llu | lost %llu | q %s\n",
            pattern.name, row.c_str(), storm.start, storm.growth,
            static_cast<unsigned long long>(load.answers()), static_cast<unsigned long long>(load.refusals()),
            static_cast<unsigned long long>(load.cutOffs()),
            static_cast<unsigned long long>(load.lostAnswers()),
            quit ? (std::to_string(took).substr(0, 4) + " s").c_str() : "did not end");
    }
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        return usage();
    }
    if (std::strcmp(argv[1], "list") == 0) {
        for (const StormPattern& pattern : kPatterns) {
            std::printf("%-14s %s\n", pattern.name, pattern.what);
        }
        return 0;
    }
    const auto found =
        std::find_if(std::begin(kPatterns), std::end(kPatterns),
                     [&](const StormPattern& pattern) { return std::strcmp(pattern.name, argv[1]) == 0; });
    if (found == std::end(kPatterns)) {
        std::printf("no pattern '%s'; 'bench_storm list' shows them\n", argv[1]);
        return usage();
    }
    const std::string row = argc > 2 ? argv[2] : "1";
    // atoi gives 0 for text that is not a number, and negatives are clamped to 0; a 0 s storm
    // prints only its 0 s line.
    const int stormSeconds = argc > 3 ? std::max(0, std::atoi(argv[3])) : 120;
    const int idleSeconds = argc > 4 ? std::max(0, std::atoi(argv[4])) : 0;
    const std::string program = argc > 5 ? argv[5] : ZR2S_CORE_SIM;

    // Before any thread: a network of our own.
    const NamespaceEntry network = enterFreshNetworkNamespace();
    // A missing namespace skips the run with status 0 instead of failing it.
    if (!network.entered) {
        std::printf("storm: left out, the daemon's fixed ports need a network namespace (%s)\n",
                    network.error.c_str());
        return 0;
    }
    // With SIGPIPE ignored, writing to a socket the daemon has closed fails with an error instead
    // of ending the bench.
    signal(SIGPIPE, SIG_IGN);
    // mkdtemp replaces the XXXXXX in place, so the template must be a writable array.
    char rootTemplate[] = "/tmp/storm.XXXXXX";
    const char* root = mkdtemp(rootTemplate);
    if (root == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    // Set in this process's environment before run starts the daemon; root is also passed to run
    // for the board queries.
    setenv("ZR2S_ROOT", root, 1);
    const bool ok = run(*found, row, stormSeconds, idleSeconds, program, root);
    const std::string cleanup = std::string("rm -rf ") + root;
    // Removal goes through the shell, and a failure is only reported; it does not change the exit
    // status.
    if (std::system(cleanup.c_str()) != 0) {
        std::fprintf(stderr, "could not remove %s\n", root);
    }
    // 0 when the run went well, 1 otherwise.
    return ok ? 0 : 1;
}
