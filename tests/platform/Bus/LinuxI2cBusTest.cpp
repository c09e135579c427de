/*
 * Drives LinuxI2cBus against a fake I2C adapter that DeviceRouter makes reachable as /dev/i2c-0,
 * then checks the transfers the adapter recorded: message addresses, flags and bytes, the time-out
 * set before each transfer, and the error code returned. SetUp registers the adapter and installs
 * the router, and each test then sets the adapter's functionality and attaches a register chip,
 * through openWith or by hand, before opening the bus. Tests pass 8-bit chip addresses and expect
 * the bus to put the 7-bit form on the wire. The last test uses two threads to check that a held
 * bus lock keeps another thread's transfer out until it is released.
 */
#include "Bus/LinuxI2cBus.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <linux/i2c.h>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "DeviceRouter.hpp"
#include "FakeI2cAdapter.hpp"
#include "TempRoot.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

// The three sets nest, each adding to the one before: plainI2c is enough for open, withNoStart
// also lets a write send its data as a NOSTART continuation, and withRecovery is what recoverBus
// needs.
constexpr unsigned long plainI2c = I2C_FUNC_I2C | I2C_FUNC_SMBUS_EMUL;
constexpr unsigned long withNoStart = plainI2c | I2C_FUNC_NOSTART;
constexpr unsigned long withRecovery = withNoStart | I2C_FUNC_PROTOCOL_MANGLING;

constexpr uint32_t chipAddress = 0xA0; // 8-bit form; 0x50 on the wire
// Attach calls and recorded message addresses use this 7-bit value, which is 0xA0 shifted right by
// one.
constexpr uint16_t chipAddress7 = 0x50;

// Field order, as the tests use it: flags, time-out factor, bus clock in Hz, register-address
// width in bytes; the defaults of 1000 at 400 kHz give a time-out of one 10 ms unit.
I2cTransferOptions optionsWithWidth(uint8_t width, uint8_t flags = 0)
{
    return I2cTransferOptions{flags, 1000, 400000, width};
}

class LinuxI2cBusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets a new fixture, so a fresh adapter is registered under this path every
        // time and TearDown unregisters it.
        DeviceRouter::instance().registerDevice("/dev/i2c-0", adapter);
        DeviceRouter::instance().install();
    }
    void TearDown() override
    {
        // TearDown reverses SetUp: it passes nullptr to installSystemCalls, then unregisters the
        // device.
        installSystemCalls(nullptr);
        DeviceRouter::instance().unregisterDevice("/dev/i2c-0");
    }

    // Opens the bus on an adapter with the given functionality and a register chip at 0x50.
    void openWith(unsigned long functionality, uint8_t chipWidth = 1)
    {
        // Functionality must be set before open, because open refuses an adapter without plain I2C
        // transfers (see OpenNeedsPlainI2cTransfers).
        adapter->setFunctionality(functionality);
        chip = std::make_shared<I2cRegisterTarget>(chipWidth, 256);
        adapter->attach(chipAddress7, chip);
        // An ASSERT in a helper only returns from the helper; the calling test keeps running after
        // a failed open.
        ASSERT_EQ(bus.open("/dev/i2c-0"), 0);
    }

    TempRoot root;
    std::shared_ptr<FakeI2cAdapter> adapter = std::make_shared<FakeI2cAdapter>(plainI2c);
    std::shared_ptr<I2cRegisterTarget> chip;
    // Tests that call openWith more than once close the bus at the end of each pass before opening
    // it again.
    LinuxI2cBus bus;
};

// Each case opens a new LinuxI2cBus so a refused open can be checked for leaving that bus closed;
// the query-failure case keeps plainI2c, so only the failing query causes the refusal, and the
// SMBus-only case shows that emulated SMBus alone is not accepted.
TEST_F(LinuxI2cBusTest, OpenNeedsPlainI2cTransfers)
{
    struct Case {
        const char* name;
        unsigned long functionality;
        int queryError;
        int result;
    };
    const Case cases[] = {
        {"plain I2C", plainI2c, 0, 0},
        {"SMBus only", I2C_FUNC_SMBUS_EMUL, 0, -1},
        {"functionality query fails", plainI2c, EIO, -1},
    };
    for (const Case& c : cases) {
        adapter->setFunctionality(c.functionality);
        adapter->failFunctionalityQuery(c.queryError);
        LinuxI2cBus candidate;
        EXPECT_EQ(candidate.open("/dev/i2c-0"), c.result) << c.name;
        EXPECT_EQ(candidate.isOpen(), c.result == 0) << c.name << ": a refused adapter is closed again";
    }
    // A path with no registered device also makes open return -1.
    LinuxI2cBus missing;
    EXPECT_EQ(missing.open("/dev/i2c-7"), -1);
}

