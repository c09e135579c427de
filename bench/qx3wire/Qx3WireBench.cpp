// Whole-path QX3 figures on loopback beside redis-server, the reference line-protocol server,
// measured in one run on the same machine:
// - GET round trip on one connection: QX3 'GET /A.B' (TCP server thread, coordinator, worker
//   "QX3-0", answer written by the coordinator) against redis 'GET key'; p50 and p99;
// - requests per second with 16 connections, each sending its next GET when the answer to the
//   last one has come.
// For the breakdown, a third line is the transport and the coordinator alone: the same TCP
// server thread, client, QX3 framer and coordinator on the debug port, with a fixed answer made
// by a worker of its own, so neither the QX3 parser nor the node tree is involved.
// Then what one connection can do to the others:
// - pipelined: one connection sends N GETs without waiting and reads the N answers; the time
//   per request for N = 1k, 10k and 100k (it should not grow with N);
// - a second connection's GET round trip (p50, p99, max) while the first pipelines GETs
//   without end, while it asks for big listings and never reads, and while it sends 50,000
//   GETs and never reads; for the last also the process's peak resident memory during the
//   burst and what is left once that connection has gone.
// The process moves into a network namespace of its own when it may (the real port 6107, and
// nothing listens on the host's interfaces); otherwise both servers use free ports. redis is
// started here with --save '' --appendonly no, and left out with a message when missing.
// Usage: bench_qx3wire [round trips] [seconds per throughput run] [neighbours]
// (defaults 20000, 3; "neighbours" runs only the pipelined and neighbour figures).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.hpp"
#include "Log/Log.hpp"
#include "MonotonicTimer/MonotonicTimer.hpp"
#include "NetworkNamespace.hpp"
#include "nodes/NodeStructure.hpp"
#include "nodes/PropertyText.hpp"
#include "nodes/Qx3Node.hpp"
#include "protocols/dispatch/MessageCoordinator.hpp"
#include "protocols/dispatch/NotificationGenerator.hpp"
#include "protocols/dispatch/ProtocolClient.hpp"
#include "protocols/dispatch/ProtocolMessage.hpp"
#include "protocols/dispatch/ProtocolSupportInterface.hpp"
#include "protocols/qx3/QX3CommandProcessor.hpp"
#include "protocols/qx3/Qx3CommandBuffer.hpp"
#include "protocols/qx3/Qx3Notification.hpp"
#include "protocols/qx3/Qx3ProtocolSupport.hpp"
#include "protocols/tcp/ProtocolPortMap.hpp"
#include "protocols/tcp/TcpProtocolClientAcceptor.hpp"
#include "protocols/tcp/TcpProtocolClientServerThread.hpp"

namespace {

constexpr int kConnections = 16;
constexpr int kWarmUp = 1000;
constexpr char kQx3Request[] = "GET /A.B\n";
constexpr char kQx3Answer[] = "pw /A.B=1\r\n";
constexpr char kRedisRequest[] = "*2\r\n$3\r\nGET\r\n$3\r\nkey\r\n";
constexpr char kRedisAnswer[] = "$1\r\n1\r\n";
// A listing of 40 values of 1900 characters: about 77 KB per answer.
constexpr char kBigRequest[] = "GET /BIG.*\n";
constexpr int kBigProperties = 40;
constexpr size_t kBigValueLength = 1900;
// No round trip of the neighbour figures waits longer than this.
constexpr int kNeighbourPatienceMs = 20000;

// Logging costs the daemon a datagram per line; here the lines are dropped.
class NullLog : public Log {
public:
    void log(int, const char*, uint32_t, const char*, ...) override {}
};

// A QX3 line answered with a fixed text.
class FixedAnswer : public ProtocolMessage {
public:
    FixedAnswer(const char* text, ProtocolClient* client) : ProtocolMessage(text, client) {}
    uint32_t execute() override
    {
        setText(kQx3Answer);
        return 1;
    }
};

class FixedAnswerProcessor : public CommandProcessor {
public:
    FixedAnswerProcessor() : CommandProcessor("DEBUG-0") {}
    ~FixedAnswerProcessor() override { stop(); }
    ProtocolType getProtocolType() const override { return ProtocolType::Debug; }

protected:
    void execute() override
    {
        if (ProtocolMessage* message = getCurrent()) {
            message->execute();
        }
    }
};

// QX3 lines on the debug port answered with a fixed text: the transport's and coordinator's share.
class FixedAnswers : public ProtocolSupportInterface {
public:
    CommandBufferInterface* createCommandBuffer(CommandHandlerInterface* handler) override
    {
        return new Qx3CommandBuffer(handler);
    }
    ProtocolClientData* createClientData(ProtocolClient*) override { return nullptr; }
    ProtocolMessage* createMessage(const char* text, ProtocolClient* client) override
    {
        return new FixedAnswer(text, client);
    }
    CommandProcessor* createProcessor() override { return new FixedAnswerProcessor(); }
};

int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int connectTo(uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        return -1;
    }
    const int noDelay = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof(noDelay));
    return fd;
}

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

