#pragma once

#include <cstddef>
#include <string>

// A WebSocket text frame must hold UTF-8 (RFC 6455 section 5.6); a peer closes the
// connection on anything else. Well-formed means RFC 3629: no overlong forms, no surrogates,
// nothing above U+10FFFF.
bool isWellFormedUtf8(const char* bytes, size_t length);
// The bytes with every byte that does not belong to a well-formed sequence replaced by
// U+FFFD; well-formed sequences are kept as they are.
std::string toWellFormedUtf8(const char* bytes, size_t length);