// Register-address widths: the bytes that go on the wire before the data.
struct WidthCase {
    uint8_t width;
    uint32_t reg;
    // The register bytes expected before the data, most significant first; a width of 0 expects
    // none.
    Bytes wire;
};

// GoogleTest calls this overload to print a parameter in failure messages, giving the width and
// register instead of raw struct bytes.
void PrintTo(const WidthCase& c, std::ostream* out)
{
    *out << "width " << int(c.width) << ", register 0x" << std::hex << c.reg << std::dec;
}

// Deriving from the fixture gives every width case the same SetUp and TearDown.
class I2cRegisterWidth : public LinuxI2cBusTest, public ::testing::WithParamInterface<WidthCase> {};

// A combined read must be one I2C_RDWR transfer of two messages to the same 7-bit address: a plain
// write carrying the register bytes, then an I2C_M_RD message of the buffer's length, so the read
// follows with a repeated start rather than a stop.
TEST_P(I2cRegisterWidth, CombinedReadSendsTheAddressBytesThenReadsWithARepeatedStart)
{
    const WidthCase& c = GetParam();
    openWith(plainI2c, c.width);
    const I2cTransferOptions options = optionsWithWidth(c.width);
    uint8_t buffer[3] = {};

    ASSERT_FALSE(bus.readRegister(chipAddress, c.reg, buffer, sizeof buffer, &options).failed());

    const auto transfers = adapter->transfers();
    ASSERT_EQ(transfers.size(), 1u) << "one combined I2C_RDWR";
    const auto& messages = transfers[0].messages;
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].address, chipAddress7);
    EXPECT_EQ(messages[0].flags, 0);
    EXPECT_EQ(messages[0].bytes, c.wire);
    EXPECT_EQ(messages[0].length, c.wire.size());
    EXPECT_EQ(messages[1].address, chipAddress7);
    EXPECT_EQ(messages[1].flags, I2C_M_RD);
    EXPECT_EQ(messages[1].length, 3);
}

TEST_P(I2cRegisterWidth, WriteSendsTheAddressBytesBeforeTheData)
{
    const WidthCase& c = GetParam();
    // The write is checked under both functionalities by joining every message's bytes, so the
    // check holds whether the bus sends one message or splits the address from the data.
    for (unsigned long functionality : {plainI2c, withNoStart}) {
        // Records are cleared on each pass so transfers() holds only this pass's write.
        adapter->clearRecords();
        openWith(functionality, c.width);
        const I2cTransferOptions options = optionsWithWidth(c.width);
        const uint8_t data[] = {0xDE, 0xAD};
        ASSERT_FALSE(bus.writeRegister(chipAddress, c.reg, data, sizeof data, &options).failed());

        const auto transfers = adapter->transfers();
        ASSERT_EQ(transfers.size(), 1u);
        Bytes onWire;
        for (const I2cWireMessage& message : transfers[0].messages) {
            EXPECT_EQ(message.address, chipAddress7);
            onWire.insert(onWire.end(), message.bytes.begin(), message.bytes.end());
        }
        Bytes expected = c.wire;
        expected.insert(expected.end(), {0xDE, 0xAD});
        EXPECT_EQ(onWire, expected) << "functionality " << functionality;
        // Closing here lets openWith open the bus again on the next pass.
        bus.close();
    }
}

