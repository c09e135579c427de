#include "rooms/NameText.hpp"

#include <cstring>

namespace nameText {

namespace {

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// Bytes of the sequence a lead byte opens; 0 for a byte that opens none.
size_t sequenceLength(unsigned char lead)
{
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 0;
}

bool isPathByte(unsigned char byte)
{
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
           byte == '-' || byte == '_';
}

} // namespace

size_t utf8CutLength(const char* text, size_t maximum)
{
    if (text == nullptr) {
        return 0;
    }
    const size_t length = strnlen(text, maximum + 1);
    if (length <= maximum) {
        return length;
    }
    // Step back to the lead of a sequence the cut would split: at most three continuation
    // bytes. A longer run is stray bytes, no character to keep whole: cut where asked.
    size_t cut = maximum;
    for (int back = 0; back < 3 && cut > 0 && isContinuation(static_cast<unsigned char>(text[cut])); ++back) {
        --cut;
    }
    return isContinuation(static_cast<unsigned char>(text[cut])) ? maximum : cut;
}

std::string utf8Cut(const char* text, size_t maximum)
{
    return text != nullptr ? std::string(text, utf8CutLength(text, maximum)) : std::string();
}

bool isValidName(const char* name)
{
    if (name == nullptr) {
        return false;
    }
    const size_t length = strnlen(name, kMaxNameLength + 1);
    if (length == 0 || length > kMaxNameLength) {
        return false;
    }
    size_t index = 0;
    while (index < length) {
        const auto lead = static_cast<unsigned char>(name[index]);
        if (lead < 0x80) {
            if (!isPathByte(lead)) {
                return false;
            }
            ++index;
            continue;
        }
        const size_t bytes = sequenceLength(lead);
        if (bytes == 0 || index + bytes > length) {
            return false;
        }
        for (size_t next = 1; next < bytes; ++next) {
            if (!isContinuation(static_cast<unsigned char>(name[index + next]))) {
                return false;
            }
        }
        // Overlong three- and four-byte forms, surrogates and values above U+10FFFF.
        const auto second = static_cast<unsigned char>(name[index + 1]);
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
            (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) {
            return false;
        }
        index += bytes;
    }
    return true;
}

} // namespace nameText
