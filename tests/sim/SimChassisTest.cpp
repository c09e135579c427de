/*
 * Tests a simulated chassis whose identity EEPROM sits on simulated I2C bus 0 at 7-bit address
 * 0x57, reached two ways: through the daemon's LinuxI2cBus, which opens /dev/i2c-0 as routed by
 * DeviceRouter, and through text commands the chassis registers on a SimControl. The fixture
 * builds the chassis under a TempRoot, registers its devices and commands, installs the router and
 * opens the bus; TearDown undoes this in reverse. Cases cover page-write wrapping, read
 * wrap-around, busy polling, fault injection, the command texts, replacing the image file and
 * saving it, frame and uid records, and the frame row taken from the environment.
 */
#include "SimChassis.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <linux/i2c.h>
#include <memory>
#include <string>
#include <vector>

#include "Bus/LinuxI2cBus.hpp"
#include "DeviceRouter.hpp"
#include "SimControl.hpp"
#include "TempRoot.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

// 0x57 shifted left by one is 0xAE, so every driver transfer below addresses the chip at 0x57.
constexpr uint32_t eeprom8 = 0xAE; // the 8-bit form the daemon's drivers use
// The two failure codes the bus returns in these tests: one for a refused address or a busy chip,
// one for an injected I/O error.
constexpr ErrorCode notAcknowledged(3);
constexpr ErrorCode ioError(1);
const I2cTransferOptions eepromOptions{0, 1000, 400000, 2};

// Bytes counting up from first and wrapping at 256 through the cast, so pattern(3, 0xFE) is FE FF
// 00; this lets a misplaced byte show up in a comparison.
Bytes pattern(size_t length, uint8_t first)
{
    Bytes bytes(length);
    for (size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<uint8_t>(first + i);
    }
    return bytes;
}

// Returns an empty vector when the file cannot be opened, so a comparison with a full image fails
// instead of crashing.
Bytes readHostFile(const std::string& path)
{
    Bytes bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return bytes;
    }
    uint8_t chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    std::fclose(file);
    return bytes;
}

// Skips "." and ".."; entries come in readdir order, which only matters when there is more than
// one.
std::vector<std::string> directoryEntries(const std::string& path)
{
    std::vector<std::string> names;
    if (DIR* directory = ::opendir(path.c_str())) {
        while (const dirent* entry = ::readdir(directory)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        ::closedir(directory);
    }
    return names;
}

// The chassis under a throw-away root, its /dev/i2c-0 routed, its commands in a table of the
// test's own, and the daemon's I2C bus driver open on it.
class SimChassisTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The image file lives in /sim, which must exist before the chassis starts so it can write
        // the file there.
        root.makeParent("/sim/eeprom-i2c0-57.bin");
        startChassis();
        // Most cases want a blank chip rather than row 1's factory record.
        ASSERT_EQ(control.execute("eeprom erase"), "OK");
    }
    void TearDown() override
    {
        // The bus closes first, while its routed device still exists; the devices are then
        // unregistered, so the next test starts from an empty router.
        bus.close();
        installSystemCalls(nullptr);
        chassis->unregisterDevices(DeviceRouter::instance());
    }

    // Also used to restart the simulation within a test: the old chassis's devices leave the
    // router before the new chassis registers its own, and the bus is reopened on the new chip.
    void startChassis()
    {
        if (chassis) {
            bus.close();
            chassis->unregisterDevices(DeviceRouter::instance());
        }
        chassis = std::make_unique<SimChassis>(root.path());
        // Row 1; start answers an empty string on success and an error text otherwise.
        ASSERT_EQ(chassis->start(1), "");
        chassis->registerDevices(DeviceRouter::instance());
        chassis->registerCommands(control);
        DeviceRouter::instance().install();
        ASSERT_EQ(bus.open("/dev/i2c-0"), 0);
    }

    ErrorCode write(uint32_t offset, const Bytes& data)
    {
        return bus.writeRegister(eeprom8, offset, data.data(), static_cast<uint32_t>(data.size()),
                                 &eepromOptions);
    }
    ErrorCode read(uint32_t offset, Bytes& data)
    {
        return bus.readRegister(eeprom8, offset, data.data(), static_cast<uint32_t>(data.size()),
                                &eepromOptions);
    }
    // The whole array, in reads of the size an adapter takes.
    Bytes readAll()
    {
        Bytes whole;
        // Sixteen reads of 4096 bytes for a 65536-byte array; any failed read gives an empty
        // result, so no comparison can pass on partial data.
        for (uint32_t offset = 0; offset < Eeprom24xxModel::size; offset += 4096) {
            Bytes chunk(4096);
            if (read(offset, chunk).failed()) {
                return {};
            }
            whole.insert(whole.end(), chunk.begin(), chunk.end());
        }
        return whole;
    }
    // The acknowledge poll of the EEPROM driver: only the register address, zero.
    ErrorCode poll() { return bus.writeRegister(eeprom8, 0, nullptr, 0, &eepromOptions); }
    // Polls until the chip answers; the number of refused polls, or -1 after 100.
    int pollsRefused()
    {
        // Each failed poll counts once; a result of 0 means the first poll was answered.
        for (int refused = 0; refused < 100; ++refused) {
            if (!poll().failed()) {
                return refused;
            }
        }
        return -1;
    }
    std::string imagePath() const { return root.hostPath("/sim/eeprom-i2c0-57.bin"); }

    TempRoot root;
    SimControl control;
    std::unique_ptr<SimChassis> chassis;
    LinuxI2cBus bus;
};

