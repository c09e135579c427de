// Lateness of a 20 ms timer-service callback against its ideal schedule (first call + k x
// 20 ms), in microseconds. Usage: bench_TimerJitter [seconds] (default 5).
//
// A call that comes more than a period late serves every period due by then (the service
// does not make missed periods up): it is measured against the earliest of them, and the
// later calls against their own periods again, so one stall is counted once, not in every
// call after it. The same figures for a bare TimerFile waited on with a DescriptorSet show
// how much of the lateness is the host's own scheduling.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "Lock/Lock.hpp"
#include "Lock/ScopedLock.hpp"
#include "TimerService/DescriptorSet.hpp"
#include "TimerService/TimerFile.hpp"
#include "TimerService/TimerService.hpp"

namespace {

constexpr uint32_t kPeriodMs = 20;
constexpr int64_t kPeriodNs = static_cast<int64_t>(kPeriodMs) * 1000000;
// The first call is itself a little late; later calls may look early by that much.
constexpr int64_t kEarlyToleranceNs = 1000000;

int64_t nowNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

class Recorder : public TimerService::CallbackInterface {
public:
    explicit Recorder(size_t expected) { callsNs_.reserve(expected + 16); }

    void onTimer() override
    {
        const int64_t at = nowNs();
        ScopedLock hold(lock_);
        callsNs_.push_back(at);
    }

    std::vector<int64_t> calls()
    {
        ScopedLock hold(lock_);
        return callsNs_;
    }

private:
    Mutex lock_;
    std::vector<int64_t> callsNs_;
};

std::vector<int64_t> runService(int seconds)
{
    TimerService* service = TimerService::getInstance();
    Recorder recorder(static_cast<size_t>(seconds) * 1000 / kPeriodMs);
    // Registered before the start, so the first call does not wait out an idle select.
    if (service->addTimer(&recorder, kPeriodMs) != 0 || service->start() != 0) {
        std::fprintf(stderr, "cannot start the timer service\n");
        return {};
    }
    timespec left{seconds, 0};
    while (nanosleep(&left, &left) != 0) {
    }
    service->removeTimer(&recorder);
    service->stop();
    return recorder.calls();
}

std::vector<int64_t> runBareTimer(int seconds)
{
    std::vector<int64_t> calls;
    TimerFile timer;
    DescriptorSet set(1000);
    if (timer.create() != 0 || set.add(timer) != 0) {
        std::fprintf(stderr, "cannot create a timer\n");
        return calls;
    }
    timer.start(kPeriodMs, true);
    const int64_t end = nowNs() + static_cast<int64_t>(seconds) * 1000000000;
    while (nowNs() < end) {
        if (set.select() > 0 && set.isReady(timer)) {
            uint64_t expirations = 0;
            timer.readExpirations(&expirations);
            calls.push_back(nowNs());
        }
    }
    return calls;
}

double percentile(const std::vector<double>& sorted, double p)
{
    const size_t index = static_cast<size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(index, sorted.size() - 1)];
}

bool report(const char* label, const std::vector<int64_t>& calls)
{
    if (calls.size() < 2) {
        std::fprintf(stderr, "%s: too few calls (%zu)\n", label, calls.size());
        return false;
    }
    std::vector<double> latenessUs;
    latenessUs.reserve(calls.size() - 1);
    int64_t nextPeriod = 1; // k of the earliest period not served yet
    int64_t mergedPeriods = 0;
    for (size_t i = 1; i < calls.size(); ++i) {
        const int64_t sinceFirst = calls[i] - calls[0];
        int64_t lateness = sinceFirst - nextPeriod * kPeriodNs;
        // Far early means the call before was late by just under a period and served only
        // its own: give back the period it was thought to have merged.
        while (lateness < -kPeriodNs / 2 && mergedPeriods > 0) {
            --nextPeriod;
            --mergedPeriods;
            lateness += kPeriodNs;
        }
        latenessUs.push_back(static_cast<double>(lateness) / 1000.0);
        const int64_t due = (sinceFirst + kEarlyToleranceNs) / kPeriodNs;
        const int64_t served = std::max<int64_t>(1, due - nextPeriod + 1);
        mergedPeriods += served - 1;
        nextPeriod += served;
    }
    std::sort(latenessUs.begin(), latenessUs.end());
    std::printf(
        "%-13s %4zu calls, %3lld periods merged | lateness us: min %8.1f  p50 %8.1f  p99 %8.1f  max %8.1f\n",
        label, calls.size(), static_cast<long long>(mergedPeriods), latenessUs.front(),
        percentile(latenessUs, 0.50), percentile(latenessUs, 0.99), latenessUs.back());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::printf("TimerJitter: %u ms period for %d s each\n", kPeriodMs, seconds);
    const bool serviceOk = report("TimerService", runService(seconds));
    const bool bareOk = report("bare timerfd", runBareTimer(seconds));
    return serviceOk && bareOk ? 0 : 1;
}
