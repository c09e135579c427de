/*
 * Reads and writes the identity record's fields straight through the storage at the offsets of
 * UidRecordLayout, keeping no copy of its own. Most public operations take a Hold for their whole
 * length and then work only through the private helpers (readRaw, writeRaw, readText, readWord,
 * readVersion, readFlag, writeFlag, storeLabel), which never take the lock. That lets a composed
 * operation, such as a flag's read, change and write or copying the name into the label, run under
 * one hold. The label listeners form an intrusive singly linked list threaded through their own
 * next_ pointers.
 */
#include "hardware/UidRecord.hpp"

#include <atomic>
#include <cstring>
#include <optional>

#include "Lock/ScopedLock.hpp"

using namespace UidRecordLayout;

namespace {

// The record handed out by getInstance; atomic so that a pointer stored by one thread is loaded
// whole by another. The record is not owned here.
std::atomic<UidRecord*> processRecord{nullptr};

// 39: the stored label keeps its last byte for a NUL.
constexpr uint16_t labelLength = nameSize - 1;

bool isPrintable(char c)
{
    // Printable ASCII, space through tilde; storeLabel drops every other byte, including those
    // above 0x7E.
    return c >= 0x20 && c <= 0x7E;
}

} // namespace

// Holds the record's lock, when it has one, for one public operation.
class UidRecord::Hold {
public:
    explicit Hold(Lock* lock)
    {
        // With a null lock nothing is held, so an unlocked record costs only the empty optional.
        if (lock != nullptr) {
            // The ScopedLock lives in the optional until the Hold goes out of scope, which
            // releases the lock at the end of the calling operation.
            scoped_.emplace(*lock);
        }
    }

private:
    std::optional<ScopedLock> scoped_;
};

UidRecord::UidRecord(RandomAccessStorageInterface* storage, Lock* lock) : storage_(storage), lock_(lock)
{
}

void UidRecord::addLabelListener(LabelListener* listener)
{
    Hold hold(lock_);
    // Prepends, so the most recently added listener is told first.
    listener->next_ = listeners_;
    listeners_ = listener;
}

void UidRecord::removeLabelListener(LabelListener* listener)
{
    Hold hold(lock_);
    // Walks the links by address, so the head and a middle node are unlinked the same way; a
    // listener that is not in the list is left as it is.
    for (LabelListener** link = &listeners_; *link != nullptr; link = &(*link)->next_) {
        if (*link == listener) {
            *link = listener->next_;
            // Cleared so that the removed listener keeps no pointer into the list.
            listener->next_ = nullptr;
            return;
        }
    }
}

ErrorCode UidRecord::readRaw(uint16_t offset, void* buffer, uint16_t length) const
{
    // Takes no lock: every caller already holds the record's Hold.
    return storage_->read(offset, static_cast<uint8_t*>(buffer), length);
}

ErrorCode UidRecord::writeRaw(uint16_t offset, const void* data, uint16_t length)
{
    return storage_->write(offset, static_cast<const uint8_t*>(data), length);
}

bool UidRecord::hasMagic() const
{
    Hold hold(lock_);
    char magic[magicSize];
    // Three bytes with no NUL, compared with memcmp; a failed read counts as no magic and skips
    // the compare.
    return !readRaw(magicOffset, magic, magicSize).failed() && memcmp(magic, "UID", magicSize) == 0;
}

ErrorCode UidRecord::read(uint16_t offset, uint8_t* buffer, uint16_t length) const
{
    Hold hold(lock_);
    return readRaw(offset, buffer, length);
}

ErrorCode UidRecord::write(uint16_t offset, const uint8_t* data, uint16_t length)
{
    Hold hold(lock_);
    return writeRaw(offset, data, length);
}

ErrorCode UidRecord::readVersion(uint8_t& version) const
{
    // One byte at offset 3, high nibble major and low nibble minor, so 0x11 is 1.1.
    ErrorCode result = readRaw(versionOffset, &version, 1);
    return result.failed() ? result.push(2) : result;
}

