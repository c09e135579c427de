// Boot storm: every port of a full chassis sends its initial settings at once on an empty
// settings database, as after a factory reset, all on the I/O thread. Each port loads its
// VIDEOSETTINGS and AUDIOSETTINGS and stores the defaults of everything missing. Measured per
// way of writing: the SQLite statements, the file syncs and the time per port, once with one
// transaction per port and once with a write per row. The I/O thread's watchdog allows
// 200 ms per pass.
//
// Usage: bench_iosettings [directory for the settings file, default /var/tmp]
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Log/Log.hpp"
#include "SqliteCounters.hpp"
#include "boardlink/QxPbFifoOutput.hpp"
#include "io/AudioSettingsNode.hpp"
#include "io/EzrInputVideoSettingsNode.hpp"
#include "io/EzrIoPort.hpp"
#include "io/EzrOutputVideoSettingsNode.hpp"
#include "nodes/Database.hpp"
#include "nodes/PropertyDatabaseContainer.hpp"
#include "nodes/PropertyDatabaseModel.hpp"
#include "nodes/PropertySaveBatch.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Twelve boards of four ports in each direction give the 96 ports that main prints and divides
// every figure by.
constexpr int boardsPerDirection = 12;
constexpr int portsPerBoard = 4;
// The last two boards of each direction are DisplayPort boards.
constexpr int displayPortBoards = 2;

// Every log line during a run is counted rather than printed, and run reports the count as
// failures, so any log line at all marks that way "(saves failed)".
class CountingLog : public Log {
public:
    void log(int, const char*, uint32_t, const char*, ...) override { ++lines; }
    int lines = 0;
};

// Takes every message: the board link is not what is measured.
class SinkFifo : public QxPbFifoOutput {
public:
    // Both base arguments are null; the overridden send never forwards to the base, so no ring is
    // written.
    SinkFifo() : QxPbFifoOutput(nullptr, nullptr) {}
    // Each message is counted and reported as taken, so the nodes go on as if a board had accepted
    // it; run prints the count as the way's messages.
    bool send(uint32_t, const google::protobuf::MessageLite&) override
    {
        ++messages;
        return true;
    }
    uint64_t messages = 0;
};

// One port's two settings nodes under /SYS/<board>/PORT<n>.
struct Port {
    std::shared_ptr<Qx3Node> node;
    // The video node receives only the raw pointer to this container, so this unique_ptr is what
    // keeps it alive for as long as the Port.
    std::unique_ptr<VideoSettingsNode::PropertyContainer> container;
    std::shared_ptr<VideoSettingsNode> video;
    std::shared_ptr<AudioSettingsNode> audio;
    // Only unbatched reads this, to decide whether the video node may be cast to the output kind.
    bool output = false;
};

// Builds /SYS/IB1..IB12 and /SYS/OB1..OB12, each with PORT1..PORT4; ports holds every input port
// before any output port, in board order.
class Chassis {
public:
    explicit Chassis(SinkFifo& fifo)
    {
        root_->addChild(sys_);
        for (int direction = 0; direction < 2; ++direction) {
            const bool output = direction == 1;
            for (int board = 0; board < boardsPerDirection; ++board) {
                char name[16];
                std::snprintf(name, sizeof name, "%cB%d", output ? 'O' : 'I', board + 1);
                auto boardNode = std::make_shared<Qx3Node>(name);
                sys_->addChild(boardNode);
                boards_.push_back(boardNode);
                // With 12 boards and 2 DisplayPort boards, indexes 10 and 11 (IB11, IB12, OB11,
                // OB12) get the Dp kind, and indexes 0 to 9 get Sii.
                const EzrIoPortChipKind kind = board >= boardsPerDirection - displayPortBoards
                                                   ? EzrIoPortChipKind::Dp
                                                   : EzrIoPortChipKind::Sii;
                for (int index = 0; index < portsPerBoard; ++index) {
                    ports.push_back(makePort(*boardNode, index, output, kind, fifo));
                }
            }
        }
    }
    // Detaches each port's two settings nodes from its PORT node when the chassis goes away.
    ~Chassis()
    {
        for (Port& port : ports) {
            port.node->removeChild(port.video);
            port.node->removeChild(port.audio);
        }
    }

