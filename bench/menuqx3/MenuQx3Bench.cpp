// The front panel's QX3 client reading what the daemon sends: answer blocks into counting sinks
// against a bare CR LF split of the same bytes, and a burst of signal notifications to one sink
// per port that converts each value through its catalogue entry, against one sink that only
// counts. The burst also reports the heap allocations per line.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/Qx3Manager.hpp"
#include "core/Qx3Property.hpp"
#include "core/Qx3Sink.hpp"

// Every heap allocation of the process, Qt's own buffers included: glibc's allocator behind a
// counting front.
extern "C" {
// glibc's own allocator entry points; the wrappers below add one to the count and pass each call
// on unchanged, so every malloc, calloc and realloc is counted while free is left alone.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* memory, size_t size);

namespace {
// Relaxed increments: only the total is read, after a run, so no ordering with other memory is
// needed.
std::atomic<uint64_t> allocations{0};
} // namespace

void* malloc(size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}

// A realloc counts as one allocation whether it grows, shrinks or moves the block.
void* realloc(void* memory, size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(memory, size);
}
}

namespace {

// Builds the single application of the process on the first call; argc and argv are static because
// the application keeps referring to them for its whole life. Each benchmark calls this before
// making a client.
QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "bench_menu_qx3";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Counts each value and change delivered to it, so a run can check that every answer line arrived.
class CountingSink : public Qx3Sink {
public:
    explicit CountingSink(Qx3Manager* manager) : Qx3Sink(manager) {}
    void onValue(const QString&, const QString&) override { ++lines; }
    void onChange(const QString&, const QString&) override { ++lines; }
    uint64_t lines = 0;
};

// A port page's sink: shows each value through its entry.
class ConvertingSink : public Qx3Sink {
public:
    // The entry maps the daemon's true and false to the texts a port page shows; portId is the
    // port part of the path, e.g. "/I1" for the first input.
    ConvertingSink(Qx3Manager* manager, const QString& portId) : Qx3Sink(manager)
    {
        entry.setPath(QStringLiteral("/MEDIA/PORTS/VIDEO"), QStringLiteral("/STATUS.SignalPresent"));
        entry.addValueText(QStringLiteral("true"), QStringLiteral("Present"));
        entry.addValueText(QStringLiteral("false"), QStringLiteral("Absent"));
        entry.setPortId(portId, true);
    }
    void onChange(const QString& key, const QString& value) override
    {
        // Only a change whose key matches the entry's path is converted; any other key is ignored.
        if (key == entry.path()) {
            shown = entry.valueToText(value);
        }
    }
    Qx3Property entry;
    QString shown;
};

// Frames lines answer lines between an opening line with the signature padded to four digits and a
// closing brace, e.g. blockOf(7, 2) gives "{0007", pr lines for I1 and I2, then "}", each ending
// in CR LF: lines + 2 lines in all.
QByteArray blockOf(int signature, int lines)
{
    QByteArray text = "{" + QByteArray::number(signature).rightJustified(4, '0') + "\r\n";
    for (int i = 0; i < lines; ++i) {
        text +=
            "pr /MEDIA/PORTS/VIDEO/I" + QByteArray::number(i + 1) + "/STATUS.ActiveResolution=1920x1080\r\n";
    }
    return text + "}\r\n";
}

void answerBlocks(benchmark::State& state)
{
    application();
    const int linesPerBlock = static_cast<int>(state.range(0));
    Qx3Manager client;
    // The writer reports every byte as sent, so requests succeed with no daemon attached.
    client.setLineWriter([](const QByteArray& line) { return static_cast<qint64>(line.size()); });
    CountingSink sink(&client);
    // Each block answers the GET just sent: one block per signature, 0000 to 9999.
    std::vector<QByteArray> blocks;
    // Built before timing so the loop measures parsing only.
    for (int i = 0; i < 10000; ++i) {
        blocks.push_back(blockOf(i, linesPerBlock));
    }
    size_t next = 0;
    for (auto _ : state) {
        sink.get(QStringLiteral("/MEDIA/PORTS/VIDEO/I1/STATUS.*"));
        const QByteArray& block = blocks[next];
        // Wraps after the last block, so signatures run 0000 to 9999 and then repeat.
        next = (next + 1) % blocks.size();
        client.processData(block.constData(), static_cast<size_t>(block.size()));
    }
    // The brace lines count too: at 16 lines per block each iteration parses 18 lines.
    const double lines = static_cast<double>(state.iterations()) * (linesPerBlock + 2);
    state.counters["lines/s"] = benchmark::Counter(lines, benchmark::Counter::kIsRate);
    // Only pr lines reach the sink, so a full run makes exactly linesPerBlock sink calls per
    // iteration; any shortfall marks the run as failed.
    if (sink.lines != static_cast<uint64_t>(state.iterations()) * static_cast<uint64_t>(linesPerBlock)) {
        state.SkipWithError("a block did not reach its sink");
    }
}
BENCHMARK(answerBlocks)->Arg(16)->Arg(1);

// The floor: cutting the same bytes at CR LF, nothing else.
void bareSplit(benchmark::State& state)
{
    // Sixty-four blocks are cut at every CR LF per iteration: 64 × 18 = 1152 lines at 16 lines per
    // block, 64 × 3 = 192 at 1.
    const int linesPerBlock = static_cast<int>(state.range(0));
    QByteArray bytes;
    for (int i = 0; i < 64; ++i) {
        bytes += blockOf(i, linesPerBlock);
    }
    // Totals across all iterations, which the rate counter divides by the run time.
    uint64_t lines = 0;
    for (auto _ : state) {
        qsizetype start = 0;
        for (qsizetype end = bytes.indexOf("\r\n"); end >= 0; end = bytes.indexOf("\r\n", start)) {
            benchmark::DoNotOptimize(bytes.constData() + start);
            start = end + 2;
            ++lines;
        }
    }
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
}
BENCHMARK(bareSplit)->Arg(16)->Arg(1);

// One change line per port: ports 0 to 47 are inputs I1 to I48, 48 to 95 outputs O1 to O48, odd
// ports true and even ones false; e.g. port 49 gives O2 with true.
QByteArray signalBurst()
{
    QByteArray burst;
    for (int port = 0; port < 96; ++port) {
        const QByteArray id = (port < 48 ? "I" : "O") + QByteArray::number(port % 48 + 1);
        burst += "CHG /MEDIA/PORTS/VIDEO/" + id + "/STATUS.SignalPresent=" + (port % 2 ? "true" : "false") +
                 "\r\n";
    }
    return burst;
}

// Same numbering as the burst: port 0 gives "/MEDIA/PORTS/VIDEO/I1/STATUS", port 95
// "/MEDIA/PORTS/VIDEO/O48/STATUS".
QString statusNodeOf(int port)
{
    return QStringLiteral("/MEDIA/PORTS/VIDEO/%1%2/STATUS").arg(port < 48 ? 'I' : 'O').arg(port % 48 + 1);
}

// Sends the OPEN, then feeds the client an "o-" answer line for that node, so the subscription is
// in place before any burst arrives.
void subscribe(Qx3Manager& client, Qx3Sink& sink, const QString& node)
{
    sink.sendOpen(node);
    const QByteArray answer = "o- " + node.toUtf8() + "\r\n";
    client.processData(answer.constData(), static_cast<size_t>(answer.size()));
}

// Feeds the 96-line burst once per iteration; counts lines and allocations per line.
void feedBursts(benchmark::State& state, Qx3Manager& client)
{
    const QByteArray burst = signalBurst();
    // Read after the burst is built, so its building is excluded; any allocation the process makes
    // during the loop is counted.
    const uint64_t before = allocations.load();
    for (auto _ : state) {
        client.processData(burst.constData(), static_cast<size_t>(burst.size()));
    }
    const double lines = 96.0 * static_cast<double>(state.iterations());
    state.counters["lines/s"] = benchmark::Counter(lines, benchmark::Counter::kIsRate);
    // E.g. 960 allocations over 10 iterations of 96 lines gives 960 / 960 = 1 per line.
    state.counters["allocs/line"] = static_cast<double>(allocations.load() - before) / lines;
}

void signalBurstToConvertingSinks(benchmark::State& state)
{
    application();
    Qx3Manager client;
    client.setLineWriter([](const QByteArray& line) { return static_cast<qint64>(line.size()); });
    std::vector<std::unique_ptr<ConvertingSink>> sinks;
    for (int port = 0; port < 96; ++port) {
        const QString node = statusNodeOf(port);
        // The port id is the node without "/STATUS" (7 characters) and without the leading
        // "/MEDIA/PORTS/VIDEO" (18): port 0 gives "/I1".
        sinks.push_back(std::make_unique<ConvertingSink>(&client, node.chopped(7).mid(18)));
        subscribe(client, *sinks.back(), node);
    }
    feedBursts(state, client);
    // Frees the sinks while the client they were built on still exists.
    sinks.clear();
}
BENCHMARK(signalBurstToConvertingSinks);

void signalBurstToOneCountingSink(benchmark::State& state)
{
    application();
    Qx3Manager client;
    client.setLineWriter([](const QByteArray& line) { return static_cast<qint64>(line.size()); });
    auto sink = std::make_unique<CountingSink>(&client);
    for (int port = 0; port < 96; ++port) {
        subscribe(client, *sink, statusNodeOf(port));
    }
    feedBursts(state, client);
    // Same order as above: the sink goes before its client.
    sink.reset();
}
BENCHMARK(signalBurstToOneCountingSink);

} // namespace