TEST_F(SimChassisTest, PageWritesRollOverInsideTheirPageAndCrossingIsCounted)
{
    struct Case {
        const char* name;
        uint32_t offset;
        size_t length;
        bool crosses;
    };
    // The offsets fall on or across 128-byte page boundaries: 0x2F8 plus 8 ends at 0x2FF, the last
    // byte of its page, while 0x37C plus 8 runs four bytes into the next page.
    const Case cases[] = {
        {"inside one page", 0x100, 16, false},
        {"a whole page", 0x180, 128, false},
        {"ends on the page's last byte", 0x2F8, 8, false},
        {"runs 4 bytes past the page end", 0x37C, 8, true},
        {"more than a page from a page start", 0x400, 130, true},
        {"the last page of the chip", 0xFFFC, 8, true},
    };
    // Both ways the driver sends a write: address and data in one message, or the data as a
    // second message without a new start.
    for (const unsigned long functionality : {I2C_FUNC_I2C, I2C_FUNC_I2C | I2C_FUNC_NOSTART}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (functionality & I2C_FUNC_NOSTART ? ", no-start" : ""));
            // Each case erases the chip, so expected only has to hold this case's bytes over 0xFF.
            ASSERT_EQ(control.execute("eeprom erase"), "OK");
            // The bus is reopened after the change, so each case starts with a fresh open against
            // the adapter as now configured.
            chassis->i2cAdapter(0)->setFunctionality(functionality);
            bus.close();
            ASSERT_EQ(bus.open("/dev/i2c-0"), 0);
            const unsigned before = chassis->identityEeprom().pageViolations();

            const Bytes data = pattern(c.length, 0x10);
            ASSERT_FALSE(write(c.offset, data).failed());
            // The write must finish programming before readAll, since a read during busy time is
            // refused.
            ASSERT_GE(pollsRefused(), 0);

            // Where the chip puts each byte: inside the page of the first one, wrapping.
            Bytes expected(Eeprom24xxModel::size, 0xFF);
            // For offset 0x37C the page is 0x300; bytes 0 to 3 land at 0x37C to 0x37F and bytes 4
            // to 7 wrap to 0x300 to 0x303. For 130 bytes from 0x400, bytes 128 and 129 overwrite
            // 0x400 and 0x401.
            const uint32_t page = c.offset - c.offset % 128;
            for (size_t i = 0; i < c.length; ++i) {
                expected[page + (c.offset % 128 + i) % 128] = data[i];
            }
            EXPECT_EQ(readAll(), expected);
            // Only the difference is checked, because erasing does not reset the count.
            EXPECT_EQ(chassis->identityEeprom().pageViolations() - before, c.crosses ? 1u : 0u);
        }
    }
    // Three crossing cases run once for each of the two functionality settings: six in total.
    EXPECT_EQ(control.execute("eeprom violations"), "OK 6");
}