// Only the low width bytes of the register go out, high byte first: width 1 with 0x12345678 sends
// 0x78, width 2 with 0xABCD1234 sends 0x12 0x34, and width 0 leaves the first message empty.
INSTANTIATE_TEST_SUITE_P(Widths, I2cRegisterWidth,
                         ::testing::Values(WidthCase{0, 0x12345678, {}}, WidthCase{1, 0x12345678, {0x78}},
                                           WidthCase{1, 0x1234, {0x34}}, WidthCase{2, 0x1234, {0x12, 0x34}},
                                           WidthCase{2, 0xABCD1234, {0x12, 0x34}},
                                           WidthCase{4, 0x12345678, {0x12, 0x34, 0x56, 0x78}}));

TEST_F(LinuxI2cBusTest, ReadReturnsTheChipsRegistersAndWriteStoresThem)
{
    openWith(plainI2c, 2);
    const I2cTransferOptions options = optionsWithWidth(2);
    const uint8_t data[] = {1, 2, 3, 4};
    // With a two-byte register address 0x0010, the four bytes land in registers 0x10 to 0x13;
    // reading three from 0x11 then returns 2, 3, 4, which shows that writes and reads address the
    // chip the same way.
    ASSERT_FALSE(bus.writeRegister(chipAddress, 0x0010, data, sizeof data, &options).failed());
    EXPECT_EQ(Bytes(chip->registers.begin() + 0x10, chip->registers.begin() + 0x14), Bytes(data, data + 4));

    uint8_t back[3] = {};
    ASSERT_FALSE(bus.readRegister(chipAddress, 0x0011, back, sizeof back, &options).failed());
    EXPECT_EQ(Bytes(back, back + 3), (Bytes{2, 3, 4}));
}

TEST_F(LinuxI2cBusTest, SplitReadUsesTwoTransactionsAndStopsAfterAFailedAddressWrite)
{
    openWith(plainI2c);
    chip->registers[0x20] = 0x5A;
    // SplitRegisterRead asks for the register write and the read as two separate transfers instead
    // of one combined I2C_RDWR.
    const I2cTransferOptions split = optionsWithWidth(1, I2cTransferOptions::SplitRegisterRead);
    uint8_t value = 0;

    ASSERT_FALSE(bus.readRegister(chipAddress, 0x20, &value, 1, &split).failed());
    EXPECT_EQ(value, 0x5A);
    auto transfers = adapter->transfers();
    ASSERT_EQ(transfers.size(), 2u);
    ASSERT_EQ(transfers[0].messages.size(), 1u);
    EXPECT_EQ(transfers[0].messages[0].flags, 0);
    EXPECT_EQ(transfers[0].messages[0].bytes, Bytes{0x20});
    ASSERT_EQ(transfers[1].messages.size(), 1u);
    EXPECT_EQ(transfers[1].messages[0].flags, I2C_M_RD);
    EXPECT_EQ(transfers[1].messages[0].bytes, Bytes{0x5A});

    adapter->clearRecords();
    // With transfers failing with EIO, the split read returns code 1 and must not go on to the
    // read once the register write has failed.
    adapter->failTransfers(EIO);
    EXPECT_EQ(bus.readRegister(chipAddress, 0x20, &value, 1, &split).getValue(), 1u);
    EXPECT_EQ(adapter->transfers().size(), 1u) << "no read after the register write failed";
}

TEST_F(LinuxI2cBusTest, AddressBitZeroIsNotPartOfTheWireAddress)
{
    openWith(plainI2c);
    const I2cTransferOptions options = optionsWithWidth(1);
    uint8_t value = 0;
    // Bit 0 of the 8-bit address is dropped: 0xA1 still goes out as 0x50.
    ASSERT_FALSE(bus.readRegister(chipAddress | 1, 0, &value, 1, &options).failed());
    EXPECT_EQ(adapter->transfers().at(0).messages.at(0).address, chipAddress7);
}

// Without I2C_FUNC_NOSTART the address bytes and the data are sent in one write message: register
// 0x0102 gives 0x01 0x02 followed by the three data bytes.
TEST_F(LinuxI2cBusTest, WriteWithoutNoStartSupportJoinsAddressAndDataInOneMessage)
{
    openWith(plainI2c, 2);
    const I2cTransferOptions options = optionsWithWidth(2);
    const uint8_t data[] = {0x11, 0x22, 0x33};
    ASSERT_FALSE(bus.writeRegister(chipAddress, 0x0102, data, sizeof data, &options).failed());
    const auto messages = adapter->transfers().at(0).messages;
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].flags, 0);
    EXPECT_EQ(messages[0].bytes, (Bytes{0x01, 0x02, 0x11, 0x22, 0x33}));
}