ErrorCode UidRecord::getUidVersion(uint8_t& version) const
{
    Hold hold(lock_);
    return readVersion(version);
}

// The field as a text of at most width - 1 characters; an empty text when it cannot be read.
ErrorCode UidRecord::readText(uint16_t offset, uint16_t width, char* buffer, uint32_t size) const
{
    // Checked before anything is touched, so a refused buffer is left unchanged; size must cover
    // the whole field, e.g. 40 for a name.
    if (buffer == nullptr || size < width) {
        return ErrorCode(3);
    }
    // Clearing the whole buffer first leaves every byte past the field NUL.
    memset(buffer, 0, size);
    ErrorCode result = readRaw(offset, buffer, width);
    if (result.failed()) {
        // A failed read may have left part of the field in the buffer; clearing it gives the empty
        // text.
        memset(buffer, 0, width);
        return result.push(2);
    }
    // The stored field need not end with a NUL; forcing one at width - 1 caps the text, e.g. at 39
    // characters for a name.
    buffer[width - 1] = '\0';
    return result;
}

ErrorCode UidRecord::getProductName(char* buffer, uint32_t size) const
{
    Hold hold(lock_);
    return readText(productNameOffset, nameSize, buffer, size);
}

ErrorCode UidRecord::getDeviceLabel(char* buffer, uint32_t size) const
{
    Hold hold(lock_);
    return readText(deviceLabelOffset, nameSize, buffer, size);
}

ErrorCode UidRecord::storeLabel(const char* text)
{
    if (text == nullptr) {
        return ErrorCode(3);
    }
    // Zero-filled so that the 40 bytes written are the kept characters padded with NUL.
    char label[nameSize] = {};
    uint16_t length = 0;
    // Stops at the text's NUL or after 39 kept characters; dropped bytes do not count, so "Lab", a
    // tab and "A" store "LabA".
    for (const char* c = text; *c != '\0' && length < labelLength; ++c) {
        if (isPrintable(*c)) {
            label[length++] = *c;
        }
    }
    // The whole field is written, so a shorter new label also clears the tail of the old one.
    ErrorCode result = writeRaw(deviceLabelOffset, label, nameSize);
    if (result.failed()) {
        return result.push(2);
    }
    // Listeners run only after a successful write, under the caller's hold, and see the filtered
    // label rather than the text passed in.
    for (LabelListener* listener = listeners_; listener != nullptr; listener = listener->next_) {
        listener->onLabelChanged(label);
    }
    return result;
}

ErrorCode UidRecord::setDeviceLabel(const char* text)
{
    Hold hold(lock_);
    return storeLabel(text);
}

ErrorCode UidRecord::copyProductNameToLabel()
{
    Hold hold(lock_);
    char name[nameSize];
    // The private readText and storeLabel keep the read and the write under one hold, so no other
    // operation of this record can change the name in between; a failed read stores nothing.
    const ErrorCode result = readText(productNameOffset, nameSize, name, sizeof(name));
    return result.failed() ? result : storeLabel(name);
}

ErrorCode UidRecord::getProductSerialNumber(char* buffer, uint32_t size) const
{
    Hold hold(lock_);
    return readText(productSerialNumberOffset, serialNumberSize, buffer, size);
}

ErrorCode UidRecord::getAccessorySerialNumber(char* buffer, uint32_t size) const
{
    Hold hold(lock_);
    return readText(accessorySerialNumberOffset, serialNumberSize, buffer, size);
}

ErrorCode UidRecord::getProductPartNumber(char* buffer, uint32_t size) const
{
    // Needs room for the eight digits and the NUL at index 8; checked before the lock is taken.
    if (buffer == nullptr || size <= partNumberSize) {
        return ErrorCode(3);
    }
    Hold hold(lock_);
    // The NUL goes in first, so the buffer is a text of at most eight characters whatever bytes
    // the record holds.
    buffer[partNumberSize] = '\0';
    const ErrorCode result = readRaw(productPartNumberOffset, buffer, partNumberSize);
    if (result.failed()) {
        // The NUL at index 8 stays, so a failed read leaves a zero-length text.
        memset(buffer, 0, partNumberSize);
    }
    return result;
}

