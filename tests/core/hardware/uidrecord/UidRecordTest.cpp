/*
 * Tests UidRecord over images made by buildUidImage. Each test sets UidImageFields, opens a record
 * through RecordOverImage or a custom storage, then checks both the getters' results and the raw
 * image bytes at fixed offsets. The tests cover the default record and the field layout, text
 * truncation and buffer refusal, part-number values, pre-0x11 records, system-information bits and
 * setters, the network block, device labels with their listeners, and failures on read-only or
 * unreadable storage. The last two tests use a DepthLock and a LockCheckingStorage to show that
 * every record operation touches storage only while the lock is held.
 */
#include "hardware/UidRecord.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Lock/Lock.hpp"
#include "Lock/ScopedLock.hpp"
#include "RecordOverImage.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

// Buffers are sized by the class constants, which VersionTextSizesHoldEveryValue shows are wide
// enough for any word or entry.
std::string hwText(const uint8_t word[4])
{
    char text[UidRecord::hwVersionTextSize];
    UidRecord::formatHwVersion(text, sizeof(text), word);
    return text;
}

std::string firmwareText(const uint8_t entry[8])
{
    char text[UidRecord::firmwareVersionTextSize];
    UidRecord::formatFirmwareVersion(text, sizeof(text), entry);
    return text;
}

// 40 is the smallest buffer the name getter accepts; 39 is refused with 3 in
// BuffersTooSmallAreRefusedUntouched.
std::string productName(const UidRecord& record)
{
    char text[40];
    EXPECT_FALSE(record.getProductName(text, sizeof(text)).failed());
    return text;
}

std::string deviceLabel(const UidRecord& record)
{
    char text[40];
    EXPECT_FALSE(record.getDeviceLabel(text, sizeof(text)).failed());
    return text;
}

std::string serialNumber(const UidRecord& record)
{
    char text[32];
    EXPECT_FALSE(record.getProductSerialNumber(text, sizeof(text)).failed());
    return text;
}

TEST(UidRecord, ReadsTheBuildersDefaultRecord)
{
    RecordOverImage device;
    const UidRecord& record = device.record;
    EXPECT_TRUE(record.hasMagic());
    uint8_t version = 0;
    ASSERT_FALSE(record.getUidVersion(version).failed());
    // The builder's default record version is 0x11, the layout that has add-on hardware versions.
    EXPECT_EQ(version, 0x11);
    EXPECT_EQ(productName(record), "ZR2-8x8");
    EXPECT_EQ(deviceLabel(record), "ZR2-8x8");
    EXPECT_EQ(serialNumber(record), "SN000001");
    char digits[9];
    ASSERT_FALSE(record.getProductPartNumber(digits, sizeof(digits)).failed());
    EXPECT_STREQ(digits, "60132508");
    EXPECT_EQ(record.getProductPartNumberValue().value(), 60132508u);
    EXPECT_EQ(record.getAccessoryPartNumberValue().value(), 0u);

    uint8_t word[4];
    ASSERT_FALSE(record.getHwVersion(word).failed());
    EXPECT_EQ(hwText(word), "V10_0");
    for (uint8_t i = 0; i < UidRecord::addonHwVersionCount; ++i) {
        ASSERT_FALSE(record.getAddonHwVersion(word, i).failed());
        // The default record leaves the add-on words unset, and unset words format as empty text.
        EXPECT_EQ(hwText(word), "") << int(i);
    }
    uint8_t entry[8];
    ASSERT_FALSE(record.getAdditionalFirmwareVersion(entry, 0).failed());
    EXPECT_EQ(firmwareText(entry), "1.0.0b0");
    for (uint8_t i = 1; i < UidRecord::firmwareVersionCount; ++i) {
        ASSERT_FALSE(record.getAdditionalFirmwareVersion(entry, i).failed());
        // Only entry 0 is programmed; the others stay as erased bytes.
        EXPECT_EQ(Bytes(entry, entry + 8), Bytes(8, 0xFF)) << int(i);
    }
    // Preset to 1 so the expectation proves the getter wrote 0.
    uint32_t flags = 1;
    ASSERT_FALSE(record.getSystemInformationField(flags).failed());
    EXPECT_EQ(flags, 0u);
    uint8_t block[128];
    ASSERT_FALSE(record.getNetworkBlock(block).failed());
    // Block bytes 2-7 hold the MAC address and bytes 8-11 the IP address, as
    // NetworkFieldsLieInsideTheBlock also shows.
    EXPECT_EQ(Bytes(block + 2, block + 12), (Bytes{0x02, 0, 0, 0, 0, 0x01, 192, 168, 0, 100}));
    EXPECT_EQ(Bytes(block + 80, block + 84), Bytes(4, 0xFF)); // USB ids not programmed
    // What no field covers is as an erased EEPROM holds it.
    EXPECT_EQ(Bytes(device.image.begin() + 84, device.image.begin() + 140), Bytes(56, 0xFF));
    EXPECT_EQ(Bytes(device.image.begin() + 768, device.image.end()), Bytes(256, 0xFF));
}

