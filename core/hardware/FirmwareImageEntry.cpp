/*
 * Converts image-table records between their 40-byte flash form and the struct, and decides
 * whether the image a record points at lies in flash with the recorded SHA-1.
 * FirmwareImageTable::load reads each of the six records through a storage whose offset 0 is the
 * address flashBase, decodes it, and checks its image; getEntry then hands out only the entries
 * that passed. Digests computed here use the same little-endian word layout as the records, so the
 * two compare byte for byte. digestToHex prints the bytes in that stored order.
 */
#include "hardware/FirmwareImageEntry.hpp"

#include <cstring>

#include "String/Sha1.hpp"
#include "hardware/RandomAccessStorageInterface.hpp"

namespace {

// Bytes 78 56 34 12 give 0x12345678.
uint32_t readLe32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

void writeLe32(uint8_t* bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// The result words each little-endian, whatever the host's byte order.
bool finishDigest(Sha1Context& context, uint8_t digest[FirmwareImageEntry::digestSize])
{
    // Any answer but 1 counts as failure, and the digest is then left as it was.
    if (sha1Result(context) != 1) {
        return false;
    }
    for (int word = 0; word < 5; ++word) {
        writeLe32(digest + 4 * word, context.digest[word]);
    }
    return true;
}

// Large enough to keep the storage calls few, small enough for a thread's stack.
constexpr uint32_t readChunk = 1024;

} // namespace

// Field offsets: version 0-7, digest 8-27, start 28-31, length 32-35, flags 36, reserved 37-39;
// encode writes the same offsets.
FirmwareImageEntry FirmwareImageEntry::decode(const uint8_t bytes[encodedSize])
{
    FirmwareImageEntry entry;
    std::memcpy(entry.version, bytes, sizeof(entry.version));
    std::memcpy(entry.digest, bytes + 8, sizeof(entry.digest));
    entry.startAddress = readLe32(bytes + 28);
    entry.length = readLe32(bytes + 32);
    entry.flags = bytes[36];
    std::memcpy(entry.reserved, bytes + 37, sizeof(entry.reserved));
    return entry;
}

void FirmwareImageEntry::encode(uint8_t bytes[encodedSize]) const
{
    std::memcpy(bytes, version, sizeof(version));
    std::memcpy(bytes + 8, digest, sizeof(digest));
    writeLe32(bytes + 28, startAddress);
    writeLe32(bytes + 32, length);
    bytes[36] = flags;
    std::memcpy(bytes + 37, reserved, sizeof(reserved));
}

void FirmwareImageEntry::setValid(bool valid)
{
    // Touches bit 0 only; the other flag bits survive both setting and clearing.
    flags = static_cast<uint8_t>(valid ? flags | 1u : flags & ~1u);
}

void FirmwareImageEntry::setDigestOf(const uint8_t* image, size_t imageLength)
{
    Sha1Context context;
    sha1Reset(context);
    sha1Input(context, image, imageLength);
    finishDigest(context, digest);
}

bool FirmwareImageEntry::isValid(RandomAccessStorageInterface& flash, uint32_t flashBase) const
{
    // The range checks come before any read, so a record with a bad address or length costs no
    // flash traffic; startAddress must also lie at or above flashBase, or the subtraction below
    // would wrap.
    if (!hasValidFlag() || length > maxImageLength || startAddress < flashStart || startAddress > flashEnd ||
        startAddress < flashBase) {
        return false;
    }
    // The image is read from the storage, never from the address itself: this process does not
    // map the microcontroller's flash.
    const uint32_t offset = startAddress - flashBase;
    // With flashBase 0x08000000 and a start of 0x08010000, the image begins at storage offset
    // 0x10000; the storage refuses an area that runs past its end.
    if (!flash.isInRange(offset, length)) {
        return false;
    }
    Sha1Context context;
    sha1Reset(context);
    uint8_t chunk[readChunk];
    // A 2500-byte image is hashed in reads of 1024, 1024 and 452 bytes; any failed read makes the
    // entry invalid.
    for (uint32_t done = 0; done < length;) {
        const uint32_t part = length - done < readChunk ? length - done : readChunk;
        if (flash.read(offset + done, chunk, part).failed()) {
            return false;
        }
        sha1Input(context, chunk, part);
        done += part;
    }
    uint8_t computed[digestSize];
    // A zero-length image is compared against the digest of empty input.
    return finishDigest(context, computed) && std::memcmp(computed, digest, digestSize) == 0;
}

ErrorCode FirmwareImageTable::load(RandomAccessStorageInterface& flash, uint32_t flashBase)
{
    ErrorCode result;
    // Each slot is reset first, so a record that cannot be read ends as a default entry marked not
    // valid, and the loop goes on to the next record.
    for (unsigned index = 0; index < entryCount; ++index) {
        entries_[index] = FirmwareImageEntry();
        valid_[index] = false;
        // Entry 0 sits at 0x08200000 - 40 = 0x081FFFD8 and entry 5 at the table's lowest address,
        // 0x08200000 - 240 = 0x081FFF10.
        const uint32_t address = entryAddress(index);
        uint8_t bytes[FirmwareImageEntry::encodedSize];
        ErrorCode read =
            address < flashBase ? ErrorCode(1) : flash.read(address - flashBase, bytes, sizeof(bytes));
        if (read.failed()) {
            // Only the first failure is kept; later ones are dropped.
            if (!result.failed()) {
                result = read.push(1);
            }
            continue;
        }
        entries_[index] = FirmwareImageEntry::decode(bytes);
        valid_[index] = entries_[index].isValid(flash, flashBase);
    }
    return result;
}

const FirmwareImageEntry* FirmwareImageTable::getEntry(unsigned index) const
{
    if (index >= entryCount || !valid_[index]) {
        return nullptr;
    }
    return &entries_[index];
}

void digestToHex(const uint8_t digest[FirmwareImageEntry::digestSize],
                 char text[2 * FirmwareImageEntry::digestSize + 1])
{
    static const char digits[] = "0123456789ABCDEF";
    for (size_t i = 0; i < FirmwareImageEntry::digestSize; ++i) {
        // High nibble first, so the byte 0xA5 becomes "A5".
        text[2 * i] = digits[digest[i] >> 4];
        text[2 * i + 1] = digits[digest[i] & 0xF];
    }
    text[2 * FirmwareImageEntry::digestSize] = '\0';
}