// With I2C_FUNC_NOSTART the data goes as a second message flagged I2C_M_NOSTART, so the chip sees
// one continuous write and stores 0x11 and 0x22 at 0x40 and 0x41.
TEST_F(LinuxI2cBusTest, WriteWithNoStartSupportSendsTheDataWithoutANewStart)
{
    openWith(withNoStart, 1);
    const I2cTransferOptions options = optionsWithWidth(1);
    const uint8_t data[] = {0x11, 0x22};
    ASSERT_FALSE(bus.writeRegister(chipAddress, 0x40, data, sizeof data, &options).failed());
    const auto messages = adapter->transfers().at(0).messages;
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].flags, 0);
    EXPECT_EQ(messages[0].bytes, Bytes{0x40});
    EXPECT_EQ(messages[1].flags, I2C_M_NOSTART);
    EXPECT_EQ(messages[1].bytes, (Bytes{0x11, 0x22}));
    EXPECT_EQ(chip->registers[0x40], 0x11);
    EXPECT_EQ(chip->registers[0x41], 0x22);
}

// A null data pointer with length 0 is accepted and still produces one transfer carrying only the
// two register-address bytes, under both functionalities.
TEST_F(LinuxI2cBusTest, ZeroLengthWriteSendsOnlyTheRegisterAddress)
{
    for (unsigned long functionality : {plainI2c, withNoStart}) {
        adapter->clearRecords();
        openWith(functionality, 2);
        const I2cTransferOptions options = optionsWithWidth(2);
        ASSERT_FALSE(bus.writeRegister(chipAddress, 0x0304, nullptr, 0, &options).failed());
        const auto transfers = adapter->transfers();
        ASSERT_EQ(transfers.size(), 1u);
        Bytes onWire;
        for (const I2cWireMessage& message : transfers[0].messages) {
            onWire.insert(onWire.end(), message.bytes.begin(), message.bytes.end());
        }
        EXPECT_EQ(onWire, (Bytes{0x03, 0x04})) << "functionality " << functionality;
        bus.close();
    }
}

TEST_F(LinuxI2cBusTest, TimeoutIsSetFromTheOptionsBeforeEveryTransfer)
{
    openWith(plainI2c);
    struct Case {
        uint16_t factor;
        uint32_t clock;
        unsigned long tenMs;
    };
    // The expected counts fit factor × 4 / clock seconds in 10 ms units, with a minimum of 1: 1000
    // at 100 kHz is 40 ms, so 4; 65535 at 100 kHz is about 2.62 s, so 262; 1000 at 1 MHz is 4 ms,
    // raised to 1.
    const Case cases[] = {
        {1000, 1000000, 1}, {1000, 400000, 1}, {4, 100000, 1}, {1000, 100000, 4}, {65535, 100000, 262},
    };
    for (const Case& c : cases) {
        adapter->clearRecords();
        const I2cTransferOptions options{0, c.factor, c.clock, 1};
        uint8_t value = 0;
        ASSERT_FALSE(bus.readRegister(chipAddress, 0, &value, 1, &options).failed());
        ASSERT_FALSE(bus.writeRegister(chipAddress, 0, &value, 1, &options).failed());
        // The read and the write each set the time-out once, and every recorded transfer carries
        // the value in force when it ran, which shows the time-out is set before the transfer.
        EXPECT_EQ(adapter->timeouts(), (std::vector<unsigned long>{c.tenMs, c.tenMs}))
            << c.factor << " at " << c.clock << " Hz";
        for (const I2cWireTransfer& transfer : adapter->transfers()) {
            EXPECT_EQ(transfer.timeout, c.tenMs) << "set before the transfer";
        }
    }
}

