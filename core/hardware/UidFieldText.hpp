#pragma once

#include <cstdint>
#include <string>

// The text forms the production table's setters take, parsed without letting a number wrap
// into its byte: a value out of range is refused, never stored as its low bits.
namespace UidFieldText {

// Letters, digits and "-_ .:,;": what a free-text field of the record keeps.
bool isFieldCharacter(char c);

// count numbers separated by separator, each within [0, max], as scanf's %d (decimal: blanks,
// a sign) or %x (hex: blanks, an optional 0x, no sign) would start them; text after the last
// number is ignored. out may be partly written when the text is refused.
bool scanNumbers(const char* text, char separator, bool hex, long max, uint8_t* out, int count);

// "0x" followed by hexadecimal digits only, at most 0xFFFF.
bool parseUsbId(const char* text, uint16_t& id);

// The fields of a ";"-ended list: calls each(index, field) for every field that has its ";",
// at most limit of them; text after the last ";" is not a field.
template <typename Each> void forEachListField(const std::string& list, uint32_t limit, Each each)
{
    size_t start = 0;
    for (uint32_t index = 0; index < limit; ++index) {
        const size_t end = list.find(';', start);
        if (end == std::string::npos) {
            return;
        }
        each(index, list.substr(start, end - start));
        start = end + 1;
    }
}

} // namespace UidFieldText
