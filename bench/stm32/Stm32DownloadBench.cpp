// A 1 MiB STM32 download through the simulated spidev, multiplexer and bootloader model, in
// blocks per second, against bare LinuxSpiBus transfers of the same frames (command, ACK
// read, address, ACK read, 258-byte data frame, ACK read per block) to a channel where nothing
// answers: the cost of the client, the slot selection and the bootloader model over the bus.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Bus/LinuxSpiBus.hpp"
#include "DeviceRouter.hpp"
#include "SimChassisDevices.hpp"
#include "SimStm32Bootloader.hpp"
#include "SimStm32Flash.hpp"
#include "app/BootClock.hpp"
#include "app/SpiMultiplexerDevice.hpp"
#include "app/firmware/EzrStm32Bootloader.hpp"
#include "hardware/FrameDescriptor.hpp"

namespace {

// A 1 MiB image in 256-byte blocks is 4096 blocks per download, the figure both benchmarks
// multiply by for blocks_per_s.
constexpr uint32_t imageBytes = 1024 * 1024;
constexpr uint32_t blockBytes = 256;
constexpr uint32_t emptyChannel = 63;

// The polls' pauses are not the bus's cost.
class NoWaitClock : public BootClock {
protected:
    void wait(uint64_t) override {}
};

// Built once and shared by both benchmarks: it registers the simulated paths and installs the
// router before either device is opened, then attaches the bootloader model and builds the loader
// around the opened controller and multiplexer.
struct Chassis {
    Chassis()
    {
        // mkdtemp rewrites the trailing XXXXXX in place, so the pattern has to be a writable array
        // and not a string literal.
        char pattern[] = "/tmp/bench-stm32-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            std::abort();
        }
        directory = pattern;
        // Made only after the directory name exists, which is why it is held by pointer rather
        // than built as a plain member.
        devices = std::make_unique<SimChassisDevices>(directory);
        devices->registerPaths();
        DeviceRouter::instance().install();
        if (multiplexer.open("/dev/spimux") != 0 || controller.open("/dev/spidev1.0") != 0) {
            std::fprintf(stderr, "simulated SPI devices did not open\n");
            std::abort();
        }
        // The model is attached at addresses[0] below, so this frame's list of input addresses
        // must not be empty.
        const FrameDescriptor* frame = frameDescriptorOfRow(1);
        std::vector<uint8_t> addresses;
        frame->getInputSpiMuxAddresses(addresses);
        flash = std::make_shared<SimStm32Flash>(directory + "/ib1.flash", directory + "/none", false, false);
        model = std::make_shared<SimStm32Bootloader>(flash, nullptr);
        model->setBusyPolls(0, 0);
        model->reset(false, true);
        // The model sits on controller 0 at the frame's first input address, where the loader's
        // selection for this frame reaches it.
        devices->routing->attach(0, addresses[0], model);
        loader = std::make_unique<EzrStm32Bootloader>(&controller, &multiplexer, nullptr, nullptr, nullptr,
                                                      &clock);
        loader->setFrame(frame);
        // Whatever the loader writes to its output is discarded.
        output = std::fopen("/dev/null", "w");
        loader->setOutput(output);
        image.resize(imageBytes);
        // Each byte is (i*7 + i/512) mod 256, so the pattern shifts every 512 bytes; for example i
        // = 600 gives 4200 + 1 = 4201, and 4201 mod 256 = 105.
        for (uint32_t i = 0; i < imageBytes; ++i) {
            image[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
        }
    }
    ~Chassis()
    {
        std::fclose(output);
        // The flash file is removed first, because rmdir only removes an empty directory.
        std::remove((directory + "/ib1.flash").c_str());
        ::rmdir(directory.c_str());
    }

    std::string directory;
    std::unique_ptr<SimChassisDevices> devices;
    SpiMultiplexerDevice multiplexer;
    LinuxSpiBus controller;
    NoWaitClock clock;
    std::shared_ptr<SimStm32Flash> flash;
    std::shared_ptr<SimStm32Bootloader> model;
    std::unique_ptr<EzrStm32Bootloader> loader;
    std::FILE* output = nullptr;
    std::vector<uint8_t> image;
};

Chassis& chassis()
{
    // Built on the first call, with thread-safe initialisation of a local static, and destroyed at
    // exit.
    static Chassis instance;
    return instance;
}

void downloadThroughTheSimulation(benchmark::State& state)
{
    Chassis& c = chassis();
    for (auto _ : state) {
        // Each iteration connects, erases and writes the whole image at 0x08000000; on the first
        // failure the benchmark returns early and reports no counters.
        if (c.loader->connect(false, 0).failed() || c.loader->eraseFlash().failed() ||
            c.loader->writeBlocks(0x08000000, c.image.data(), imageBytes).failed()) {
            state.SkipWithError("the download failed");
            return;
        }
    }
    // kIsRate divides by elapsed time: for example, 3 iterations in 1.5 s give 3 * 4096 / 1.5 =
    // 8192 blocks/s.
    state.counters["blocks_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * (imageBytes / blockBytes), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * imageBytes);
}
BENCHMARK(downloadThroughTheSimulation)->Unit(benchmark::kMillisecond);

void bareFramesOnTheController(benchmark::State& state)
{
    Chassis& c = chassis();
    // Selected once, outside the timed loop, so every frame below goes to that channel without a
    // selection cost.
    c.multiplexer.select(emptyChannel);
    const SpiChipSelectConfig config{nullptr, 8000000, 0};
    uint8_t command[3] = {0x5A, 0x31, 0xCE};
    uint8_t ackTx[3] = {0x00, 0x00, 0x79};
    uint8_t ackRx[3];
    uint8_t address[5] = {};
    // Only the first byte is 0xFF; the other 257 are zero.
    uint8_t data[258] = {0xFF};
    // Each frame is sent as a transfer of its own with a single record.
    auto send = [&](const uint8_t* tx, uint8_t* rx, uint32_t length) {
        const SpiTransferRecord record{rx, tx, length, 0, 8, 0};
        return c.controller.transfer(&record, 1, &config);
    };
    for (auto _ : state) {
        // 4096 blocks of six transfers each make 24,576 transfers per iteration.
        for (uint32_t block = 0; block < imageBytes / blockBytes; ++block) {
            if (send(command, nullptr, 3).failed() || send(ackTx, ackRx, 3).failed() ||
                send(address, nullptr, 5).failed() || send(ackTx, ackRx, 3).failed() ||
                send(data, nullptr, sizeof data).failed() || send(ackTx, ackRx, 3).failed()) {
                state.SkipWithError("a transfer failed");
                return;
            }
        }
    }
    state.counters["blocks_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * (imageBytes / blockBytes), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * imageBytes);
}
BENCHMARK(bareFramesOnTheController)->Unit(benchmark::kMillisecond);

} // namespace
