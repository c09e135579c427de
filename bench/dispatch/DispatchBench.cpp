// The dispatch core's two hot paths, with a processor that answers at once and clients whose
// transport only records the time (no sockets), so the figures are what the coordinator, its
// signals and the worker cost:
// - request round trip: post -> "QX3-0" executes -> answer written, with 1, 16 and 48 clients
//   each sending its next request as soon as its answer is written (one thread per client);
// - notification fan-out: one property change of a node that 100 QX3 clients subscribed to,
//   from the change until the last client's line is written, and how long the changing thread
//   itself is held.
// Figures are percentiles over every sample. Usage: bench_dispatch [round trips per client]
// (default 5000).

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Log/Log.hpp"
#include "MonotonicTimer/MonotonicTimer.hpp"
#include "nodes/PropertyInteger.hpp"
#include "nodes/Qx3Node.hpp"
#include "protocols/dispatch/CommandBufferInterface.hpp"
#include "protocols/dispatch/CommandProcessor.hpp"
#include "protocols/dispatch/MessageCoordinator.hpp"
#include "protocols/dispatch/NotificationGenerator.hpp"
#include "protocols/dispatch/ProtocolClient.hpp"
#include "protocols/dispatch/ProtocolMessage.hpp"
#include "protocols/dispatch/ProtocolNotification.hpp"
#include "protocols/dispatch/ProtocolSupportInterface.hpp"

namespace {

// Rounds run before the first sample: each loop skips its first 200 rounds, though the
// requests-per-second figure still counts them.
constexpr int kWarmUp = 200;
constexpr int kFanOutClients = 100;
constexpr int kFanOutChanges = 2000;

// Monotonic time in nanoseconds; tv_sec is widened to 64 bits before the multiply, so 2 s and 5 ns
// give 2000000005 without overflow.
int64_t nowNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Drops every log line, so logging adds nothing to the figures.
class SilentLog : public Log {
public:
    void log(int, const char*, uint32_t, const char*, ...) override {}
};

class EchoMessage : public ProtocolMessage {
public:
    using ProtocolMessage::ProtocolMessage;
    uint32_t execute() override { return 0; }
};

class EchoProcessor : public CommandProcessor {
public:
    EchoProcessor() : CommandProcessor("QX3-0") {}
    ~EchoProcessor() override { stop(); }
    ProtocolType getProtocolType() const override { return ProtocolType::Qx3; }

protected:
    // Answers every message with one fixed line and reads nothing of it, so the measured time is
    // the coordinator's and the worker's, not the work.
    void execute() override { getCurrent()->setText("OK\r\n"); }
};

class EchoSupport : public ProtocolSupportInterface {
public:
    CommandBufferInterface* createCommandBuffer(CommandHandlerInterface*) override { return nullptr; }
    ProtocolClientData* createClientData(ProtocolClient*) override { return nullptr; }
    ProtocolMessage* createMessage(const char* text, ProtocolClient* client) override
    {
        return new EchoMessage(text, client);
    }
    CommandProcessor* createProcessor() override { return new EchoProcessor(); }
};

// Counts the lines written to it and wakes whoever waits for a count.
class TimedClient : public ProtocolClient {
public:
    TimedClient() : ProtocolClient(ProtocolType::Qx3) { registerWithCoordinator(); }
    ~TimedClient() override { getCoordinator()->unregisterClient(this); }

    // The time is stored before the count rises under the mutex, so a waiter that sees count n
    // also reads the time of the n-th write or a later one.
    void sendResponse() override
    {
        getResponse().clear();
        lastWriteNs.store(nowNs());
        {
            std::lock_guard hold(mutex_);
            ++writes_;
        }
        written_.notify_one();
    }
    // Counts are running totals over the client's life: the n-th request waits for n writes, not
    // for one more.
    void waitForWrites(uint64_t count)
    {
        std::unique_lock hold(mutex_);
        written_.wait(hold, [&] { return writes_ >= count; });
    }
    bool hasWrites(uint64_t count)
    {
        std::lock_guard hold(mutex_);
        return writes_ >= count;
    }
    std::atomic<int64_t> lastWriteNs{0};

private:
    std::mutex mutex_;
    std::condition_variable written_;
    uint64_t writes_ = 0;
};

struct Percentiles {
    double p50;
    double p99;
};

// Sorts in place and takes the sample at index floor(q × (size − 1)), in microseconds: with 5000
// samples, p99 is index 4949.
Percentiles percentiles(std::vector<int64_t>& samples)
{
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double q) {
        return static_cast<double>(
                   samples[static_cast<size_t>(q * static_cast<double>(samples.size() - 1))]) /
               1000.0;
    };
    return {at(0.50), at(0.99)};
}

