// The crosspoint chip adapters over the simulated chassis, as the VIDEO engine drives them: one
// connect per changed output and one commit per batch. Per frame and batch size (medians over
// the rounds, times in microseconds):
//   msgs, min  SPI messages the chips' wire carried against the fewest the chips need (M21x48:
//              each lane write and its companion byte, plus a page select and its companion
//              byte per chip whose page register is not on the switch page; ADN4612: per chip
//              and output a verified read-modify-write of the transmitter enable and one of the
//              switch map, three messages each); >min# counts the rounds above the fewest
//   ioctls     every request the batch made: SPI set-up and messages, multiplexer selections,
//              update line levels
//   mux/min    multiplexer channel changes against one per chip the batch touches
//   batch      the batch's time; settle, the multiplexer's pauses in it; bare, as many bare SPI
//              message requests through the sim, timed right after it; ratio, batch / bare;
//              -waits, the same without the pauses and the latch pulse
// "after poll" runs the adapter's poll tick before each batch, as the 100 ms timer does between
// batches a user makes; "back to back" does not. Then the update line's low time over every
// commit (and a run of empty commits) against what each chip family needs, and the spread of
// the multiplexer's pause.
//
// Usage: bench_xpchips [rounds] (default 100 rounds per batch size and mode).

#include <fcntl.h>
#include <linux/spi/spidev.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Bus/LinuxSpiBus.hpp"
#include "DeviceRouter.hpp"
#include "Gpio/GpioBusPin.hpp"
#include "Log/Log.hpp"
#include "SimAdn4612Chips.hpp"
#include "SimChassisDevices.hpp"
#include "SimM21x48Chips.hpp"
#include "System/SystemCalls.hpp"
#include "TimerService/TimerService.hpp"
#include "app/EzrGpio.hpp"
#include "app/SpiMultiplexerDevice.hpp"
#include "crosspoint/CrosspointHardwareInterface.hpp"
#include "crosspoint/adapters/EzrCrosspointAdn4612.hpp"
#include "crosspoint/adapters/EzrCrosspointM21x48.hpp"
#include "hardware/FrameDescriptor.hpp"
#include "hardware/adn4612/Adn4612Crosspoint.hpp"
#include "hardware/adn4612/Adn4612Driver.hpp"
#include "hardware/adn4612/Adn4612SpiRegisterAccess.hpp"
#include "hardware/m21x48/M21x48Crosspoint.hpp"
#include "hardware/m21x48/M21x48Driver.hpp"
#include "nodes/Qx3Node.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned UpdateLine = 5;
constexpr unsigned EmptyCommits = 2000;
constexpr unsigned SettleMicroseconds = 100;
// One verified read-modify-write: the read, the write and the read-back.
constexpr unsigned VerifiedRmwMessages = 3;
// Per chip and output: the transmitter enable and the switch map entry.
constexpr unsigned AdnRmwsPerChip = 2;

