/*
 * Exposes a UidRecord as a node with named rows. findDescriptor maps a name to a descriptor in the
 * node's table, rowOf turns that pointer into a row index, and get or set then dispatch on the row
 * in getRow or setRow. Each get and set first takes the record's lock through RecordHold, so
 * composite reads and read-modify-write sets run against one consistent record. Reads turn the
 * record's binary fields into text, a flag byte or a length-prefixed word, cut to the caller's
 * memory by handOut. Writes parse text back into bytes and store them through the record's setters
 * or a raw write at a layout offset.
 */
#include "hardware/McuUidNode.hpp"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "Lock/ScopedLock.hpp"
#include "hardware/McuUidNodeRows.hpp"
#include "hardware/UidFieldText.hpp"

namespace Mcu {

using namespace UidRecordLayout;
namespace Rows = UidRows;
using namespace UidFieldText;

namespace {

using D = McuPropertyDescriptor;

// Status codes that get and set hand back; what each means per row is spelled out on the class.
constexpr int32_t success = 0;
constexpr int32_t notExists = 2;
constexpr int32_t invalidValue = 4;
constexpr int32_t accessDenied = 7;
constexpr int32_t internalError = 10;

// Longest texts of each kind, NUL included.
constexpr uint32_t uidVersionTextSize = sizeof "15.15";
constexpr uint32_t hwTextSize = UidRecord::hwVersionTextSize;
constexpr uint32_t firmwareTextSize = UidRecord::firmwareVersionTextSize;
// Each entry's text and its ";", then the NUL.
constexpr uint32_t addonListTextSize = addonHwVersionCount * hwTextSize + 1;
// The list leaves out the entry the firmwareVersion row shows, hence firmwareVersionCount - 1
// entries.
constexpr uint32_t additionalListTextSize = (firmwareVersionCount - 1) * firmwareTextSize + 1;
constexpr uint32_t partNumberTextSize = partNumberSize + 1;
constexpr uint32_t assemblyTextSize = assemblyFieldSize + 1;
constexpr uint32_t ipTextSize = sizeof "255.255.255.255";
constexpr uint32_t macTextSize = sizeof "ff:ff:ff:ff:ff:ff";
constexpr uint32_t usbIdTextSize = sizeof "0xffff";
// Two-byte little-endian length, then the four-byte system information word.
constexpr uint32_t binaryWordSize = 2 + 4;
// Sizes getRow's shared text buffer. The two list rows build their text in a std::string instead.
constexpr uint32_t longestText = additionalListTextSize;

// USB ids inside the network block.
constexpr uint16_t usbVendorInBlock = usbVendorIdOffset - networkBlockOffset;
// Offsets relative to the network block, so they index the buffer that getNetworkBlock fills.
constexpr uint16_t usbProductInBlock = usbProductIdOffset - networkBlockOffset;

// Holds the record's lock, when it has one, across one get or set.
class RecordHold {
public:
    // A ScopedLock is emplaced only when getLock returns a lock, so a record without one runs
    // unlocked. The lock is released when the hold leaves scope at the end of get or set.
    explicit RecordHold(UidRecord* record)
    {
        if (Lock* lock = record->getLock()) {
            scoped_.emplace(*lock);
        }
    }

private:
    std::optional<ScopedLock> scoped_;
};

// The free-text fields the extended table writes, with where they lie.
struct TextField {
    uint16_t row;
    uint16_t offset;
    uint16_t width;
};

// setRow looks rows up here before its switch, so these rows are written as raw fixed-width bytes
// at their offset rather than through a named setter.
constexpr TextField textFields[] = {
    {Rows::productName, productNameOffset, nameSize},
    {Rows::productSerialNumber, productSerialNumberOffset, serialNumberSize},
    {Rows::accessorySerialNumber, accessorySerialNumberOffset, serialNumberSize},
    {Rows::productPartNumber, productPartNumberOffset, partNumberSize},
    {Rows::accessoryPartNumber, accessoryPartNumberOffset, partNumberSize},
    {Rows::dateOfAssembly, dateOfAssemblyOffset, assemblyFieldSize},
    {Rows::locationOfAssembly, locationOfAssemblyOffset, assemblyFieldSize},
    {Rows::dateOfTest, dateOfTestOffset, assemblyFieldSize},
    {Rows::locationOfTest, locationOfTestOffset, assemblyFieldSize},
};

const TextField* textFieldOf(uint16_t row)
{
    for (const TextField& field : textFields) {
        if (field.row == row) {
            return &field;
        }
    }
    return nullptr;
}

// Copies text into the caller's memory, cut to size - 1 characters.
int32_t handOut(const char* text, void* value, uint32_t size)
{
    // A null buffer or a zero size leaves no room even for the NUL, so this reports internalError
    // without writing anything.
    if (value == nullptr || size == 0) {
        return internalError;
    }
    // Example: size 4 and text "12.34" copy the three characters "12." and then put the NUL at
    // index 3. A shorter text is copied whole.
    const size_t length = strnlen(text, size - 1);
    std::memcpy(value, text, length);
    static_cast<char*>(value)[length] = '\0';
    return success;
}

std::string hwText(const uint8_t word[4])
{
    // The buffer is sized to the longest formatted hardware version, and formatHwVersion is given
    // exactly that room.
    char text[hwTextSize];
    UidRecord::formatHwVersion(text, sizeof text, word);
    return text;
}

std::string firmwareText(const uint8_t entry[8])
{
    char text[firmwareTextSize];
    UidRecord::formatFirmwareVersion(text, sizeof text, entry);
    return text;
}

// Little-endian, lowest byte first: 0x11223344 is stored as 44 33 22 11, the same order setRow
// reassembles.
void storeWordLe(uint32_t word, uint8_t* bytes)
{
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<uint8_t>(word >> (8 * i));
    }
}

// Maps each flag row to its bit in the system information word. Any other row gets
// sifFactoryDefault, so callers pass only rows that isSifRow accepts.
uint32_t sifBitOf(uint16_t row)
{
    switch (row) {
    case Rows::sifDemoSample:
        return sifDemoSample;
    case Rows::sifEngineeringSample:
        return sifEngineeringSample;
    case Rows::sifRestoreIp:
        return sifRestoreIp;
    default:
        return sifFactoryDefault;
    }
}

bool isSifRow(uint16_t row)
{
    // Treats every row number from sifDemoSample through sifFactoryDefault as a flag row.
    return row >= Rows::sifDemoSample && row <= Rows::sifFactoryDefault;
}

} // namespace