// One request and its whole known answer; false when the connection failed or the answer
// differs.
bool roundTrip(int fd, const char* request, size_t requestLength, const char* answer, size_t answerLength)
{
    if (send(fd, request, requestLength, MSG_NOSIGNAL) != static_cast<ssize_t>(requestLength)) {
        return false;
    }
    char buffer[256];
    size_t got = 0;
    while (got < answerLength) {
        const ssize_t n = recv(fd, buffer + got, answerLength - got, 0);
        if (n <= 0) {
            return false;
        }
        got += static_cast<size_t>(n);
    }
    return std::memcmp(buffer, answer, answerLength) == 0;
}

struct Protocol {
    const char* name;
    uint16_t port;
    const char* request;
    const char* answer;

    bool exchange(int fd) const
    {
        return roundTrip(fd, request, std::strlen(request), answer, std::strlen(answer));
    }
};

struct Latency {
    bool ok = false;
    double p50Us = 0;
    double p99Us = 0;
};

Latency measureLatency(const Protocol& protocol, int roundTrips)
{
    Latency result;
    const int fd = connectTo(protocol.port);
    if (fd < 0) {
        return result;
    }
    std::vector<int64_t> samples;
    samples.reserve(static_cast<size_t>(roundTrips));
    bool ok = true;
    for (int i = 0; i < kWarmUp + roundTrips && ok; ++i) {
        const int64_t start = nowNs();
        ok = protocol.exchange(fd);
        if (i >= kWarmUp) {
            samples.push_back(nowNs() - start);
        }
    }
    close(fd);
    if (!ok || samples.empty()) {
        return result;
    }
    std::sort(samples.begin(), samples.end());
    result.ok = true;
    result.p50Us = samples[samples.size() / 2] / 1000.0;
    result.p99Us = samples[samples.size() * 99 / 100] / 1000.0;
    return result;
}

// Requests per second of kConnections clients running closed loops for the given time; 0 on a
// failure.
double measureThroughput(const Protocol& protocol, int seconds)
{
    std::vector<int> fds;
    for (int i = 0; i < kConnections; ++i) {
        const int fd = connectTo(protocol.port);
        if (fd < 0 || !protocol.exchange(fd)) {
            for (int open : fds) {
                close(open);
            }
            if (fd >= 0) {
                close(fd);
            }
            return 0;
        }
        fds.push_back(fd);
    }
    std::atomic<bool> go{false};
    std::atomic<bool> stop{false};
    std::atomic<bool> failed{false};
    std::atomic<long> done{0};
    std::vector<std::thread> clients;
    for (int fd : fds) {
        clients.emplace_back([&, fd] {
            while (!go) {
                std::this_thread::yield();
            }
            long mine = 0;
            while (!stop) {
                if (!protocol.exchange(fd)) {
                    failed = true;
                    break;
                }
                ++mine;
            }
            done += mine;
        });
    }
    const int64_t start = nowNs();
    go = true;
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    stop = true;
    for (std::thread& client : clients) {
        client.join();
    }
    const double elapsed = (nowNs() - start) / 1e9;
    for (int fd : fds) {
        close(fd);
    }
    return failed ? 0 : static_cast<double>(done.load()) / elapsed;
}

