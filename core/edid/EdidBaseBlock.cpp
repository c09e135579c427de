/*
 * Reads and writes the fixed fields of the 128-byte EDID base block through small views whose
 * pointers start at each field group's offset, so the field functions index relative to that
 * group. The edid...View functions only add offsets; the vendor, version, display-parameter,
 * chroma and established-timing functions then decode or pack bits in place. Setters that can
 * refuse check their ranges before writing, so a refusal changes nothing. Readers of bits that
 * mean something for only one input kind answer 0, false or EdidInterfaceUndefined for the other
 * kind.
 */
#include "edid/EdidBaseBlock.hpp"

namespace {

// Offsets of the field groups in the base block.
constexpr size_t kVendor = 8;
constexpr size_t kVersion = 18;
constexpr size_t kDisplayParams = 20;
constexpr size_t kChroma = 25;
constexpr size_t kEstablished = 35;
constexpr size_t kStandardTimings = 38;
constexpr size_t kDescriptors = 54;
constexpr unsigned kStandardTimingSlots = 8;
constexpr unsigned kDescriptorSlots = 4;

// Vendor group, relative to byte 8.
constexpr size_t kProductCode = 2;
constexpr size_t kSerial = 4;
constexpr size_t kWeek = 8;
constexpr size_t kYear = 9;
// Byte 16 at 0xFF marks byte 17 as a model year instead of a year of manufacture.
constexpr uint8_t kModelYearWeek = 0xFF;
// Highest week accepted; vendorWeek reads anything outside 1-54 as 0.
constexpr unsigned kMaxWeek = 54;

// Display parameters, relative to byte 20.
constexpr size_t kInput = 0;
constexpr size_t kWidth = 1;
constexpr size_t kHeight = 2;
constexpr size_t kFeatures = 4;
// Bit 7 of byte 20 selects a digital input; when it is clear, the input is analog.
constexpr uint8_t kDigital = 0x80;

// Chromaticity, relative to byte 25: the byte and shift of each coordinate's two low bits
// (high byte at 2 + coordinate), indexed by the coordinate.
struct LowBits {
    uint8_t byte;
    uint8_t shift;
};
// Two coordinates per colour, x before y. Coordinates 0-3 take their low bits from byte 25, bits
// 7-6 down to 1-0, and coordinates 4-7 take theirs from byte 26 in the same way.
constexpr LowBits kChromaLowBits[] = {{0, 6}, {0, 4}, {0, 2}, {0, 0}, {1, 6}, {1, 4}, {1, 2}, {1, 0}};
constexpr uint16_t kTenBitLimit = 1024;

bool analogBit(const EdidDisplayParamsView& params, uint8_t mask)
{
    // Only an analog input gives these bits their sync meanings; a digital input answers false
    // whatever is stored.
    return displayIsAnalog(params) && (params.bytes()[kInput] & mask) != 0;
}

void writeCoordinate(const EdidChromaView& chroma, unsigned coordinate, uint16_t value)
{
    uint8_t* b = chroma.bytes();
    const LowBits& low = kChromaLowBits[coordinate];
    // Clears only the two bits at the shift before or-ing in the new low bits. The high byte holds
    // value >> 2, which fits only below 1024; the callers check this.
    b[low.byte] = static_cast<uint8_t>((b[low.byte] & ~(0x03 << low.shift)) | ((value & 0x03) << low.shift));
    b[2 + coordinate] = static_cast<uint8_t>(value >> 2);
}

} // namespace

EdidVendorView edidVendorView(EdidHandle edid)
{
    return EdidVendorView(edid.bytes() + kVendor);
}

EdidVersionView edidVersionView(EdidHandle edid)
{
    return EdidVersionView(edid.bytes() + kVersion);
}

EdidDisplayParamsView edidDisplayParamsView(EdidHandle edid)
{
    return EdidDisplayParamsView(edid.bytes() + kDisplayParams);
}

GammaView edidGammaView(EdidDisplayParamsView params)
{
    // Gamma sits at byte 23, three bytes into the display parameters.
    return GammaView(params.bytes() + 3);
}

EdidChromaView edidChromaView(EdidHandle edid)
{
    return EdidChromaView(edid.bytes() + kChroma);
}

EdidEstablishedView edidEstablishedView(EdidHandle edid)
{
    return EdidEstablishedView(edid.bytes() + kEstablished);
}

