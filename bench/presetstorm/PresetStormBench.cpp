// Memory of ZR2S-core-sim on frame row 17 (48x48) under a storm of preset recalls, then idle:
// XpSwitchDelayMs 0, four presets made from the current crosspoint, four clients (two plain TCP,
// two WebSocket) each recalling one of them as fast as it is answered. Prints the daemon's RSS
// and the recalls every 10 s, the growth over the second half of each span, the frames the
// simulated boards dropped, then how long 'q' takes to end the daemon.
// Usage: bench_presetstorm [storm seconds] [idle seconds] [ZR2S-core-sim]
// (defaults 120, 600, this build's daemon). Needs a network namespace of its own (fixed ports).

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "NetworkNamespace.hpp"
#include "PresetStorm.hpp"
#include "SimControlClient.hpp"
#include "SimDaemon.hpp"

namespace {

constexpr int kSampleSeconds = 10;
constexpr int kBoards = 12; // of each direction on row 17, four ports each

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

// The sum of every board port's framesDropped counter.
unsigned long long boardFramesDropped(const std::string& root)
{
    unsigned long long dropped = 0;
    for (const char* side : {"in", "out"}) {
        for (int board = 0; board < kBoards; ++board) {
            for (int port = 0; port < 4; ++port) {
                const std::string answer =
                    simControl(root, std::string("board ") + side + " " + std::to_string(board) + " " +
                                         std::to_string(port) + " counters");
                const size_t at = answer.find("framesDropped=");
                if (at != std::string::npos) {
                    dropped += std::strtoull(answer.c_str() + at + 14, nullptr, 10);
                }
            }
        }
    }
    return dropped;
}

// RSS every 10 s over a span (and at its end); prints the samples and the second half's growth.
void sampleSpan(const char* name, pid_t pid, int seconds, const PresetStorm* storm)
{
    std::vector<double> samples{residentMiB(pid)};
    const auto start = std::chrono::steady_clock::now();
    std::printf("%s: %4d s  RSS %7.1f MiB\n", name, 0, samples.back());
    uint64_t lastRecalls = storm != nullptr ? storm->recalls() : 0;
    for (int elapsed = 0; elapsed < seconds;) {
        const int step = std::min(kSampleSeconds, seconds - elapsed);
        std::this_thread::sleep_until(start + std::chrono::seconds(elapsed + step));
        elapsed += step;
        samples.push_back(residentMiB(pid));
        if (storm != nullptr) {
            const uint64_t recalls = storm->recalls();
            std::printf("%s: %4d s  RSS %7.1f MiB  recalls %9llu (%6.0f/s)  failures %llu\n", name, elapsed,
                        samples.back(), static_cast<unsigned long long>(recalls),
                        static_cast<double>(recalls - lastRecalls) / step,
                        static_cast<unsigned long long>(storm->failures()));
            lastRecalls = recalls;
        } else {
            std::printf("%s: %4d s  RSS %7.1f MiB\n", name, elapsed, samples.back());
        }
        std::fflush(stdout);
    }
    if (seconds > 0) {
        // The sample nearest the half way.
        const double half = samples[samples.size() / 2];
        std::printf("%s: growth in the second half %+.1f MiB (%.1f to %.1f)\n", name, samples.back() - half,
                    half, samples.back());
    }
}

} // namespace

int main(int argc, char** argv)
{
    const int stormSeconds = argc > 1 ? std::max(0, std::atoi(argv[1])) : 120;
    const int idleSeconds = argc > 2 ? std::max(0, std::atoi(argv[2])) : 600;
    const std::string program = argc > 3 ? argv[3] : ZR2S_CORE_SIM;

    // Before any thread: a network of our own.
    const NamespaceEntry network = enterFreshNetworkNamespace();
    if (!network.entered) {
        std::printf("preset storm: left out, the daemon's fixed ports need a network namespace (%s)\n",
                    network.error.c_str());
        return 0;
    }
    signal(SIGPIPE, SIG_IGN);
    char rootTemplate[] = "/tmp/presetstorm.XXXXXX";
    const char* root = mkdtemp(rootTemplate);
    if (root == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    setenv("ZR2S_ROOT", root, 1);
    bool ok = false;
    {
        SimDaemon daemon(program);
        if (!daemon.start({{"ZR2S_SIM_FRAME", "17"}}) ||
            !daemon.waitFor("Ready to accept DEBUGPROTOCOL connections on port 6666!", 120000)) {
            std::printf("ZR2S-core-sim did not come up:\n%s\n", daemon.output.c_str());
        } else {
            std::printf("preset storm on frame row 17: %s, storm %d s, idle %d s\n", program.c_str(),
                        stormSeconds, idleSeconds);
            const std::string error = PresetStorm::prepare(4);
            PresetStorm storm;
            if (!error.empty() || !storm.start(4, 4)) {
                std::printf("the storm could not start: %s\n",
                            error.empty() ? "no connection" : error.c_str());
            } else {
                sampleSpan("storm", daemon.pid(), stormSeconds, &storm);
                storm.stop();
                std::printf("storm: %llu recalls answered, %llu failures%s%s\n",
                            static_cast<unsigned long long>(storm.recalls()),
                            static_cast<unsigned long long>(storm.failures()),
                            storm.failures() > 0 ? ", the first: " : "", storm.firstFailure().c_str());
                std::printf("storm: frames the simulated boards dropped: %llu\n", boardFramesDropped(root));
                sampleSpan("idle", daemon.pid(), idleSeconds, nullptr);
                ok = storm.failures() == 0;
            }
            const auto pressed = std::chrono::steady_clock::now();
            const bool quit = daemon.press('q') && daemon.waitExit(300000) == 0;
            const double took =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count();
            if (quit) {
                std::printf("'q' ended the daemon in %.2f s\n", took);
            } else {
                std::printf("'q' had not ended the daemon after %.0f s; its last lines:\n%s\n", took,
                            daemon.output.substr(daemon.output.size() > 600 ? daemon.output.size() - 600 : 0)
                                .c_str());
                ok = false;
            }
        }
    }
    const std::string cleanup = std::string("rm -rf ") + root;
    if (std::system(cleanup.c_str()) != 0) {
        std::fprintf(stderr, "could not remove %s\n", root);
    }
    return ok ? 0 : 1;
}