TEST(UidRecord, ReadsEveryFieldWhereTheLayoutPutsIt)
{
    UidImageFields fields;
    fields.accessoryPartNumber = "12345678";
    fields.accessorySerialNumber = "ACC-42";
    fields.dateOfAssembly = "2024-03-01";
    // Exactly 16 characters, so this field is stored with no NUL at all.
    fields.locationOfAssembly = "Line 7, Hall B..";
    fields.dateOfTest = "2024-03-02";
    fields.locationOfTest = "Bench 3";
    fields.macAddress = {0x00, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f};
    fields.ipAddress = {10, 1, 2, 3};
    fields.hwVersion = {0, 2, 0, 1};
    fields.addonHwVersions[4] = {1, 3, 1, 2};
    fields.firmwareVersions[31] = firmwareEntry(2, 3, 1, 4, 42);
    RecordOverImage device(fields);
    const UidRecord& record = device.record;

    char text[40];
    ASSERT_FALSE(record.getAccessoryPartNumber(text, sizeof(text)).failed());
    EXPECT_STREQ(text, "12345678");
    EXPECT_EQ(record.getAccessoryPartNumberValue().value(), 12345678u);
    ASSERT_FALSE(record.getAccessorySerialNumber(text, sizeof(text)).failed());
    EXPECT_STREQ(text, "ACC-42");

    // The date and location getters copy their 16 raw bytes and add no terminator, unlike the name
    // getters.
    struct Field {
        std::function<ErrorCode(char*, uint32_t)> get;
        std::string expected; // all 16 bytes, no terminator added
    };
    const Field dates[] = {
        {[&](char* b, uint32_t s) { return record.getDateOfAssembly(b, s); },
         std::string("2024-03-01\0\0\0\0\0\0", 16)},
        {[&](char* b, uint32_t s) { return record.getLocationOfAssembly(b, s); }, "Line 7, Hall B.."},
        {[&](char* b, uint32_t s) { return record.getDateOfTest(b, s); },
         std::string("2024-03-02\0\0\0\0\0\0", 16)},
        {[&](char* b, uint32_t s) { return record.getLocationOfTest(b, s); },
         std::string("Bench 3\0\0\0\0\0\0\0\0\0", 16)},
    };
    for (const Field& field : dates) {
        char buffer[20];
        // '#' marks every byte the getter did not write.
        memset(buffer, '#', sizeof(buffer));
        ASSERT_FALSE(field.get(buffer, sizeof(buffer)).failed());
        EXPECT_EQ(std::string(buffer, 16), field.expected);
        // Even with 20 bytes available, only the field's 16 bytes are written.
        EXPECT_EQ(buffer[16], '#');
        memset(buffer, '#', sizeof(buffer));
        // A buffer shorter than the field is accepted and filled as far as it goes; byte 4 must
        // stay '#'.
        ASSERT_FALSE(field.get(buffer, 4).failed());
        EXPECT_EQ(std::string(buffer, 5), field.expected.substr(0, 4) + "#");
    }

    uint8_t mac[6];
    ASSERT_FALSE(record.getMacAddress(mac).failed());
    EXPECT_EQ(Bytes(mac, mac + 6), (Bytes{0x00, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f}));
    uint8_t ip[4];
    ASSERT_FALSE(record.getIpAddress(ip).failed());
    EXPECT_EQ(Bytes(ip, ip + 4), (Bytes{10, 1, 2, 3}));
    uint8_t word[4];
    ASSERT_FALSE(record.getHwVersion(word).failed());
    EXPECT_EQ(hwText(word), "V10_2");
    ASSERT_FALSE(record.getAddonHwVersion(word, 4).failed());
    // Add-on index 4 is read from its own slot; the other slots stay unset.
    EXPECT_EQ(hwText(word), "V21_3A");
    uint8_t entry[8];
    ASSERT_FALSE(record.getAdditionalFirmwareVersion(entry, 31).failed());
    EXPECT_EQ(firmwareText(entry), "2.3.1b4 r42");

    // An out-of-range index is refused with 3, on both the add-on and the firmware table. Firmware
    // index 31 reads and 32 does not.
    EXPECT_EQ(record.getAddonHwVersion(word, 23).getValue(), 3u);
    EXPECT_EQ(record.getAdditionalFirmwareVersion(entry, 32).getValue(), 3u);
}