// How a failing transfer or set-up is reported, for reads and writes alike.
TEST_F(LinuxI2cBusTest, FailuresMapToTheBusCodes)
{
    openWith(plainI2c);
    const I2cTransferOptions options = optionsWithWidth(1);
    // A zero clock and a width of 5 bytes are both rejected before anything is sent, as the case
    // table shows.
    const I2cTransferOptions zeroClock{0, 1000, 0, 1};
    const I2cTransferOptions tooWide = optionsWithWidth(5);
    uint8_t buffer[4] = {};

    struct Case {
        const char* name;
        int transferError;
        int timeoutError;
        const I2cTransferOptions* options;
        uint32_t length;
        uint32_t code;
        size_t transfersSent;
    };
    // EIO gives code 1 and ETIMEDOUT gives 2; ENXIO, EREMOTEIO and every set-up failure (refused
    // time-out, zero clock, width over 4, length 0x10000) give 3, and set-up failures send no
    // transfer.
    const Case cases[] = {
        {"EIO", EIO, 0, &options, 1, 1, 1},
        {"ETIMEDOUT", ETIMEDOUT, 0, &options, 1, 2, 1},
        {"ENXIO", ENXIO, 0, &options, 1, 3, 1},
        {"EREMOTEIO", EREMOTEIO, 0, &options, 1, 3, 1},
        {"time-out refused", 0, EINVAL, &options, 1, 3, 0},
        {"bus clock 0", 0, 0, &zeroClock, 1, 3, 0},
        {"register width beyond 4 bytes", 0, 0, &tooWide, 1, 3, 0},
        {"length beyond an I2C message", 0, 0, &options, 0x10000, 3, 0},
    };
    for (const Case& c : cases) {
        for (bool write : {false, true}) {
            adapter->clearRecords();
            adapter->failTransfers(c.transferError, c.transferError != 0 ? 1 : 0);
            adapter->failTimeout(c.timeoutError);
            // Reads and writes run through the same table, so both paths must map failures to the
            // same codes.
            const ErrorCode result = write ? bus.writeRegister(chipAddress, 0, buffer, c.length, c.options)
                                           : bus.readRegister(chipAddress, 0, buffer, c.length, c.options);
            EXPECT_EQ(result.getValue(), c.code) << c.name << (write ? " write" : " read");
            EXPECT_EQ(adapter->transfers().size(), c.transfersSent) << c.name << (write ? " write" : " read");
        }
    }
    // The time-out failure is cleared so the final read can show that the earlier failures left
    // the bus open and working.
    adapter->failTimeout(0);
    EXPECT_FALSE(bus.readRegister(chipAddress, 0, buffer, 1, &options).failed()) << "the bus stays usable";
}

TEST_F(LinuxI2cBusTest, MissingChipIsReportedAsAnOtherFailure)
{
    openWith(plainI2c);
    const I2cTransferOptions options = optionsWithWidth(1);
    uint8_t value = 0;
    // 0x42 is 0x21 on the wire, where no chip is attached; the read returns code 3.
    EXPECT_EQ(bus.readRegister(0x42, 0, &value, 1, &options).getValue(), 3u);
}

TEST_F(LinuxI2cBusTest, RecoveryNeedsNoStartAndProtocolMangling)
{
    // Each set lacks I2C_FUNC_NOSTART, I2C_FUNC_PROTOCOL_MANGLING or both; recovery then returns 3
    // without sending anything.
    for (unsigned long functionality : {plainI2c, withNoStart, plainI2c | I2C_FUNC_PROTOCOL_MANGLING}) {
        adapter->clearRecords();
        openWith(functionality);
        EXPECT_EQ(bus.recoverBus().getValue(), 3u) << functionality;
        EXPECT_TRUE(adapter->transfers().empty()) << "nothing is sent without support";
        bus.close();
    }
}