double microsecondsOf(Clock::duration duration)
{
    return std::chrono::duration<double, std::micro>(duration).count();
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto index = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

// Counts what the adapters log and keeps the first line: a batch that logs went wrong.
class CountingLog : public Log {
public:
    [[gnu::format(printf, 5, 6)]] void log(int, const char*, uint32_t, const char* format, ...) override
    {
        if (lines_++ == 0) {
            va_list arguments;
            va_start(arguments, format);
            std::vsnprintf(first_, sizeof(first_), format, arguments);
            va_end(arguments);
        }
    }
    unsigned lines() const { return lines_; }
    const char* first() const { return first_; }
    void clear()
    {
        lines_ = 0;
        first_[0] = '\0';
    }

private:
    unsigned lines_ = 0;
    char first_[256] = {};
};

// The bench calls the adapter's tick itself, between batches.
class IdleTimers : public TimerService {
public:
    int addTimer(CallbackInterface*, uint32_t) override { return 0; }
    void removeTimer(CallbackInterface*) override {}
};

// The real multiplexer, timing each settling pause after a channel change.
class TimedMultiplexer : public SpiMultiplexerDevice {
public:
    using SpiMultiplexerDevice::SpiMultiplexerDevice;

    std::vector<double> settleUs;

protected:
    void settle() override
    {
        const Clock::time_point start = Clock::now();
        SpiMultiplexerDevice::settle();
        settleUs.push_back(microsecondsOf(Clock::now() - start));
    }
};

// What one batch cost.
struct BatchSample {
    unsigned messages = 0;
    unsigned minimum = 0;
    unsigned ioctls = 0;
    unsigned selections = 0;
    // One channel change per chip the batch touches, were its writes grouped by chip.
    unsigned fewestSelections = 0;
    double batchUs = 0;
    double settleUs = 0;
    double latchUs = 0;
    double bareUs = 0;
};

// One frame's chips as models behind the simulated controllers, multiplexer and update line,
// and its adapter over the real bus, multiplexer and GPIO classes.
class Rig {
public:
    explicit Rig(const FrameDescriptor& frame) : frame_(frame)
    {
        devices.registerPaths();
        if (spiA.open("/dev/spidev1.0") != 0 || spiB.open("/dev/spidev1.1") != 0 ||
            multiplexer.open("/dev/spimux") != 0) {
            std::fprintf(stderr, "simulated SPI devices did not open\n");
            std::exit(1);
        }
        gpio = std::make_unique<EzrGpio>(&log);
        updateLine = std::make_unique<GpioBusPin>(gpio.get(), UpdateLine);
    }
    virtual ~Rig()
    {
        for (int fd : bareFds_) {
            if (fd >= 0) {
                sys().close(fd);
            }
        }
        adapter.reset();
        devices.unregisterPaths();
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    virtual const char* chipName() const = 0;
    // The fewest messages and channel changes the batch's outputs need, given the chips'
    // state before it.
    virtual void fillMinimum(const std::vector<uint32_t>& outputs, BatchSample& sample) = 0;

    bool configure()
    {
        if (!adapter->configure() || adapter->getHardwareInterface() == nullptr) {
            std::fprintf(stderr, "row %u: the adapter did not configure (%s)\n", frameTableRowOf(&frame_),
                         log.first());
            return false;
        }
        // The chip detection lines are not a batch's.
        log.clear();
        for (int controller = 0; controller < 2; ++controller) {
            bareFds_[controller] = sys().open(SimChassisDevices::spiPaths[controller], O_RDWR, 0);
            if (bareFds_[controller] < 0) {
                return false;
            }
        }
        return true;
    }

    CrosspointHardwareInterface& hardware() { return *adapter->getHardwareInterface(); }
    const FrameDescriptor& frame() const { return frame_; }

    // round shifts every output's input by one, so each batch changes all its outputs.
    BatchSample runBatch(const std::vector<uint32_t>& outputs, unsigned round, bool afterPoll)
    {
        if (afterPoll) {
            adapter->onTimer();
        }
        devices.routing->clearMessages();
        devices.spi[0]->clearRecords();
        devices.spi[1]->clearRecords();
        devices.gpio->clearHistory();
        const uint64_t selectionsBefore = devices.multiplexer->selectionCount();
        const size_t settlesBefore = multiplexer.settleUs.size();
        BatchSample sample;
        fillMinimum(outputs, sample);

        CrosspointHardwareInterface& chips = hardware();
        const uint32_t inputs = chips.getInputCount();
        const Clock::time_point start = Clock::now();
        for (uint32_t output : outputs) {
            chips.connect((output - 1 + round) % inputs + 1, output);
        }
        chips.commit();
        sample.batchUs = microsecondsOf(Clock::now() - start);
        for (size_t i = settlesBefore; i < multiplexer.settleUs.size(); ++i) {
            sample.settleUs += multiplexer.settleUs[i];
        }

        sample.messages = static_cast<unsigned>(devices.routing->messages().size());
        sample.selections = static_cast<unsigned>(devices.multiplexer->selectionCount() - selectionsBefore);
        const std::vector<GpioLevelRecord> levels = devices.gpio->history();
        sample.ioctls = devices.spi[0]->ioctlCount() + devices.spi[1]->ioctlCount() + sample.selections +
                        static_cast<unsigned>(levels.size());
        const size_t latchesBefore = latchLowUs_.size();
        collectLatches(levels);
        for (size_t i = latchesBefore; i < latchLowUs_.size(); ++i) {
            sample.latchUs += latchLowUs_[i];
        }
        sample.bareUs = timeBareMessages(sample.ioctls);
        return sample;
    }

    // Commits with nothing changed: the latch alone.
    void runEmptyCommits(unsigned count)
    {
        for (unsigned i = 0; i < count; ++i) {
            devices.gpio->clearHistory();
            hardware().commit();
            collectLatches(devices.gpio->history());
        }
    }

    const std::vector<double>& latchLowUs() const { return latchLowUs_; }
    // Messages the chips refused for their mode, clock or framing.
    virtual unsigned wireErrors() { return 0; }

    CountingLog log;
    SimChassisDevices devices{"/nonexistent"};
    LinuxSpiBus spiA;
    LinuxSpiBus spiB;
    TimedMultiplexer multiplexer{&log};
    std::unique_ptr<EzrGpio> gpio;
    std::unique_ptr<GpioBusPin> updateLine;
    Qx3Node hsmb{"HSMB"};
    IdleTimers timers;
    std::unique_ptr<EzrCrosspoint> adapter;

protected:
    // One three-byte message per request, on the primary controller at the channel the adapter
    // left selected; a read of a register, so no chip changes.
    virtual void bareMessage(uint8_t (&tx)[3]) const = 0;
    // Every other bare request is the companion's byte, as on the chips' own wire.
    virtual bool bareWithCompanion() const { return false; }

private:
    void collectLatches(const std::vector<GpioLevelRecord>& levels)
    {
        bool low = false;
        std::chrono::nanoseconds fell{};
        for (const GpioLevelRecord& record : levels) {
            if (record.line != UpdateLine) {
                continue;
            }
            if (!record.level) {
                low = true;
                fell = record.at;
            } else if (low) {
                low = false;
                latchLowUs_.push_back(std::chrono::duration<double, std::micro>(record.at - fell).count());
            }
        }
    }

    double timeBareMessages(unsigned count)
    {
        uint8_t tx[3] = {};
        bareMessage(tx);
        uint8_t rx[3] = {};
        spi_ioc_transfer transfers[2] = {};
        for (unsigned controller = 0; controller < 2; ++controller) {
            spi_ioc_transfer& transfer = transfers[controller];
            transfer.tx_buf = reinterpret_cast<uintptr_t>(tx);
            transfer.rx_buf = reinterpret_cast<uintptr_t>(rx);
            transfer.len = controller == 0 ? sizeof(tx) : 1;
            transfer.speed_hz = 1000000;
            transfer.bits_per_word = 8;
        }
        const unsigned step = bareWithCompanion() ? 1 : 0;
        // Never leave a primary message without its companion byte.
        count += count & step;
        const Clock::time_point start = Clock::now();
        for (unsigned i = 0; i < count; ++i) {
            const unsigned controller = i & step;
            if (sys().ioctl(bareFds_[controller], SPI_IOC_MESSAGE(1), &transfers[controller]) < 0) {
                std::fprintf(stderr, "a bare message failed\n");
                std::exit(1);
            }
        }
        return microsecondsOf(Clock::now() - start);
    }

    const FrameDescriptor& frame_;
    int bareFds_[2] = {-1, -1};
    std::vector<double> latchLowUs_;
};

class M21x48Rig : public Rig {
public:
    explicit M21x48Rig(const FrameDescriptor& frame) : Rig(frame), chips_(frame)
    {
        chips_.attach(*devices.routing, *devices.gpio);
        adapter = std::make_unique<EzrCrosspointM21x48>(&spiA, &spiB, &multiplexer, updateLine.get(), &hsmb,
                                                        timers, &log);
    }
    // The adapter goes before the chips it talks to.
    ~M21x48Rig() override { adapter.reset(); }

    unsigned wireErrors() override
    {
        unsigned errors = 0;
        for (size_t chip = 0; chip < chips_.size(); ++chip) {
            errors += chips_.chip(chip).protocolErrors();
        }
        return errors;
    }

    const char* chipName() const override
    {
        return SimM21x48Chips::kindFor(frame()) == M21x48Model::Kind::M21048 ? "M21048" : "M21148";
    }

    void fillMinimum(const std::vector<uint32_t>& outputs, BatchSample& sample) override
    {
        unsigned messages = 0;
        std::set<uint8_t> touched;
        for (uint32_t output : outputs) {
            const CrosspointPortMapping lanes = frame().translateOutputPort(static_cast<uint8_t>(output - 1));
            for (const CrosspointPortMapping::Connection& lane : lanes.connections) {
                if (lane.chip < chips_.size()) {
                    messages += 2;
                    touched.insert(lane.chip);
                }
            }
        }
        for (uint8_t chip : touched) {
            messages += chips_.chip(chip).currentPage() != M21x48Driver::SwitchConfig1Page ? 2 : 0;
        }
        sample.minimum = messages;
        sample.fewestSelections = static_cast<unsigned>(touched.size());
    }

protected:
    void bareMessage(uint8_t (&tx)[3]) const override
    {
        // Read the chip code register.
        tx[0] = 0xC0;
        tx[1] = static_cast<uint8_t>(M21x48Driver::ChipCodeRegister << 6);
        tx[2] = 0;
    }
    bool bareWithCompanion() const override { return true; }

private:
    SimM21x48Chips chips_;
};

class Adn4612Rig : public Rig {
public:
    explicit Adn4612Rig(const FrameDescriptor& frame) : Rig(frame)
    {
        chips_.attach(*devices.routing, *devices.gpio);
        adapter = std::make_unique<EzrCrosspointAdn4612>(&spiA, &multiplexer, updateLine.get(), &hsmb, timers,
                                                         &log);
    }
    ~Adn4612Rig() override { adapter.reset(); }

    const char* chipName() const override { return "ADN4612 x4"; }

    void fillMinimum(const std::vector<uint32_t>& outputs, BatchSample& sample) override
    {
        sample.minimum = static_cast<unsigned>(outputs.size()) * Adn4612Crosspoint::chipCount *
                         AdnRmwsPerChip * VerifiedRmwMessages;
        sample.fewestSelections = Adn4612Crosspoint::chipCount;
    }

protected:
    void bareMessage(uint8_t (&tx)[3]) const override
    {
        // Read the low receiver bank's status.
        tx[0] = Adn4612SpiRegisterAccess::readCommand;
        tx[1] = Adn4612Driver::regReceiverBankLow + Adn4612Driver::bankStatus;
        tx[2] = 0;
    }

private:
    SimAdn4612Chips chips_;
};

std::unique_ptr<Rig> makeRig(unsigned row)
{
    const FrameDescriptor* frame = frameDescriptorOfRow(row);
    if (frame == nullptr || selectFrameDescriptor(frame->partNumber) != 0) {
        std::fprintf(stderr, "row %u: no frame\n", row);
        return nullptr;
    }
    frame = currentFrameDescriptor();
    std::unique_ptr<Rig> rig;
    if (frame->crosspointChipType() == 1) {
        rig = std::make_unique<M21x48Rig>(*frame);
    } else {
        rig = std::make_unique<Adn4612Rig>(*frame);
    }
    return rig->configure() ? std::move(rig) : nullptr;
}

// size outputs spread over the frame, so a small batch still reaches several chips.
std::vector<uint32_t> batchOutputs(uint32_t outputCount, uint32_t size)
{
    std::vector<uint32_t> outputs;
    for (uint32_t k = 0; k < size; ++k) {
        outputs.push_back(k * outputCount / size + 1);
    }
    return outputs;
}

double median(const std::vector<BatchSample>& samples, double BatchSample::*field)
{
    std::vector<double> values;
    for (const BatchSample& sample : samples) {
        values.push_back(sample.*field);
    }
    return percentile(values, 0.5);
}

unsigned medianCount(const std::vector<BatchSample>& samples, unsigned BatchSample::*field)
{
    std::vector<double> values;
    for (const BatchSample& sample : samples) {
        values.push_back(sample.*field);
    }
    return static_cast<unsigned>(percentile(values, 0.5));
}

struct LatchRow {
    unsigned row;
    const char* chips;
    std::vector<double> lowUs;
    double targetUs;
};

struct Figures {
    std::vector<LatchRow> latches;
    std::vector<double> settleUs;
};

bool benchRow(unsigned row, unsigned rounds, Figures& figures)
{
    std::unique_ptr<Rig> rig = makeRig(row);
    if (!rig) {
        return false;
    }
    const uint32_t outputCount = rig->hardware().getOutputCount();
    std::vector<uint32_t> sizes = {1, 8, outputCount};
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    bool clean = true;
    unsigned round = 0;
    for (uint32_t size : sizes) {
        const std::vector<uint32_t> outputs = batchOutputs(outputCount, std::min(size, outputCount));
        for (const bool afterPoll : {false, true}) {
            std::vector<BatchSample> samples;
            unsigned overMinimum = 0;
            for (unsigned r = 0; r < rounds; ++r) {
                samples.push_back(rig->runBatch(outputs, ++round, afterPoll));
                overMinimum += samples.back().messages > samples.back().minimum ? 1 : 0;
            }
            if (rig->log.lines() != 0) {
                std::printf("row %u: %u log lines, first: %s\n", row, rig->log.lines(), rig->log.first());
                rig->log.clear();
                clean = false;
            }
            const double batchUs = median(samples, &BatchSample::batchUs);
            const double settleUs = median(samples, &BatchSample::settleUs);
            const double latchUs = median(samples, &BatchSample::latchUs);
            const double bareUs = median(samples, &BatchSample::bareUs);
            std::printf("%3u  %-10s %3zu  %-12s %5u %5u %5u %6u %4u/%-3u %9.1f %9.1f %8.1f %6.1f %6.1f\n",
                        row, rig->chipName(), outputs.size(), afterPoll ? "after poll" : "back to back",
                        medianCount(samples, &BatchSample::messages),
                        medianCount(samples, &BatchSample::minimum), overMinimum,
                        medianCount(samples, &BatchSample::ioctls),
                        medianCount(samples, &BatchSample::selections),
                        medianCount(samples, &BatchSample::fewestSelections), batchUs, settleUs, bareUs,
                        bareUs > 0 ? batchUs / bareUs : 0.0,
                        bareUs > 0 ? (batchUs - settleUs - latchUs) / bareUs : 0.0);
        }
    }
    rig->runEmptyCommits(EmptyCommits);
    if (rig->wireErrors() != 0) {
        std::printf("row %u: the chips refused %u messages\n", row, rig->wireErrors());
        clean = false;
    }
    const bool m21x48 = rig->frame().crosspointChipType() == 1;
    figures.latches.push_back({row, rig->chipName(), rig->latchLowUs(),
                               static_cast<double>(m21x48 ? M21x48Crosspoint::LatchLowMicroseconds
                                                          : Adn4612Crosspoint::updatePulseMicroseconds)});
    figures.settleUs.insert(figures.settleUs.end(), rig->multiplexer.settleUs.begin(),
                            rig->multiplexer.settleUs.end());
    return clean;
}

void printSpread(const char* label, const std::vector<double>& us, double targetUs)
{
    const auto over =
        std::count_if(us.begin(), us.end(), [targetUs](double value) { return value > 2 * targetUs; });
    const auto under =
        std::count_if(us.begin(), us.end(), [targetUs](double value) { return value < targetUs; });
    std::printf("%-16s %7zu %7.0f %8.1f %8.1f %8.1f %6zu %6zu\n", label, us.size(), targetUs,
                percentile(us, 0.5), percentile(us, 0.99),
                us.empty() ? 0.0 : *std::max_element(us.begin(), us.end()), static_cast<size_t>(under),
                static_cast<size_t>(over));
}

} // namespace

int main(int argc, char** argv)
{
    unsigned rounds = 100;
    if (argc > 1) {
        rounds = static_cast<unsigned>(std::max(1, std::atoi(argv[1])));
    }
    // No override files for the ADN4612 chips: the start-up settings.
    if (setenv("ZR2S_ROOT", "/nonexistent", 1) != 0) {
        std::perror("setenv");
        return 1;
    }
    DeviceRouter::instance().install();

    std::printf("xpchips: %u rounds per batch size and mode; medians, times in us\n", rounds);
    std::printf(
        "row  chips      outs mode          msgs   min >min# ioctls  mux/min     batch    settle     bare  "
        "ratio  -waits\n");
    Figures figures;
    bool clean = true;
    for (const unsigned row : {1u, 8u, 17u}) {
        clean = benchRow(row, rounds, figures) && clean;
    }

    std::printf("\nlow time of the update line over every commit above and %u empty ones; the multiplexer's\n"
                "settling pause after each channel change (us)\n",
                EmptyCommits);
    std::printf("                 samples  target      p50      p99      max  <tgt  >2tgt\n");
    for (const LatchRow& latch : figures.latches) {
        char label[32];
        std::snprintf(label, sizeof(label), "latch row %u", latch.row);
        printSpread(label, latch.lowUs, latch.targetUs);
    }
    printSpread("mux settle", figures.settleUs, SettleMicroseconds);
    installSystemCalls(nullptr);
    return clean ? 0 : 1;
}