// Texts that fill their field without a NUL stop one short of it.
TEST(UidRecord, TextsWithoutNulStopAt39And31Characters)
{
    UidImageFields fields;
    // 40 characters fill the field, leaving no NUL in storage; the getter keeps 39 so that it can
    // end the text.
    fields.productName = std::string(40, 'N');
    fields.deviceLabel = std::string(40, 'L');
    fields.productSerialNumber = std::string(32, 'S');
    RecordOverImage device(fields);
    EXPECT_EQ(productName(device.record), std::string(39, 'N'));
    EXPECT_EQ(deviceLabel(device.record), std::string(39, 'L'));
    EXPECT_EQ(serialNumber(device.record), std::string(31, 'S'));

    // A larger buffer is cleared past the text.
    char wide[64];
    memset(wide, '#', sizeof(wide));
    ASSERT_FALSE(device.record.getProductName(wide, sizeof(wide)).failed());
    // With 64 bytes, everything after the 39 characters is cleared through the last byte.
    EXPECT_EQ(std::string(wide), std::string(39, 'N'));
    EXPECT_EQ(wide[63], '\0');
}

TEST(UidRecord, BuffersTooSmallAreRefusedUntouched)
{
    RecordOverImage device;
    char buffer[40];
    memset(buffer, '#', sizeof(buffer));
    // Each refusal returns 3 and must leave the buffer as it was, which the check after these
    // calls shows.
    EXPECT_EQ(device.record.getProductName(buffer, 39).getValue(), 3u);
    EXPECT_EQ(device.record.getDeviceLabel(nullptr, 40).getValue(), 3u);
    EXPECT_EQ(device.record.getProductSerialNumber(buffer, 31).getValue(), 3u);
    EXPECT_EQ(device.record.getAccessorySerialNumber(buffer, 0).getValue(), 3u);
    // The product part number needs 9 bytes: 8 digits and a NUL.
    EXPECT_EQ(device.record.getProductPartNumber(buffer, 8).getValue(), 3u);
    EXPECT_EQ(std::string(buffer, 40), std::string(40, '#'));
    // The accessory number takes what fits and adds no NUL then.
    ASSERT_FALSE(device.record.getAccessoryPartNumber(buffer, 3).failed());
    EXPECT_EQ(buffer[3], '#');
}

struct PartNumberCase {
    const char* digits;
    uint32_t value;
};

