/*
 * Converts between group types and their letters, and between slot ids such as U1 and a type plus
 * a zero-based index. Ids count from one in text and from zero in code: parseEdidId subtracts one
 * and formatEdidId adds one.
 */
#include "edid/EdidId.hpp"

#include <cstdio>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

} // namespace

char edidTypeLetter(uint32_t type)
{
    switch (type) {
    case EdidTypeFactory:
        return 'F';
    case EdidTypeDynamic:
        return 'D';
    case EdidTypeUser:
        return 'U';
    case EdidTypeEmulated:
        return 'E';
    default:
        // Unknown types show as X, which edidTypeFromLetter does not accept back.
        return 'X';
    }
}

const char* edidTypeName(uint32_t type)
{
    switch (type) {
    case EdidTypeFactory:
        return "F";
    case EdidTypeDynamic:
        return "D";
    case EdidTypeUser:
        return "U";
    case EdidTypeEmulated:
        return "E";
    default:
        return "X";
    }
}

EdidType edidTypeFromLetter(char letter)
{
    switch (letter) {
    case 'F':
    case 'f':
        return EdidTypeFactory;
    case 'D':
    case 'd':
        return EdidTypeDynamic;
    case 'U':
    case 'u':
        return EdidTypeUser;
    case 'E':
    case 'e':
        return EdidTypeEmulated;
    default:
        return EdidTypeInvalid;
    }
}

int parseEdidId(const char* text, EdidType* type, uint32_t* index, const char** end)
{
    if (text == nullptr || text[0] == '\0') {
        return -1;
    }
    const EdidType group = edidTypeFromLetter(text[0]);
    const char* p = text + 1;
    // Blanks between the letter and the digits are skipped, so "U 3" parses as user index 2.
    while (isBlank(*p)) {
        ++p;
    }
    if (*p < '0' || *p > '9') {
        return -1;
    }
    // Saturates: a number past 32 bits names no slot of any group either.
    uint32_t number = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        const uint32_t digit = static_cast<uint32_t>(*p - '0');
        // Once the next digit would overflow, the value sticks at 0xFFFFFFFF for the remaining
        // digits.
        number = number > (0xFFFFFFFFu - digit) / 10 ? 0xFFFFFFFFu : number * 10 + digit;
    }
    if (group == EdidTypeInvalid) {
        return -1;
    }
    if (type != nullptr) {
        *type = group;
    }
    if (index != nullptr) {
        *index = number - 1;
    }
    if (end != nullptr) {
        *end = p;
    }
    return 0;
}

void formatEdidId(EdidType type, uint32_t index, char* buffer, size_t size)
{
    if (buffer == nullptr || size == 0) {
        return;
    }
    // Index 0 of the user group gives "U1"; snprintf cuts the text to size.
    std::snprintf(buffer, size, "%c%u", edidTypeLetter(type), index + 1);
}