ErrorCode UidRecord::getAccessoryPartNumber(char* buffer, uint32_t size) const
{
    // A null buffer passes only with size 0, which reads zero bytes.
    if (buffer == nullptr && size != 0) {
        return ErrorCode(3);
    }
    Hold hold(lock_);
    // min(size, 8): size 5 reads five bytes and adds no NUL; size 9 or more reads eight and puts a
    // NUL at index 8.
    const uint16_t length = size < partNumberSize ? static_cast<uint16_t>(size) : partNumberSize;
    if (size > partNumberSize) {
        buffer[partNumberSize] = '\0';
    }
    return readRaw(accessoryPartNumberOffset, buffer, length);
}

PartNumber UidRecord::getProductPartNumberValue() const
{
    // Nine bytes, just enough for getProductPartNumber's check of size above 8; a failed read
    // gives a default PartNumber.
    char digits[partNumberSize + 1];
    return getProductPartNumber(digits, sizeof(digits)).failed() ? PartNumber() : PartNumber(digits);
}

PartNumber UidRecord::getAccessoryPartNumberValue() const
{
    char digits[partNumberSize + 1];
    // Nine bytes, so getAccessoryPartNumber reads all eight digits and ends them with a NUL.
    return getAccessoryPartNumber(digits, sizeof(digits)).failed() ? PartNumber() : PartNumber(digits);
}

ErrorCode UidRecord::getHwVersion(uint8_t word[4]) const
{
    Hold hold(lock_);
    uint8_t version = 0;
    // The record's version decides the form; a failed version read ends here with its 2 already
    // pushed.
    ErrorCode result = readVersion(version);
    if (result.failed()) {
        return result;
    }
    uint8_t value[hwVersionSize] = {};
    // From version 1.1 (0x11) the word is stored as four little-endian bytes.
    if (version >= firstWordHwVersion) {
        result = readRaw(hwVersionOffset, value, hwVersionSize);
    } else {
        uint8_t digits[2];
        result = readRaw(hwVersionDigitsOffset, digits, sizeof(digits));
        // Older records keep two ASCII digits, which become the short form with major in byte 3,
        // minor in byte 2 and bytes 0-1 zero: "12" gives {0, 0, 2, 1}, formatted as "V12_0".
        value[3] = static_cast<uint8_t>(digits[0] - '0');
        value[2] = static_cast<uint8_t>(digits[1] - '0');
    }
    if (result.failed()) {
        return result.push(2);
    }
    // The caller's word is written only after a successful read.
    memcpy(word, value, hwVersionSize);
    return result;
}

ErrorCode UidRecord::getAddonHwVersion(uint8_t word[4], uint8_t index) const
{
    // Checked before the lock; 23 slots of 4 bytes run from 144 up to 236, where the accessory
    // part number starts.
    if (index >= addonHwVersionCount) {
        return ErrorCode(3);
    }
    Hold hold(lock_);
    uint8_t version = 0;
    ErrorCode result = readVersion(version);
    if (result.failed()) {
        return result;
    }
    // Records before 1.1 have no add-on versions, so code 1 is returned instead of whatever bytes
    // lie there.
    if (version < firstWordHwVersion) {
        return ErrorCode(1);
    }
    result =
        readRaw(static_cast<uint16_t>(addonHwVersionOffset + hwVersionSize * index), word, hwVersionSize);
    return result.failed() ? result.push(2) : result;
}

