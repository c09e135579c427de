/*
 * Holds the constant tables behind QX3 command matching and value escaping. escapeQx3Value and
 * qx3EscapeOf read one 256-entry table built at compile time, while unescapeQx3Value and
 * qx3UnescapedLength share unescapeOf, so the two directions are each other's inverse for tab, LF,
 * CR and the seven marked punctuation bytes. An escape pair that unescapeOf does not know is
 * copied through unchanged.
 */
#include "protocols/qx3/Qx3Text.hpp"

#include <array>

namespace {

constexpr std::array<Qx3CommandWord, 8> kCommandWords{{
    {"GETALL", Qx3Command::getAll},
    {"GET", Qx3Command::get},
    {"SET", Qx3Command::set},
    {"CALL", Qx3Command::call},
    {"MAN", Qx3Command::manual},
    {"OPEN", Qx3Command::open},
    {"CLOSE", Qx3Command::close},
    {"SERVICE", Qx3Command::service},
}};

constexpr std::array<char, 256> makeEscapeTable()
{
    // Value-initialised, so every byte not set below maps to 0 and is written as it is.
    std::array<char, 256> table{};
    table['\t'] = 't';
    table['\n'] = 'n';
    table['\r'] = 'r';
    for (const char c : {'#', '%', '(', ')', '\\', '{', '}'}) {
        table[static_cast<unsigned char>(c)] = c;
    }
    return table;
}

constexpr std::array<char, 256> kEscapeTable = makeEscapeTable();

// The byte that '\' followed by c stands for, or 0 when the pair stands for itself.
char unescapeOf(char c)
{
    switch (c) {
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case 't':
        return '\t';
    case '#':
    case '%':
    case '(':
    case ')':
    case '\\':
    case '{':
    case '}':
        return c;
    default:
        return '\0';
    }
}

} // namespace

std::span<const Qx3CommandWord> qx3CommandWords()
{
    return kCommandWords;
}

char qx3EscapeOf(unsigned char c)
{
    return kEscapeTable[c];
}

size_t escapeQx3Value(const char* source, char* destination)
{
    size_t read = 0;
    char* out = destination;
    // Each input byte yields one or two output bytes, which is why the caller needs 2n+1 bytes;
    // for example a, tab, b becomes a, backslash, t, b (four bytes), and 3 is returned.
    for (; source[read] != '\0'; ++read) {
        const auto c = static_cast<unsigned char>(source[read]);
        if (const char escaped = kEscapeTable[c]; escaped != '\0') {
            *out++ = '\\';
            *out++ = escaped;
        } else {
            *out++ = static_cast<char>(c);
        }
    }
    *out = '\0';
    return read;
}

size_t unescapeQx3Value(const char* source, char* destination)
{
    size_t read = 0;
    char* out = destination;
    while (source[read] != '\0') {
        // A lone backslash at the very end is not a pair; it falls to the else branch and is
        // copied as one byte. An unknown pair such as backslash x keeps both bytes, so the output
        // is never longer than the input.
        if (source[read] == '\\' && source[read + 1] != '\0') {
            const char next = source[read + 1];
            if (const char plain = unescapeOf(next); plain != '\0') {
                *out++ = plain;
            } else {
                *out++ = '\\';
                *out++ = next;
            }
            read += 2;
        } else {
            *out++ = source[read++];
        }
    }
    *out = '\0';
    return read;
}

size_t qx3UnescapedLength(const char* source)
{
    size_t read = 0;
    size_t written = 0;
    while (source[read] != '\0') {
        if (source[read] == '\\' && source[read + 1] != '\0') {
            // Mirrors unescapeQx3Value step for step: backslash n between two letters counts 3,
            // and an unknown pair counts 2.
            written += unescapeOf(source[read + 1]) != '\0' ? 1 : 2;
            read += 2;
        } else {
            ++written;
            ++read;
        }
    }
    return written;
}
