#pragma once

#include <cstddef>
#include <cstdint>

// The four slot groups of the EDID management; 4 is no group.
enum EdidType : uint32_t {
    EdidTypeFactory = 0,
    EdidTypeDynamic = 1,
    EdidTypeUser = 2,
    EdidTypeEmulated = 3,
    EdidTypeInvalid = 4,
};

// 'F', 'D', 'U', 'E'; 'X' for any other value.
char edidTypeLetter(uint32_t type);
// The one-letter text of the group ("F"...), "X" for any other value.
const char* edidTypeName(uint32_t type);
// Either case; EdidTypeInvalid for any other character.
EdidType edidTypeFromLetter(char letter);

// A slot: its group and 0-based index. Written as the letter and index + 1 ("F48" is factory
// index 47).
struct EdidId {
    EdidType type = EdidTypeInvalid;
    uint32_t index = 0;

    bool operator==(const EdidId&) const = default;
};

// Reads a letter at text[0], then blanks, then an unsigned decimal number; what follows is left
// alone. 0 with type and number - 1 stored (number 0 gives index 4294967295, which no group
// has); -1 when the letter is not a group's or no number follows. A sign is not a number here.
// end, when given, gets the position after the number.
int parseEdidId(const char* text, EdidType* type, uint32_t* index, const char** end = nullptr);
// "%c%u" with index + 1; the text is cut to the buffer.
void formatEdidId(EdidType type, uint32_t index, char* buffer, size_t size);

// Factory slots; a stored factory id past them stands for the default emulation.
inline constexpr uint32_t kEdidFactorySlotCount = 161;
