#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The clients of one storm pattern against ZR2S-core-sim and what they counted: answers that
// came as expected; refusals (connections refused or closed at once, error answers, answers that
// never came); clients cut off, where a pattern tells them apart (the daemon ended a connection
// that was still sending, or still owed answers); and the answers owed that never came.
class StormLoad {
public:
    // ports: the frame's inputs, which are as many as its outputs.
    explicit StormLoad(unsigned ports) : ports_(ports) {}
    ~StormLoad() { stop(); }
    StormLoad(const StormLoad&) = delete;
    StormLoad& operator=(const StormLoad&) = delete;

    unsigned ports() const { return ports_; }

    // Runs client on a thread of its own; it loops while running().
    void spawn(std::function<void()> client);
    bool running() const { return running_; }
    // Ends every client after its current exchange and joins them.
    void stop();

    void answered(uint64_t count = 1) { answers_ += count; }
    void refused(const std::string& what) { refusals_.add(what); }
    void cutOff(const std::string& what) { cutOffs_.add(what); }
    void lost(uint64_t answers) { lostAnswers_ += answers; }
    uint64_t answers() const { return answers_; }
    uint64_t refusals() const { return refusals_.count(); }
    uint64_t cutOffs() const { return cutOffs_.count(); }
    uint64_t lostAnswers() const { return lostAnswers_; }
    std::string firstRefusal() { return refusals_.first(); }
    std::string firstCutOff() { return cutOffs_.first(); }

    // A figure of the pattern's own, printed after the storm; a function is asked then.
    void addNote(const std::string& note);
    void addNote(std::function<std::string()> note);
    std::vector<std::string> notes();

private:
    // How often something went wrong, and what went wrong the first time.
    class Tally {
    public:
        void add(const std::string& what);
        uint64_t count() const { return count_; }
        std::string first();

    private:
        std::atomic<uint64_t> count_{0};
        std::mutex mutex_;
        std::string first_;
    };

    const unsigned ports_;
    std::atomic<bool> running_{true};
    std::atomic<uint64_t> answers_{0};
    std::atomic<uint64_t> lostAnswers_{0};
    Tally refusals_;
    Tally cutOffs_;
    std::mutex mutex_;
    std::vector<std::function<std::string()>> notes_;
    std::vector<std::thread> clients_;
};

// Shared by the patterns.

// One QX3 request on a fresh connection whose answer must begin with expected; "" or what went
// wrong.
std::string askQx3Expecting(const std::string& request, const std::string& expected);
// A client of port 6107 (plain, or WebSocket) that sends request(n) for n = 0, 1, ... as fast as
// each is answered, counting an answer that begins with expected as answered and any other as
// refused. A lost connection is counted as refused and made again.
void spawnQx3Client(StormLoad& load, bool webSocket, std::function<std::string(uint64_t)> request,
                    const std::string& expected);
// The request that switches a video input to an output, and its answer's start.
std::string videoSwitch(unsigned input, unsigned output);
extern const char* const videoSwitchAnswer;
