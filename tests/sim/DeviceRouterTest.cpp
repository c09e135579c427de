/*
 * Checks a device router that, once installed, sends file operations on registered device paths to
 * a DeviceModel, while other paths pass to libc under the temporary root. The I2C model records
 * the address of every message and every written byte, and serves reads and mappings from its
 * 256-byte register array. Further tests show that routed descriptors are real kernel numbers
 * usable with select, that closing hands the number back to libc, and that a model may supply its
 * own kernel descriptor. SetUp registers the model before installing the router.
 */
#include "DeviceRouter.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <memory>
#include <vector>

#include "FileDescriptor/DeviceFile.hpp"
#include "FileDescriptor/File.hpp"
#include "TempRoot.hpp"

namespace {

// A register-file I2C target: a write of [register] followed by a read returns the bytes
// stored from that register on; a write of [register, data...] stores them.
class FakeI2cTarget : public DeviceModel {
public:
    // Handles only I2C_RDWR; any other request goes to the base model, which the test below shows
    // failing with ENOTTY.
    int ioctl(unsigned long request, void* argument) override
    {
        if (request != I2C_RDWR) {
            return DeviceModel::ioctl(request, argument);
        }
        const auto* transfer = static_cast<const i2c_rdwr_ioctl_data*>(argument);
        // Messages run in order, so a one-byte write of a register followed by a read in the same
        // transfer reads from that register.
        for (uint32_t m = 0; m < transfer->nmsgs; ++m) {
            const i2c_msg& message = transfer->msgs[m];
            addresses.push_back(message.addr);
            if ((message.flags & I2C_M_RD) != 0) {
                for (uint16_t i = 0; i < message.len; ++i) {
                    // Indexes wrap modulo 256: three bytes read from pointer 0xFF come from
                    // registers 0xFF, 0x00 and 0x01.
                    message.buf[i] = registers[(pointer + i) % sizeof registers];
                }
            } else if (message.len > 0) {
                // The first byte of a write sets the pointer and the rest are stored from there:
                // {0x10, 0xDE, 0xAD, 0xBE} fills registers 0x10 to 0x12.
                pointer = message.buf[0];
                written.insert(written.end(), message.buf, message.buf + message.len);
                for (uint16_t i = 1; i < message.len; ++i) {
                    registers[(pointer + i - 1) % sizeof registers] = message.buf[i];
                }
            }
        }
        // Returns the message count, the value the tests expect from a routed I2C_RDWR (1 and 2).
        return static_cast<int>(transfer->nmsgs);
    }

    // Plain writes are recorded only; they do not touch the registers.
    ssize_t write(const void* buffer, size_t length) override
    {
        const auto* bytes = static_cast<const uint8_t*>(buffer);
        written.insert(written.end(), bytes, bytes + length);
        return static_cast<ssize_t>(length);
    }

    void* map(size_t length, off_t offset) override
    {
        // Hands out the register array itself, so stores through the mapping land in registers. A
        // non-zero offset or a length over 256 gets null.
        return offset == 0 && length <= sizeof registers ? registers : nullptr;
    }

    uint8_t registers[256] = {};
    uint8_t pointer = 0;
    std::vector<uint16_t> addresses;
    std::vector<uint8_t> written;
};

class DeviceRouterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DeviceRouter::instance().registerDevice("/dev/i2c-9", target);
        DeviceRouter::instance().install();
    }
    void TearDown() override
    {
        installSystemCalls(nullptr);
        DeviceRouter::instance().unregisterDevice("/dev/i2c-9");
    }

    TempRoot root;
    // Shared with the router, so the test can still read what the model recorded after the router
    // has used it.
    std::shared_ptr<FakeI2cTarget> target = std::make_shared<FakeI2cTarget>();
};

TEST_F(DeviceRouterTest, KernelStructuresReachTheModelByteForByte)
{
    DeviceFile bus;
    ASSERT_EQ(bus.open("/dev/i2c-9"), 0);

    uint8_t store[] = {0x10, 0xDE, 0xAD, 0xBE};
    i2c_msg writeMessage{0x50, 0, sizeof store, store};
    i2c_rdwr_ioctl_data writeTransfer{&writeMessage, 1};
    ASSERT_EQ(bus.ioctl(I2C_RDWR, &writeTransfer), 1);

    uint8_t registerAddress = 0x10;
    uint8_t readBack[3] = {};
    i2c_msg readMessages[] = {
        {0x50, 0, 1, &registerAddress},
        {0x50, I2C_M_RD, sizeof readBack, readBack},
    };
    i2c_rdwr_ioctl_data readTransfer{readMessages, 2};
    ASSERT_EQ(bus.ioctl(I2C_RDWR, &readTransfer), 2);

    EXPECT_EQ(std::vector<uint8_t>(readBack, readBack + 3), (std::vector<uint8_t>{0xDE, 0xAD, 0xBE}));
    EXPECT_EQ(target->addresses, (std::vector<uint16_t>{0x50, 0x50, 0x50}));
    // The four bytes of the store, then the register byte of the read's first message; reads add
    // nothing.
    EXPECT_EQ(target->written, (std::vector<uint8_t>{0x10, 0xDE, 0xAD, 0xBE, 0x10}));

    // I2C_SLAVE is not handled by FakeI2cTarget, so it reaches the base model.
    EXPECT_EQ(bus.ioctl(I2C_SLAVE, 0x50), -1) << "requests the model lacks fail as on a real device";
    EXPECT_EQ(errno, ENOTTY);
}