    std::vector<Port> ports;

private:
    static Port makePort(Qx3Node& board, int index, bool output, EzrIoPortChipKind kind, SinkFifo& fifo)
    {
        Port port;
        char name[16];
        std::snprintf(name, sizeof name, "PORT%d", index + 1);
        port.node = std::make_shared<Qx3Node>(name);
        board.addChild(port.node);
        port.output = output;
        if (output) {
            port.container = EzrOutputVideoSettingsNode::createContainer(kind);
            port.video = std::make_shared<EzrOutputVideoSettingsNode>(nullptr, "VIDEOSETTINGS", &fifo,
                                                                      port.container.get());
        } else {
            port.container = EzrInputVideoSettingsNode::createContainer(kind);
            port.video = std::make_shared<EzrInputVideoSettingsNode>("VIDEOSETTINGS", &fifo, false,
                                                                     port.container.get(), false, nullptr);
        }
        port.audio = std::make_shared<AudioSettingsNode>("AUDIOSETTINGS", &fifo, output, 0);
        port.node->addChild(port.video);
        port.node->addChild(port.audio);
        return port;
    }

    std::shared_ptr<Qx3Node> root_ = std::make_shared<Qx3Node>("");
    std::shared_ptr<Qx3Node> sys_ = std::make_shared<Qx3Node>("SYS");
    // Holds the board nodes alongside their place under sys_.
    std::vector<std::shared_ptr<Qx3Node>> boards_;
};

// The port's initial settings with one transaction over both nodes, as the port runs them.
void batched(Port& port)
{
    // The batch lives across both sendInitialSettings calls and ends only when the function
    // returns.
    PropertySaveBatch batch;
    port.video->sendInitialSettings();
    port.audio->sendInitialSettings();
}

// The same steps, every row written on its own.
void unbatched(Port& port)
{
    // For an output whose hdcpMode has no stored row (load answers notExists), 0 is written before
    // loadSettings runs.
    if (port.output) {
        auto& output = static_cast<EzrOutputVideoSettingsNode&>(*port.video);
        if (output.hdcpMode().load() == Qx3Error::notExists) {
            output.hdcpMode().setNumericValue(0);
        }
    }
    // Each node first loads what is stored and only then sends; the audio node sends just its
    // audio mode.
    port.video->loadSettings();
    port.video->sendAllSettings();
    port.audio->loadSettings();
    port.audio->sendAudioMode();
}

// statements and syncs are differences over the port loop, rows is the props count afterwards, and
// failures is the number of log lines.
struct Figures {
    uint64_t statements = 0;
    uint64_t syncs = 0;
    uint64_t messages = 0;
    uint64_t rows = 0;
    double totalMs = 0;
    double meanMs = 0;
    double maxMs = 0;
    int failures = 0;
};