StandardTimingView edidStandardTimingView(EdidHandle edid, unsigned index)
{
    // The index wraps modulo 8: index 9 picks slot 1, at byte 40.
    return StandardTimingView(edid.bytes() + kStandardTimings + 2 * (index % kStandardTimingSlots));
}

DescriptorView edidDescriptorView(EdidHandle edid, unsigned index)
{
    // The index wraps modulo 4, so index 5 reads the second descriptor.
    return DescriptorView(edid.bytes() + kDescriptors + kEdidDescriptorSize * (index % kDescriptorSlots));
}

void vendorManufacturerId(EdidVendorView vendor, char letters[4])
{
    const uint8_t* b = vendor.bytes();
    // Three 5-bit codes are packed across bytes 8-9 from bit 14 down, each plus 0x40, so code 1
    // reads 'A' and a stored 0 reads '@'.
    letters[0] = static_cast<char>(((b[0] >> 2) & 0x1F) + 0x40);
    letters[1] = static_cast<char>((((b[0] & 0x03) << 3) | (b[1] >> 5)) + 0x40);
    letters[2] = static_cast<char>((b[1] & 0x1F) + 0x40);
    letters[3] = '\0';
}

bool vendorSetManufacturerId(EdidVendorView vendor, const char* letters)
{
    if (letters == nullptr) {
        return false;
    }
    // Stops at the first character that is not a letter, so a short text is never overread.
    for (int i = 0; i < 3; ++i) {
        if (letters[i] < 'A' || letters[i] > 'Z') {
            return false;
        }
    }
    // Example: "ABC" gives codes 1, 2 and 3, so byte 8 = 0x04 and byte 9 = 0x43, with bit 7 of
    // byte 8 left clear.
    const unsigned l1 = static_cast<unsigned>(letters[0] - 0x40);
    const unsigned l2 = static_cast<unsigned>(letters[1] - 0x40);
    // The raw letter can be used here because, for A-Z, its low five bits equal letter - 0x40.
    const unsigned l3 = static_cast<unsigned>(letters[2]);
    uint8_t* b = vendor.bytes();
    b[0] = static_cast<uint8_t>(((l1 << 2) & 0x7C) | ((l2 >> 3) & 0x03));
    b[1] = static_cast<uint8_t>(((l2 << 5) | (l3 & 0x1F)) & 0xFF);
    return true;
}

uint16_t vendorProductCode(EdidVendorView vendor)
{
    return edidReadLe16(vendor.bytes() + kProductCode);
}

void vendorSetProductCode(EdidVendorView vendor, uint16_t code)
{
    edidWriteLe16(vendor.bytes() + kProductCode, code);
}

void vendorSetSerialNumber(EdidVendorView vendor, uint32_t serial)
{
    // The serial goes to bytes 12-15, least significant byte first.
    uint8_t* b = vendor.bytes() + kSerial;
    for (int i = 0; i < 4; ++i) {
        b[i] = static_cast<uint8_t>((serial >> (8 * i)) & 0xFF);
    }
}

bool vendorIsModelYear(EdidVendorView vendor)
{
    return vendor.bytes()[kWeek] == kModelYearWeek;
}

unsigned vendorWeek(EdidVendorView vendor)
{
    const unsigned week = vendor.bytes()[kWeek];
    // Week 0 and the 0xFF model-year marker both read as 0.
    return week >= 1 && week <= kMaxWeek ? week : 0;
}

unsigned vendorModelYear(EdidVendorView vendor)
{
    // Byte 17 counts years from kEdidFirstYear. The byte-16 marker decides whether this function
    // or vendorYearOfManufacture reports the year; the other answers 0.
    return vendorIsModelYear(vendor) ? vendor.bytes()[kYear] + kEdidFirstYear : 0;
}

unsigned vendorYearOfManufacture(EdidVendorView vendor)
{
    return vendorIsModelYear(vendor) ? 0 : vendor.bytes()[kYear] + kEdidFirstYear;
}

bool vendorSetDate(EdidVendorView vendor, unsigned year, unsigned week)
{
    // A year before 1990 would wrap around into a year after it.
    if (year < kEdidFirstYear || year > kEdidFirstYear + 255 || week > kMaxWeek) {
        return false;
    }
    vendor.bytes()[kYear] = static_cast<uint8_t>((year - kEdidFirstYear) & 0xFF);
    vendor.bytes()[kWeek] = static_cast<uint8_t>(week);
    return true;
}

