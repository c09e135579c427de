/*
 * Drives LinuxSpiBus against a fake spidev adapter that DeviceRouter makes reachable as
 * /dev/spidev1.0, with a peripheral that answers each byte with its complement and a recording
 * GPIO used as an external chip select. The line and the peripheral write to one Timeline, so
 * tests can check where chip-select edges fall relative to each message. Tests then check what the
 * adapter recorded: the segments of the message, the mode, speed and word size written before it,
 * the ioctl count, and the error code returned. SetUp opens the bus, so every test starts with an
 * open bus.
 */
#include "Bus/LinuxSpiBus.hpp"

#include <gtest/gtest.h>
#include <linux/spi/spidev.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DeviceRouter.hpp"
#include "FakeSpiAdapter.hpp"
#include "Gpio/DummyGpio.hpp"
#include "TempRoot.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

// One timeline of chip-select edges and SPI messages, shared by the fake line and the peripheral.
struct Timeline {
    // In the lock test the peripheral is called from two threads, so each access takes the mutex,
    // and get returns a copy made under the lock.
    void add(const std::string& event)
    {
        std::lock_guard lock(mutex);
        events.push_back(event);
    }
    std::vector<std::string> get()
    {
        std::lock_guard lock(mutex);
        return events;
    }
    std::mutex mutex;
    std::vector<std::string> events;
};

// Only the two edges are recorded, and both return success, so the line itself never fails a
// transfer.
class RecordingGpio : public DummyGpio {
public:
    explicit RecordingGpio(Timeline& timeline) : timeline_(timeline) {}
    ErrorCode setHigh() override
    {
        timeline_.add("cs high");
        return ErrorCode::success;
    }
    ErrorCode setLow() override
    {
        timeline_.add("cs low");
        return ErrorCode::success;
    }

private:
    Timeline& timeline_;
};

// Answers every byte with its complement and notes each message on the timeline.
class ComplementPeripheral : public SpiTargetModel {
public:
    explicit ComplementPeripheral(Timeline& timeline) : timeline_(timeline) {}
    void select() override { timeline_.add("message"); }
    // A null transmit buffer counts as zeros, so receive-only segments come back as 0xFF; the
    // optional delay keeps a message in progress long enough for another thread to try to cut in.
    void exchange(const uint8_t* tx, uint8_t* rx, size_t length, const SpiWireSegment&) override
    {
        if (delay.count() > 0) {
            std::this_thread::sleep_for(delay);
        }
        for (size_t i = 0; i < length; ++i) {
            rx[i] = static_cast<uint8_t>(~(tx != nullptr ? tx[i] : 0));
        }
    }
    std::chrono::milliseconds delay{0};

private:
    Timeline& timeline_;
};

class LinuxSpiBusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp skips the test body, so no test runs against a bus that failed
        // to open.
        adapter->attach(peripheral);
        DeviceRouter::instance().registerDevice("/dev/spidev1.0", adapter);
        DeviceRouter::instance().install();
        ASSERT_EQ(bus.open("/dev/spidev1.0"), 0);
    }
    void TearDown() override
    {
        installSystemCalls(nullptr);
        DeviceRouter::instance().unregisterDevice("/dev/spidev1.0");
    }

    // SpiTransferRecord takes the receive buffer before the transmit buffer; this helper takes tx
    // first and defaults to clock 0, 8 bits and no flags.
    static SpiTransferRecord record(const uint8_t* tx, uint8_t* rx, uint32_t length, uint32_t clock = 0,
                                    uint8_t bits = 8, uint8_t flags = 0)
    {
        return SpiTransferRecord{rx, tx, length, clock, bits, flags};
    }

    TempRoot root;
    Timeline timeline;
    RecordingGpio chipSelect{timeline};
    std::shared_ptr<ComplementPeripheral> peripheral = std::make_shared<ComplementPeripheral>(timeline);
    std::shared_ptr<FakeSpiAdapter> adapter = std::make_shared<FakeSpiAdapter>();
    LinuxSpiBus bus;
};

// Zero records with a null array succeed without any ioctl and without touching chip select.
TEST_F(LinuxSpiBusTest, NoRecordsMeansNothingIsTouched)
{
    const SpiChipSelectConfig config{&chipSelect, 1000000, 3};
    EXPECT_FALSE(bus.transfer(nullptr, 0, &config).failed());
    EXPECT_EQ(adapter->ioctlCount(), 0u);
    EXPECT_TRUE(timeline.get().empty());
}