// The node keeps only the chosen table pointer. The same row indexes serve either table, so getRow
// and setRow behave alike and only the table's access entries change what set allows.
UidNode::UidNode(UidRecord* record, bool extended)
    : table_(extended ? extendedTable() : standardTable()), record_(record)
{
}

const char* UidNode::getName()
{
    return "UID";
}

const McuPropertyDescriptor* UidNode::descriptorAt(uint16_t index)
{
    // Index is a row number; anything at or past rowCount yields null instead of reading past the
    // table.
    return index < rowCount ? &table_[index] : nullptr;
}

const McuPropertyDescriptor* UidNode::findDescriptor(const char* name)
{
    if (name == nullptr) {
        return nullptr;
    }
    // Compares against every row name in turn. An unknown or null name yields null, which rowOf
    // turns into rowCount and get or set into notExists.
    for (uint16_t i = 0; i < rowCount; ++i) {
        if (std::strcmp(table_[i].name, name) == 0) {
            return &table_[i];
        }
    }
    return nullptr;
}

uint16_t UidNode::descriptorCount()
{
    return rowCount;
}

void UidNode::notifyAllChanged()
{
    Node::reportAllChanged(this, 1);
}

uint16_t UidNode::rowOf(const McuPropertyDescriptor* descriptor) const
{
    // Pointer difference into this node's own table; a null descriptor maps to the rowCount
    // sentinel.
    return descriptor == nullptr ? rowCount : static_cast<uint16_t>(descriptor - table_);
}

