#pragma once

#include <cstdint>

#include "edid/EdidContainer.hpp"
#include "edid/EdidDescriptor.hpp"
#include "edid/EdidView.hpp"
#include "edid/TimingCodes.hpp"

// The field groups of the base block up to its descriptors: vendor and product, version, basic
// display parameters, chromaticity and established timings. Each group is reached through a view
// that an accessor of the EDID handle creates.

class EdidVendorView : public EdidView { // bytes 8-17
public:
    using EdidView::EdidView;
};

class EdidVersionView : public EdidView { // bytes 18-19
public:
    using EdidView::EdidView;
};

class EdidDisplayParamsView : public EdidView { // bytes 20-24
public:
    using EdidView::EdidView;
};

class EdidChromaView : public EdidView { // bytes 25-34
public:
    using EdidView::EdidView;
};

class EdidEstablishedView : public EdidView { // bytes 35-37
public:
    using EdidView::EdidView;
};

EdidVendorView edidVendorView(EdidHandle edid);
EdidVersionView edidVersionView(EdidHandle edid);
EdidDisplayParamsView edidDisplayParamsView(EdidHandle edid);
GammaView edidGammaView(EdidDisplayParamsView params);
EdidChromaView edidChromaView(EdidHandle edid);
EdidEstablishedView edidEstablishedView(EdidHandle edid);
// Standard timing index modulo 8, at byte 38 + 2 x index.
StandardTimingView edidStandardTimingView(EdidHandle edid, unsigned index);
// Descriptor index modulo 4, at byte 54 + 18 x index.
DescriptorView edidDescriptorView(EdidHandle edid, unsigned index);

// Vendor and product.
inline constexpr unsigned kEdidFirstYear = 1990;
// Three letters and a NUL into letters[0..3].
void vendorManufacturerId(EdidVendorView vendor, char letters[4]);
// Refused unless the first three characters are 'A'-'Z'.
bool vendorSetManufacturerId(EdidVendorView vendor, const char* letters);
uint16_t vendorProductCode(EdidVendorView vendor);
void vendorSetProductCode(EdidVendorView vendor, uint16_t code);
void vendorSetSerialNumber(EdidVendorView vendor, uint32_t serial);
// Byte 16 is 0xFF: byte 17 is a model year.
bool vendorIsModelYear(EdidVendorView vendor);
// Week 1-54, else 0.
unsigned vendorWeek(EdidVendorView vendor);
unsigned vendorModelYear(EdidVendorView vendor);
unsigned vendorYearOfManufacture(EdidVendorView vendor);
// Year of manufacture 1990-2245 and week 0-54.
bool vendorSetDate(EdidVendorView vendor, unsigned year, unsigned week);

// Version.
uint8_t versionNumber(EdidVersionView version);
uint8_t versionRevision(EdidVersionView version);
// Only EDID 1.0 to 1.4.
bool versionSet(EdidVersionView version, unsigned number, unsigned revision);

// Basic display parameters.
enum EdidDigitalInterface : uint8_t {
    EdidInterfaceUndefined = 0,
    EdidInterfaceDvi = 1,
    EdidInterfaceHdmiA = 2,
    EdidInterfaceHdmiB = 3,
    EdidInterfaceMddi = 4,
    EdidInterfaceDisplayPort = 5,
    EdidInterfaceOther = 6, // any stored value from 6 up
};

struct EdidAnalogDefinition {
    unsigned signalLevel = 0; // 0-3
    bool blankToBlackSetup = false;
    bool separateSync = false;
    bool compositeSyncOnHorizontal = false;
    bool syncOnGreen = false;
    bool serrations = false;
};

bool displayIsAnalog(EdidDisplayParamsView params);
// Replaces the whole input definition byte; refused for a signal level above 3.
bool displaySetAnalog(EdidDisplayParamsView params, const EdidAnalogDefinition& definition);
bool displaySeparateSync(EdidDisplayParamsView params);
bool displayCompositeSyncOnHorizontal(EdidDisplayParamsView params);
bool displaySyncOnGreen(EdidDisplayParamsView params);
bool displaySerrations(EdidDisplayParamsView params);
// Code 0-7 (1 = 6 bits per colour ... 6 = 16); 0 for an analog input.
uint8_t displayColorBitDepth(EdidDisplayParamsView params);
bool displaySetColorBitDepth(EdidDisplayParamsView params, unsigned code);
EdidDigitalInterface displayInterface(EdidDisplayParamsView params);
bool displaySetInterface(EdidDisplayParamsView params, unsigned code);
bool displayScreenSizeKnown(EdidDisplayParamsView params);
void displaySetScreenSizeUnknown(EdidDisplayParamsView params);
bool displayIsLandscape(EdidDisplayParamsView params);
bool displayIsPortrait(EdidDisplayParamsView params);
// cm; 0 unless both sizes are known.
uint8_t displayVerticalSizeCm(EdidDisplayParamsView params);
// Colour type or supported encodings, 2 bits.
bool displaySetColorType(EdidDisplayParamsView params, unsigned code);
void displaySetSrgbDefault(EdidDisplayParamsView params, bool on);
void displaySetPreferredTimingNative(EdidDisplayParamsView params, bool on);
void displaySetContinuousFrequency(EdidDisplayParamsView params, bool on);

// Chromaticity: eight 10-bit coordinates.
enum EdidChromaCoordinate : uint8_t {
    ChromaRedX = 0,
    ChromaRedY,
    ChromaGreenX,
    ChromaGreenY,
    ChromaBlueX,
    ChromaBlueY,
    ChromaWhiteX,
    ChromaWhiteY,
};
enum EdidChromaColor : uint8_t { ChromaRed = 0, ChromaGreen, ChromaBlue, ChromaWhite };

// 0 for a coordinate outside the list.
uint16_t chromaRaw(EdidChromaView chroma, unsigned coordinate);
float chromaValue(EdidChromaView chroma, unsigned coordinate);
// Writes x and y of one colour; refused when either is 1024 or more.
bool chromaSetRaw(EdidChromaView chroma, unsigned color, uint16_t x, uint16_t y);
// Rounded to the nearest 1/1024; refused when the result does not fit 10 bits.
bool chromaSetValue(EdidChromaView chroma, unsigned color, float x, float y);

// Established timings: bit n is bit 7 - n % 8 of byte 35 + n / 8; n from 24 up is ignored.
inline constexpr unsigned kEstablishedTimingCount = 24;
void establishedSet(EdidEstablishedView established, unsigned bit, bool on);
void establishedSetAll(EdidEstablishedView established);
void establishedClearAll(EdidEstablishedView established);
// FF FF 80: every timing of the first two bytes and the manufacturer timing.
void establishedSetStandard(EdidEstablishedView established);