TEST_F(LinuxI2cBusTest, RecoverySendsNineStopConditions)
{
    openWith(withRecovery);
    ASSERT_FALSE(bus.recoverBus().failed());
    const auto transfers = adapter->transfers();
    // Each of the nine transfers is one zero-length message to address 0 with a null buffer,
    // flagged I2C_M_NOSTART | I2C_M_STOP, so only stop conditions reach the wire.
    ASSERT_EQ(transfers.size(), 9u);
    for (const I2cWireTransfer& transfer : transfers) {
        ASSERT_EQ(transfer.messages.size(), 1u);
        const I2cWireMessage& stop = transfer.messages[0];
        EXPECT_EQ(stop.address, 0);
        EXPECT_EQ(stop.flags, I2C_M_NOSTART | I2C_M_STOP);
        EXPECT_EQ(stop.length, 0);
        EXPECT_TRUE(stop.nullBuffer);
    }

    adapter->clearRecords();
    // A failing stop ends recovery at once with code 3, even though EIO on a register transfer
    // gives code 1.
    adapter->failTransfers(EIO);
    EXPECT_EQ(bus.recoverBus().getValue(), 3u);
    EXPECT_EQ(adapter->transfers().size(), 1u) << "the first failing step ends the recovery";
}

// A chip whose reads take a while, so that another thread has time to try to cut in.
class SlowChip : public I2cRegisterTarget {
public:
    SlowChip() : I2cRegisterTarget(1, 16) {}
    // The 20 ms sleep on each read widens the window in which another thread's transfer could slip
    // between the holder's reads.
    bool read(uint8_t* buffer, size_t length) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return I2cRegisterTarget::read(buffer, length);
    }
};

TEST_F(LinuxI2cBusTest, AHeldBusLockKeepsOtherThreadsTransfersOut)
{
    // Two chips are attached so each transfer's wire address shows which thread sent it: 0x50 for
    // the holder's slow reads, 0x20 for the cut-in at 8-bit address 0x40.
    adapter->setFunctionality(withRecovery);
    adapter->attach(0x50, std::make_shared<SlowChip>());
    adapter->attach(0x20, std::make_shared<I2cRegisterTarget>(1, 16));
    ASSERT_EQ(bus.open("/dev/i2c-0"), 0);
    const I2cTransferOptions options = optionsWithWidth(1);

    // One thread holds the lock over three reads of the slow chip while this one tries to
    // cut in with a transfer of its own: it must wait until the lock is released.
    auto wireOrderWhileHeld = [&](const std::function<ErrorCode()>& cutIn) {
        adapter->clearRecords();
        // holding becomes true only after lock() returns, so the cut-in below starts while the
        // lock is held.
        std::atomic<bool> holding{false};
        std::thread holder([&] {
            EXPECT_FALSE(bus.lock().failed());
            holding = true;
            uint8_t value = 0;
            // Each readRegister takes the bus lock again on the thread that already holds it, and
            // the test expects this to succeed without blocking.
            for (int i = 0; i < 3; ++i) {
                EXPECT_FALSE(bus.readRegister(0xA0, 0, &value, 1, &options).failed()); // nested take
            }
            EXPECT_FALSE(bus.unlock().failed());
        });
        while (!holding) {
            std::this_thread::yield();
        }
        // This call has to wait for the holder's unlock, so its transfer is recorded after the
        // three reads.
        EXPECT_FALSE(cutIn().failed());
        holder.join();
        std::vector<uint16_t> order;
        for (const I2cWireTransfer& transfer : adapter->transfers()) {
            order.push_back(transfer.messages.at(0).address);
        }
        return order;
    };

    uint8_t data = 1;
    EXPECT_EQ(wireOrderWhileHeld([&] { return bus.writeRegister(0x40, 0, &data, 1, &options); }),
              (std::vector<uint16_t>{0x50, 0x50, 0x50, 0x20}));
    EXPECT_EQ(wireOrderWhileHeld([&] { return bus.readRegister(0x40, 0, &data, 1, &options); }),
              (std::vector<uint16_t>{0x50, 0x50, 0x50, 0x20}));
    // Recovery adds its nine stop transfers at address 0 after the three reads, 12 in all; only
    // the first three are compared, because the stops themselves are checked in
    // RecoverySendsNineStopConditions.
    const auto afterRecovery = wireOrderWhileHeld([&] { return bus.recoverBus(); });
    ASSERT_EQ(afterRecovery.size(), 12u);
    EXPECT_EQ(std::vector<uint16_t>(afterRecovery.begin(), afterRecovery.begin() + 3),
              (std::vector<uint16_t>{0x50, 0x50, 0x50}));
}

} // namespace
