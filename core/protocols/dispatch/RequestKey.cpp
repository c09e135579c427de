/*
 * Extracts the key of a QX3 SET request with plain C string searches; each rejected shape yields
 * an empty String.
 */
#include "protocols/dispatch/RequestKey.hpp"

#include <cstring>

String qx3RequestKey(const char* text)
{
    String key;
    if (text == nullptr || std::strlen(text) < 5 || std::strncmp(text, "SET", 3) != 0) {
        return key;
    }
    const char* slash = std::strchr(text, '/');
    const char* equals = std::strchr(text, '=');
    if (slash == nullptr || std::strchr(text, '.') == nullptr || equals == nullptr || equals < slash) {
        return key;
    }
    // For "SET /A/B.C=1", slash is at index 4 and equals at 10, so 6 characters, "/A/B.C", are
    // copied.
    key.append(slash, static_cast<size_t>(equals - slash));
    return key;
}