bool sendAll(int fd, const char* bytes, size_t length)
{
    while (length > 0) {
        const ssize_t n = send(fd, bytes, length, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        bytes += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

void setReceiveTimeout(int fd, int milliseconds)
{
    timeval limit{milliseconds / 1000, (milliseconds % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
}

// count copies of the request in one string.
std::string repeated(const char* request, int count)
{
    std::string batch;
    batch.reserve(std::strlen(request) * static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        batch += request;
    }
    return batch;
}

// One connection sends count GETs without waiting while it reads their answers; the
// nanoseconds per request from the first byte sent to the last answer byte read, or -1.
double pipelinedNsPerRequest(uint16_t port, int count)
{
    const int fd = connectTo(port);
    if (fd < 0) {
        return -1;
    }
    setReceiveTimeout(fd, kNeighbourPatienceMs);
    const std::string requests = repeated(kQx3Request, count);
    const size_t expected = std::strlen(kQx3Answer) * static_cast<size_t>(count);
    const int64_t start = nowNs();
    std::thread writer([&] { sendAll(fd, requests.data(), requests.size()); });
    std::vector<char> buffer(1 << 16);
    size_t got = 0;
    while (got < expected) {
        const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    const int64_t elapsed = nowNs() - start;
    shutdown(fd, SHUT_RDWR);
    writer.join();
    close(fd);
    return got == expected ? static_cast<double>(elapsed) / count : -1;
}

struct NeighbourLatency {
    int samples = 0;
    int failures = 0; // round trips without their answer within the patience
    double p50Us = 0;
    double p99Us = 0;
    double maxUs = 0;
};

// A second connection's GET round trips while `busy` holds.
NeighbourLatency measureNeighbour(uint16_t port, const std::atomic<bool>& busy)
{
    NeighbourLatency result;
    const int fd = connectTo(port);
    if (fd < 0) {
        result.failures = 1;
        return result;
    }
    setReceiveTimeout(fd, kNeighbourPatienceMs);
    std::vector<int64_t> samples;
    while (busy) {
        const int64_t start = nowNs();
        const bool ok =
            roundTrip(fd, kQx3Request, std::strlen(kQx3Request), kQx3Answer, std::strlen(kQx3Answer));
        samples.push_back(nowNs() - start);
        if (!ok) {
            ++result.failures;
            break; // the connection is out of step now
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    close(fd);
    if (!samples.empty()) {
        std::sort(samples.begin(), samples.end());
        result.samples = static_cast<int>(samples.size());
        result.p50Us = samples[samples.size() / 2] / 1000.0;
        result.p99Us = samples[samples.size() * 99 / 100] / 1000.0;
        result.maxUs = samples.back() / 1000.0;
    }
    return result;
}

void printNeighbour(const char* beside, const NeighbourLatency& latency)
{
    std::printf("second connection beside %-34s %5d GETs: p50 %8.1f us  p99 %8.1f us  max %9.1f us%s\n",
                beside, latency.samples, latency.p50Us, latency.p99Us, latency.maxUs,
                latency.failures > 0 ? "  (an answer did not come)" : "");
}

// A connection that pipelines GETs without end and reads every answer.
NeighbourLatency besidePipelining(uint16_t port, int milliseconds)
{
    const int fd = connectTo(port);
    if (fd < 0) {
        return NeighbourLatency{0, 1};
    }
    std::atomic<bool> running{true};
    const std::string batch = repeated(kQx3Request, 1000);
    std::thread writer([&] {
        while (running && sendAll(fd, batch.data(), batch.size())) {
        }
    });
    std::thread reader([&] {
        std::vector<char> buffer(1 << 16);
        while (recv(fd, buffer.data(), buffer.size(), 0) > 0) {
        }
    });
    std::atomic<bool> busy{true};
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        busy = false;
    });
    const NeighbourLatency latency = measureNeighbour(port, busy);
    stopper.join();
    running = false;
    shutdown(fd, SHUT_RDWR);
    writer.join();
    reader.join();
    close(fd);
    return latency;
}

// A connection that sends `count` copies of a request and never reads; measured while it sends
// and for `afterMs` more. Peak resident memory sampled meanwhile; what stays once the
// connection has gone and a GET of the second connection went through.
struct NonReaderFigures {
    NeighbourLatency latency;
    long baseKiB = 0;
    long peakKiB = 0;
    long afterKiB = 0;
};

NonReaderFigures besideNonReader(uint16_t port, const char* request, int count, int afterMs)
{
    NonReaderFigures figures;
    figures.baseKiB = residentKiB();
    const int fd = connectTo(port);
    if (fd < 0) {
        figures.latency.failures = 1;
        return figures;
    }
    std::atomic<bool> sampling{true};
    std::atomic<long> peak{figures.baseKiB};
    std::thread sampler([&] {
        while (sampling) {
            peak = std::max(peak.load(), residentKiB());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    std::atomic<bool> busy{true};
    const std::string requests = repeated(request, count);
    std::thread writer([&] {
        // Blocks once the server stops reading; the shutdown below ends it.
        sendAll(fd, requests.data(), requests.size());
        std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
        busy = false;
    });
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(afterMs + 5000));
        busy = false;
    });
    figures.latency = measureNeighbour(port, busy);
    busy = false;
    shutdown(fd, SHUT_RDWR);
    writer.join();
    stopper.join();
    close(fd);
    // Served after the non-reader's queue: by then its requests are gone.
    const int check = connectTo(port);
    if (check >= 0) {
        setReceiveTimeout(check, 60000);
        roundTrip(check, kQx3Request, std::strlen(kQx3Request), kQx3Answer, std::strlen(kQx3Answer));
        close(check);
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    sampling = false;
    sampler.join();
    figures.peakKiB = peak;
    figures.afterKiB = residentKiB();
    return figures;
}

void runNeighbourFigures(uint16_t port)
{
    // The neighbours first: each case must find the server idle, and a pipelined run that does
    // not finish leaves it busy.
    printNeighbour("a pipelining connection", besidePipelining(port, 2000));
    const NonReaderFigures big = besideNonReader(port, kBigRequest, 2000, 1000);
    printNeighbour("one asking listings, never reading", big.latency);
    const NonReaderFigures burst = besideNonReader(port, kQx3Request, 50000, 1000);
    printNeighbour("50,000 GETs, never reading", burst.latency);
    std::printf(
        "50,000 GETs never read: resident memory %ld KiB before, peak %ld KiB, %ld KiB after it left\n",
        burst.baseKiB, burst.peakKiB, burst.afterKiB);
    for (int count : {1000, 10000, 100000}) {
        const double ns = pipelinedNsPerRequest(port, count);
        if (ns < 0) {
            std::printf("pipelined %6d GETs on one connection: FAILED (no answer for %d ms)\n", count,
                        kNeighbourPatienceMs);
        } else {
            std::printf("pipelined %6d GETs on one connection: %8.2f us per request, %8.1f ms in all\n",
                        count, ns / 1000.0, ns * count / 1e6);
        }
        std::fflush(stdout);
    }
}

std::string findProgram(const char* name)
{
    const char* path = std::getenv("PATH");
    std::string directories = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= directories.size()) {
        const size_t end = std::min(directories.find(':', start), directories.size());
        const std::string candidate = directories.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return "";
}

// redis-server in the foreground on 127.0.0.1:port without persistence; its pid, or -1.
pid_t startRedis(const std::string& program, uint16_t port, const std::string& directory)
{
    const std::string portText = std::to_string(port);
    const std::string logFile = directory + "/redis.log";
    const pid_t child = fork();
    if (child != 0) {
        return child;
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const char* arguments[] = {program.c_str(),
                               "--port",
                               portText.c_str(),
                               "--bind",
                               "127.0.0.1",
                               "--save",
                               "",
                               "--appendonly",
                               "no",
                               "--daemonize",
                               "no",
                               "--dir",
                               directory.c_str(),
                               "--loglevel",
                               "warning",
                               "--logfile",
                               logFile.c_str(),
                               nullptr};
    execv(program.c_str(), const_cast<char* const*>(arguments));
    _exit(127);
}

bool redisReady(uint16_t port)
{
    for (int attempt = 0; attempt < 500; ++attempt) {
        const int fd = connectTo(port);
        if (fd >= 0) {
            static const char set[] = "*3\r\n$3\r\nSET\r\n$3\r\nkey\r\n$1\r\n1\r\n";
            const bool ok = roundTrip(fd, set, sizeof(set) - 1, "+OK\r\n", 5);
            close(fd);
            if (ok) {
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The QX3 server of the daemon on a one-property tree.
class Qx3Server {
public:
    Qx3Server(uint16_t port, uint16_t transportPort)
        : root_(std::make_shared<Qx3Node>("")), a_(std::make_shared<Qx3Node>("A")), acceptor_(&log_),
          transportAcceptor_(&log_), server_(&log_), coordinator_(&log_, MonotonicTimer::getInstance()),
          port_(port), transportPort_(transportPort)
    {
        a_->addProperty(std::make_shared<PropertyText>("B", "1", 2047));
        root_->addChild(a_);
        auto big = std::make_shared<Qx3Node>("BIG");
        for (int i = 0; i < kBigProperties; ++i) {
            char name[8];
            std::snprintf(name, sizeof(name), "P%02d", i);
            big->addProperty(std::make_shared<PropertyText>(
                name, std::string(kBigValueLength, static_cast<char>('a' + i % 26)).c_str(), 2047));
        }
        root_->addChild(big);
        NodeStructure::getInstance().setRootNode(root_.get());
        Qx3ProtocolSupport::install();
        ProtocolSupportInterface::install(ProtocolType::Debug, &immediate_);
        NotificationGenerator* generator = NotificationGenerator::getInstance();
        generator->registerFormatter(ProtocolType::Qx3, formatQx3Notification);
        coordinator_.addProcessor(new QX3CommandProcessor());
        coordinator_.addProcessor(immediate_.createProcessor());
        ProtocolClient::setMessageCoordinator(&coordinator_);
        ProtocolClient::setLog(&log_);
        generator->setMessageCoordinator(&coordinator_);
        generator->enableNotifications();
        ProtocolPortTable table;
        table.qx3Port = port;
        table.debugPort = transportPort;
        ProtocolPortMap::getInstance().setPortTable(table);
        ProtocolPortMap::getInstance().rebuildFromTable();
    }

    bool start()
    {
        return coordinator_.start() == 0 && acceptor_.listen(port_, nullptr) == 0 &&
               server_.addListener(&acceptor_, kConnections) == 0 &&
               transportAcceptor_.listen(transportPort_, nullptr) == 0 &&
               server_.addListener(&transportAcceptor_, 1) == 0 && server_.start() == 0;
    }

    // The process ends right after: the threads are stopped, the rest goes with it.
    void stop()
    {
        server_.stop();
        server_.removeListener(&acceptor_);
        server_.removeListener(&transportAcceptor_);
        coordinator_.stop();
    }

private:
    NullLog log_;
    FixedAnswers immediate_;
    std::shared_ptr<Qx3Node> root_;
    std::shared_ptr<Qx3Node> a_;
    TcpProtocolClientAcceptor acceptor_;
    TcpProtocolClientAcceptor transportAcceptor_;
    TcpProtocolClientServerThread server_;
    MessageCoordinator coordinator_;
    uint16_t port_;
    uint16_t transportPort_;
};

void printLatency(const char* name, const Latency& latency, int roundTrips)
{
    if (latency.ok) {
        std::printf("%-9s GET round trip, 1 connection, %d requests: p50 %7.1f us   p99 %7.1f us\n", name,
                    roundTrips, latency.p50Us, latency.p99Us);
    } else {
        std::printf("%-9s GET round trip: FAILED\n", name);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const int roundTrips = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;
    const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const bool neighboursOnly = argc > 3 && std::strcmp(argv[3], "neighbours") == 0;

    // Before any thread: a network of our own, if we may.
    const NamespaceEntry network = enterFreshNetworkNamespace();
    const bool isolated = network.entered;
    if (MessageCoordinator::blockSignals() != 0) {
        std::perror("blocking the coordinator's signals");
        return 1;
    }
    signal(SIGPIPE, SIG_IGN);
    char rootTemplate[] = "/tmp/qx3wire.XXXXXX";
    const char* root = mkdtemp(rootTemplate);
    if (root == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    // Every path the daemon's code opens stays under this throw-away root.
    setenv("ZR2S_ROOT", root, 1);

    const uint16_t qx3Port = isolated ? 6107 : freePort();
    const uint16_t redisPort = isolated ? 6379 : freePort();
    const uint16_t transportPort = isolated ? 6666 : freePort();
    std::printf("QX3 wire benchmark: %s, QX3 on %u, redis on %u\n",
                isolated ? "own network namespace" : ("host loopback (" + network.error + ")").c_str(),
                qx3Port, redisPort);

    Qx3Server qx3(qx3Port, transportPort);
    if (!qx3.start()) {
        std::fprintf(stderr, "the QX3 server did not start\n");
        return 1;
    }
    if (neighboursOnly) {
        runNeighbourFigures(qx3Port);
        qx3.stop();
        std::string cleanup = std::string("rm -rf ") + root;
        return std::system(cleanup.c_str()) == 0 ? 0 : 1;
    }
    const std::string redisProgram = findProgram("redis-server");
    pid_t redis = -1;
    if (redisProgram.empty()) {
        std::printf(
            "redis-server not found: the redis reference is left out (install the redis-server package)\n");
    } else {
        redis = startRedis(redisProgram, redisPort, root);
        if (redis < 0 || !redisReady(redisPort)) {
            std::printf("redis-server did not start: the redis reference is left out\n");
        }
    }

    const Protocol qx3Protocol{"QX3", qx3Port, kQx3Request, kQx3Answer};
    const Protocol redisProtocol{"redis", redisPort, kRedisRequest, kRedisAnswer};
    const bool withRedis = redis > 0 && redisReady(redisPort);

    const Latency qx3Latency = measureLatency(qx3Protocol, roundTrips);
    printLatency("QX3", qx3Latency, roundTrips);
    const Protocol transportProtocol{"transport", transportPort, kQx3Request, kQx3Answer};
    const Latency transportLatency = measureLatency(transportProtocol, roundTrips);
    printLatency("transport", transportLatency, roundTrips);
    Latency redisLatency;
    if (withRedis) {
        redisLatency = measureLatency(redisProtocol, roundTrips);
        printLatency("redis", redisLatency, roundTrips);
        if (qx3Latency.ok && redisLatency.ok) {
            std::printf("QX3/redis round trip: p50 %.2fx   p99 %.2fx   (goal: p50 within 1.3x)\n",
                        qx3Latency.p50Us / redisLatency.p50Us, qx3Latency.p99Us / redisLatency.p99Us);
        }
        if (transportLatency.ok && redisLatency.ok) {
            std::printf("transport/redis round trip: p50 %.2fx   p99 %.2fx\n",
                        transportLatency.p50Us / redisLatency.p50Us,
                        transportLatency.p99Us / redisLatency.p99Us);
        }
    }

    runNeighbourFigures(qx3Port);

    const double qx3Rate = measureThroughput(qx3Protocol, seconds);
    std::printf("QX3       %d connections, %d s: %10.0f requests/s\n", kConnections, seconds, qx3Rate);
    if (withRedis) {
        const double redisRate = measureThroughput(redisProtocol, seconds);
        std::printf("redis     %d connections, %d s: %10.0f requests/s\n", kConnections, seconds, redisRate);
        if (redisRate > 0) {
            std::printf("QX3/redis throughput: %.2fx\n", qx3Rate / redisRate);
        }
    }

    if (redis > 0) {
        kill(redis, SIGTERM);
        waitpid(redis, nullptr, 0);
    }
    qx3.stop();
    std::string cleanup = std::string("rm -rf ") + root;
    if (std::system(cleanup.c_str()) != 0) {
        std::fprintf(stderr, "could not remove %s\n", root);
    }
    return qx3Latency.ok ? 0 : 1;
}