ErrorCode UidRecord::getAdditionalFirmwareVersion(uint8_t entry[8], uint8_t index) const
{
    if (index >= firmwareVersionCount) {
        return ErrorCode(3);
    }
    Hold hold(lock_);
    // 32 entries of 8 bytes from 512; index 31 reads bytes 760-767.
    ErrorCode result = readRaw(static_cast<uint16_t>(firmwareVersionOffset + firmwareVersionSize * index),
                               entry, firmwareVersionSize);
    return result.failed() ? result.push(2) : result;
}

namespace {

uint16_t boundedLength(uint32_t size, uint16_t width)
{
    // min(size, width); size 0 reads zero bytes.
    return size < width ? static_cast<uint16_t>(size) : width;
}

} // namespace

ErrorCode UidRecord::getDateOfAssembly(char* buffer, uint32_t size) const
{
    Hold hold(lock_);
    // Copied as stored with no NUL added: a full 16-byte field fills a 16-byte buffer completely.
    return readRaw(dateOfAssemblyOffset, buffer, boundedLength(size, assemblyFieldSize));
}

ErrorCode UidRecord::getLocationOfAssembly(char* buffer, uint32_t size) const
{
    Hold hold(lock_);
    return readRaw(locationOfAssemblyOffset, buffer, boundedLength(size, assemblyFieldSize));
}

ErrorCode UidRecord::getDateOfTest(char* buffer, uint32_t size) const
{
    Hold hold(lock_);
    return readRaw(dateOfTestOffset, buffer, boundedLength(size, assemblyFieldSize));
}

ErrorCode UidRecord::getLocationOfTest(char* buffer, uint32_t size) const
{
    Hold hold(lock_);
    return readRaw(locationOfTestOffset, buffer, boundedLength(size, assemblyFieldSize));
}

ErrorCode UidRecord::readWord(uint16_t offset, uint32_t& word) const
{
    uint8_t bytes[4];
    ErrorCode result = readRaw(offset, bytes, sizeof(bytes));
    if (result.failed()) {
        return result.push(2);
    }
    // Assembled byte by byte, so the stored little-endian order holds on any host; bytes {0x00,
    // 0x10, 0x80, 0x00} give 0x00801000, with the demo-sample (bit 12) and restore-IP (bit 23)
    // bits set.
    word = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    return result;
}

ErrorCode UidRecord::getSystemInformationField(uint32_t& word) const
{
    Hold hold(lock_);
    return readWord(systemInformationOffset, word);
}

ErrorCode UidRecord::setSystemInformationField(uint32_t word)
{
    Hold hold(lock_);
    // Stored low byte first, the inverse of readWord.
    const uint8_t bytes[4] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                              static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24)};
    ErrorCode result = writeRaw(systemInformationOffset, bytes, sizeof(bytes));
    return result.failed() ? result.push(2) : result;
}

ErrorCode UidRecord::readFlag(uint32_t bit, bool& set) const
{
    uint32_t word = 0;
    const ErrorCode result = readWord(systemInformationOffset, word);
    if (!result.failed()) {
        // set is left as it was when the read fails.
        set = (word & bit) != 0;
    }
    return result;
}

ErrorCode UidRecord::writeFlag(uint32_t bit, bool set)
{
    uint32_t word = 0;
    // Read, change and write run under the caller's single hold, so the other bits survive and no
    // other operation of this record can write the word in between.
    const ErrorCode result = readWord(systemInformationOffset, word);
    if (result.failed()) {
        return result;
    }
    // The record's own lock is taken already; setSystemInformationField would take it again.
    word = set ? (word | bit) : (word & ~bit);
    const uint8_t bytes[4] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                              static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24)};
    ErrorCode written = writeRaw(systemInformationOffset, bytes, sizeof(bytes));
    return written.failed() ? written.push(2) : written;
}

ErrorCode UidRecord::getSifDemoSample(bool& set) const
{
    Hold hold(lock_);
    return readFlag(sifDemoSample, set);
}

ErrorCode UidRecord::getSifEngineeringSample(bool& set) const
{
    Hold hold(lock_);
    return readFlag(sifEngineeringSample, set);
}