uint32_t UidNode::valueSize(const McuPropertyDescriptor* descriptor)
{
    // The method is static, so no node table is at hand. The descriptor is located by pointer
    // range in both tables, and a pointer from neither leaves row at rowCount, giving size 0.
    const McuPropertyDescriptor* tables[] = {standardTable(), extendedTable()};
    uint16_t row = rowCount;
    for (const McuPropertyDescriptor* table : tables) {
        if (descriptor >= table && descriptor < table + rowCount) {
            row = static_cast<uint16_t>(descriptor - table);
        }
    }
    if (row == rowCount) {
        return 0;
    }
    // Entry rows are tested before the switch because they are ranges of rows, not single cases.
    if (Rows::isAddonHwVersionEntry(row) || row == Rows::hwVersion) {
        return hwTextSize;
    }
    if (Rows::isAdditionalFirmwareVersionEntry(row) || row == Rows::firmwareVersion) {
        return firmwareTextSize;
    }
    if (isSifRow(row)) {
        // Flag rows hand out a single byte, 0 or 1.
        return 1;
    }
    switch (row) {
    case Rows::uidVersion:
        return uidVersionTextSize;
    case Rows::productName:
    case Rows::deviceLabel:
        return nameSize;
    case Rows::productSerialNumber:
    case Rows::accessorySerialNumber:
        return serialNumberSize;
    case Rows::addonHwVersions:
        return addonListTextSize;
    case Rows::productPartNumber:
    case Rows::accessoryPartNumber:
        return partNumberTextSize;
    case Rows::additionalFirmwareVersions:
        return additionalListTextSize;
    case Rows::ipAddress:
        return ipTextSize;
    case Rows::macAddress:
        return macTextSize;
    case Rows::usbVid:
    case Rows::usbPid:
        return usbIdTextSize;
    case Rows::systemInformationField:
        return binaryWordSize;
    // Any row no case above names gets the assembly text size.
    default:
        return assemblyTextSize;
    }
}

int32_t UidNode::get(const char* name, void* value, uint32_t size)
{
    // The unknown-name check comes before the record lock is taken, so a bad name causes no
    // locking.
    const uint16_t row = rowOf(findDescriptor(name));
    if (row == rowCount) {
        return notExists;
    }
    RecordHold hold(record_);
    return getRow(row, value, size);
}

