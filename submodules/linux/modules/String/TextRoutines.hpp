#pragma once

#include <vector>

#include "String/String.hpp"

// Splits input at every separator, in order. With keepSeparator each piece but the last
// ends with its separator. Without it an empty field (two separators in a row, or one at
// the start) stops the splitting and the rest, from that separator on, is the last piece.
// Pieces longer than 65534 bytes also stop it. The input is consumed: afterwards it holds
// the last piece (the unterminated tail), or nothing.
std::vector<String> splitString(String& input, char separator, bool keepSeparator);

// Tokenizer with a saved position, cutting the caller's text in place. A non-null text
// starts a new tokenization, null continues it. A token ends at the next byte of
// delimiters (leading and doubled delimiters give empty tokens); text after the last
// delimiter is never returned: the result is null and the position stays.
char* nextToken(char* text, const char* delimiters, char** savedPosition);
// The same with a position kept per thread, so that lists parsed on different threads do
// not disturb each other.
char* nextToken(char* text, const char* delimiters);

// strcmp ordering of the ASCII lower-case forms (locale independent).
int compareNoCase(const char* first, const char* second);

// A heap copy made with new[]; the caller frees it with delete[].
char* duplicateString(const char* text);

// The value of a hexadecimal digit (either case); -1 for any other character.
int hexDigitValue(char c);
