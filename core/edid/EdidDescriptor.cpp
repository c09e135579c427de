/*
 * Classifies an 18-byte EDID descriptor from its first four bytes, checks each kind against its
 * fixed byte layout, and reads or writes text, dummy and established timings III descriptors.
 * kTagKinds maps display descriptor tags to kinds and is shared by the tag check and the
 * classifier. descriptorIsCompliant calls the check picked from kKindChecks by the kind value, so
 * that table's order must follow the EdidDescriptorKind enum. Text descriptors keep their
 * characters from byte 5, ended by 0x0A and padded with spaces.
 */
#include "edid/EdidDescriptor.hpp"

#include <cstring>

#include "edid/DetailedTiming.hpp"
#include "edid/EdidDisplayDescriptors.hpp"
#include "edid/RangeLimits.hpp"

namespace {

constexpr uint8_t kTagByte = 3;
constexpr uint8_t kTextStart = 5;
// Tags below this value pass descriptorTagIsValid without a table row.
constexpr uint8_t kManufacturerTagEnd = 0x10; // 0x00-0x0F are the manufacturer's own

// Display descriptor tags and the kinds they classify as.
struct TagKind {
    uint8_t tag;
    EdidDescriptorKind kind;
};
constexpr TagKind kTagKinds[] = {
    {0xFF, EdidDescriptorKind::Text},
    {0xFE, EdidDescriptorKind::Text},
    {0xFD, EdidDescriptorKind::RangeLimits},
    {0xFC, EdidDescriptorKind::Text},
    {0xFB, EdidDescriptorKind::ColorPoint},
    {0xFA, EdidDescriptorKind::StandardTimings},
    {0xF9, EdidDescriptorKind::ColorManagement},
    {0xF8, EdidDescriptorKind::Cvt3ByteCodes},
    {0xF7, EdidDescriptorKind::EstablishedTimings3},
    {0x10, EdidDescriptorKind::Dummy},
};

// Tags of the text types, indexed by the type.
constexpr uint8_t kTextTags[] = {0x00, 0xFF, 0xFE, 0xFC};

// Both bounds are inclusive: allZero(b, 4, 17) examines 14 bytes.
bool allZero(const uint8_t* b, size_t from, size_t to)
{
    for (size_t i = from; i <= to; ++i) {
        if (b[i] != 0) {
            return false;
        }
    }
    return true;
}

bool checkDummy(DescriptorView descriptor)
{
    const uint8_t* b = descriptor.bytes();
    return b[kTagByte] == 0x10 && allZero(b, 4, 17);
}

bool checkText(DescriptorView descriptor)
{
    const uint8_t* b = descriptor.bytes();
    // Only the header bytes and the tag are checked; the text characters are not.
    return b[0] == 0 && b[1] == 0 && b[2] == 0 && b[4] == 0 &&
           textDescriptorType(descriptor) != TextDescriptorNone;
}

bool checkEstablishedTimings3(DescriptorView descriptor)
{
    const uint8_t* b = descriptor.bytes();
    // Byte 11 may carry timing bits only in its high nibble; bytes 12-17 must be zero.
    return b[kTagByte] == 0xF7 && b[4] == 0 && b[5] == 0x0A && (b[11] & 0x0F) == 0 && allZero(b, 12, 17);
}

bool checkCvt3ByteCodes(DescriptorView descriptor)
{
    const uint8_t* b = descriptor.bytes();
    if (b[kTagByte] != 0xF8 || b[5] != 0x01) {
        return false;
    }
    // Only three codes are reachable; bytes 15-17 are not looked at.
    for (unsigned i = 0; i < kCvt3ByteCodeCount; ++i) {
        if (!cvtCodeIsValid(cvt3ByteDescriptorCode(descriptor, i))) {
            return false;
        }
    }
    return true;
}

bool checkColorManagement(DescriptorView descriptor)
{
    const uint8_t* b = descriptor.bytes();
    return b[kTagByte] == 0xF9 && b[4] == 0 && b[5] == 0x03;
}

bool checkStandardTimings(DescriptorView descriptor)
{
    const uint8_t* b = descriptor.bytes();
    return b[kTagByte] == 0xFA && b[4] == 0 && b[17] == 0x0A;
}

bool checkColorPoint(DescriptorView descriptor)
{
    const uint8_t* b = descriptor.bytes();
    return b[kTagByte] == 0xFB && b[4] == 0 && b[15] == 0x0A && b[16] == 0x20 && b[17] == 0x20;
}

bool checkRangeLimits(DescriptorView descriptor)
{
    return rangeLimitsIsCompliant(descriptor);
}

bool checkDetailedTiming(DescriptorView descriptor)
{
    return dtdIsValid(DetailedTimingView(descriptor.bytes()));
}

// Unknown descriptors, including manufacturer tags, are never compliant.
bool checkUnknown(DescriptorView)
{
    return false;
}

// The check of each kind, indexed by the kind's value.
using KindCheck = bool (*)(DescriptorView);
constexpr KindCheck kKindChecks[] = {
    checkDummy,
    checkText,
    checkEstablishedTimings3,
    checkCvt3ByteCodes,
    checkColorManagement,
    checkStandardTimings,
    checkColorPoint,
    checkRangeLimits,
    checkDetailedTiming,
    checkUnknown,
};
// Only the count is checked; the order must still be kept by hand.
static_assert(sizeof(kKindChecks) / sizeof(kKindChecks[0]) ==
              static_cast<size_t>(EdidDescriptorKind::Unknown) + 1);

} // namespace