int32_t UidNode::getRow(uint16_t row, void* value, uint32_t size)
{
    // Layout: a two-byte little-endian length, then the four-byte word. When the record read
    // fails, only the length 0 is written and the word bytes stay as the caller left them.
    if (row == Rows::systemInformationField) {
        if (value == nullptr || size < binaryWordSize) {
            return internalError;
        }
        auto* bytes = static_cast<uint8_t*>(value);
        uint32_t word = 0;
        const bool read = !record_->getSystemInformationField(word).failed();
        bytes[0] = read ? 4 : 0; // length, low byte first
        bytes[1] = 0;
        if (read) {
            storeWordLe(word, bytes + 2);
        }
        return success;
    }
    if (isSifRow(row)) {
        if (value == nullptr || size < 1) {
            return internalError;
        }
        uint32_t word = 0;
        // A failed read yields 0, so get still answers success as the class promises.
        const bool read = !record_->getSystemInformationField(word).failed();
        *static_cast<uint8_t*>(value) = read && (word & sifBitOf(row)) != 0 ? 1 : 0;
        return success;
    }

    // Every other row is a text, built whole here and cut to the caller's memory.
    char text[longestText] = {};
    // Scratch buffers shared by the version cases below; the record fills each before it is
    // formatted.
    uint8_t word[hwVersionSize];
    uint8_t entry[firmwareVersionSize];
    if (Rows::isAddonHwVersionEntry(row)) {
        // Entry rows are numbered consecutively from addonHwVersion0, so the row minus that base
        // is the entry index passed to the record.
        const auto index = static_cast<uint8_t>(row - Rows::addonHwVersion0);
        if (!record_->getAddonHwVersion(word, index).failed()) {
            // On a failed read, text stays all zeros, so handOut hands out an empty string.
            UidRecord::formatHwVersion(text, hwTextSize, word);
        }
        return handOut(text, value, size);
    }
    if (Rows::isAdditionalFirmwareVersionEntry(row)) {
        const auto index = static_cast<uint8_t>(row - Rows::additionalFirmwareVersion0);
        if (!record_->getAdditionalFirmwareVersion(entry, index).failed()) {
            UidRecord::formatFirmwareVersion(text, firmwareTextSize, entry);
        }
        return handOut(text, value, size);
    }
    switch (row) {
    case Rows::uidVersion: {
        uint8_t version = 0;
        if (!record_->getUidVersion(version).failed()) {
            // The high nibble is the first number and the low nibble the second: 0x12 gives "1.2",
            // and 0xFF gives "15.15", the longest, which sizes uidVersionTextSize.
            snprintf(text, uidVersionTextSize, "%d.%d", version >> 4, version & 0xF);
        }
        break;
    }
    case Rows::productName:
        record_->getProductName(text, nameSize);
        break;
    case Rows::deviceLabel:
        record_->getDeviceLabel(text, nameSize);
        break;
    case Rows::productSerialNumber:
        record_->getProductSerialNumber(text, serialNumberSize);
        break;
    case Rows::accessorySerialNumber:
        record_->getAccessorySerialNumber(text, serialNumberSize);
        break;
    case Rows::hwVersion:
        if (!record_->getHwVersion(word).failed()) {
            UidRecord::formatHwVersion(text, hwTextSize, word);
        }
        break;
    case Rows::addonHwVersions: {
        std::string list;
        // Every entry adds a ";" even when it cannot be read, so positions stay aligned. Three
        // entries with the second unreadable give "a;;c;".
        for (uint8_t i = 0; i < addonHwVersionCount; ++i) {
            if (!record_->getAddonHwVersion(word, i).failed()) {
                list += hwText(word);
            }
            list += ';';
        }
        return handOut(list.c_str(), value, size);
    }
    case Rows::productPartNumber:
        if (record_->getProductPartNumber(text, partNumberTextSize).failed()) {
            text[0] = '\0';
        }
        break;
    case Rows::accessoryPartNumber:
        if (record_->getAccessoryPartNumber(text, partNumberTextSize).failed()) {
            text[0] = '\0';
        }
        break;
    case Rows::firmwareVersion:
        // The main firmware version is read through the additional-version getter at index 0,
        // while the list row below starts at index 1.
        if (!record_->getAdditionalFirmwareVersion(entry, 0).failed()) {
            UidRecord::formatFirmwareVersion(text, firmwareTextSize, entry);
        }
        break;
    case Rows::additionalFirmwareVersions: {
        std::string list;
        for (uint8_t i = 1; i < firmwareVersionCount; ++i) {
            if (!record_->getAdditionalFirmwareVersion(entry, i).failed()) {
                list += firmwareText(entry);
            }
            list += ';';
        }
        return handOut(list.c_str(), value, size);
    }
    case Rows::dateOfAssembly:
    case Rows::locationOfAssembly:
    case Rows::dateOfTest:
    case Rows::locationOfTest: {
        using Getter = ErrorCode (UidRecord::*)(char*, uint32_t) const;
        // The member getter is picked once, so the four rows share one read, clear and terminate
        // path.
        const Getter getter = row == Rows::dateOfAssembly       ? &UidRecord::getDateOfAssembly
                              : row == Rows::locationOfAssembly ? &UidRecord::getLocationOfAssembly
                              : row == Rows::dateOfTest         ? &UidRecord::getDateOfTest
                                                                : &UidRecord::getLocationOfTest;
        if ((record_->*getter)(text, assemblyFieldSize).failed()) {
            text[0] = '\0';
        }
        // The getter is given exactly assemblyFieldSize bytes, so the text is terminated right
        // after them in case the field fills its whole width.
        text[assemblyFieldSize] = '\0';
        break;
    }
    case Rows::ipAddress: {
        uint8_t ip[ipAddressSize];
        if (!record_->getIpAddress(ip).failed()) {
            snprintf(text, ipTextSize, "%d.%d.%d.%d", ip[0], ip[1], ip[2], ip[3]);
        }
        break;
    }
    case Rows::macAddress: {
        uint8_t mac[macAddressSize];
        if (!record_->getMacAddress(mac).failed()) {
            snprintf(text, macTextSize, "%02hhx:%02hhx:%02hhx:%02hhx:%02hhx:%02hhx", mac[0], mac[1], mac[2],
                     mac[3], mac[4], mac[5]);
        }
        break;
    }
    case Rows::usbVid:
    case Rows::usbPid: {
        uint8_t block[networkBlockSize];
        if (!record_->getNetworkBlock(block).failed()) {
            const uint16_t at = row == Rows::usbVid ? usbVendorInBlock : usbProductInBlock;
            // The id is stored little-endian at its offset in the block: bytes 0x34 0x12 give
            // 0x1234, shown as "0x1234".
            snprintf(text, usbIdTextSize, "0x%02x", block[at] | (block[at + 1] << 8));
        }
        break;
    }
    default:
        break;
    }
    // Every text case ends here, including failed reads that left text empty, and handOut cuts it
    // to the caller's size.
    return handOut(text, value, size);
}