TEST_F(SimChassisTest, ReadsRunOnOverTheWholeArrayAndWrapAtItsEnd)
{
    // The read from 0xFFFE takes AA BB from the last two bytes, then wraps to offset 0 for CC DD;
    // a read that wraps is not counted as a page violation.
    ASSERT_EQ(control.execute("i2c poke 0 57 0xfffe aabb"), "OK");
    ASSERT_EQ(control.execute("i2c poke 0 57 0 ccdd"), "OK");
    Bytes bytes(4);
    ASSERT_FALSE(read(0xFFFE, bytes).failed());
    EXPECT_EQ(bytes, (Bytes{0xAA, 0xBB, 0xCC, 0xDD}));
    EXPECT_EQ(chassis->identityEeprom().pageViolations(), 0u);
}

TEST_F(SimChassisTest, BusyForTheSetNumberOfPollsAfterAWrite)
{
    // With busy set to N, exactly N polls are refused after a write; 0 means the first poll is
    // answered.
    for (const unsigned polls : {0u, 2u, 7u}) {
        SCOPED_TRACE(polls);
        ASSERT_EQ(control.execute("eeprom busy " + std::to_string(polls)), "OK");
        ASSERT_FALSE(write(0x40, pattern(4, 1)).failed());
        EXPECT_EQ(pollsRefused(), static_cast<int>(polls));
        // A poll, a read or an address-only write programs nothing: no busy time after them.
        Bytes bytes(4);
        EXPECT_FALSE(read(0x40, bytes).failed());
        EXPECT_EQ(bytes, pattern(4, 1));
    }
    // A read while busy is refused too, and counts as one of the polls.
    ASSERT_EQ(control.execute("eeprom busy 2"), "OK");
    // With busy 2, the refused read uses up one of the two refusals, so exactly one poll is
    // refused afterwards.
    ASSERT_FALSE(write(0x40, pattern(4, 9)).failed());
    Bytes bytes(4);
    EXPECT_EQ(read(0x40, bytes), notAcknowledged);
    EXPECT_EQ(pollsRefused(), 1);
}

TEST_F(SimChassisTest, InjectedFaultsFailTransfersToTheAddressOnly)
{
    struct Case {
        const char* command;
        ErrorCode error;
        int failing; // transfers that fail; -1: until cleared
    };
    const Case cases[] = {
        {"i2c fault 0 57 nack", notAcknowledged, -1},
        {"i2c fault 0 0x57 eio", ioError, -1},
        {"i2c fault 0 57 nack 2", notAcknowledged, 2},
        {"i2c fault 0 57 eio 1", ioError, 1},
    };
    // A second target at 7-bit 0x20 on the same adapter; 0x40 below is its 8-bit form, and its
    // reads must go on succeeding while 0x57 fails.
    auto other = std::make_shared<I2cRegisterTarget>(1, 16);
    chassis->i2cAdapter(0)->attach(0x20, other);
    const I2cTransferOptions otherOptions{0, 1000, 400000, 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        ASSERT_EQ(control.execute(c.command), "OK");
        Bytes bytes(2);
        // An unlimited fault is checked over five tries and then cleared; a counted fault must
        // fail exactly that many transfers before the next one succeeds.
        const int tries = c.failing < 0 ? 5 : c.failing;
        for (int i = 0; i < tries; ++i) {
            EXPECT_EQ(read(0, bytes), c.error);
            EXPECT_EQ(bus.readRegister(0x40, 0, bytes.data(), 2, &otherOptions), ErrorCode::success);
        }
        if (c.failing < 0) {
            ASSERT_EQ(control.execute("i2c fault 0 57 none"), "OK");
        }
        EXPECT_EQ(read(0, bytes), ErrorCode::success);
    }
    // A write the fault refuses never reaches the chip.
    ASSERT_EQ(control.execute("i2c fault 0 57 eio 1"), "OK");
    // The chip was erased in SetUp, so the peek showing ffff proves the refused bytes were never
    // stored.
    EXPECT_EQ(write(0, Bytes{1, 2}), ioError);
    EXPECT_EQ(control.execute("i2c peek 0 57 0 2"), "OK ffff");
}