ErrorCode UidRecord::getSifRestoreIp(bool& set) const
{
    Hold hold(lock_);
    return readFlag(sifRestoreIp, set);
}

ErrorCode UidRecord::getSifFactoryDefault(bool& set) const
{
    Hold hold(lock_);
    return readFlag(sifFactoryDefault, set);
}

ErrorCode UidRecord::getSifBootCompleted(bool& set) const
{
    Hold hold(lock_);
    return readFlag(sifBootCompleted, set);
}

ErrorCode UidRecord::getSifDeepErase(bool& set) const
{
    Hold hold(lock_);
    return readFlag(sifDeepErase, set);
}

ErrorCode UidRecord::setSifRestoreIp(bool set)
{
    Hold hold(lock_);
    return writeFlag(sifRestoreIp, set);
}

ErrorCode UidRecord::setSifFactoryDefault(bool set)
{
    Hold hold(lock_);
    return writeFlag(sifFactoryDefault, set);
}

ErrorCode UidRecord::setSifBootCompleted(bool set)
{
    Hold hold(lock_);
    return writeFlag(sifBootCompleted, set);
}

ErrorCode UidRecord::setSifDeepErase(bool set)
{
    Hold hold(lock_);
    return writeFlag(sifDeepErase, set);
}

ErrorCode UidRecord::getNetworkBlock(uint8_t block[networkBlockSize]) const
{
    Hold hold(lock_);
    // All 128 bytes from 384, which include the MAC at 386, the IP at 392 and the USB ids at 464
    // and 466.
    ErrorCode result = readRaw(networkBlockOffset, block, networkBlockSize);
    return result.failed() ? result.push(2) : result;
}

ErrorCode UidRecord::setNetworkBlock(const uint8_t block[networkBlockSize])
{
    Hold hold(lock_);
    ErrorCode result = writeRaw(networkBlockOffset, block, networkBlockSize);
    return result.failed() ? result.push(2) : result;
}

ErrorCode UidRecord::getMacAddress(uint8_t mac[6]) const
{
    Hold hold(lock_);
    // Unlike the network block, the storage's result is returned without 2 pushed.
    return readRaw(macAddressOffset, mac, macAddressSize);
}

ErrorCode UidRecord::setMacAddress(const uint8_t mac[6])
{
    Hold hold(lock_);
    return writeRaw(macAddressOffset, mac, macAddressSize);
}

ErrorCode UidRecord::getIpAddress(uint8_t ip[4]) const
{
    Hold hold(lock_);
    return readRaw(ipAddressOffset, ip, ipAddressSize);
}

ErrorCode UidRecord::setIpAddress(const uint8_t ip[4])
{
    Hold hold(lock_);
    return writeRaw(ipAddressOffset, ip, ipAddressSize);
}

uint32_t UidRecord::getRestoreIpAddress(uint32_t defaultAddress) const
{
    Hold hold(lock_);
    bool restore = false;
    uint8_t ip[ipAddressSize];
    // The restore bit is read before the address; a failed read of either, or a clear bit, gives
    // defaultAddress.
    if (readFlag(sifRestoreIp, restore).failed() || !restore ||
        readRaw(ipAddressOffset, ip, ipAddressSize).failed()) {
        return defaultAddress;
    }
    uint32_t address = 0;
    // memcpy keeps the bytes' order in memory, so the word's numeric value follows the host's byte
    // order.
    memcpy(&address, ip, sizeof(address));
    return address;
}

uint8_t UidRecord::restoreIpPrefixLength() const
{
    Hold hold(lock_);
    bool restore = false;
    // A failed read counts as a clear bit and gives 24.
    return !readFlag(sifRestoreIp, restore).failed() && restore ? 0 : 24;
}

void UidRecord::setInstance(UidRecord* record)
{
    // Only the pointer is stored; the record is not owned and has to outlive the callers of
    // getInstance.
    processRecord.store(record);
}

UidRecord* UidRecord::getInstance()
{
    return processRecord.load();
}