int32_t UidNode::set(const char* name, void* value, uint32_t size)
{
    const uint16_t row = rowOf(findDescriptor(name));
    if (row == rowCount) {
        return notExists;
    }
    // The node layer refuses these already; code that calls the node directly is held to
    // the same table.
    if (table_[row].access != McuPropertyDescriptor::accessReadWrite) {
        return accessDenied;
    }
    // Checked once before setRow reads the value for any row; each row checks size on its own
    // there.
    if (value == nullptr) {
        return invalidValue;
    }
    RecordHold hold(record_);
    return setRow(row, value, size);
}

int32_t UidNode::setRow(uint16_t row, void* value, uint32_t size)
{
    if (row == Rows::systemInformationField) {
        const auto* bytes = static_cast<const uint8_t*>(value);
        // Accepts only the layout that get hands out: length 4 low byte first, then the word. For
        // example, 04 00 44 33 22 11 stores 0x11223344.
        if (size < binaryWordSize || bytes[0] != 4 || bytes[1] != 0) {
            return invalidValue;
        }
        const uint32_t word = static_cast<uint32_t>(bytes[2]) | (static_cast<uint32_t>(bytes[3]) << 8) |
                              (static_cast<uint32_t>(bytes[4]) << 16) |
                              (static_cast<uint32_t>(bytes[5]) << 24);
        return record_->setSystemInformationField(word).failed() ? internalError : success;
    }
    if (isSifRow(row)) {
        if (size < 1) {
            return invalidValue;
        }
        uint32_t word = 0;
        // Read-modify-write of the shared word, so only this row's bit changes. The record lock
        // held by set keeps another set from interleaving.
        if (record_->getSystemInformationField(word).failed()) {
            return internalError;
        }
        const uint32_t bit = sifBitOf(row);
        word = *static_cast<const uint8_t*>(value) != 0 ? (word | bit) : (word & ~bit);
        return record_->setSystemInformationField(word).failed() ? internalError : success;
    }

    // A text row: only the bytes the caller vouches for, up to its NUL.
    const std::string text(static_cast<const char*>(value), strnlen(static_cast<const char*>(value), size));
    if (const TextField* field = textFieldOf(row)) {
        // Zero-filled, so a text shorter than the field leaves zero bytes over the rest of its
        // width, and the write always covers the whole width.
        uint8_t bytes[nameSize] = {};
        uint16_t length = 0;
        for (const char c : text) {
            if (length == field->width) {
                break;
            }
            // Characters that isFieldCharacter rejects are dropped without using a slot. The loop
            // stops once width characters are kept.
            if (isFieldCharacter(c)) {
                bytes[length++] = static_cast<uint8_t>(c);
            }
        }
        return record_->write(field->offset, bytes, field->width).failed() ? internalError : success;
    }
    switch (row) {
    case Rows::deviceLabel:
        return record_->setDeviceLabel(text.c_str()).failed() ? internalError : success;
    case Rows::uidVersion: {
        uint8_t numbers[2];
        // Two dot-separated numbers, each limited to 14, packed as nibbles: "1.2" writes 0x12.
        if (!scanNumbers(text.c_str(), '.', false, 14, numbers, 2)) {
            return invalidValue;
        }
        const uint8_t version = static_cast<uint8_t>((numbers[0] << 4) | numbers[1]);
        return record_->write(versionOffset, &version, 1).failed() ? internalError : success;
    }
    case Rows::hwVersion: {
        uint8_t word[hwVersionSize];
        if (UidRecord::parseHwVersion(text.c_str(), word).failed()) {
            return invalidValue;
        }
        return record_->write(hwVersionOffset, word, hwVersionSize).failed() ? internalError : success;
    }
    case Rows::addonHwVersions: {
        // Entries whose field does not parse keep what they hold.
        uint8_t words[addonHwVersionCount * hwVersionSize];
        // The current entries are read first, so fields that fail to parse leave their entry as
        // stored.
        if (record_->read(addonHwVersionOffset, words, sizeof words).failed()) {
            return internalError;
        }
        bool any = false;
        forEachListField(text, addonHwVersionCount, [&](uint32_t index, const std::string& field) {
            uint8_t word[hwVersionSize];
            if (!UidRecord::parseHwVersion(field.c_str(), word).failed()) {
                std::memcpy(words + index * hwVersionSize, word, hwVersionSize);
                any = true;
            }
        });
        // Nothing is written when no field parsed, and such a text still answers success.
        return any && record_->write(addonHwVersionOffset, words, sizeof words).failed() ? internalError
                                                                                         : success;
    }
    case Rows::firmwareVersion: {
        uint8_t entry[firmwareVersionSize];
        if (UidRecord::parseFirmwareVersion(text.c_str(), entry).failed()) {
            return invalidValue;
        }
        return record_->write(firmwareVersionOffset, entry, firmwareVersionSize).failed() ? internalError
                                                                                          : success;
    }
    case Rows::additionalFirmwareVersions: {
        // Entries 1 to 31; a field that does not parse empties its entry.
        constexpr uint16_t firstOffset = firmwareVersionOffset + firmwareVersionSize;
        uint8_t entries[(firmwareVersionCount - 1) * firmwareVersionSize];
        if (record_->read(firstOffset, entries, sizeof entries).failed()) {
            return internalError;
        }
        bool any = false;
        forEachListField(text, firmwareVersionCount - 1, [&](uint32_t index, const std::string& field) {
            uint8_t* entry = entries + index * firmwareVersionSize;
            if (UidRecord::parseFirmwareVersion(field.c_str(), entry).failed()) {
                // An unparseable field fills its entry with 0xFF bytes. Any field visited counts
                // as a change, unlike in the add-on list.
                std::memset(entry, 0xFF, firmwareVersionSize);
            }
            any = true;
        });
        return any && record_->write(firstOffset, entries, sizeof entries).failed() ? internalError : success;
    }
    case Rows::ipAddress: {
        uint8_t ip[ipAddressSize];
        // Four numbers from 0 to 255, separated by dots.
        if (!scanNumbers(text.c_str(), '.', false, 255, ip, ipAddressSize)) {
            return invalidValue;
        }
        return record_->setIpAddress(ip).failed() ? internalError : success;
    }
    case Rows::macAddress: {
        uint8_t mac[macAddressSize];
        // Six numbers up to 0xFF, separated by colons.
        if (!scanNumbers(text.c_str(), ':', true, 0xFF, mac, macAddressSize)) {
            return invalidValue;
        }
        return record_->setMacAddress(mac).failed() ? internalError : success;
    }
    case Rows::usbVid:
    case Rows::usbPid: {
        uint16_t id = 0;
        if (!parseUsbId(text.c_str(), id)) {
            return invalidValue;
        }
        uint8_t block[networkBlockSize];
        // The whole network block is read, the two id bytes are patched little-endian, and the
        // block is written back, so the rest of the block keeps its bytes.
        if (record_->getNetworkBlock(block).failed()) {
            return internalError;
        }
        const uint16_t at = row == Rows::usbVid ? usbVendorInBlock : usbProductInBlock;
        block[at] = static_cast<uint8_t>(id);
        block[at + 1] = static_cast<uint8_t>(id >> 8);
        return record_->setNetworkBlock(block).failed() ? internalError : success;
    }
    default:
        // Any row not handled above is refused as not writable.
        return accessDenied;
    }
}

} // namespace Mcu
