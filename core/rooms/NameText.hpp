#pragma once

#include <cstddef>
#include <string>

// Rules for the names clients give to presets, salvos and buttons, and for cutting texts that
// may hold UTF-8.
namespace nameText {

// Longest name in bytes: a name must fit a 64-byte text property with its terminator.
inline constexpr size_t kMaxNameLength = 63;

// The length of the longest prefix of text of at most maximum bytes that does not end inside a
// UTF-8 sequence.
size_t utf8CutLength(const char* text, size_t maximum);
// text cut that way.
std::string utf8Cut(const char* text, size_t maximum);

// A name a client may give: 1 to 63 bytes of ASCII letters, digits, '-', '_' (the characters a
// QX3 path element carries) and well-formed UTF-8 sequences beyond ASCII. Everything else
// would make the preset unreachable or land in another node's path.
bool isValidName(const char* name);

} // namespace nameText
