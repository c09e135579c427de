#pragma once

#include <cstddef>
#include <cstdint>

#include "ErrorCode/ErrorCode.hpp"
#include "Lock/Lock.hpp"
#include "hardware/PartNumber.hpp"
#include "hardware/RandomAccessStorageInterface.hpp"
#include "hardware/UidRecordLayout.hpp"

// The device identity record (layout in UidRecordLayout.hpp), read and written field by field
// through a storage; the record keeps no copy of its own. The bytes come from an EEPROM and are
// outside input: every getter stays inside the caller's buffer whatever they hold, and a record
// that cannot be read fails every getter.
//
// Codes: 3 a buffer too small or an index out of range; 1 an add-on version of a record older
// than version 1.1; a storage failure is passed on, with 2 pushed onto it by the getters and
// setters of the version byte, names, serial numbers, hardware and firmware versions, the
// system information word and the network block (part numbers, dates, locations, MAC and IP
// pass it on as it is).
//
// With a lock given, every public operation holds it, so readers on command threads never see
// a half-written label or firmware entry; the owner holds it (getLock) across a reload of the
// storage below. Label listeners are called with it held: a listener that reads the record
// needs the lock to be recursive.
class UidRecord {
public:
    static constexpr size_t productNameSize = UidRecordLayout::nameSize;
    static constexpr size_t serialNumberSize = UidRecordLayout::serialNumberSize;
    static constexpr uint8_t firmwareVersionCount = UidRecordLayout::firmwareVersionCount;
    static constexpr uint8_t addonHwVersionCount = UidRecordLayout::addonHwVersionCount;
    // Room for any text of formatFirmwareVersion ("255.255.255b255 r16777215") and its NUL.
    static constexpr size_t firmwareVersionTextSize = 32;
    // Room for any text of formatHwVersion ("V127255_255", "V1515_ZZZ15") and its NUL.
    static constexpr size_t hwVersionTextSize = 16;

    // Told of every label stored by setDeviceLabel. Listeners are not owned and stay
    // registered until removed.
    class LabelListener {
    public:
        virtual ~LabelListener() = default;
        virtual void onLabelChanged(const char* label) = 0;

    private:
        friend class UidRecord;
        LabelListener* next_ = nullptr;
    };

    // storage and lock: not owned, outlive the record; lock may be null (no locking).
    explicit UidRecord(RandomAccessStorageInterface* storage, Lock* lock = nullptr);
    UidRecord(const UidRecord&) = delete;
    UidRecord& operator=(const UidRecord&) = delete;

    Lock* getLock() const { return lock_; }
    void addLabelListener(LabelListener* listener);
    void removeLabelListener(LabelListener* listener);

    // Whether bytes 0-2 read and are "UID"; false when they cannot be read.
    bool hasMagic() const;
    // Raw access at record offsets; the storage's result as it is.
    ErrorCode read(uint16_t offset, uint8_t* buffer, uint16_t length) const;
    ErrorCode write(uint16_t offset, const uint8_t* data, uint16_t length);

    ErrorCode getUidVersion(uint8_t& version) const;

    // size at least 40: the field as a text of at most 39 characters, the rest of the buffer
    // cleared (an empty text on failure).
    ErrorCode getProductName(char* buffer, uint32_t size) const;
    ErrorCode getDeviceLabel(char* buffer, uint32_t size) const;
    // Keeps the printable characters (0x20-0x7E), at most 39 of them, padded with NUL; calls
    // the listeners after a successful write.
    ErrorCode setDeviceLabel(const char* text);
    ErrorCode copyProductNameToLabel();

    // size at least 32: at most 31 characters, as the names.
    ErrorCode getProductSerialNumber(char* buffer, uint32_t size) const;
    ErrorCode getAccessorySerialNumber(char* buffer, uint32_t size) const;

    // size above 8: the eight digits and a NUL.
    ErrorCode getProductPartNumber(char* buffer, uint32_t size) const;
    // min(size, 8) bytes; a NUL after them only when size is above 8.
    ErrorCode getAccessoryPartNumber(char* buffer, uint32_t size) const;
    // The decimal number of the eight digits; 0 when unreadable or not a number.
    PartNumber getProductPartNumberValue() const;
    PartNumber getAccessoryPartNumberValue() const;

