/*
 * Reads fields out of single lines from another QX3 server by finding the first '/', '.', '=', ':'
 * or a fixed marker with C string searches and copying the span between them. Every reader first
 * turns a null line into an empty one through orEmpty. range copies a half-open span and gives an
 * empty string when the end does not lie past the start. The readers share no state and can be
 * called in any order.
 */
#include "protocols/qx3/Qx3AnswerLine.hpp"

#include <cstdio>
#include <cstring>

namespace {

const char* orEmpty(const char* line)
{
    return line != nullptr ? line : "";
}

// Copies [from, to); an equal or inverted pair gives an empty string, which callers rely on when
// two delimiters come in the wrong order.
String range(const char* from, const char* to)
{
    String text;
    if (to > from) {
        text.append(from, static_cast<size_t>(to - from));
    }
    return text;
}

} // namespace

int qx3NotificationKind(const char* line)
{
    line = orEmpty(line);
    // A matching word alone is not enough: "CHG /A" has six characters and reads as 0.
    if (std::strlen(line) < 7) {
        return 0;
    }
    if (std::strncmp(line, "CHG ", 4) == 0) {
        return 1;
    }
    if (std::strncmp(line, "NEW ", 4) == 0) {
        return 2;
    }
    if (std::strncmp(line, "DEL ", 4) == 0) {
        return 3;
    }
    return 0;
}

bool qx3IsPropertyLine(const char* line)
{
    line = orEmpty(line);
    // Either test is enough: "NEW pw /A.B=1" passes both, while "NEW /A/C" has '/' at index 4 and
    // no '.', so it is not a property line.
    return (std::strlen(line) >= 5 && line[4] == 'p') || std::strchr(line, '.') != nullptr;
}

String qx3LineNodePath(const char* line)
{
    line = orEmpty(line);
    const char* slash = std::strchr(line, '/');
    if (slash == nullptr) {
        return String();
    }
    const char* dot = std::strchr(line, '.');
    if (dot == nullptr) {
        return String(slash);
    }
    // For "CHG /A/B.x=1" the span is "/A/B"; a '.' before the first slash, as in "x.y/z", gives
    // empty.
    return dot > slash ? range(slash, dot) : String();
}

int qx3LineKind(const char* line)
{
    switch (orEmpty(line)[0]) {
    case 'n':
        return 1;
    case 'p':
        return 2;
    case 'm':
        return 3;
    default:
        return 0;
    }
}

String qx3LinePropertyName(const char* line)
{
    line = orEmpty(line);
    const char* dot = std::strchr(line, '.');
    if (dot == nullptr) {
        return String();
    }
    const char* equals = std::strchr(line, '=');
    if (equals == nullptr) {
        return String(dot + 1);
    }
    return equals > dot ? range(dot + 1, equals) : String();
}

String qx3LineValue(const char* line)
{
    const char* equals = std::strchr(orEmpty(line), '=');
    // A length below 2 means the '=' is the last character, so "a=" gives empty.
    if (equals == nullptr || std::strlen(equals) < 2) {
        return String();
    }
    const char* start = equals + 1;
    const char* end = start + std::strlen(start);
    // LF is checked before CR, so "x=5\r\n" gives "5", while "x=5\n\r" loses only the CR and gives
    // "5\n".
    if (end > start && end[-1] == '\n') {
        --end;
    }
    if (end > start && end[-1] == '\r') {
        --end;
    }
    return range(start, end);
}

int qx3LineIsReadOnly(const char* line, int fallback)
{
    line = orEmpty(line);
    // "pw " is tested first, so a line holding both markers counts as writable (0).
    if (std::strstr(line, "pw ") != nullptr) {
        return 0;
    }
    if (std::strstr(line, "pr ") != nullptr) {
        return 1;
    }
    return fallback;
}

int qx3LineIsVirtual(const char* line, int fallback)
{
    return std::strstr(orEmpty(line), "pv ") != nullptr ? 1 : fallback;
}

String qx3LineMethodName(const char* line)
{
    line = orEmpty(line);
    const char* colon = std::strchr(line, ':');
    // A ':' at the first or second character gives an empty name.
    if (colon == nullptr || colon - line < 2) {
        return String();
    }
    const char* equals = std::strchr(colon, '=');
    // The '=' is searched from the colon on, so "m /A:run=ok" gives "run".
    return equals != nullptr ? range(colon + 1, equals) : String(colon + 1);
}

String qx3LineAfterEquals(const char* line)
{
    const char* equals = std::strchr(orEmpty(line), '=');
    return equals != nullptr ? String(equals + 1) : String();
}

uint32_t qx3LineErrorCode(const char* line)
{
    line = orEmpty(line);
    // The second character must be 'E'; a shorter line or any other second character gives 0.
    if (std::strlen(line) < 5 || line[1] != 'E') {
        return 0;
    }
    const char* marker = std::strstr(line, " %E");
    int code = 0;
    // marker + 2 points at the 'E' after '%', and "%3d" takes up to three digits: " %E012" gives
    // 12, while no marker, no digits or a negative value gives 10.
    if (marker == nullptr || std::sscanf(marker + 2, "E%3d", &code) != 1 || code < 0) {
        return 10;
    }
    return static_cast<uint32_t>(code);
}

String qx3LineTextAfterWord(const char* line)
{
    line = orEmpty(line);
    if (std::strlen(line) < 4) {
        return String();
    }
    // The search starts at the fourth character, so "NEW /A/C" gives "/A/C" because its space sits
    // exactly there.
    const char* space = std::strchr(line + 3, ' ');
    return space != nullptr ? String(space + 1) : String();
}