uint8_t versionNumber(EdidVersionView version)
{
    return version.bytes()[0];
}

uint8_t versionRevision(EdidVersionView version)
{
    return version.bytes()[1];
}

bool versionSet(EdidVersionView version, unsigned number, unsigned revision)
{
    // Only version 1 with a revision from 0 to 4 is accepted.
    if (number != 1 || revision > 4) {
        return false;
    }
    version.bytes()[0] = static_cast<uint8_t>(number);
    version.bytes()[1] = static_cast<uint8_t>(revision);
    return true;
}

bool displayIsAnalog(EdidDisplayParamsView params)
{
    return (params.bytes()[kInput] & kDigital) == 0;
}

bool displaySetAnalog(EdidDisplayParamsView params, const EdidAnalogDefinition& definition)
{
    if (definition.signalLevel > 3) {
        return false;
    }
    // Bit 7 stays clear, marking the input analog; for example, level 1 with separate sync alone
    // gives 0x28.
    params.bytes()[kInput] = static_cast<uint8_t>(
        (definition.signalLevel << 5) | (definition.blankToBlackSetup ? 0x10 : 0) |
        (definition.separateSync ? 0x08 : 0) | (definition.compositeSyncOnHorizontal ? 0x04 : 0) |
        (definition.syncOnGreen ? 0x02 : 0) | (definition.serrations ? 0x01 : 0));
    return true;
}

bool displaySeparateSync(EdidDisplayParamsView params)
{
    return analogBit(params, 0x08);
}

bool displayCompositeSyncOnHorizontal(EdidDisplayParamsView params)
{
    return analogBit(params, 0x04);
}

bool displaySyncOnGreen(EdidDisplayParamsView params)
{
    return analogBit(params, 0x02);
}

bool displaySerrations(EdidDisplayParamsView params)
{
    return analogBit(params, 0x01);
}

uint8_t displayColorBitDepth(EdidDisplayParamsView params)
{
    // Bits 6-4 hold the depth code only for digital inputs.
    return displayIsAnalog(params) ? 0 : static_cast<uint8_t>((params.bytes()[kInput] >> 4) & 0x07);
}

bool displaySetColorBitDepth(EdidDisplayParamsView params, unsigned code)
{
    if (code > 7) {
        return false;
    }
    uint8_t& b = params.bytes()[kInput];
    // Also sets the digital bit and keeps bits 3-0; for example, byte 0x25 with code 2 becomes
    // 0xA5.
    b = static_cast<uint8_t>(kDigital | (code << 4) | (b & 0x0F));
    return true;
}

EdidDigitalInterface displayInterface(EdidDisplayParamsView params)
{
    if (displayIsAnalog(params)) {
        return EdidInterfaceUndefined;
    }
    const unsigned code = params.bytes()[kInput] & 0x0F;
    // All stored codes from EdidInterfaceOther up read as EdidInterfaceOther.
    return code >= EdidInterfaceOther ? EdidInterfaceOther : static_cast<EdidDigitalInterface>(code);
}

bool displaySetInterface(EdidDisplayParamsView params, unsigned code)
{
    if (code > EdidInterfaceOther) {
        return false;
    }
    // "Other" is not a stored code of its own.
    const unsigned stored = code == EdidInterfaceOther ? 0 : code;
    // Keeps bits 6-4, the depth code, and sets the digital bit. A stored Other reads back as
    // whatever code 0 maps to.
    uint8_t& b = params.bytes()[kInput];
    b = static_cast<uint8_t>(kDigital | (b & 0x70) | stored);
    return true;
}

bool displayScreenSizeKnown(EdidDisplayParamsView params)
{
    // Bytes 21 and 22 hold width and height; a 0 in either makes the size unknown.
    return params.bytes()[kWidth] != 0 && params.bytes()[kHeight] != 0;
}

void displaySetScreenSizeUnknown(EdidDisplayParamsView params)
{
    params.bytes()[kWidth] = 0;
    params.bytes()[kHeight] = 0;
}

bool displayIsLandscape(EdidDisplayParamsView params)
{
    // With byte 22 at 0, byte 21 holds a landscape aspect ratio.
    if (params.bytes()[kHeight] == 0) {
        return true;
    }
    // Equal width and height give neither landscape nor portrait.
    return displayScreenSizeKnown(params) && params.bytes()[kWidth] > params.bytes()[kHeight];
}