TEST_F(SimChassisTest, PeekAndPokeCommands)
{
    struct Case {
        const char* request;
        const char* answer;
    };
    // Cases run in order on one chip, so the peeks see the earlier poke. Offsets and lengths take
    // decimal or 0x hex (16 is 0x10), addresses are read as hexadecimal with or without 0x, so 80
    // lies beyond the 7-bit range, and hex bytes must come in digit pairs.
    const Case cases[] = {
        {"i2c poke 0 57 0x10 0102 03 a0B0", "OK"},
        {"i2c peek 0 57 16 5", "OK 010203a0b0"},
        {"i2c peek 0 0x57 0x0f 2", "OK ff01"},
        {"i2c peek 0 57 65534 2", "OK ffff"},
        {"i2c peek 0 57 65535 2", "ERR no such registers"},
        {"i2c peek 0 57 0 0", "ERR bad offset or length (1-4096)"},
        {"i2c peek 0 57 0 4097", "ERR bad offset or length (1-4096)"},
        {"i2c peek 0 57 zero 1", "ERR bad offset or length (1-4096)"},
        {"i2c peek 0 50 0 1", "ERR no such registers"}, // no chip there
        {"i2c peek 1 57 0 1", "ERR no bus 1"},
        {"i2c peek 0 80 0 1", "ERR bad address (7-bit, hexadecimal)"},
        {"i2c poke 0 57 0 123", "ERR bad hex bytes"},
        {"i2c poke 0 57 0 zz", "ERR bad hex bytes"},
        {"i2c poke 0 57 65535 0102", "ERR no such registers"},
        {"i2c fault 0 57 stuck", "ERR fault is nack, eio or none"},
        {"i2c fault 0 57 nack 0", "ERR bad count"},
        {"i2c fault 0 57 eio 3", "OK"},
        {"i2c fault 0 57", "OK eio 3"},
        {"i2c fault 0 57 nack", "OK"},
        {"i2c fault 0 57", "OK nack"},
        {"i2c fault 0 57 none", "OK"},
        {"i2c fault 0 57", "OK none"},
        {"eeprom busy 9", "OK"},
        {"eeprom busy", "OK 9"},
        {"i2c peek 0 57", "ERR usage: i2c peek <bus> <addr7> <offset> <length> | i2c poke <bus> <addr7> "
                          "<offset> <hex bytes> | i2c fault <bus> <addr7> [nack|eio|none [count]]"},
        {"eeprom busy -1", "ERR bad poll count (0-65535)"},
        {"eeprom", "ERR usage: eeprom erase | eeprom busy [<polls>] | eeprom violations"},
        {"eeprom violations", "OK 0"},
    };
    // The case name is the request itself, so a failure shows which line gave the wrong answer.
    for (const Case& c : cases) {
        EXPECT_EQ(control.execute(c.request), c.answer) << c.request;
    }
    // What a peek shows is what the daemon's driver reads.
    Bytes bytes(5);
    ASSERT_FALSE(read(0x10, bytes).failed());
    EXPECT_EQ(bytes, (Bytes{0x01, 0x02, 0x03, 0xA0, 0xB0}));
}

