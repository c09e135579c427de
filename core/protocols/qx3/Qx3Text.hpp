#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// The command words of QX3 and the escaping of values, shared by the server, the notification
// formatter and the client side. Re-entrant; the tables are constant.

// Command kinds as the parser stores them: 1 to 8, -1 for a line without a command word.
using Qx3CommandKind = int32_t;

namespace Qx3Command {
inline constexpr Qx3CommandKind none = -1;
inline constexpr Qx3CommandKind getAll = 1;
inline constexpr Qx3CommandKind get = 2;
inline constexpr Qx3CommandKind set = 3;
inline constexpr Qx3CommandKind call = 4;
inline constexpr Qx3CommandKind manual = 5;
inline constexpr Qx3CommandKind open = 6;
inline constexpr Qx3CommandKind close = 7;
inline constexpr Qx3CommandKind service = 8;
} // namespace Qx3Command

struct Qx3CommandWord {
    const char* word;
    Qx3CommandKind kind;
};

// In the order a line is matched against them: GETALL before GET, so that the longer word wins.
std::span<const Qx3CommandWord> qx3CommandWords();

// The character written after '\' for byte c, or 0 when c stands for itself.
char qx3EscapeOf(unsigned char c);

// Writes source escaped, terminated, into destination, which must hold 2 * strlen(source) + 1
// bytes. Returns strlen(source).
size_t escapeQx3Value(const char* source, char* destination);
// The inverse; destination must hold strlen(source) + 1 bytes (never more is written).
// Returns strlen(source).
size_t unescapeQx3Value(const char* source, char* destination);
// The length unescapeQx3Value would write, terminator not counted; lets a caller with a fixed
// buffer refuse a value instead of overrunning it.
size_t qx3UnescapedLength(const char* source);