bool displayIsPortrait(EdidDisplayParamsView params)
{
    // Mirrors displayIsLandscape; when both bytes are 0, both functions answer true.
    if (params.bytes()[kWidth] == 0) {
        return true;
    }
    return displayScreenSizeKnown(params) && params.bytes()[kWidth] < params.bytes()[kHeight];
}

uint8_t displayVerticalSizeCm(EdidDisplayParamsView params)
{
    // Answers 0 whenever either byte is 0, even when byte 22 holds a value.
    return displayScreenSizeKnown(params) ? params.bytes()[kHeight] : 0;
}

bool displaySetColorType(EdidDisplayParamsView params, unsigned code)
{
    if (code > 3) {
        return false;
    }
    uint8_t& b = params.bytes()[kFeatures];
    // The code goes to bits 4-3 of byte 24; all other bits are kept.
    b = static_cast<uint8_t>((b & ~0x18) | (code << 3));
    return true;
}

void displaySetSrgbDefault(EdidDisplayParamsView params, bool on)
{
    edidSetBits(params.bytes()[kFeatures], 0x04, on);
}

void displaySetPreferredTimingNative(EdidDisplayParamsView params, bool on)
{
    edidSetBits(params.bytes()[kFeatures], 0x02, on);
}

void displaySetContinuousFrequency(EdidDisplayParamsView params, bool on)
{
    edidSetBits(params.bytes()[kFeatures], 0x01, on);
}

uint16_t chromaRaw(EdidChromaView chroma, unsigned coordinate)
{
    // A coordinate out of range reads as 0 instead of indexing past the table.
    if (coordinate > ChromaWhiteY) {
        return 0;
    }
    const uint8_t* b = chroma.bytes();
    const LowBits& low = kChromaLowBits[coordinate];
    // Example: byte 27 = 0xA0 with bits 7-6 of byte 25 at 01 gives 0x280 | 1 = 641, which
    // chromaValue turns into about 0.626.
    return static_cast<uint16_t>((b[2 + coordinate] << 2) | ((b[low.byte] >> low.shift) & 0x03));
}

float chromaValue(EdidChromaView chroma, unsigned coordinate)
{
    return static_cast<float>(chromaRaw(chroma, coordinate) / 1024.0);
}

bool chromaSetRaw(EdidChromaView chroma, unsigned color, uint16_t x, uint16_t y)
{
    if (color > ChromaWhite || x >= kTenBitLimit || y >= kTenBitLimit) {
        return false;
    }
    // Colour c owns coordinates 2c for x and 2c + 1 for y.
    writeCoordinate(chroma, 2 * color, x);
    writeCoordinate(chroma, 2 * color + 1, y);
    return true;
}

bool chromaSetValue(EdidChromaView chroma, unsigned color, float x, float y)
{
    // Adding 0.5 before truncation rounds to nearest: 0.64 gives 655.86, stored as 655.
    const double scaledX = x * 1024.0 + 0.5;
    const double scaledY = y * 1024.0 + 0.5;
    // Also refuses NaN and values that would not survive the conversion.
    if (!(scaledX >= 0.0 && scaledX < kTenBitLimit) || !(scaledY >= 0.0 && scaledY < kTenBitLimit)) {
        return false;
    }
    return chromaSetRaw(chroma, color, static_cast<uint16_t>(scaledX), static_cast<uint16_t>(scaledY));
}

void establishedSet(EdidEstablishedView established, unsigned bit, bool on)
{
    if (bit >= kEstablishedTimingCount) {
        return;
    }
    // Bits are numbered from bit 7 of byte 35: bit 0 is mask 0x80 of byte 35 and bit 9 is mask
    // 0x40 of byte 36. An index from kEstablishedTimingCount up is ignored.
    edidSetBits(established.bytes()[bit / 8], static_cast<uint8_t>(0x80 >> (bit % 8)), on);
}

void establishedSetAll(EdidEstablishedView established)
{
    for (int i = 0; i < 3; ++i) {
        established.bytes()[i] = 0xFF;
    }
}

void establishedClearAll(EdidEstablishedView established)
{
    for (int i = 0; i < 3; ++i) {
        established.bytes()[i] = 0x00;
    }
}

void establishedSetStandard(EdidEstablishedView established)
{
    established.bytes()[0] = 0xFF;
    established.bytes()[1] = 0xFF;
    // Byte 37 gets only its top bit, which is bit 16 in establishedSet's numbering.
    established.bytes()[2] = 0x80;
}