    // The main board's version word; records older than 1.1 give the short form of their two
    // digits.
    ErrorCode getHwVersion(uint8_t word[4]) const;
    // index 0 to 22.
    ErrorCode getAddonHwVersion(uint8_t word[4], uint8_t index) const;
    // index 0 to 31; entry 0 is the firmware version of the device.
    ErrorCode getAdditionalFirmwareVersion(uint8_t entry[8], uint8_t index) const;

    // min(size, 16) bytes of the field, no terminator added.
    ErrorCode getDateOfAssembly(char* buffer, uint32_t size) const;
    ErrorCode getLocationOfAssembly(char* buffer, uint32_t size) const;
    ErrorCode getDateOfTest(char* buffer, uint32_t size) const;
    ErrorCode getLocationOfTest(char* buffer, uint32_t size) const;

    ErrorCode getSystemInformationField(uint32_t& word) const;
    ErrorCode setSystemInformationField(uint32_t word);
    ErrorCode getSifDemoSample(bool& set) const;
    ErrorCode getSifEngineeringSample(bool& set) const;
    ErrorCode getSifRestoreIp(bool& set) const;
    ErrorCode getSifFactoryDefault(bool& set) const;
    ErrorCode getSifBootCompleted(bool& set) const;
    ErrorCode getSifDeepErase(bool& set) const;
    // Read, change one bit, write back; nothing is written when the read fails.
    ErrorCode setSifRestoreIp(bool set);
    ErrorCode setSifFactoryDefault(bool set);
    ErrorCode setSifBootCompleted(bool set);
    ErrorCode setSifDeepErase(bool set);

    ErrorCode getNetworkBlock(uint8_t block[UidRecordLayout::networkBlockSize]) const;
    ErrorCode setNetworkBlock(const uint8_t block[UidRecordLayout::networkBlockSize]);
    // Six bytes in transmission order; four bytes, first octet first.
    ErrorCode getMacAddress(uint8_t mac[6]) const;
    ErrorCode setMacAddress(const uint8_t mac[6]);
    ErrorCode getIpAddress(uint8_t ip[4]) const;
    ErrorCode setIpAddress(const uint8_t ip[4]);
    // The stored address (its four bytes as one word, in record order) when the restore bit
    // is set and the address reads; else defaultAddress.
    uint32_t getRestoreIpAddress(uint32_t defaultAddress) const;
    // 0 when the restore bit is set, else 24.
    uint8_t restoreIpPrefixLength() const;

    // The texts write at most size - 1 characters and a NUL (nothing when size is 0) and
    // return the length written. An empty entry (bytes 0-3 all 0xFF) gives an empty text.
    static int formatFirmwareVersion(char* text, size_t size, const uint8_t entry[8]);
    // "major.minor.patch[bBuild][ rRevision]"; code 3 for fewer than three numbers.
    static ErrorCode parseFirmwareVersion(const char* text, uint8_t entry[8]);
    // "Vxy_ABCn" (long form), "Vxy_nL", "Vxy_0" or "Vxy_n" (short form); empty when unset.
    static int formatHwVersion(char* text, size_t size, const uint8_t word[4]);
    // The forms of formatHwVersion, 'v' for 'V' and letters in either case; code 3 for text
    // that is none of them. The word is written only on success.
    static ErrorCode parseHwVersion(const char* text, uint8_t word[4]);
    static uint8_t hwVersionMajor(const uint8_t word[4]);
    static uint8_t hwVersionMinor(const uint8_t word[4]);

    // The process-wide record that the protocol answers read; null until the boot sets it.
    static void setInstance(UidRecord* record);
    static UidRecord* getInstance();

private:
    class Hold;

    ErrorCode readRaw(uint16_t offset, void* buffer, uint16_t length) const;
    ErrorCode writeRaw(uint16_t offset, const void* data, uint16_t length);
    ErrorCode readText(uint16_t offset, uint16_t width, char* buffer, uint32_t size) const;
    ErrorCode readWord(uint16_t offset, uint32_t& word) const;
    ErrorCode readVersion(uint8_t& version) const;
    ErrorCode readFlag(uint32_t bit, bool& set) const;
    ErrorCode writeFlag(uint32_t bit, bool set);
    ErrorCode storeLabel(const char* text);

    RandomAccessStorageInterface* storage_;
    Lock* lock_;
    LabelListener* listeners_ = nullptr;
};