// The value is the run of decimal digits at the start: "1234ABCD" gives 1234, and a leading '-',
// empty text or erased bytes give 0.
TEST(UidRecord, PartNumberValueIsTheLeadingDecimalNumber)
{
    const PartNumberCase cases[] = {
        {"60132508", 60132508},
        {"99999999", 99999999},
        {"00001234", 1234},
        {"1234ABCD", 1234},
        {"ABCDEFGH", 0},
        {"-0000012", 0},
        {"", 0},
        {"\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 0},
    };
    for (const PartNumberCase& c : cases) {
        UidImageFields fields;
        fields.productPartNumber = c.digits;
        RecordOverImage device(fields);
        EXPECT_EQ(device.record.getProductPartNumberValue().value(), c.value) << c.digits;
    }
}

TEST(UidRecord, RecordsBeforeVersion11KeepTheHardwareVersionAsTwoDigits)
{
    UidImageFields fields;
    // Version 0x10 records store the hardware version in the older form.
    fields.recordVersion = 0x10;
    fields.hwVersion = {0, 0, 2, 1};
    RecordOverImage device(fields);
    // In this layout the major and minor are stored as the ASCII digits '1' and '2'.
    EXPECT_EQ(device.image[204], '1');
    EXPECT_EQ(device.image[205], '2');
    uint8_t word[4];
    ASSERT_FALSE(device.record.getHwVersion(word).failed());
    EXPECT_EQ(hwText(word), "V12_0");
    for (uint8_t i = 0; i < UidRecord::addonHwVersionCount; ++i) {
        // Records before 0x11 refuse every add-on index with 1.
        EXPECT_EQ(device.record.getAddonHwVersion(word, i).getValue(), 1u) << int(i);
    }
}

struct FlagCase {
    uint32_t word;
    bool demo, engineering, restoreIp, factoryDefault, bootCompleted, deepErase;
};

// Flag bits in the word: demo 12, engineering 13, restore IP 23, factory default 24, boot
// completed 25, deep erase 26. The last case sets every other bit and expects all flags false.
TEST(UidRecord, SystemInformationBits)
{
    const FlagCase cases[] = {
        {1u << 24, false, false, false, true, false, false},
        {1u << 23, false, false, true, false, false, false},
        {1u << 12, true, false, false, false, false, false},
        {1u << 13, false, true, false, false, false, false},
        {1u << 25, false, false, false, false, true, false},
        {1u << 26, false, false, false, false, false, true},
        {~((1u << 12) | (1u << 13) | (7u << 23) | (1u << 26)), false, false, false, false, false, false},
    };
    for (const FlagCase& c : cases) {
        UidImageFields fields;
        fields.systemInformation = c.word;
        RecordOverImage device(fields);
        const UidRecord& record = device.record;
        // Each output starts as the opposite of the expected value, so a getter that wrote nothing
        // would fail.
        bool demo = !c.demo, engineering = !c.engineering, restoreIp = !c.restoreIp;
        bool factoryDefault = !c.factoryDefault, bootCompleted = !c.bootCompleted, deepErase = !c.deepErase;
        ASSERT_FALSE(record.getSifDemoSample(demo).failed());
        ASSERT_FALSE(record.getSifEngineeringSample(engineering).failed());
        ASSERT_FALSE(record.getSifRestoreIp(restoreIp).failed());
        ASSERT_FALSE(record.getSifFactoryDefault(factoryDefault).failed());
        ASSERT_FALSE(record.getSifBootCompleted(bootCompleted).failed());
        ASSERT_FALSE(record.getSifDeepErase(deepErase).failed());
        EXPECT_EQ(demo, c.demo) << std::hex << c.word;
        EXPECT_EQ(engineering, c.engineering) << std::hex << c.word;
        EXPECT_EQ(restoreIp, c.restoreIp) << std::hex << c.word;
        EXPECT_EQ(factoryDefault, c.factoryDefault) << std::hex << c.word;
        EXPECT_EQ(bootCompleted, c.bootCompleted) << std::hex << c.word;
        EXPECT_EQ(deepErase, c.deepErase) << std::hex << c.word;
        // The prefix length is 0 while restore IP is set and 24 otherwise.
        EXPECT_EQ(record.restoreIpPrefixLength(), c.restoreIp ? 0 : 24);
        uint8_t ip[4] = {192, 168, 0, 100};
        uint32_t stored = 0;
        // The stored IP bytes read as a host-order word, which is what getRestoreIpAddress returns
        // when restore IP is set; otherwise it returns its argument.
        memcpy(&stored, ip, 4);
        EXPECT_EQ(record.getRestoreIpAddress(0x01020304u), c.restoreIp ? stored : 0x01020304u);
    }
}

TEST(UidRecord, FlagSettersChangeOneBitAndKeepTheOthers)
{
    UidImageFields fields;
    fields.systemInformation = 0xA5000F0Fu;
    RecordOverImage device(fields);
    UidRecord& record = device.record;
    ASSERT_FALSE(record.setSifRestoreIp(true).failed());
    ASSERT_FALSE(record.setSifFactoryDefault(true).failed());
    ASSERT_FALSE(record.setSifBootCompleted(true).failed());
    ASSERT_FALSE(record.setSifDeepErase(false).failed());
    uint32_t word = 0;
    ASSERT_FALSE(record.getSystemInformationField(word).failed());
    // Worked value: 0xA5000F0F with bits 23, 24 and 25 set is 0xA7800F0F; clearing bit 26 gives
    // 0xA3800F0F.
    EXPECT_EQ(word, (0xA5000F0Fu | (1u << 23) | (1u << 24) | (1u << 25)) & ~(1u << 26));
    // The word is stored little-endian at image offsets 252-255, so 0xA3800F0F is stored as 0F 0F
    // 80 A3.
    EXPECT_EQ(Bytes(device.image.begin() + 252, device.image.begin() + 256),
              (Bytes{0x0F, 0x0F, static_cast<uint8_t>(0x80), static_cast<uint8_t>(0xA3)}));
    ASSERT_FALSE(record.setSystemInformationField(0x01020304u).failed());
    EXPECT_EQ(Bytes(device.image.begin() + 252, device.image.begin() + 256), (Bytes{4, 3, 2, 1}));
}

TEST(UidRecord, NetworkFieldsLieInsideTheBlock)
{
    RecordOverImage device;
    UidRecord& record = device.record;
    const uint8_t mac[6] = {1, 2, 3, 4, 5, 6};
    const uint8_t ip[4] = {172, 16, 0, 9};
    ASSERT_FALSE(record.setMacAddress(mac).failed());
    ASSERT_FALSE(record.setIpAddress(ip).failed());
    uint8_t block[128];
    ASSERT_FALSE(record.getNetworkBlock(block).failed());
    // The first two block bytes are untouched erased bytes; the MAC is at 2-7 and the IP at 8-11.
    EXPECT_EQ(Bytes(block, block + 12), (Bytes{0xFF, 0xFF, 1, 2, 3, 4, 5, 6, 172, 16, 0, 9}));
    block[80] = 0x34; // USB vendor id, little-endian
    block[81] = 0x12;
    ASSERT_FALSE(record.setNetworkBlock(block).failed());
    // Block byte 80 lands at image offset 464, so the block starts at image offset 384.
    EXPECT_EQ(device.image[464], 0x34);
    EXPECT_EQ(device.image[465], 0x12);
}

class LabelRecorder : public UidRecord::LabelListener {
public:
    // Records each label passed to it, so a test can check what was notified, how often and in
    // what order.
    void onLabelChanged(const char* label) override { labels.emplace_back(label); }
    std::vector<std::string> labels;
};

struct LabelCase {
    std::string text;
    std::string stored;
};

// Only printable ASCII from space to '~' is kept, up to 39 characters. Tabs, newlines, 0x7F and
// bytes of 0x80 or above are dropped before counting, so 100 tabs and "x" store "x".
TEST(UidRecord, LabelKeepsPrintableCharactersUpTo39)
{
    const std::string printable45 = "The quick brown fox jumps over the lazy dog!!";
    ASSERT_EQ(printable45.size(), 45u);
    const LabelCase cases[] = {
        {printable45, printable45.substr(0, 39)},
        {"Room\t1\nleft", "Room1left"},
        {"\x7F\x80\xFFok~ ", "ok~ "},
        {"", ""},
        {std::string(100, '\t') + "x", "x"},
    };
    for (const LabelCase& c : cases) {
        RecordOverImage device;
        LabelRecorder first;
        LabelRecorder second;
        device.record.addLabelListener(&first);
        device.record.addLabelListener(&second);
        ASSERT_FALSE(device.record.setDeviceLabel(c.text.c_str()).failed()) << c.text;
        EXPECT_EQ(deviceLabel(device.record), c.stored);
        // The whole field is written, padded with NUL.
        std::string field(device.image.begin() + 44, device.image.begin() + 84);
        EXPECT_EQ(field, c.stored + std::string(40 - c.stored.size(), '\0'));
        // Every registered listener is told once, with the stored text and not the input; for
        // empty input that text is "".
        EXPECT_EQ(first.labels, std::vector<std::string>{c.stored});
        EXPECT_EQ(second.labels, std::vector<std::string>{c.stored});
    }
}

TEST(UidRecord, LabelListenersCanBeRemovedAndTheNameCopied)
{
    UidImageFields fields;
    fields.productName = "Matrix Left";
    RecordOverImage device(fields);
    LabelRecorder kept;
    LabelRecorder removed;
    device.record.addLabelListener(&removed);
    device.record.addLabelListener(&kept);
    // Removal takes effect at once: the removed listener hears nothing, and the kept one still
    // hears the copy.
    device.record.removeLabelListener(&removed);
    ASSERT_FALSE(device.record.copyProductNameToLabel().failed());
    EXPECT_EQ(deviceLabel(device.record), "Matrix Left");
    EXPECT_EQ(kept.labels, std::vector<std::string>{"Matrix Left"});
    EXPECT_TRUE(removed.labels.empty());
}

// A storage whose bytes can be read but not written.
class ReadOnlyStorage : public MemoryMappedRandomAccessStorage {
public:
    using MemoryMappedRandomAccessStorage::MemoryMappedRandomAccessStorage;
    // Reads still go to the mapped bytes; only writes and fills fail.
    ErrorCode write(uint32_t, const uint8_t*, uint32_t) override { return ErrorCode(1).push(2); }
    ErrorCode fill(uint32_t, uint8_t, uint32_t) override { return ErrorCode(1).push(2); }
};

TEST(UidRecord, RefusedLabelWriteKeepsTheLabelAndTellsNobody)
{
    Bytes image = buildUidImage(UidImageFields());
    ReadOnlyStorage storage(image.data(), static_cast<uint32_t>(image.size()));
    UidRecord record(&storage);
    LabelRecorder listener;
    record.addLabelListener(&listener);
    // The test expects 0x122 from a label or flag write that storage refused.
    EXPECT_EQ(record.setDeviceLabel("New").getValue(), 0x122u);
    // The old label is still readable, and no listener was told of a label that was never stored.
    EXPECT_EQ(deviceLabel(record), "ZR2-8x8");
    EXPECT_TRUE(listener.labels.empty());
    EXPECT_EQ(record.setSifFactoryDefault(true).getValue(), 0x122u);
    // The MAC setter reports a refused write as 0x12, a different code from the label and flag
    // setters.
    EXPECT_EQ(record.setMacAddress(image.data()).getValue(), 0x12u);
}

// Every getter fails on a record that cannot be read, and leaves its texts empty.
TEST(UidRecord, AnUnreadableRecordFailsEveryGetter)
{
    UnreadableStorage storage;
    UidRecord record(&storage);
    char text[64];
    uint8_t bytes[128];
    uint8_t byte = 0;
    uint32_t word = 0;
    bool flag = false;
    const std::function<ErrorCode()> getters[] = {
        [&] { return record.read(0, bytes, 4); },
        [&] { return record.getUidVersion(byte); },
        [&] { return record.getProductName(text, sizeof(text)); },
        [&] { return record.getDeviceLabel(text, sizeof(text)); },
        [&] { return record.getProductSerialNumber(text, sizeof(text)); },
        [&] { return record.getAccessorySerialNumber(text, sizeof(text)); },
        [&] { return record.getProductPartNumber(text, sizeof(text)); },
        [&] { return record.getAccessoryPartNumber(text, sizeof(text)); },
        [&] { return record.getHwVersion(bytes); },
        [&] { return record.getAddonHwVersion(bytes, 0); },
        [&] { return record.getAdditionalFirmwareVersion(bytes, 0); },
        [&] { return record.getDateOfAssembly(text, sizeof(text)); },
        [&] { return record.getLocationOfAssembly(text, sizeof(text)); },
        [&] { return record.getDateOfTest(text, sizeof(text)); },
        [&] { return record.getLocationOfTest(text, sizeof(text)); },
        [&] { return record.getSystemInformationField(word); },
        [&] { return record.getSifDemoSample(flag); },
        [&] { return record.getSifEngineeringSample(flag); },
        [&] { return record.getSifRestoreIp(flag); },
        [&] { return record.getSifFactoryDefault(flag); },
        [&] { return record.getSifBootCompleted(flag); },
        [&] { return record.getSifDeepErase(flag); },
        [&] { return record.getNetworkBlock(bytes); },
        [&] { return record.getMacAddress(bytes); },
        [&] { return record.getIpAddress(bytes); },
        [&] { return record.copyProductNameToLabel(); },
        [&] { return record.setSifRestoreIp(true); },
    };
    for (size_t i = 0; i < std::size(getters); ++i) {
        text[0] = 'X';
        EXPECT_TRUE(getters[i]().failed()) << "getter " << i;
    }
    // Bool and value queries cannot report the failure; they answer no magic, value 0, the passed
    // fallback and prefix 24.
    EXPECT_FALSE(record.hasMagic());
    EXPECT_EQ(record.getProductPartNumberValue().value(), 0u);
    EXPECT_EQ(record.getRestoreIpAddress(7), 7u);
    EXPECT_EQ(record.restoreIpPrefixLength(), 24);
    // Read-modify-writes that could not read wrote nothing.
    EXPECT_EQ(storage.writes, 0);
    ASSERT_TRUE(record.getProductName(text, sizeof(text)).failed());
    // A failed text read still leaves the caller's buffer as empty text.
    EXPECT_STREQ(text, "");
}

// Counts how deep it is held, so that a storage can check it is held.
class DepthLock : public Lock {
public:
    // Depth rises only after the mutex is acquired and falls before it is released, so a nonzero
    // depth means some thread holds the lock.
    int lock() override
    {
        const int result = mutex_.lock();
        ++depth;
        return result;
    }
    int unlock() override
    {
        --depth;
        return mutex_.unlock();
    }
    // Atomic because the storage reads it from whichever thread performs the access.
    std::atomic<int> depth{0};

private:
    // Recursive so the same thread may take the lock again while it already holds it.
    RecursiveMutex mutex_;
};

// Remembers every access made without the lock held.
class LockCheckingStorage : public MemoryMappedRandomAccessStorage {
public:
    LockCheckingStorage(Bytes& image, DepthLock& lock)
        : MemoryMappedRandomAccessStorage(image.data(), static_cast<uint32_t>(image.size())), lock_(lock)
    {
    }
    ErrorCode read(uint32_t offset, uint8_t* buffer, uint32_t length) override
    {
        note();
        return MemoryMappedRandomAccessStorage::read(offset, buffer, length);
    }
    ErrorCode write(uint32_t offset, const uint8_t* data, uint32_t length) override
    {
        note();
        return MemoryMappedRandomAccessStorage::write(offset, data, length);
    }
    std::atomic<int> accesses{0};
    std::atomic<int> unlocked{0};

private:
    void note()
    {
        ++accesses;
        // An access with depth 0 happened while no thread held the lock.
        unlocked += lock_.depth == 0 ? 1 : 0;
    }
    DepthLock& lock_;
};

TEST(UidRecordLock, EveryOperationHoldsTheLock)
{
    Bytes image = buildUidImage(UidImageFields());
    DepthLock lock;
    LockCheckingStorage storage(image, lock);
    UidRecord record(&storage, &lock);
    EXPECT_EQ(record.getLock(), &lock);
    char text[64];
    uint8_t bytes[128];
    uint8_t byte = 0;
    uint32_t word = 0;
    bool flag = false;
    const std::function<void()> operations[] = {
        [&] { record.hasMagic(); },
        [&] { record.read(0, bytes, 4); },
        [&] { record.write(900, bytes, 4); },
        [&] { record.getUidVersion(byte); },
        [&] { record.getProductName(text, sizeof(text)); },
        [&] { record.getDeviceLabel(text, sizeof(text)); },
        [&] { record.setDeviceLabel("Label"); },
        [&] { record.copyProductNameToLabel(); },
        [&] { record.getProductSerialNumber(text, sizeof(text)); },
        [&] { record.getAccessorySerialNumber(text, sizeof(text)); },
        [&] { record.getProductPartNumber(text, sizeof(text)); },
        [&] { record.getAccessoryPartNumber(text, sizeof(text)); },
        [&] { record.getProductPartNumberValue(); },
        [&] { record.getAccessoryPartNumberValue(); },
        [&] { record.getHwVersion(bytes); },
        [&] { record.getAddonHwVersion(bytes, 1); },
        [&] { record.getAdditionalFirmwareVersion(bytes, 1); },
        [&] { record.getDateOfAssembly(text, 16); },
        [&] { record.getLocationOfAssembly(text, 16); },
        [&] { record.getDateOfTest(text, 16); },
        [&] { record.getLocationOfTest(text, 16); },
        [&] { record.getSystemInformationField(word); },
        [&] { record.setSystemInformationField(word); },
        [&] { record.getSifDemoSample(flag); },
        [&] { record.getSifEngineeringSample(flag); },
        [&] { record.getSifRestoreIp(flag); },
        [&] { record.getSifFactoryDefault(flag); },
        [&] { record.getSifBootCompleted(flag); },
        [&] { record.getSifDeepErase(flag); },
        [&] { record.setSifRestoreIp(true); },
        [&] { record.setSifFactoryDefault(true); },
        [&] { record.setSifBootCompleted(true); },
        [&] { record.setSifDeepErase(true); },
        [&] { record.getNetworkBlock(bytes); },
        [&] { record.setNetworkBlock(bytes); },
        [&] { record.getMacAddress(bytes); },
        [&] { record.setMacAddress(bytes); },
        [&] { record.getIpAddress(bytes); },
        [&] { record.setIpAddress(bytes); },
        [&] { record.getRestoreIpAddress(0); },
        [&] { record.restoreIpPrefixLength(); },
    };
    for (size_t i = 0; i < std::size(operations); ++i) {
        const int before = storage.accesses;
        operations[i]();
        // Each operation must touch storage at least once; otherwise the unlocked count would say
        // nothing about it.
        EXPECT_GT(storage.accesses, before) << "operation " << i;
        EXPECT_EQ(storage.unlocked, 0) << "operation " << i;
        // Depth back at 0 means every lock taken was released before the operation returned.
        EXPECT_EQ(lock.depth, 0) << "operation " << i;
    }
}

// The owner holds the lock across a reload of the storage below; a reader on another thread
// waits for it.
TEST(UidRecordLock, AReaderWaitsWhileTheOwnerHoldsTheLock)
{
    Bytes image = buildUidImage(UidImageFields());
    DepthLock lock;
    LockCheckingStorage storage(image, lock);
    UidRecord record(&storage, &lock);
    std::atomic<bool> started{false};
    std::string name;
    std::thread reader;
    {
        // The main thread holds the record's own lock, so the reader's getProductName must block
        // before touching storage.
        ScopedLock hold(*record.getLock());
        reader = std::thread([&] {
            started = true;
            char text[40];
            record.getProductName(text, sizeof(text));
            name = text;
        });
        // Waits until the reader thread is running before checking that it has not accessed
        // storage.
        while (!started) {
            std::this_thread::yield();
        }
        // Not a timing assertion: a reader that ignored the lock would have read by now, one
        // that waits cannot have.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(storage.accesses, 0);
        // Nine bytes copy "Reloaded" and its NUL into the product name, which starts at image
        // offset 4. The reader may see it only after this scope releases the lock.
        memcpy(image.data() + 4, "Reloaded", 9);
    }
    reader.join();
    EXPECT_EQ(name, "Reloaded");
    // The reader's access after the wait happened with the lock held.
    EXPECT_EQ(storage.unlocked, 0);
}

} // namespace