TEST_F(LinuxSpiBusTest, AllRecordsGoOutAsOneMessage)
{
    const uint8_t command[] = {0x9F, 0x01};
    uint8_t answer[3] = {};
    uint8_t duplex[2] = {};
    const uint8_t duplexTx[] = {0x0F, 0xF0};
    // A transmit-only, a receive-only and a full-duplex record become three segments of one
    // message.
    const SpiTransferRecord records[] = {
        record(command, nullptr, sizeof command),
        record(nullptr, answer, sizeof answer),
        record(duplexTx, duplex, sizeof duplexTx),
    };
    const SpiChipSelectConfig config{nullptr, 2000000, 0};

    ASSERT_FALSE(bus.transfer(records, 3, &config).failed());

    const auto messages = adapter->messages();
    ASSERT_EQ(messages.size(), 1u);
    const auto& segments = messages[0].segments;
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_EQ(segments[0].tx, (Bytes{0x9F, 0x01}));
    EXPECT_TRUE(segments[0].rxNull);
    EXPECT_TRUE(segments[1].txNull) << "zeros are sent";
    EXPECT_EQ(segments[1].tx, (Bytes{0, 0, 0}));
    EXPECT_EQ(segments[2].tx, (Bytes{0x0F, 0xF0}));
    for (const SpiWireSegment& segment : segments) {
        EXPECT_EQ(segment.csChange, 0) << "the chip select stays active across segments";
        EXPECT_EQ(segment.delayUsecs, 0);
        EXPECT_EQ(segment.bitsPerWord, 8);
    }
    // The zeros sent for the receive-only record come back as 0xFF, and the duplex bytes 0x0F 0xF0
    // come back as 0xF0 0x0F.
    EXPECT_EQ(Bytes(answer, answer + 3), (Bytes{0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Bytes(duplex, duplex + 2), (Bytes{0xF0, 0x0F}));
}

TEST_F(LinuxSpiBusTest, ModeByteFollowsTheConfiguration)
{
    struct Case {
        uint8_t configMode;
        bool gpioChipSelect;
        uint32_t spidevMode;
    };
    // Configuration bit 0 maps to SPI_CPHA, bit 1 to SPI_CPOL and bit 2 to SPI_LSB_FIRST, so 7
    // gives SPI_MODE_3 | SPI_LSB_FIRST; a GPIO chip select adds SPI_NO_CS so the controller does
    // not drive its own line.
    const Case cases[] = {
        {0, false, SPI_MODE_0},          {1, false, SPI_CPHA},      {2, false, SPI_CPOL},
        {3, false, SPI_MODE_3},          {4, false, SPI_LSB_FIRST}, {7, false, SPI_MODE_3 | SPI_LSB_FIRST},
        {1, true, SPI_CPHA | SPI_NO_CS},
    };
    const uint8_t tx = 0x55;
    for (const Case& c : cases) {
        const SpiChipSelectConfig config{c.gpioChipSelect ? &chipSelect : nullptr, 1000000, c.configMode};
        const SpiTransferRecord one = record(&tx, nullptr, 1);
        ASSERT_FALSE(bus.transfer(&one, 1, &config).failed());
        EXPECT_EQ(adapter->mode(), c.spidevMode) << "configuration mode " << int(c.configMode);
        // The mode stored with the message shows that the mode was written before the message went
        // out.
        EXPECT_EQ(adapter->messages().back().mode, c.spidevMode) << "set before the message";
    }
}

TEST_F(LinuxSpiBusTest, ClockAndWordSizeComeFromTheFirstRecordOrTheConfiguration)
{
    const uint8_t tx[4] = {1, 2, 3, 4};
    const SpiChipSelectConfig config{nullptr, 1000000, 0};

    // The first record's clock of 0 is replaced by the configuration's 1 MHz, both in the device
    // setting and in its segment; the second record keeps its own 250 kHz and 16 bits only in its
    // segment, because the device-wide values come from the first record.
    const SpiTransferRecord defaultClock[] = {record(tx, nullptr, 2, 0, 8),
                                              record(tx, nullptr, 2, 250000, 16)};
    ASSERT_FALSE(bus.transfer(defaultClock, 2, &config).failed());
    EXPECT_EQ(adapter->maxSpeedHz(), 1000000u) << "record clock 0 takes the configuration's";
    EXPECT_EQ(adapter->bitsPerWord(), 8);
    auto segments = adapter->messages().back().segments;
    EXPECT_EQ(segments[0].speedHz, 1000000u);
    EXPECT_EQ(segments[1].speedHz, 250000u);
    EXPECT_EQ(segments[1].bitsPerWord, 16);

    // A first record with its own clock and word size sets both device values directly.
    const SpiTransferRecord ownClock = record(tx, nullptr, 4, 8000000, 16);
    ASSERT_FALSE(bus.transfer(&ownClock, 1, &config).failed());
    EXPECT_EQ(adapter->maxSpeedHz(), 8000000u);
    EXPECT_EQ(adapter->bitsPerWord(), 16);
}

TEST_F(LinuxSpiBusTest, RefusedSettingsFailWithCode2BeforeAnythingIsSent)
{
    struct Case {
        const char* name;
        void (FakeSpiAdapter::*refuse)(int);
    };
    const Case cases[] = {
        {"mode", &FakeSpiAdapter::failModeWrite},
        {"bits per word", &FakeSpiAdapter::failBitsPerWordWrite},
        {"speed", &FakeSpiAdapter::failSpeedWrite},
    };
    const uint8_t tx = 0;
    const SpiTransferRecord one = record(&tx, nullptr, 1);
    const SpiChipSelectConfig config{&chipSelect, 1000000, 0};
    // Each setting is refused with EINVAL and then restored, so only one refusal applies per pass;
    // code 2 with an empty timeline shows that settings are written before chip select is driven.
    for (const Case& c : cases) {
        ((*adapter).*c.refuse)(EINVAL);
        EXPECT_EQ(bus.transfer(&one, 1, &config).getValue(), 2u) << c.name;
        ((*adapter).*c.refuse)(0);
        EXPECT_TRUE(adapter->messages().empty()) << c.name;
        EXPECT_TRUE(timeline.get().empty()) << c.name << ": chip select untouched";
    }
}

TEST_F(LinuxSpiBusTest, FailedMessageGivesCode1AndStillReleasesTheChipSelect)
{
    adapter->failMessages(EIO);
    const uint8_t tx = 0;
    const SpiTransferRecord one = record(&tx, nullptr, 1);
    const SpiChipSelectConfig config{&chipSelect, 1000000, 0};
    EXPECT_EQ(bus.transfer(&one, 1, &config).getValue(), 1u);
    // The line goes high again even though the message failed.
    EXPECT_EQ(timeline.get(), (std::vector<std::string>{"cs low", "cs high"}));
    EXPECT_FALSE(bus.transfer(&one, 1, &config).failed()) << "the bus stays usable";
}

TEST_F(LinuxSpiBusTest, ExternalChipSelectFramesTheMessageUnlessTheFirstRecordKeepsIt)
{
    const uint8_t tx[2] = {0xA5, 0x5A};
    const SpiChipSelectConfig config{&chipSelect, 1000000, 0};
    using Events = std::vector<std::string>;

    // Four cases: a plain record is framed low, message, high; KeepChipSelect on a single first
    // record leaves the line low; the same flag on the second record has no effect; and without a
    // GPIO line only the message is recorded.
    const SpiTransferRecord plain = record(tx, nullptr, 2);
    ASSERT_FALSE(bus.transfer(&plain, 1, &config).failed());
    EXPECT_EQ(timeline.get(), (Events{"cs low", "message", "cs high"}));

    timeline.events.clear();
    const SpiTransferRecord keep = record(tx, nullptr, 2, 0, 8, SpiTransferRecord::KeepChipSelect);
    ASSERT_FALSE(bus.transfer(&keep, 1, &config).failed());
    EXPECT_EQ(timeline.get(), (Events{"cs low", "message"})) << "the line stays asserted";

    timeline.events.clear();
    const SpiTransferRecord keepOnSecond[] = {plain, keep};
    ASSERT_FALSE(bus.transfer(keepOnSecond, 2, &config).failed());
    EXPECT_EQ(timeline.get(), (Events{"cs low", "message", "cs high"}))
        << "only the first record's flag counts";

    timeline.events.clear();
    const SpiChipSelectConfig ownChipSelect{nullptr, 1000000, 0};
    ASSERT_FALSE(bus.transfer(&plain, 1, &ownChipSelect).failed());
    EXPECT_EQ(timeline.get(), (Events{"message"}));
}

TEST_F(LinuxSpiBusTest, SingleWordTransmitBufferIsRepeatedOverTheSegment)
{
    const SpiChipSelectConfig config{nullptr, 1000000, 0};
    const uint8_t header[] = {0x02};
    const uint8_t byteValue = 0xC3;
    const uint16_t wordValue = 0x1234;
    // SingleWordTx repeats the one word at the record's pointer to fill the segment's byte length:
    // five copies of 0xC3, and for 16-bit words six bytes, three copies of wordValue's bytes in
    // memory order.
    const SpiTransferRecord records[] = {
        record(header, nullptr, 1),
        record(&byteValue, nullptr, 5, 0, 8, SpiTransferRecord::SingleWordTx),
        record(reinterpret_cast<const uint8_t*>(&wordValue), nullptr, 6, 0, 16,
               SpiTransferRecord::SingleWordTx),
    };
    ASSERT_FALSE(bus.transfer(records, 3, &config).failed());
    const auto segments = adapter->messages().at(0).segments;
    EXPECT_EQ(segments[0].tx, Bytes{0x02});
    EXPECT_EQ(segments[1].tx, Bytes(5, 0xC3));
    const auto* word = reinterpret_cast<const uint8_t*>(&wordValue);
    EXPECT_EQ(segments[2].tx, (Bytes{word[0], word[1], word[0], word[1], word[0], word[1]}));
}

TEST_F(LinuxSpiBusTest, MessagesTooLargeForOneRequestFailInsteadOfDoingNothing)
{
    const SpiChipSelectConfig config{&chipSelect, 1000000, 0};
    const uint8_t tx = 0x42;

    // 511 records still go out as one message; 512 returns code 1 before any ioctl or chip-select
    // edge.
    std::vector<SpiTransferRecord> largest(511, record(&tx, nullptr, 1));
    ASSERT_FALSE(bus.transfer(largest.data(), 511, &config).failed());
    EXPECT_EQ(adapter->messages().at(0).segments.size(), 511u);

    adapter->clearRecords();
    timeline.events.clear();
    std::vector<SpiTransferRecord> tooMany(512, record(&tx, nullptr, 1));
    EXPECT_EQ(bus.transfer(tooMany.data(), 512, &config).getValue(), 1u);
    EXPECT_EQ(adapter->ioctlCount(), 0u);
    EXPECT_TRUE(timeline.get().empty());
}

TEST_F(LinuxSpiBusTest, AHeldBusLockKeepsOtherThreadsTransfersOut)
{
    peripheral->delay = std::chrono::milliseconds(20);
    const SpiChipSelectConfig slow{nullptr, 1000000, 0};
    // The cut-in uses mode 3 and the holder mode 0, so the recorded modes give the order of the
    // messages: three from the holder, then the cut-in.
    const SpiChipSelectConfig other{nullptr, 1000000, 3};
    const uint8_t tx = 1;
    const SpiTransferRecord one = record(&tx, nullptr, 1);

    std::atomic<bool> holding{false};
    // holding is set after lock() so the cut-in is attempted while the lock is held; each transfer
    // inside takes the lock again on the holder's thread.
    std::thread holder([&] {
        bus.lock();
        holding = true;
        for (int i = 0; i < 3; ++i) {
            EXPECT_FALSE(bus.transfer(&one, 1, &slow).failed()); // nested take
        }
        bus.unlock();
    });
    while (!holding) {
        std::this_thread::yield();
    }
    EXPECT_FALSE(bus.transfer(&one, 1, &other).failed());
    holder.join();

    std::vector<uint32_t> modes;
    for (const SpiWireMessage& message : adapter->messages()) {
        modes.push_back(message.mode);
    }
    EXPECT_EQ(modes, (std::vector<uint32_t>{0, 0, 0, 3}));
}

} // namespace