TEST_F(SimChassisTest, EveryProgrammedWriteReplacesTheImageFileWhole)
{
    ASSERT_EQ(control.execute("eeprom erase"), "OK");
    struct stat before {};
    ASSERT_EQ(::stat(imagePath().c_str(), &before), 0);
    // A reader that opened the file before the write.
    const int reader = ::open(imagePath().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);

    ASSERT_FALSE(write(0x20, Bytes{0xDE, 0xAD}).failed());
    ASSERT_GE(pollsRefused(), 0);

    // The new image is a new file renamed into place: the reader still sees the whole old
    // image, and nothing else is left in the directory.
    Bytes old(Eeprom24xxModel::size + 1);
    // One byte more than the image is asked for: a count of exactly the size shows the old file
    // was neither grown nor cut short.
    EXPECT_EQ(::pread(reader, old.data(), old.size(), 0), static_cast<ssize_t>(Eeprom24xxModel::size));
    old.pop_back();
    EXPECT_EQ(old, Bytes(Eeprom24xxModel::size, 0xFF));
    ::close(reader);
    struct stat after {};
    ASSERT_EQ(::stat(imagePath().c_str(), &after), 0);
    // A new inode shows the file was replaced rather than written in place; only one entry in /sim
    // shows no other file was left next to it.
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 0777, 0644u);
    EXPECT_EQ(directoryEntries(root.hostPath("/sim")), std::vector<std::string>{"eeprom-i2c0-57.bin"});

    Bytes expected(Eeprom24xxModel::size, 0xFF);
    expected[0x20] = 0xDE;
    expected[0x21] = 0xAD;
    EXPECT_EQ(readHostFile(imagePath()), expected);

    // Transfers that program nothing leave the file alone.
    Bytes bytes(8);
    // A read and an address-only poll must leave the same inode in place.
    ASSERT_FALSE(read(0, bytes).failed());
    ASSERT_FALSE(poll().failed());
    struct stat untouched {};
    ASSERT_EQ(::stat(imagePath().c_str(), &untouched), 0);
    EXPECT_EQ(untouched.st_ino, after.st_ino);

    // A restarted simulation finds the same bytes.
    startChassis();
    Bytes again(2);
    ASSERT_FALSE(read(0x20, again).failed());
    EXPECT_EQ(again, (Bytes{0xDE, 0xAD}));
}

TEST_F(SimChassisTest, AnImageThatCannotBeSavedIsReportedAndKeptInMemory)
{
    // Without its directory the image file cannot be written.
    ASSERT_EQ(::unlink(imagePath().c_str()), 0);
    ASSERT_EQ(::rmdir(root.hostPath("/sim").c_str()), 0);
    EXPECT_FALSE(write(0, Bytes{7}).failed());
    EXPECT_EQ(chassis->identityEeprom().saveFailures(), 1u);
    EXPECT_EQ(control.execute("i2c peek 0 57 0 1"), "OK 07");
    // Erasing must also save, so it answers ERR and counts a second failure.
    EXPECT_EQ(control.execute("eeprom erase").rfind("ERR ", 0), 0u);
    EXPECT_EQ(chassis->identityEeprom().saveFailures(), 2u);
}

