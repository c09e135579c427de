/*
 * Tests the simulator's control commands for the GPIO driver and the SPI multiplexer, and checks
 * that the chip and adapter records stay bounded. The fixture builds a SimChassisDevices under a
 * temporary root and registers its commands on a SimControl. Each test then drives the devices
 * through their ioctl entry points and compares the text answers of control.execute with the
 * devices' own records. answerWords and splitEntry take apart answers of the form "OK word word
 * ...", where each history word is "<what>@<ns>".
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sstream>
#include <string>
#include <vector>

#include "BoundedHistory.hpp"
#include "FakeI2cAdapter.hpp"
#include "Pca9673Model.hpp"
#include "RegisterChipModel.hpp"
#include "SimChassisDevices.hpp"
#include "SimControl.hpp"
#include "TempRoot.hpp"

namespace {

// The words of an answer after its "OK".
std::vector<std::string> answerWords(const std::string& answer)
{
    // Splits on whitespace; "OK" is dropped only when it is the first word, so an "ERR ..." answer
    // keeps every word.
    std::istringstream in(answer);
    std::vector<std::string> words;
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    if (!words.empty() && words.front() == "OK") {
        words.erase(words.begin());
    }
    return words;
}

// "<what>@<ns>": the part before the @ and the time stamp.
void splitEntry(const std::string& word, std::string& what, uint64_t& at)
{
    const size_t sign = word.find('@');
    // A failed ASSERT here returns only from this helper, and the caller goes on with what and at
    // as they were.
    ASSERT_NE(sign, std::string::npos) << word;
    what = word.substr(0, sign);
    at = std::stoull(word.substr(sign + 1));
}

class DeviceCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Creates the parent directory of the given path under the temporary root, which is the
        // /sim directory the devices are given as their base.
        root.makeParent("/sim/x");
        devices = std::make_unique<SimChassisDevices>(root.hostPath("/sim"));
        // The commands act on the devices built on the line above, so they are registered only
        // after the devices exist.
        devices->registerCommands(control);
    }

    int setLine(unsigned line, bool level)
    {
        // The line number is an offset from firstRequest, and the level travels as an integer in
        // the pointer argument, not as a pointer to data.
        return devices->gpio->ioctl(SimGpioDriver::firstRequest + line,
                                    reinterpret_cast<void*>(static_cast<intptr_t>(level ? 1 : 0)));
    }
    int select(uintptr_t channel)
    {
        // The channel number is passed by value in the pointer argument.
        return devices->multiplexer->ioctl(SimSpiMultiplexer::selectRequest,
                                           reinterpret_cast<void*>(channel));
    }

    // Members are destroyed in reverse order: control first, then devices, then root, so the
    // temporary directory outlives the devices that use it.
    TempRoot root;
    std::unique_ptr<SimChassisDevices> devices;
    SimControl control;
};

TEST_F(DeviceCommandsTest, GpioLevelsAndHistoryNewestLastWithinTheCap)
{
    // A line never set reads 0, and an empty history answers a bare "OK".
    EXPECT_EQ(control.execute("gpio 4"), "OK 0");
    EXPECT_EQ(control.execute("gpio history"), "OK");
    // More requests than an answer holds; line 5 alternates so the order shows.
    const unsigned requests = SimChassisDevices::maxHistoryAnswer + 40;
    for (unsigned i = 0; i < requests; ++i) {
        ASSERT_EQ(setLine(i % 2 == 0 ? 5 : 4, (i / 2) % 2 == 0), 0);
    }
    EXPECT_EQ(control.execute("gpio 4"), devices->gpio->level(4) ? "OK 1" : "OK 0");

    const std::vector<std::string> words = answerWords(control.execute("gpio history"));
    // The answer holds only maxHistoryAnswer words, even though the driver recorded more changes
    // than that.
    ASSERT_EQ(words.size(), SimChassisDevices::maxHistoryAnswer);
    const std::vector<GpioLevelRecord> history = devices->gpio->history();
    uint64_t previous = 0;
    for (size_t i = 0; i < words.size(); ++i) {
        // Word i is matched with the tail of the driver's history, so the answer holds the newest
        // records with the newest last.
        const GpioLevelRecord& record = history[history.size() - words.size() + i];
        std::string what;
        uint64_t at = 0;
        splitEntry(words[i], what, at);
        EXPECT_EQ(what, std::to_string(record.line) + (record.level ? ":1" : ":0"));
        EXPECT_EQ(at, static_cast<uint64_t>(record.at.count()));
        EXPECT_GE(at, previous);
        previous = at;
    }
    // A count of 3 gives the last three words of the full answer, in the same order.
    EXPECT_EQ(answerWords(control.execute("gpio history 3")),
              std::vector<std::string>(words.end() - 3, words.end()));
}

TEST_F(DeviceCommandsTest, MuxSelectionHistoryAndRefusals)
{
    EXPECT_EQ(control.execute("mux"), "OK none");
    // Channel 67 is accepted; mux then shows only the latest selection.
    ASSERT_EQ(select(67), 0);
    ASSERT_EQ(select(2), 0);
    EXPECT_EQ(control.execute("mux"), "OK 2");

    // Refuse 2 makes the next two selections fail with EIO. The third succeeds.
    ASSERT_EQ(control.execute("mux refuse 2"), "OK");
    for (int i = 0; i < 2; ++i) {
        // errno is cleared so that the EIO checked below comes from this very call.
        errno = 0;
        EXPECT_EQ(select(99), -1);
        EXPECT_EQ(errno, EIO);
    }
    EXPECT_EQ(control.execute("mux"), "OK 2") << "a refused selection changes nothing";
    ASSERT_EQ(select(99), 0);

    std::vector<std::string> channels;
    for (const std::string& word : answerWords(control.execute("mux history"))) {
        std::string what;
        uint64_t at = 0;
        splitEntry(word, what, at);
        channels.push_back(what);
    }
    // Refused selections are absent from the history, which lists accepted channels oldest first.
    EXPECT_EQ(channels, (std::vector<std::string>{"67", "2", "99"}));
    EXPECT_EQ(answerWords(control.execute("mux history 1")).size(), 1u);
}

TEST_F(DeviceCommandsTest, GrammarErrors)
{
    struct Case {
        const char* request;
        const char* answer;
    };
    const Case cases[] = {
        {"gpio", "ERR usage: gpio <line 0-5> | gpio history [<count>]"},
        {"gpio 6", "ERR usage: gpio <line 0-5> | gpio history [<count>]"},
        {"gpio 1 1", "ERR usage: gpio <line 0-5> | gpio history [<count>]"},
        {"gpio history 257", "ERR usage: gpio <line 0-5> | gpio history [<count>]"},
        {"gpio history all", "ERR usage: gpio <line 0-5> | gpio history [<count>]"},
        {"gpio history 1 2", "ERR usage: gpio <line 0-5> | gpio history [<count>]"},
        {"mux select 3", "ERR usage: mux | mux history [<count>] | mux refuse <count>"},
        {"mux refuse", "ERR usage: mux | mux history [<count>] | mux refuse <count>"},
        {"mux refuse -1", "ERR usage: mux | mux history [<count>] | mux refuse <count>"},
        {"mux history 300", "ERR usage: mux | mux history [<count>] | mux refuse <count>"},
        {"gpio history 0", "OK"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(control.execute(c.request), c.answer) << c.request;
    }
}

// The daemon talks to its chips for as long as it runs: no record of that traffic grows
// without end.
TEST(SimRecordsTest, ChipAndAdapterRecordsKeepOnlyTheirNewestEntries)
{
    // Three times the limit forces each record past its limit. The bounds below allow anything
    // from historyLimit up to 2 * historyLimit entries, so trimming may happen in batches.
    const size_t many = 3 * historyLimit;
    RegisterChipModel chip(16);
    Pca9673Model expander;
    FakeI2cAdapter adapter(I2C_FUNC_I2C);
    adapter.attach(0x20, std::make_shared<RegisterChipModel>(16));
    for (size_t i = 0; i < many; ++i) {
        // Byte 0 is a register, kept below 16 to fit the 16-register chip, and byte 1 is the
        // value, the low byte of i.
        uint8_t bytes[] = {static_cast<uint8_t>(i % 16), static_cast<uint8_t>(i)};
        chip.write(bytes, sizeof bytes, false);
        expander.write(bytes, sizeof bytes, false);
        // A two-byte write to address 0x20, where the attached chip answers. I2C_RDWR returns the
        // number of messages done, here 1.
        i2c_msg message{0x20, 0, sizeof bytes, bytes};
        i2c_rdwr_ioctl_data transfer{&message, 1};
        ASSERT_EQ(adapter.ioctl(I2C_RDWR, &transfer), 1);
        // The return value is not checked; only the recorded timeout value matters below.
        adapter.ioctl(I2C_TIMEOUT, reinterpret_cast<void*>(static_cast<uintptr_t>(i)));
    }
    const size_t last = many - 1;
    const std::vector<RegisterChipModel::Access> accesses = chip.history();
    ASSERT_FALSE(accesses.empty());
    EXPECT_LE(accesses.size(), 2 * historyLimit);
    EXPECT_GE(accesses.size(), historyLimit);
    // The newest access is a write (true) of value last to register last % 16.
    EXPECT_EQ(accesses.back(),
              (RegisterChipModel::Access{true, static_cast<uint8_t>(last % 16), static_cast<uint8_t>(last)}));

    const std::vector<uint16_t> words = expander.writtenWords();
    EXPECT_LE(words.size(), 2 * historyLimit);
    EXPECT_GE(words.size(), historyLimit);
    // The word has byte 1 high and byte 0 low; for i = 47 the bytes {15, 47} give 0x2F0F.
    EXPECT_EQ(words.back(), static_cast<uint16_t>((last & 0xFF) << 8 | last % 16));

    const std::vector<I2cWireTransfer> transfers = adapter.transfers();
    EXPECT_LE(transfers.size(), 2 * historyLimit);
    EXPECT_GE(transfers.size(), historyLimit);
    ASSERT_FALSE(transfers.back().messages.empty());
    EXPECT_EQ(transfers.back().messages[0].bytes[1], static_cast<uint8_t>(last));
    const std::vector<unsigned long> timeouts = adapter.timeouts();
    EXPECT_LE(timeouts.size(), 2 * historyLimit);
    // Only an upper bound and the newest entry are checked for timeouts.
    EXPECT_EQ(timeouts.back(), last);
}

} // namespace