// Each call uses its own new directory, so both ways begin on an empty store and neither sees the
// other's rows.
bool run(const std::string& parent, void (*initialSettings)(Port&), Figures& figures)
{
    std::string directory = parent + "/zr2s-bootstorm-XXXXXX";
    // mkdtemp replaces the trailing XXXXXX inside the string's own buffer, so directory then names
    // the created directory.
    if (mkdtemp(directory.data()) == nullptr) {
        std::perror("mkdtemp");
        return false;
    }
    setenv("ZR2S_ROOT", directory.c_str(), 1);
    mkdir((directory + "/root").c_str(), 0700);
    bool ok = false;
    {
        CountingLog log;
        PropertyPersistence::setLog(&log);
        Database database;
        PropertyDatabaseModel model;
        // Both open and init must return 0; if not, ok stays false and main stops with "cannot
        // open the settings store".
        if (database.open(Database::settingsFile, false, nullptr, false) == 0 && model.init(database) == 0) {
            PropertyDatabaseModel::setGlobal(&model);
            SqliteCounters::countStatements(database.handle());
            SinkFifo fifo;
            Chassis chassis(fifo);
            // The baselines are taken after the chassis is built, so statements and syncs caused
            // by building the nodes are not counted.
            const uint64_t statements = SqliteCounters::statements();
            const uint64_t syncs = SqliteCounters::syncs();
            std::vector<double> perPort;
            const Clock::time_point start = Clock::now();
            for (Port& port : chassis.ports) {
                const Clock::time_point before = Clock::now();
                initialSettings(port);
                perPort.push_back(std::chrono::duration<double, std::milli>(Clock::now() - before).count());
            }
            // totalMs also includes the loop's own timing overhead, so it can slightly exceed the
            // sum of perPort.
            figures.totalMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            figures.statements = SqliteCounters::statements() - statements;
            figures.syncs = SqliteCounters::syncs() - syncs;
            figures.messages = fifo.messages;
            // The mean is the total divided by 96 ports; for example, a 480 ms total gives 5 ms
            // per port.
            figures.meanMs = figures.totalMs / static_cast<double>(perPort.size());
            // perPort always holds one entry per port, 96 in all, so max_element never sees an
            // empty range.
            figures.maxMs = *std::max_element(perPort.begin(), perPort.end());
            char* error = nullptr;
            // The callback parses the single count(*) column of the only row into figures.rows.
            database.exec(
                "SELECT count(*) FROM props;",
                [](void* target, int, char** values, char**) {
                    *static_cast<uint64_t*>(target) = std::strtoull(values[0], nullptr, 10);
                    return 0;
                },
                &figures.rows, &error);
            figures.failures = log.lines;
            // The global model is cleared while model is still in scope, before it is destroyed at
            // the end of this block.
            PropertyDatabaseModel::setGlobal(nullptr);
            ok = true;
        }
        PropertyPersistence::setLog(nullptr);
    }
    unsetenv("ZR2S_ROOT");
    std::error_code ignored;
    // The error_code overload does not throw, so a directory that cannot be removed is simply left
    // behind.
    std::filesystem::remove_all(directory, ignored);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string parent = argc > 1 ? argv[1] : "/var/tmp";
    // Sync counting must be in place before any database is opened; without it main stops at once.
    if (!SqliteCounters::installSyncCounter()) {
        std::fprintf(stderr, "cannot install the sync counter\n");
        return 1;
    }
    // 12 boards × 4 ports × 2 directions gives 96 ports, of which 2 × 4 × 2 = 16 are DisplayPort.
    const int ports = boardsPerDirection * portsPerBoard * 2;
    std::printf("Boot storm: %d ports (%d DisplayPort), initial settings on an empty database in %s\n", ports,
                displayPortBoards * portsPerBoard * 2, parent.c_str());
    std::printf("%-26s %10s %8s %8s %8s %8s %10s %9s %9s\n", "way", "statements", "/port", "syncs", "/port",
                "rows", "total ms", "ms/port", "max ms");
    // Each way gets a separate run with its own fresh directory and prints one table row.
    const struct {
        const char* name;
        void (*initialSettings)(Port&);
    } ways[] = {{"one transaction per port", batched}, {"one write per row", unbatched}};
    for (const auto& way : ways) {
        Figures figures;
        // A failed run ends the program with status 1, and ways after it are not measured.
        if (!run(parent, way.initialSettings, figures)) {
            std::fprintf(stderr, "%s: cannot open the settings store\n", way.name);
            return 1;
        }
        std::printf(
            "%-26s %10llu %8.1f %8llu %8.1f %8llu %10.1f %9.2f %9.2f%s\n", way.name,
            static_cast<unsigned long long>(figures.statements),
            static_cast<double>(figures.statements) / ports, static_cast<unsigned long long>(figures.syncs),
            static_cast<double>(figures.syncs) / ports, static_cast<unsigned long long>(figures.rows),
            figures.totalMs, figures.meanMs, figures.maxMs, figures.failures != 0 ? "  (saves failed)" : "");
    }
    return 0;
}