TEST_F(SimChassisTest, FrameAnswersFromTheRecordAndUidBuildTakesRowsOrPartNumbers)
{
    struct Case {
        const char* request;
        std::string answer;
    };
    const std::string uidUsage =
        "ERR usage: uid build <row 1-33 | 8-digit part number> | uid board in|out <board> <major>.<minor>";
    // Cases share one chip and run in order. Poking 0x31 to 0x38 at 244 stores the digits 12345678
    // as the part number; poking 0x41 at 251, its eighth byte, makes it no longer eight digits.
    // After building row 1, the board word at 152 goes from 00010101 to 00010002 for "in 0 2.0".
    const Case cases[] = {
        {"frame", "OK 0 0"}, // erased: no part number
        {"i2c poke 0 57 244 3132333435363738", "OK"},
        {"frame", "OK 0 12345678"}, // a number of no frame
        {"i2c poke 0 57 251 41", "OK"},
        {"frame", "OK 0 0"}, // not eight digits
        {"frame 1 2", "ERR usage: frame [<row>]"},
        {"uid", uidUsage},
        {"uid build", uidUsage},
        {"uid build 0", uidUsage},
        {"uid build 34", uidUsage},
        {"uid build 1234567", uidUsage},
        {"uid build 123456789", uidUsage},
        {"uid build row", uidUsage},
        {"frame 0", uidUsage},
        {"uid build 4", "OK 4 60132604"},
        {"frame 17", "OK 17 60132617"},
        {"uid build 60132615", "OK 15 60132615"},
        // A board's word on the 8x8 frame: letter and number kept, minor and major set.
        {"uid build 60132508", "OK 1 60132508"},
        {"i2c peek 0 57 152 4", "OK 00010101"},
        {"uid board in 0 2.0", "OK"},
        {"i2c peek 0 57 152 4", "OK 00010002"},
        {"uid board out 1 1.3", "OK"},
        {"i2c peek 0 57 164 4", "OK 00020301"},
        {"uid board in 2 2.0", "ERR the record's frame has no such board"},
        {"uid board in 0 2", uidUsage},
        {"uid board in 0 2.10", uidUsage},
        {"uid board side 0 2.0", uidUsage},
        {"uid board in 0", uidUsage},
        {"uid build 12345678", "OK 0 12345678"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(control.execute(c.request), c.answer) << c.request;
    }
}

TEST_F(SimChassisTest, AnExistingImageIsKeptWhateverTheRow)
{
    // A full image that no row would build, so keeping it cannot be mistaken for rebuilding it.
    const Bytes image = pattern(Eeprom24xxModel::size, 3);
    std::FILE* file = std::fopen(imagePath().c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(image.data(), 1, image.size(), file), image.size());
    std::fclose(file);
    // Each start uses a new chassis on the same root; neither its memory nor the file may change,
    // whatever the row.
    for (const unsigned row : {1u, 7u, 33u}) {
        SimChassis other(root.path());
        ASSERT_EQ(other.start(row), "");
        EXPECT_EQ(other.identityEeprom().image(), image) << row;
        EXPECT_EQ(readHostFile(imagePath()), image) << row;
    }
}

TEST(SimChassisFrameRowTest, EnvironmentValues)
{
    struct Case {
        const char* value;
        unsigned row;
        bool reported;
    };
    // Unset gives row 1 without a report; out-of-range or malformed text also gives row 1 but
    // writes a report; "0x0a" is read as hexadecimal 10.
    const Case cases[] = {
        {nullptr, 1, false}, {"1", 1, false}, {"33", 33, false}, {"12", 12, false}, {"0", 1, true},
        {"34", 1, true},     {"", 1, true},   {"-3", 1, true},   {"7x", 1, true},   {"0x0a", 10, false},
    };
    for (const Case& c : cases) {
        std::FILE* errors = std::tmpfile();
        EXPECT_EQ(SimChassis::frameRowOf(c.value, errors), c.row) << (c.value ? c.value : "(unset)");
        // A nonzero position in the temporary file means frameRowOf wrote to it.
        EXPECT_EQ(std::ftell(errors) > 0, c.reported) << (c.value ? c.value : "(unset)");
        std::fclose(errors);
    }
}

} // namespace

namespace {

// A device made absent fails its opens; only the simulation's own paths can be.
TEST_F(SimChassisTest, AnAbsentDeviceFailsItsOpens)
{
    // The bus is closed first, so the open below is a new one against the device after it was made
    // absent.
    bus.close();
    EXPECT_EQ(control.execute("device /dev/i2c-0"), "ERR usage: device <path> absent");
    EXPECT_EQ(control.execute("device /dev/sda absent"), "ERR not a simulated device: /dev/sda");
    EXPECT_EQ(control.execute("device /dev/i2c-0 absent"), "OK");
    EXPECT_EQ(bus.open("/dev/i2c-0"), -1);
    EXPECT_EQ(errno, ENOENT);
}

} // namespace