bool descriptorTagIsValid(DescriptorView descriptor)
{
    const uint8_t* b = descriptor.bytes();
    // Byte 2 must also be zero, so a descriptor with bytes 0-1 zero and byte 2 set is classified
    // Unknown.
    if (b[0] != 0 || b[1] != 0 || b[2] != 0) {
        return false;
    }
    // Example: tag 0x05 is accepted as a manufacturer tag, while 0xF6 matches no row and is
    // refused.
    if (b[kTagByte] < kManufacturerTagEnd) {
        return true;
    }
    for (const TagKind& row : kTagKinds) {
        if (row.tag == b[kTagByte]) {
            return true;
        }
    }
    return false;
}

EdidDescriptorKind descriptorKind(DescriptorView descriptor)
{
    const uint8_t* b = descriptor.bytes();
    // A non-zero value in bytes 0 or 1 marks a detailed timing, so no tag is read.
    if (b[0] != 0 || b[1] != 0) {
        return EdidDescriptorKind::DetailedTiming;
    }
    if (!descriptorTagIsValid(descriptor)) {
        return EdidDescriptorKind::Unknown;
    }
    // The manufacturer tags pass the tag check but have no kind of their own.
    for (const TagKind& row : kTagKinds) {
        if (row.tag == b[kTagByte]) {
            return row.kind;
        }
    }
    return EdidDescriptorKind::Unknown;
}

bool descriptorIsCompliant(DescriptorView descriptor)
{
    // Indexes kKindChecks by the enum value; a kind added to the enum needs its check at the same
    // position.
    return kKindChecks[static_cast<size_t>(descriptorKind(descriptor))](descriptor);
}

TextDescriptorType textDescriptorType(DescriptorView descriptor)
{
    const uint8_t tag = descriptor.bytes()[kTagByte];
    for (size_t type = TextDescriptorSerialNumber; type < sizeof(kTextTags); ++type) {
        if (kTextTags[type] == tag) {
            return static_cast<TextDescriptorType>(type);
        }
    }
    return TextDescriptorNone;
}

void textDescriptorSetType(DescriptorView descriptor, unsigned type)
{
    // An out-of-range type leaves byte 3 as it was.
    if (type >= TextDescriptorSerialNumber && type < sizeof(kTextTags)) {
        descriptor.bytes()[kTagByte] = kTextTags[type];
    }
}

void textDescriptorInit(DescriptorView descriptor, unsigned type)
{
    uint8_t* b = descriptor.bytes();
    // Byte 3 is left to textDescriptorSetType, so an invalid type keeps whatever tag was there.
    b[0] = b[1] = b[2] = b[4] = 0;
    textDescriptorSetType(descriptor, type);
    b[kTextStart] = 0x0A;
    // With an 18-byte descriptor this writes 0x0A at byte 5 and 12 spaces after it, an empty text.
    std::memset(b + kTextStart + 1, 0x20, kEdidDescriptorSize - kTextStart - 1);
}

size_t textDescriptorText(DescriptorView descriptor, char* destination, size_t size)
{
    if (destination == nullptr || size == 0) {
        return 0;
    }
    const uint8_t* text = descriptor.bytes() + kTextStart;
    size_t length = 0;
    // Stops at 0x0A, at the field length or when only the terminator fits: with size 4 and stored
    // "ABC" then 0x0A the result is "ABC" and 3; with size 1 it is an empty string and 0.
    while (length < kTextDescriptorLength && length + 1 < size && text[length] != 0x0A) {
        destination[length] = static_cast<char>(text[length]);
        ++length;
    }
    destination[length] = '\0';
    return length;
}

bool textDescriptorSetText(DescriptorView descriptor, const char* text)
{
    if (text == nullptr) {
        return false;
    }
    // strnlen reads at most one byte past the field length, enough to detect text that is too long
    // without scanning further.
    const size_t length = strnlen(text, kTextDescriptorLength + 1);
    // Refused before any write, so the descriptor is unchanged.
    if (length > kTextDescriptorLength) {
        return false;
    }
    uint8_t* b = descriptor.bytes() + kTextStart;
    std::memset(b, 0x20, kTextDescriptorLength);
    std::memcpy(b, text, length);
    // Text filling the whole field gets no 0x0A; "ABC" becomes A, B, C, 0x0A and then spaces. The
    // tag bytes are not touched.
    if (length < kTextDescriptorLength) {
        b[length] = 0x0A;
    }
    return true;
}

void dummyDescriptorInit(DescriptorView descriptor)
{
    std::memset(descriptor.bytes(), 0, kEdidDescriptorSize);
    // Produces exactly the layout that checkDummy accepts.
    descriptor.bytes()[kTagByte] = 0x10;
}

void establishedTimings3Init(DescriptorView descriptor)
{
    std::memset(descriptor.bytes(), 0, kEdidDescriptorSize);
    descriptor.bytes()[kTagByte] = 0xF7;
    // Matches checkEstablishedTimings3 with every timing bit clear.
    descriptor.bytes()[5] = 0x0A;
}