void roundTrips(int clientCount, int perClient)
{
    SilentLog log;
    MessageCoordinator coordinator(&log, MonotonicTimer::getInstance());
    coordinator.addProcessor(new EchoProcessor());
    // Set before any client is made, since each TimedClient registers itself with this coordinator
    // when constructed.
    ProtocolClient::setMessageCoordinator(&coordinator);
    if (coordinator.start() != 0) {
        std::fprintf(stderr, "coordinator did not start\n");
        std::exit(1);
    }
    std::vector<std::unique_ptr<TimedClient>> clients;
    for (int i = 0; i < clientCount; ++i) {
        clients.push_back(std::make_unique<TimedClient>());
    }
    std::vector<std::vector<int64_t>> samples(static_cast<size_t>(clientCount));
    const String request("GET /MEDIA/XP/VIDEO.Source\n");
    const int64_t started = nowNs();
    std::vector<std::thread> threads;
    for (int i = 0; i < clientCount; ++i) {
        // One closed loop per client: post, then block until the n-th answer; each thread fills
        // only its own sample vector, so none of them needs a lock.
        threads.emplace_back([&, i] {
            TimedClient& client = *clients[static_cast<size_t>(i)];
            std::vector<int64_t>& mine = samples[static_cast<size_t>(i)];
            mine.reserve(static_cast<size_t>(perClient));
            for (int n = 1; n <= kWarmUp + perClient; ++n) {
                const int64_t before = nowNs();
                client.handleCommand(request);
                client.waitForWrites(static_cast<uint64_t>(n));
                if (n > kWarmUp) {
                    // Measured up to the recorded write, not to this thread's wake-up, so the
                    // wait's own latency is not counted.
                    mine.push_back(client.lastWriteNs.load() - before);
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    const double seconds = static_cast<double>(nowNs() - started) / 1e9;
    std::vector<int64_t> all;
    for (const auto& mine : samples) {
        all.insert(all.end(), mine.begin(), mine.end());
    }
    const Percentiles figures = percentiles(all);
    // Warm-up requests are included because the elapsed seconds include them too: 16 clients at
    // 5000 make 16 × 5200 = 83200 requests.
    const double total = static_cast<double>(clientCount) * (kWarmUp + perClient);
    std::printf("round trip, %2d client(s): p50 %8.1f us  p99 %8.1f us  %9.0f requests/s\n", clientCount,
                figures.p50, figures.p99, total / seconds);
    // Clients go first, each unregistering itself while the coordinator still runs.
    clients.clear();
    coordinator.stop();
    ProtocolClient::setMessageCoordinator(nullptr);
}

void fanOut()
{
    SilentLog log;
    MessageCoordinator coordinator(&log, MonotonicTimer::getInstance());
    ProtocolClient::setMessageCoordinator(&coordinator);
    NotificationGenerator* generator = NotificationGenerator::getInstance();
    // Every Qx3 subscriber gets one line per change: "CHG ", then path, property, "=" and the
    // value read into 32 bytes, ended by CR LF.
    generator->registerFormatter(ProtocolType::Qx3, [](const ChangeEvent& event, ProtocolNotification& n) {
        char value[32] = {};
        event.getValue(value, sizeof value);
        String text("CHG ");
        text += event.getNodePath();
        text += ".";
        text += event.getPropertyName();
        text += "=";
        text += value;
        text += "\r\n";
        n.setText(text.c_str());
    });
    generator->setMessageCoordinator(&coordinator);
    generator->enableNotifications();
    if (coordinator.start() != 0) {
        std::fprintf(stderr, "coordinator did not start\n");
        std::exit(1);
    }

    auto root = std::make_shared<Qx3Node>("");
    auto video = std::make_shared<Qx3Node>("VIDEO");
    auto source = std::make_shared<PropertyInteger>("Source", 0);
    root->addChild(video);
    video->addProperty(source);
    std::vector<std::unique_ptr<TimedClient>> clients;
    for (int i = 0; i < kFanOutClients; ++i) {
        clients.push_back(std::make_unique<TimedClient>());
        // All clients subscribe to the same node, and the node is subscribed once per client.
        generator->subscribe(clients.back().get(), "/VIDEO");
        video->subscribe();
    }

    std::vector<int64_t> delivered;
    std::vector<int64_t> held;
    // Source starts at 0 and takes 1, 2, 3 and so on, so every set is a real change; since the
    // clients get nothing but these lines, after change k each one waits for its k-th write.
    for (int change = 1; change <= kWarmUp + kFanOutChanges; ++change) {
        const int64_t before = nowNs();
        source->setValue(change);
        // Marks how long setValue held the changing thread, apart from delivery.
        const int64_t returned = nowNs();
        int64_t last = 0;
        for (auto& client : clients) {
            client->waitForWrites(static_cast<uint64_t>(change));
            // The latest write time across all clients marks the last line written.
            last = std::max(last, client->lastWriteNs.load());
        }
        if (change > kWarmUp) {
            delivered.push_back(last - before);
            held.push_back(returned - before);
        }
    }
    const Percentiles toAll = percentiles(delivered);
    const Percentiles onChanger = percentiles(held);
    std::printf("fan-out to %d clients: last line written p50 %8.1f us  p99 %8.1f us\n", kFanOutClients,
                toAll.p50, toAll.p99);
    std::printf("fan-out to %d clients: changing thread held p50 %8.1f us  p99 %8.1f us\n", kFanOutClients,
                onChanger.p50, onChanger.p99);

    // Unsubscribed before the clients are destroyed; the generator is a process-wide instance, so
    // it is also detached from this local coordinator before that coordinator is destroyed.
    for (auto& client : clients) {
        generator->removeClient(client.get());
    }
    clients.clear();
    coordinator.stop();
    generator->disableNotifications();
    generator->setMessageCoordinator(nullptr);
    ProtocolClient::setMessageCoordinator(nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    // Done before any thread exists, since threads started later inherit the calling thread's
    // signal mask.
    if (MessageCoordinator::blockSignals() != 0) {
        std::perror("blocking the coordinator's signals");
        return 1;
    }
    // A non-number reads as 0 and becomes 1.
    const int perClient = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5000;
    // Static, so the support and the clients' log outlive every run.
    static EchoSupport support;
    ProtocolSupportInterface::install(ProtocolType::Qx3, &support);
    static SilentLog clientLog;
    ProtocolClient::setLog(&clientLog);

    for (int clients : {1, 16, 48}) {
        roundTrips(clients, perClient);
    }
    fanOut();
    return 0;
}
