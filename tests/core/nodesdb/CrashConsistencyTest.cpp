// A daemon killed in the middle of a stream of settings changes must leave a sound store that
// holds every change it had acknowledged.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <random>
#include <string>

#include "RecordingLog.hpp"
#include "SettingsStore.hpp"
#include "TempRoot.hpp"
#include "nodes/PropertyDatabaseContainer.hpp"
#include "nodes/PropertyInteger.hpp"
#include "nodes/Qx3Node.hpp"

namespace {

// Counts failed saves; the child stops at the first one.
class FailureCountingLog : public Log {
public:
    void log(int, const char*, uint32_t, const char*, ...) override { ++failures; }
    int failures = 0;
};

// The child: one new stored property per change (S0 = 0, S1 = 1, ...) under /STREAM, each
// sequence number written to the pipe once its setValue has returned. Never returns.
[[noreturn]] void saveForever(int acknowledgements)
{
    FailureCountingLog log;
    PropertyPersistence::setLog(&log);
    Database database;
    PropertyDatabaseModel model;
    if (database.open(Database::settingsFile, false, nullptr, false) != 0 || model.init(database) != 0) {
        _exit(2);
    }
    PropertyDatabaseModel::setGlobal(&model);
    Qx3Node root("");
    Qx3Node stream("STREAM");
    root.addChild(&stream);
    for (int32_t sequence = 0;; ++sequence) {
        std::string name = "S";
        name += std::to_string(sequence); // not "S" + ...: GCC 12 warns falsely (-Wrestrict) on that form
        // Leaked on purpose: the process dies with them.
        auto* property = new PropertyDatabaseContainer<PropertyInteger>(name.c_str(), -1);
        stream.addProperty(property);
        property->setValue(sequence);
        if (log.failures != 0) {
            _exit(3);
        }
        if (write(acknowledgements, &sequence, sizeof sequence) != sizeof sequence) {
            _exit(4);
        }
    }
}

bool readSequence(int fd, int32_t& sequence)
{
    size_t got = 0;
    auto* bytes = reinterpret_cast<char*>(&sequence);
    while (got < sizeof sequence) {
        const ssize_t n = read(fd, bytes + got, sizeof sequence - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        got += static_cast<size_t>(n);
    }
    return true;
}

TEST(CrashConsistency, everyAcknowledgedSaveSurvivesSigkill)
{
    TempRoot root;
    root.makeParent(Database::settingsFile);
    std::mt19937 random(std::random_device{}());
    const int32_t killAfter = 40 + static_cast<int32_t>(random() % 80);

    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeEnds[0]);
        saveForever(pipeEnds[1]);
    }
    close(pipeEnds[1]);

    int32_t acknowledged = -1;
    int32_t sequence = 0;
    while (acknowledged < killAfter && readSequence(pipeEnds[0], sequence)) {
        ASSERT_EQ(sequence, acknowledged + 1);
        acknowledged = sequence;
    }
    ASSERT_EQ(kill(child, SIGKILL), 0);
    // Acknowledgements already on their way count as well.
    while (readSequence(pipeEnds[0], sequence)) {
        acknowledged = sequence;
    }
    close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the child stopped by itself with " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    ASSERT_GE(acknowledged, killAfter);

    SettingsStore store(root);
    EXPECT_EQ(store.rows("PRAGMA integrity_check;"), std::vector<std::string>{"ok"});
    const std::string last = std::to_string(acknowledged);
    const std::vector<std::string> intact =
        store.rows(("SELECT count(*) FROM props JOIN nodes ON nodes.id = props.nodeid "
                    "WHERE nodes.parent || nodes.name = '/STREAM' AND props.prop = 'S' || props.value "
                    "AND CAST(props.value AS INTEGER) <= " +
                    last + ";")
                       .c_str());
    EXPECT_EQ(intact, std::vector<std::string>{std::to_string(acknowledged + 1)})
        << "acknowledged saves S0..S" << last << " must all be stored";
}

} // namespace
