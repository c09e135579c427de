/*
 * Holds small C-string helpers: a separator splitter over String, a strtok-like tokenizer with
 * explicit or per-thread position, ASCII case-insensitive comparison, heap duplication and
 * hex-digit decoding. The splitter consumes its input String and leaves the unsplit tail in it.
 */
#include "String/TextRoutines.hpp"

#include <cstring>

namespace {
// Longest piece splitString cuts; a longer field stops the splitting.
constexpr size_t maxPieceLength = 65534;

// Folds only A-Z, so bytes above 127 compare by value in compareNoCase.
int lowerAscii(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}
} // namespace

std::vector<String> splitString(String& input, char separator, bool keepSeparator)
{
    std::vector<String> pieces;
    const size_t keep = keepSeparator ? 1 : 0;
    // Walk with an offset and cut the input once at the end: the result is as if the
    // input were replaced after every piece, without copying the tail each time.
    size_t offset = 0;
    for (size_t found = input.find(separator, 0); found != String::npos;
         found = input.find(separator, offset)) {
        // With keepSeparator, a piece includes its separator, so it is never empty. For example,
        // "a,b,c" gives "a" and "b", then the tail "c"; ",a" without keepSeparator stops at once,
        // leaves input unchanged and returns ",a" as the only piece.
        const size_t pieceLength = found - offset + keep;
        if (pieceLength == 0 || pieceLength > maxPieceLength) {
            break;
        }
        pieces.push_back(input.substring(offset, pieceLength));
        offset = found + 1;
    }
    // offset 0 means nothing was cut, so the input is left as it is.
    if (offset > 0) {
        input = input.substring(offset);
    }
    // An input that ended with its separator leaves an empty tail, which is not added.
    if (input.length() > 0) {
        pieces.push_back(input);
    }
    return pieces;
}

char* nextToken(char* text, const char* delimiters, char** savedPosition)
{
    if (text != nullptr) {
        *savedPosition = text;
    }
    char* position = *savedPosition;
    // A continuation before any start, or after a position reset to null, yields no token.
    if (position == nullptr) {
        return nullptr;
    }
    char* delimiter = std::strpbrk(position, delimiters);
    if (delimiter == nullptr) {
        // The saved position is left unchanged, so the trailing text stays reachable through
        // savedPosition.
        return nullptr;
    }
    *delimiter = '\0';
    *savedPosition = delimiter + 1;
    return position;
}

char* nextToken(char* text, const char* delimiters)
{
    // Each thread starts with a null position, so continuing before any start on that thread
    // returns null.
    thread_local char* savedPosition = nullptr;
    return nextToken(text, delimiters, &savedPosition);
}

int compareNoCase(const char* first, const char* second)
{
    const unsigned char* a = reinterpret_cast<const unsigned char*>(first);
    const unsigned char* b = reinterpret_cast<const unsigned char*>(second);
    for (;; ++a, ++b) {
        const int difference = lowerAscii(*a) - lowerAscii(*b);
        // Stops at the first difference or at either terminator. Equal texts end with both at NUL
        // and difference 0.
        if (difference != 0 || *a == '\0' || *b == '\0') {
            return difference;
        }
    }
}

char* duplicateString(const char* text)
{
    const size_t size = std::strlen(text) + 1;
    char* copy = new char[size];
    std::memcpy(copy, text, size);
    return copy;
}

int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}
