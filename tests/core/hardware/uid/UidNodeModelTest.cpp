/*
 * Tests the model that maps a UID record onto a table of property rows, without any bus. A
 * RecordingStorage holds the image from UidImageBuilder, a UidRecord reads and writes it, and
 * Mcu::UidNode presents each row as text, a binary word or a bool and parses values back into
 * record fields. The tests check the table's names, kinds, access and descriptions in the standard
 * and extended forms, and the text of every row kind. They also cover behaviour when storage
 * refuses reads or writes, the bounds of the caller's buffer, and the parse-and-store rules of
 * each writable row. Result codes are compared as numbers: 0 success, 2 unknown row, 4 refused
 * value, 7 read-only row, 10 buffer too small or storage failure.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../storage/RecordingStorage.hpp"
#include "UidImageBuilder.hpp"
#include "hardware/McuUidNode.hpp"
#include "hardware/UidRecord.hpp"

namespace {

using namespace UidRecordLayout;
using Bytes = std::vector<uint8_t>;
using D = McuPropertyDescriptor;

// Every row name in table order.
std::vector<std::string> expectedNames()
{
    // 7 leading rows, 23 add-on entries, 4 more rows, 32 firmware entries and 13 trailing rows
    // make 79, the row count both tables must have.
    std::vector<std::string> names = {"UidVersion",          "ProductName",           "DeviceLabel",
                                      "ProductSerialNumber", "AccessorySerialNumber", "HwVersion",
                                      "AddonHwVersions"};
    for (int i = 0; i < 23; ++i) {
        names.push_back("AddonHwVersion" + std::to_string(i));
    }
    for (const char* name :
         {"ProductPartNumber", "AccessoryPartNumber", "FirmwareVersion", "AdditionalFirmwareVersions"}) {
        names.emplace_back(name);
    }
    for (int i = 0; i < 32; ++i) {
        names.push_back("AdditionalFirmwareVersion" + std::to_string(i));
    }
    for (const char* name : {"DateOfAssembly", "LocationOfAssembly", "DateOfTest", "LocationOfTest",
                             "IpAddress", "MacAddress", "USBVid", "USBPID", "SystemInformationField",
                             "SifDemoSample", "SifEngineeringSample", "SifRestoreIp", "SifFactoryDefault"}) {
        names.emplace_back(name);
    }
    return names;
}

// True for an indexed entry such as AddonHwVersion5 or AdditionalFirmwareVersion31. False for the
// list rows, which end in 's', and for a bare prefix.
bool isSingleEntry(const std::string& name)
{
    const auto entry = [&](const std::string& prefix) {
        return name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
               name.back() != 's';
    };
    return entry("AddonHwVersion") || entry("AdditionalFirmwareVersion");
}

// A record with a value in every field that has a text form worth checking.
UidImageFields richFields()
{
    UidImageFields fields;
    fields.productName = "ZR2-16x16";
    fields.deviceLabel = "Studio A rack 3";
    fields.productSerialNumber = std::string(32, 'S'); // full width: no NUL in the record
    fields.accessorySerialNumber = "ACC-7";
    fields.productPartNumber = "60132508";
    fields.accessoryPartNumber = "60000001";
    fields.dateOfAssembly = "2024-05-06 07:08"; // 16 characters, no NUL
    fields.locationOfAssembly = "Plant 2";
    fields.dateOfTest = "2024-05-07";
    fields.locationOfTest = "Line 4";
    // Long form: bit 31, major 1, minor 2, letters A B C, number 3.
    const uint32_t longForm = 0x80000000u | (1u << 23) | (2u << 19) | (0u << 14) | (1u << 9) | (2u << 4) | 3u;
    // Split low byte first into the field's four bytes; read back, the word prints as V12_ABC3.
    fields.hwVersion = {static_cast<uint8_t>(longForm), static_cast<uint8_t>(longForm >> 8),
                        static_cast<uint8_t>(longForm >> 16), static_cast<uint8_t>(longForm >> 24)};
    // Short forms with two, one and no trailing parts print as V10_2A, V10_2 and V10_0. Entries 3
    // to 22 stay empty.
    fields.addonHwVersions[0] = shortHwVersion(1, 0, 2, 1);
    fields.addonHwVersions[1] = shortHwVersion(1, 0, 2);
    fields.addonHwVersions[2] = shortHwVersion(1, 0);
    fields.macAddress = {0x02, 0x00, 0x0A, 0xFF, 0x00, 0x01};
    fields.ipAddress = {192, 168, 0, 100};
    fields.usbVendorId = 0x001A;
    fields.usbProductId = 0xBEEF;
    // Bits 24 and 12 are read back as SifFactoryDefault and SifDemoSample; bits 0 and 2 belong to
    // no bool row.
    fields.systemInformation = (1u << 24) | (1u << 12) | 0x5;
    fields.firmwareVersions[0] = firmwareEntry(2, 3, 1, 4);
    fields.firmwareVersions[1] = firmwareEntry(2, 3, 1, 4, 42);
    // Entry 31 holds the largest parts; the number 0xFFFFFF prints after r as 16777215.
    fields.firmwareVersions[31] = firmwareEntry(254, 253, 252, 251, 0xFFFFFF);
    return fields;
}

// A record in a storage that records and can refuse, with a node over it.
struct Model {
    // Members are built in declaration order: storage from the image, then the record over the
    // storage, then the node over the record.
    explicit Model(const UidImageFields& fields = richFields(), bool extended = false)
        : storage(buildUidImage(fields)), node(&record, extended)
    {
    }

    std::string text(const char* name)
    {
        // Large enough for the longest list text. The 'X' fill exposes text the node did not
        // write.
        char value[2048];
        std::memset(value, 'X', sizeof value);
        EXPECT_EQ(node.get(name, value, sizeof value), 0) << name;
        return value;
    }
    // Sets a text row; the code.
    int32_t set(const char* name, const std::string& value)
    {
        // Copied so the pointer is writable. The size counts the NUL that std::string keeps after
        // its data.
        std::string copy = value;
        return node.set(name, copy.data(), static_cast<uint32_t>(copy.size() + 1));
    }
    Bytes bytes(uint32_t offset, uint32_t length) const
    {
        return Bytes(storage.bytes.begin() + offset, storage.bytes.begin() + offset + length);
    }

    RecordingStorage storage;
    UidRecord record{&storage};
    Mcu::UidNode node;
};

TEST(UidNodeTables, RowsInOrderWithTheirKindsAndAccess)
{
    const std::vector<std::string> names = expectedNames();
    ASSERT_EQ(names.size(), Mcu::UidNode::rowCount);
    // A record over no storage, since only the tables are inspected here.
    UidRecord record(nullptr);
    Mcu::UidNode standard(&record, false);
    Mcu::UidNode extended(&record, true);
    EXPECT_STREQ(standard.getName(), "UID");
    EXPECT_EQ(standard.descriptorCount(), 79);
    // An index past the last row gives null.
    EXPECT_EQ(standard.descriptorAt(79), nullptr);
    for (uint16_t i = 0; i < names.size(); ++i) {
        const D* row = standard.descriptorAt(i);
        const D* open = extended.descriptorAt(i);
        ASSERT_NE(row, nullptr);
        const std::string& name = names[i];
        EXPECT_EQ(row->name, name);
        EXPECT_STREQ(open->name, row->name);
        EXPECT_STREQ(open->description, row->description);
        EXPECT_EQ(standard.findDescriptor(name.c_str()), row);
        // SystemInformationField is the only binary row, the four Sif rows are bools, and every
        // other row is text.
        const uint32_t type = name == "SystemInformationField" ? D::typeBinary
                              : name.rfind("Sif", 0) == 0      ? D::typeBool
                                                               : D::typeText;
        EXPECT_EQ(row->type, type) << name;
        // The standard table opens only DeviceLabel. The extended table opens every row except the
        // single list entries.
        EXPECT_EQ(row->access, name == "DeviceLabel" ? D::accessReadWrite : D::accessReadOnly) << name;
        EXPECT_EQ(open->access, isSingleEntry(name) ? D::accessReadOnly : D::accessReadWrite) << name;
        EXPECT_EQ(std::strncmp(row->description, "[", 1), 0) << name;
    }
    EXPECT_EQ(standard.findDescriptor("deviceLabel"), nullptr) << "names compare byte-wise";
}

TEST(UidNodeTables, DescriptionsOfTheSharedAndSpecialRows)
{
    UidRecord record(nullptr);
    // AddonHwVersions and its entries share one description. The firmware list and its entries
    // differ only in "boards" and "board".
    Mcu::UidNode node(&record, false);
    const struct {
        const char* name;
        const char* description;
    } cases[] = {
        {"UidVersion", "[text] Version of the UID structure"},
        {"DeviceLabel", "[text] The product name printed on the chassis/box"},
        {"AddonHwVersions", "[text] PCB version of the addon board(s)"},
        {"AddonHwVersion22", "[text] PCB version of the addon board(s)"},
        {"AccessoryPartNumber", "[text] Part Number of the accessory/addon"},
        {"AdditionalFirmwareVersions", "[text] Firmware version of the addon boards"},
        {"AdditionalFirmwareVersion31", "[text] Firmware version of the addon board"},
        {"IpAddress", "[text] Bootloader IP"},
        {"MacAddress", "[<mac_address>] MAC Address"},
        {"USBPID", "[text] Bootloader USB PID"},
        {"SystemInformationField",
         "[int] reserved:8, svc counter:4, demoSample:1, engSample:1, failed:1, tested:1, reserved:8, "
         "factoryDefault:1, bootCompleted:1, deepErease:1, ArmStbyEnabled:1, ArmUsb:1, ArmEth:1, ArmUart:1, "
         "ArmPresent:1"},
        {"SifEngineeringSample", "[bool] Is the card an engineering sample?"},
    };
    for (const auto& c : cases) {
        const D* row = node.findDescriptor(c.name);
        ASSERT_NE(row, nullptr) << c.name;
        EXPECT_STREQ(row->description, c.description);
    }
}

struct TextCase {
    const char* name;
    const char* value;
};

TEST(UidNodeGet, TextOfEveryRowKind)
{
    Model model;
    const std::string emptyRest(20, ';'); // entries 3 to 22
    const TextCase cases[] = {
        {"UidVersion", "1.1"},
        {"ProductName", "ZR2-16x16"},
        {"DeviceLabel", "Studio A rack 3"},
        {"ProductSerialNumber", "SSSSSSSSSSSSSSSSSSSSSSSSSSSSSSS"}, // 31 of the 32
        {"AccessorySerialNumber", "ACC-7"},
        {"HwVersion", "V12_ABC3"},
        {"AddonHwVersion0", "V10_2A"},
        {"AddonHwVersion1", "V10_2"},
        {"AddonHwVersion2", "V10_0"},
        {"AddonHwVersion3", ""},
        {"ProductPartNumber", "60132508"},
        {"AccessoryPartNumber", "60000001"},
        {"FirmwareVersion", "2.3.1b4"},
        {"AdditionalFirmwareVersion0", "2.3.1b4"},
        {"AdditionalFirmwareVersion1", "2.3.1b4 r42"},
        {"AdditionalFirmwareVersion2", ""},
        {"AdditionalFirmwareVersion31", "254.253.252b251 r16777215"},
        {"DateOfAssembly", "2024-05-06 07:08"},
        {"LocationOfAssembly", "Plant 2"},
        {"DateOfTest", "2024-05-07"},
        {"LocationOfTest", "Line 4"},
        {"IpAddress", "192.168.0.100"},
        {"MacAddress", "02:00:0a:ff:00:01"},
        {"USBVid", "0x1a"},
        {"USBPID", "0xbeef"},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(model.text(c.name), c.value) << c.name;
    }
    EXPECT_EQ(model.text("AddonHwVersions"), "V10_2A;V10_2;V10_0;" + emptyRest);
    // The firmware list starts at entry 1: entry 1, the 29 empty entries 2 to 30, then entry 31,
    // each followed by ';'.
    EXPECT_EQ(model.text("AdditionalFirmwareVersions"),
              "2.3.1b4 r42;" + std::string(29, ';') + "254.253.252b251 r16777215;");
}

TEST(UidNodeGet, FlagWordAsBinaryAndAsBools)
{
    Model model;
    // The binary value is a two-byte length, low byte first, then the word, low byte first.
    uint8_t binary[6] = {};
    ASSERT_EQ(model.node.get("SystemInformationField", binary, sizeof binary), 0);
    // (1<<24)|(1<<12)|5 is 0x01001005, stored as 05 10 00 01 after the length 4.
    EXPECT_EQ(Bytes(binary, binary + 6), (Bytes{4, 0, 0x05, 0x10, 0x00, 0x01}));
    // Bit 12 is SifDemoSample, 13 SifEngineeringSample, 23 SifRestoreIp and 24 SifFactoryDefault.
    // The set test below confirms the last three mappings.
    const struct {
        const char* name;
        uint8_t value;
    } flags[] = {
        {"SifDemoSample", 1}, {"SifEngineeringSample", 0}, {"SifRestoreIp", 0}, {"SifFactoryDefault", 1}};
    for (const auto& flag : flags) {
        uint8_t byte = 0xAA;
        ASSERT_EQ(model.node.get(flag.name, &byte, 1), 0);
        EXPECT_EQ(byte, flag.value) << flag.name;
    }
}

TEST(UidNodeGet, OlderRecordReadsTheTwoDigitVersionAndNoAddonEntries)
{
    UidImageFields fields;
    // 0x10 reads as UidVersion 1.0. Such a record shows every add-on entry as empty, and the list
    // still prints 23 separators.
    fields.recordVersion = 0x10;
    fields.hwVersion = shortHwVersion(1, 2);
    Model model(fields);
    EXPECT_EQ(model.text("UidVersion"), "1.0");
    EXPECT_EQ(model.text("HwVersion"), "V12_0");
    EXPECT_EQ(model.text("AddonHwVersion0"), "");
    EXPECT_EQ(model.text("AddonHwVersions"), std::string(23, ';'));
}

TEST(UidNodeGet, UnreadableRecordGivesEmptyValuesAndSuccess)
{
    Model model;
    // Every storage read now fails. Each row must still answer 0 with an empty value of its kind.
    model.storage.refuseReads = ErrorCode(1);
    for (uint16_t i = 0; i < model.node.descriptorCount(); ++i) {
        const D* row = model.node.descriptorAt(i);
        uint8_t value[2048];
        std::memset(value, 0xAA, sizeof value);
        ASSERT_EQ(model.node.get(row->name, value, sizeof value), 0) << row->name;
        if (row->type == D::typeText) {
            const bool expectedSeparators = std::strcmp(row->name, "AddonHwVersions") == 0 ||
                                            std::strcmp(row->name, "AdditionalFirmwareVersions") == 0;
            const std::string text(reinterpret_cast<const char*>(value));
            // The list rows print only separators and every other text row is empty.
            EXPECT_EQ(text, expectedSeparators ? std::string(text.size(), ';') : "") << row->name;
        } else if (row->type == D::typeBinary) {
            // The binary value's length prefix is 0.
            EXPECT_EQ(value[0] | (value[1] << 8), 0) << row->name;
        } else {
            EXPECT_EQ(value[0], 0) << row->name;
        }
    }
    EXPECT_EQ(model.text("AddonHwVersions"), std::string(23, ';'));
    EXPECT_EQ(model.text("AdditionalFirmwareVersions"), std::string(31, ';'));
}

// The node never writes past the caller's memory: texts are cut, a bool or the binary word that
// does not fit is refused.
TEST(UidNodeGet, StaysInsideTheCallersMemory)
{
    Model model;
    char text[6];
    std::memset(text, 'X', sizeof text);
    // A 4-byte buffer takes three characters and the NUL, and byte 4 keeps its fill.
    ASSERT_EQ(model.node.get("ProductName", text, 4), 0);
    EXPECT_STREQ(text, "ZR2");
    EXPECT_EQ(text[4], 'X');
    // No room even for the NUL gives 10. So does a binary buffer under the six bytes of length and
    // word, or a bool with no byte.
    EXPECT_EQ(model.node.get("ProductName", text, 0), 10);
    uint8_t small[5] = {};
    EXPECT_EQ(model.node.get("SystemInformationField", small, sizeof small), 10);
    EXPECT_EQ(model.node.get("SifDemoSample", small, 0), 10);
    // An unknown row gives 2 for get and set alike.
    EXPECT_EQ(model.node.get("NoSuchRow", text, sizeof text), 2);
    EXPECT_EQ(model.node.set("NoSuchRow", text, sizeof text), 2);

    for (uint16_t i = 0; i < model.node.descriptorCount(); ++i) {
        const D* row = model.node.descriptorAt(i);
        // Every row declares a positive value size, while a null row has none.
        EXPECT_GT(Mcu::UidNode::valueSize(row), 0u) << row->name;
    }
    EXPECT_EQ(Mcu::UidNode::valueSize(nullptr), 0u);
}

struct SetCase {
    const char* name;
    const char* input;
    int32_t code;
    const char* readBack; // after the set; for a refusal the record is unchanged as a whole
};

// Extended table: each writable text row with accepted and refused values. The refusals of
// numbers out of range matter: a byte-sized scan would wrap 300 to 44 and store it.
TEST(UidNodeSet, ExtendedTableParsesChecksAndStores)
{
    // UidVersion parts go up to 14. IP parts go up to 255, with leading blanks and trailing text
    // ignored. MAC groups are hex, printed lowercase. USB ids need 0x and a hex digit, and print
    // with at least two digits. Hardware versions are uppercased. Firmware needs three parts, with
    // b defaulting to 0. Text rows drop characters they do not keep, such as '/' in a date, and
    // are cut to their width.
    const SetCase cases[] = {
        {"UidVersion", "1.2", 0, "1.2"},
        {"UidVersion", "14.14", 0, "14.14"},
        {"UidVersion", "15.0", 4, nullptr},
        {"UidVersion", "1.15", 4, nullptr},
        {"UidVersion", "256.1", 4, nullptr},
        {"UidVersion", "-1.2", 4, nullptr},
        {"UidVersion", "1", 4, nullptr},
        {"IpAddress", "10.0.0.1", 0, "10.0.0.1"},
        {"IpAddress", " 10.20.30.40 trailing", 0, "10.20.30.40"},
        {"IpAddress", "300.1.1.1", 4, nullptr},
        {"IpAddress", "1.2.3.256", 4, nullptr},
        {"IpAddress", "-1.2.3.4", 4, nullptr},
        {"IpAddress", "1.2.3", 4, nullptr},
        {"IpAddress", "99999999999999999999.1.1.1", 4, nullptr},
        {"MacAddress", "00:1A:2b:3c:4d:5e", 0, "00:1a:2b:3c:4d:5e"},
        {"MacAddress", "100:1:2:3:4:5", 4, nullptr},
        {"MacAddress", "1:2:3:4:5", 4, nullptr},
        {"MacAddress", "g1:2:3:4:5:6", 4, nullptr},
        {"USBVid", "0x1234", 0, "0x1234"},
        {"USBVid", "0x0001", 0, "0x01"},
        {"USBPID", "0xFFFF", 0, "0xffff"},
        {"USBVid", "0x12345", 4, nullptr},
        {"USBPID", "0x0000012345", 4, nullptr},
        {"USBVid", "1234", 4, nullptr},
        {"USBVid", "0x", 4, nullptr},
        {"USBVid", "0x12zz", 4, nullptr},
        {"HwVersion", "v12_abc3", 0, "V12_ABC3"},
        {"HwVersion", "V10_2A", 0, "V10_2A"},
        {"HwVersion", "X12_0", 4, nullptr},
        {"HwVersion", "V12_AB!", 4, nullptr},
        {"FirmwareVersion", "1.2.3", 0, "1.2.3b0"},
        {"FirmwareVersion", "2.3.1b4 r42", 0, "2.3.1b4 r42"},
        {"FirmwareVersion", "1.2", 4, nullptr},
        {"ProductName", "Foo\tBar!<>-_ .:,;9", 0, "FooBar-_ .:,;9"},
        {"ProductSerialNumber", "0123456789abcdefghijklmnopqrstuvwxyz", 0, "0123456789abcdefghijklmnopqrstu"},
        {"ProductPartNumber", "6013-2508", 0, "6013-250"},
        {"DateOfTest", "2025/01/02", 0, "20250102"},
        {"LocationOfTest", "", 0, ""},
        {"DeviceLabel", "Rack\t7\n east", 0, "Rack7 east"},
    };
    // Each case gets a fresh model, so no case sees another's result. A refused case must leave
    // every storage byte as it was.
    for (const SetCase& c : cases) {
        Model model(richFields(), true);
        const Bytes before = model.storage.bytes;
        EXPECT_EQ(model.set(c.name, c.input), c.code) << c.name << " " << c.input;
        if (c.readBack != nullptr) {
            EXPECT_EQ(model.text(c.name), c.readBack) << c.name << " " << c.input;
        } else {
            EXPECT_EQ(model.storage.bytes, before)
                << c.name << " " << c.input << ": a refusal stores nothing";
        }
    }
}

TEST(UidNodeSet, FieldsAreWrittenWholeAndPadded)
{
    Model model(richFields(), true);
    // A short value is padded with NUL across all 40 bytes of the field.
    ASSERT_EQ(model.set("ProductName", "AB"), 0);
    Bytes expected(40, 0);
    expected[0] = 'A';
    expected[1] = 'B';
    EXPECT_EQ(model.bytes(productNameOffset, 40), expected);

    // A full-width value has no NUL in the record; the text form still ends after 39.
    ASSERT_EQ(model.set("ProductName", std::string(50, 'n')), 0);
    EXPECT_EQ(model.bytes(productNameOffset, 40), Bytes(40, 'n'));
    EXPECT_EQ(model.text("ProductName"), std::string(39, 'n'));
    EXPECT_EQ(model.bytes(deviceLabelOffset, 1), Bytes{'S'}) << "the label after it is untouched";
}

TEST(UidNodeSet, LabelKeepsPrintableCharactersUpTo39)
{
    Model model;
    const std::string label = std::string("\tAb\n") + std::string(43, 'x'); // 45 printable
    ASSERT_EQ(model.set("DeviceLabel", label), 0);
    // Tab and newline are dropped. A, b and 37 x make 39 characters, and byte 39 is the NUL.
    Bytes expected(40, 0);
    expected[0] = 'A';
    expected[1] = 'b';
    std::fill(expected.begin() + 2, expected.begin() + 39, 'x');
    EXPECT_EQ(model.bytes(deviceLabelOffset, 40), expected);
}

// An add-on list field that does not parse leaves its entry as it was; the fields around it
// are still written, and text after the last ";" is no field.
TEST(UidNodeSet, AddonListWritesTheFieldsThatParse)
{
    Model model(richFields(), true);
    // "bogus" leaves entry 1 at V10_2 and the empty field leaves entry 3 empty. V20_0, after the
    // last ';', is ignored.
    ASSERT_EQ(model.set("AddonHwVersions", "V11_1;bogus;V12_ABC3;;V20_0"), 0);
    EXPECT_EQ(model.text("AddonHwVersions"), "V11_1;V10_2;V12_ABC3;" + std::string(20, ';'));

    // The 30 empty fields change nothing, so entries 0 to 2 keep their values.
    ASSERT_EQ(model.set("AddonHwVersions", std::string(30, ';') + "V99_9;"), 0)
        << "fields past the 23rd are ignored";
    EXPECT_EQ(model.text("AddonHwVersions"), "V11_1;V10_2;V12_ABC3;" + std::string(20, ';'));
}

// A firmware list field that does not parse empties its entry (eight bytes 0xFF).
TEST(UidNodeSet, FirmwareListEmptiesFieldsThatDoNotParse)
{
    Model model(richFields(), true);
    // The first list field goes to entry 1. "junk" empties entry 2, whose eight bytes start 16
    // past the firmware area.
    ASSERT_EQ(model.set("AdditionalFirmwareVersions", "1.2.3;junk;"), 0);
    EXPECT_EQ(model.text("AdditionalFirmwareVersion1"), "1.2.3b0");
    EXPECT_EQ(model.bytes(firmwareVersionOffset + 16, 8), Bytes(8, 0xFF));
    EXPECT_EQ(model.text("AdditionalFirmwareVersion31"), "254.253.252b251 r16777215")
        << "entries without a field stay";
    EXPECT_EQ(model.text("FirmwareVersion"), "2.3.1b4") << "entry 0 is not in the list";
}

TEST(UidNodeSet, FlagWordAndSingleFlags)
{
    Model model(richFields(), true);
    // Length 4, low byte first, then the word 0x12345678 low byte first. The rest of the area is
    // not part of the value.
    uint8_t area[4096] = {4, 0, 0x78, 0x56, 0x34, 0x12};
    ASSERT_EQ(model.node.set("SystemInformationField", area, sizeof area), 0);
    EXPECT_EQ(model.bytes(systemInformationOffset, 4), (Bytes{0x78, 0x56, 0x34, 0x12}));
    // A length other than 4 is refused with 4.
    area[0] = 3;
    EXPECT_EQ(model.node.set("SystemInformationField", area, sizeof area), 4);
    area[0] = 4;
    EXPECT_EQ(model.node.set("SystemInformationField", area, 5), 4) << "the caller's memory holds 3 bytes";

    // Setting SifRestoreIp and SifEngineeringSample sets bits 23 and 13, and clearing
    // SifFactoryDefault clears bit 24.
    uint8_t on = 1;
    ASSERT_EQ(model.node.set("SifRestoreIp", &on, 1), 0);
    ASSERT_EQ(model.node.set("SifEngineeringSample", &on, 1), 0);
    uint8_t off = 0;
    ASSERT_EQ(model.node.set("SifFactoryDefault", &off, 1), 0);
    uint32_t word = 0;
    ASSERT_FALSE(model.record.getSystemInformationField(word).failed());
    EXPECT_EQ(word, (0x12345678u | (1u << 23) | (1u << 13)) & ~(1u << 24)) << "the other bits stay";
}

TEST(UidNodeSet, StandardTableOpensOnlyTheLabel)
{
    Model model;
    const Bytes before = model.storage.bytes;
    for (uint16_t i = 0; i < model.node.descriptorCount(); ++i) {
        const D* row = model.node.descriptorAt(i);
        if (std::strcmp(row->name, "DeviceLabel") != 0) {
            // Each non-label row gets a value of the binary form and must answer 7 with nothing
            // stored.
            uint8_t area[4096] = {4, 0, 1, 2, 3, 4};
            EXPECT_EQ(model.node.set(row->name, area, sizeof area), 7) << row->name;
        }
    }
    EXPECT_EQ(model.storage.bytes, before);
    EXPECT_EQ(model.set("DeviceLabel", "New"), 0);
}

TEST(UidNodeSet, StorageFailuresAnswer10)
{
    const char* rows[] = {
        "DeviceLabel",  "ProductName", "UidVersion", "HwVersion",       "AddonHwVersions",
        "IpAddress",    "MacAddress",  "USBVid",     "FirmwareVersion", "AdditionalFirmwareVersions",
        "SifDemoSample"};
    const char* values[] = {"L",           "N",   "1.1",   "V10_0",  "V10_0;", "1.2.3.4",
                            "1:2:3:4:5:6", "0x1", "1.2.3", "1.2.3;", "\1"};
    // Pass 0 refuses writes and pass 1 refuses reads, each case on a fresh model.
    for (int refuse = 0; refuse < 2; ++refuse) {
        for (size_t i = 0; i < std::size(rows); ++i) {
            Model model(richFields(), true);
            (refuse == 0 ? model.storage.refuseWrites : model.storage.refuseReads) = ErrorCode(1);
            // Rows expected to read the record while setting. With reads refused only they answer
            // 10, and the others store without reading and answer 0.
            const bool needsRead = std::strcmp(rows[i], "USBVid") == 0 ||
                                   std::strcmp(rows[i], "SifDemoSample") == 0 ||
                                   std::strcmp(rows[i], "AddonHwVersions") == 0 ||
                                   std::strcmp(rows[i], "AdditionalFirmwareVersions") == 0;
            const int32_t expected = refuse == 0 || needsRead ? 10 : 0;
            EXPECT_EQ(model.set(rows[i], values[i]), expected)
                << rows[i] << (refuse == 0 ? " write" : " read");
        }
    }
}

} // namespace
