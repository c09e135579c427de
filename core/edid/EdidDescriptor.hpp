#pragma once

#include <cstddef>
#include <cstdint>

#include "edid/EdidView.hpp"

// The 18-byte descriptors of the base block (and of a CEA-861 timing area): classification, the
// check of each kind that the EDID compliance rule applies, text descriptors and the descriptors
// without fields of their own. A descriptor is a detailed timing when byte 0 or 1 is non-zero,
// else a display descriptor whose tag is byte 3.
class DescriptorView : public EdidView {
public:
    using EdidView::EdidView;
};

enum class EdidDescriptorKind : uint8_t {
    Dummy = 0,
    Text = 1,
    EstablishedTimings3 = 2,
    Cvt3ByteCodes = 3,
    ColorManagement = 4,
    StandardTimings = 5,
    ColorPoint = 6,
    RangeLimits = 7,
    DetailedTiming = 8,
    Unknown = 9,
};

enum TextDescriptorType : uint8_t {
    TextDescriptorNone = 0,
    TextDescriptorSerialNumber = 1,
    TextDescriptorAlphanumeric = 2,
    TextDescriptorProductName = 3,
};

// Characters a text descriptor holds (bytes 5-17).
inline constexpr size_t kTextDescriptorLength = 13;

// Bytes 0-2 zero and a tag from the table or one of the manufacturer tags 0x00-0x0F.
bool descriptorTagIsValid(DescriptorView descriptor);
EdidDescriptorKind descriptorKind(DescriptorView descriptor);
// The check of the descriptor's kind; a descriptor of the unknown kind fails.
bool descriptorIsCompliant(DescriptorView descriptor);

TextDescriptorType textDescriptorType(DescriptorView descriptor);
// Writes the tag of types 1-3; any other type leaves the tag.
void textDescriptorSetType(DescriptorView descriptor, unsigned type);
// Header of the type, then an empty text (line feed and spaces).
void textDescriptorInit(DescriptorView descriptor, unsigned type);
// Copies the text up to its line feed, at most 13 characters and never more than size - 1, and
// terminates it; answers the length. Nothing is written when size is 0.
size_t textDescriptorText(DescriptorView descriptor, char* destination, size_t size);
// Refused for more than 13 characters; a shorter text is ended by a line feed and padded.
bool textDescriptorSetText(DescriptorView descriptor, const char* text);

void dummyDescriptorInit(DescriptorView descriptor);
void establishedTimings3Init(DescriptorView descriptor);
