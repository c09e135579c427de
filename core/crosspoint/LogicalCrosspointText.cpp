// How the commands cut their argument texts.
#include <cstring>

#include "crosspoint/LogicalCrosspoint.hpp"

namespace {

// Wraps length bytes from start in a String; callers pass slices of a larger text, so start is not
// terminated at length.
String piece(const char* start, size_t length)
{
    String text("", 8);
    text.append(start, length);
    return text;
}

} // namespace

// Splits at every separator and keeps empty pieces between separators but not after a final one:
// "a,,b," gives "a", "", "b", and an empty text gives no items.
std::vector<String> LogicalCrosspoint::splitText(const String& text, char separator)
{
    std::vector<String> items;
    const char* position = text.c_str();
    const char* end = position + text.length();
    while (true) {
        const auto* found = static_cast<const char*>(std::memchr(position, separator, end - position));
        if (found == nullptr) {
            if (position < end) {
                items.push_back(piece(position, static_cast<size_t>(end - position)));
            }
            return items;
        }
        items.push_back(piece(position, static_cast<size_t>(found - position)));
        position = found + 1;
    }
}

// Collects the characters up to the separator or the terminator into buffer, dropping spaces, and
// returns where the next token starts. For example, " 1 2,34" gives "12" and returns a pointer to
// "34". buffer needs maximum + 1 bytes.
const char* LogicalCrosspoint::nextToken(const char* position, char* buffer, char separator, size_t maximum,
                                         bool& ok)
{
    size_t count = 0;
    const char* at = position;
    for (; *at != '\0' && *at != separator; ++at) {
        if (*at == ' ') {
            continue;
        }
        if (count < maximum) {
            buffer[count] = *at;
        }
        ++count;
    }
    // When the token is too long, ok turns false, buffer is left empty and the result is the
    // text's end, which ends splitTokens' loop.
    if (count > maximum) {
        ok = false;
        buffer[0] = '\0';
        return at + std::strlen(at);
    }
    buffer[count] = '\0';
    return *at == separator ? at + 1 : at;
}

// While ok stays true there is at least one token: an empty text gives one empty token, and a
// trailing comma adds none.
std::vector<String> LogicalCrosspoint::splitTokens(const String& text, bool& ok)
{
    static constexpr size_t kMaximum = 5;
    std::vector<String> tokens;
    ok = true;
    const char* position = text.c_str();
    const char* end = position + std::strlen(position);
    do {
        char buffer[kMaximum + 1];
        position = nextToken(position, buffer, ',', kMaximum, ok);
        if (!ok) {
            break;
        }
        tokens.emplace_back(buffer, 8);
    } while (position != end);
    return tokens;
}
