/*
 * Presents a firmware information record as the AIR node: nine read-only descriptors, seven
 * rendered as text and two copied as numbers. get finds the descriptor by name and checks the
 * buffer and the record pointer. It then formats the matching record field into the caller's
 * memory, with every text write bounded by size. The record is read again on every get, so a
 * refill by its owner shows on the next read. set accepts every call and stores nothing.
 */
#include "nodes/McuNodeAir.hpp"

#include <cstdio>
#include <cstring>

namespace Mcu {

namespace {

using D = McuPropertyDescriptor;

const D dateOfRelease{D::typeText, D::accessReadOnly, "DateOfRelease", "[text] Date of compile"};
const D timeOfRelease{D::typeText, D::accessReadOnly, "TimeOfRelease", "[text] Time of compile"};
const D armccVersion{D::typeText, D::accessReadOnly, "ArmccVersion", "[text] Compiler version"};
const D gnucVersion{D::typeText, D::accessReadOnly, "GnucVersion", "[text] GNUC version "};
const D rlarmVersion{D::typeText, D::accessReadOnly, "RlarmVersion", "[text] RL ARM version"};
const D periphVersion{D::typeText, D::accessReadOnly, "Stm32StdPeriphDriverVersion",
                      "[text] STM32 Standard Peripheral Driver version"};
const D cmsisVersion{D::typeText, D::accessReadOnly, "CmsisVersion", "[text] CMSIS version"};
const D optimiseLevel{D::typeInteger, D::accessReadOnly, "OptimiseLevel", "[int] Optimization level"};
const D optimiseSpace{D::typeBool, D::accessReadOnly, "OptimiseSpace", "[bool] Space optimization"};

// The order gives the indices, from DateOfRelease at 0 to OptimiseSpace at 8.
const D* const table[] = {&dateOfRelease, &timeOfRelease, &armccVersion,  &gnucVersion,  &rlarmVersion,
                          &periphVersion, &cmsisVersion,  &optimiseLevel, &optimiseSpace};
constexpr uint16_t tableCount = sizeof table / sizeof table[0];

constexpr int32_t notExists = 2;
constexpr int32_t internalError = 10;

// A fixed-width field up to its first NUL or its end, cut to the buffer.
void copyField(char* buffer, uint32_t size, const char* field, size_t width)
{
    // size must be at least 1, which get ensures. The scan stops at width, and the copy is cut to
    // size - 1; for example, a 16-character date in a 10-byte buffer gives 9 characters.
    const size_t length = strnlen(field, width);
    const size_t copied = length < size - 1 ? length : size - 1;
    std::memcpy(buffer, field, copied);
    buffer[copied] = '\0';
}

// Two binary-coded decimal digits from 16 upward (0x15 reads 15), the number itself below.
unsigned bcdOrPlain(uint32_t value)
{
    // For example, 0x24 (36) gives 2 * 10 + 4 = 24, while 12 stays 12 because it is below 16.
    return value >= 16 ? ((value >> 4) * 10 + (value & 15)) : value;
}

} // namespace

NodeAir::NodeAir(const FirmwareInformation* record) : record_(record)
{
}

const char* NodeAir::getName()
{
    return "AIR";
}

const McuPropertyDescriptor* NodeAir::descriptorAt(uint16_t index)
{
    return descriptorInTable(table, tableCount, index);
}

const McuPropertyDescriptor* NodeAir::findDescriptor(const char* name)
{
    return findInTable(table, tableCount, name);
}

uint16_t NodeAir::descriptorCount()
{
    return tableCount;
}

int32_t NodeAir::get(const char* name, void* value, uint32_t size)
{
    const D* descriptor = findDescriptor(name);
    if (descriptor == nullptr) {
        return notExists;
    }
    // The name is checked first, so an unknown name gets 2 even with a bad buffer; a null record
    // gives 10 for every known name.
    if (value == nullptr || size == 0 || record_ == nullptr) {
        return internalError;
    }
    char* text = static_cast<char*>(value);
    const FirmwareInformation& r = *record_;
    if (descriptor == &dateOfRelease) {
        copyField(text, size, r.dateOfRelease, sizeof r.dateOfRelease);
    } else if (descriptor == &timeOfRelease) {
        copyField(text, size, r.timeOfRelease, sizeof r.timeOfRelease);
    } else if (descriptor == &armccVersion) {
        const uint32_t v = r.armccVersion;
        // Values up to 5000000 print with one minor digit, so 460422 gives "4.6 build 422". Larger
        // values get two minor digits, so 5060422 gives "5.06 build 422".
        if (v <= 5000000) {
            std::snprintf(text, size, "%u.%u build %u", (v / 100000) & 15, (v / 10000) % 10, v % 10000);
        } else {
            std::snprintf(text, size, "%u.%u%u build %u", (v / 1000000) & 15, (v / 100000) % 10,
                          (v / 10000) % 10, v % 10000);
        }
    } else if (descriptor == &gnucVersion) {
        std::snprintf(text, size, "0");
    } else if (descriptor == &rlarmVersion) {
        const uint32_t v = r.rlarmVersion;
        // For example, 473 gives "4.7.3".
        std::snprintf(text, size, "%u.%u.%u", (v / 100) & 255, (v / 10) % 10, v % 10);
    } else if (descriptor == &periphVersion) {
        const uint32_t v = r.periphLibVersion;
        // For example, 0x01050001 gives "1.5.0rc"; a zero low byte drops the suffix.
        std::snprintf(text, size, "%u.%u.%u%s", v >> 24, (v >> 16) & 255, (v >> 8) & 255,
                      (v & 255) != 0 ? "rc" : "");
    } else if (descriptor == &cmsisVersion) {
        const uint32_t v = r.cmsisVersion;
        // Both halves pass through bcdOrPlain, and bits 8 to 15 are ignored; for example,
        // 0x00050014 gives "5.14".
        std::snprintf(text, size, "%u.%u", bcdOrPlain(v >> 16), bcdOrPlain(v & 255));
    } else if (descriptor == &optimiseLevel) {
        // Only the integer needs four bytes; texts need one and are cut to fit, and OptimiseSpace
        // writes a single byte.
        if (size < sizeof(int32_t)) {
            return internalError;
        }
        const int32_t level = r.optimiseLevel;
        std::memcpy(value, &level, sizeof level);
    } else {
        *static_cast<uint8_t*>(value) = r.optimiseSpace;
    }
    return 0;
}

int32_t NodeAir::set(const char*, void*, uint32_t)
{
    // Returns 0 for any name, known or not, without reading value or touching the record.
    return 0;
}

} // namespace Mcu