TEST_F(DeviceRouterTest, RoutedDescriptorsAreRealNumbersForSelect)
{
    DeviceFile bus;
    ASSERT_EQ(bus.open("/dev/i2c-9"), 0);
    EXPECT_NE(fcntl(bus.getFd(), F_GETFD), -1);
    fd_set set;
    FD_ZERO(&set);
    EXPECT_EQ(bus.addToSet(set), 0);
    timeval none{0, 0};
    // A zero time-out select accepts the routed number and finds nothing readable.
    EXPECT_EQ(select(bus.getFd() + 1, &set, nullptr, nullptr, &none), 0);

    ASSERT_EQ(bus.writeAll("\x01\x02", 2), 2);
    EXPECT_EQ(target->written, (std::vector<uint8_t>{0x01, 0x02}));
}

TEST_F(DeviceRouterTest, MappingsComeFromTheModel)
{
    MappableDeviceFile memory;
    ASSERT_EQ(memory.openAndMap("/dev/i2c-9", 16), 0);
    // A 16-byte mapping fits within 256, so byte 3 of the mapping is register 3.
    static_cast<uint8_t*>(memory.getMapping())[3] = 0x77;
    EXPECT_EQ(target->registers[3], 0x77);
    EXPECT_EQ(memory.unmapAndClose(), 0);
    EXPECT_FALSE(memory.isOpen());

    MappableDeviceFile tooLong;
    // 4096 is more than the 256 register bytes, so map returns null and the open is undone.
    EXPECT_EQ(tooLong.openAndMap("/dev/i2c-9", 4096), -1);
    EXPECT_FALSE(tooLong.isOpen()) << "a failed mapping leaves nothing open";
}

TEST_F(DeviceRouterTest, OtherPathsPassToLibcUnderTheRoot)
{
    root.writeFile("/etc/motd", "hello");
    File file;
    ASSERT_EQ(file.open("/etc/motd", File::ReadOnly), 0);
    char text[5];
    ASSERT_EQ(file.readAll(text, sizeof text), 5);
    EXPECT_EQ(std::memcmp(text, "hello", 5), 0);

    DeviceFile missing;
    // /dev/i2c-8 is not registered, so it goes to libc and is not found under the root.
    EXPECT_EQ(missing.open("/dev/i2c-8"), -1);
}

TEST_F(DeviceRouterTest, ClosedDescriptorsNoLongerReachTheModel)
{
    DeviceFile bus;
    ASSERT_EQ(bus.open("/dev/i2c-9"), 0);
    ASSERT_EQ(bus.close(), 0);
    // A new descriptor that reuses the number must belong to libc again.
    File plain;
    root.writeFile("/tmp/x", "");
    ASSERT_EQ(plain.open("/tmp/x", File::ReadWrite), 0);
    ASSERT_EQ(plain.writeAll("zz", 2), 2);
    // Nothing reached the model, so the write went to libc's file.
    EXPECT_TRUE(target->written.empty());
}

// A device whose far side is a socket end, as the USB HID gadget is simulated.
class SocketEndDevice : public DeviceModel {
public:
    SocketEndDevice() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0); }
    ~SocketEndDevice() override
    {
        close(ends[0]);
        close(ends[1]);
    }
    // Duplicates ends[0], so writes on the device file go straight into the socket pair;
    // close-on-exec follows the open flags.
    int openOwnDescriptor(int flags) override
    {
        return fcntl(ends[0], (flags & O_CLOEXEC) != 0 ? F_DUPFD_CLOEXEC : F_DUPFD, 0);
    }
    int ends[2] = {-1, -1};
};

TEST_F(DeviceRouterTest, DevicesMayHandOutTheirOwnKernelDescriptor)
{
    auto device = std::make_shared<SocketEndDevice>();
    DeviceRouter::instance().registerDevice("/dev/hidg9", device);
    DeviceFile gadget;
    ASSERT_EQ(gadget.open("/dev/hidg9"), 0);
    // Set here because openOwnDescriptor saw O_CLOEXEC in the open flags and used F_DUPFD_CLOEXEC.
    EXPECT_NE(fcntl(gadget.getFd(), F_GETFD) & FD_CLOEXEC, 0);

    const uint8_t report[64] = {0x51, 0x58};
    ASSERT_EQ(gadget.write(report, sizeof report), 64);
    uint8_t received[128] = {};
    // SOCK_SEQPACKET keeps each write whole, so the 128-byte read returns exactly the 64-byte
    // report.
    EXPECT_EQ(read(device->ends[1], received, sizeof received), 64) << "one report per packet";
    EXPECT_EQ(received[1], 0x58);
    EXPECT_EQ(gadget.close(), 0);
    DeviceRouter::instance().unregisterDevice("/dev/hidg9");
}

} // namespace
