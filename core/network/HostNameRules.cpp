/*
 * Checks store directory names and host names character by character with plain loops. isHostName
 * splits the text at each dot and hands every piece to isHostNameLabel, so the label rules also
 * refuse empty labels, a leading or trailing dot and doubled dots.
 */
#include "network/HostNameRules.hpp"

namespace {

constexpr size_t kMaximumName = 253;
constexpr size_t kMaximumLabel = 63;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isUpper(char c)
{
    return c >= 'A' && c <= 'Z';
}

bool isLetterOrDigit(char c)
{
    return isDigit(c) || isUpper(c) || (c >= 'a' && c <= 'z');
}

} // namespace

bool isStoreDirectoryName(const std::string& text)
{
    if (text.empty() || text.size() > kMaximumName || text.front() == '_' || text.back() == '_') {
        return false;
    }
    for (const char c : text) {
        // Lower-case letters are refused here, unlike in host-name labels.
        if (!isDigit(c) && !isUpper(c) && c != '_') {
            return false;
        }
    }
    return true;
}

bool isHostNameLabel(const std::string& text)
{
    if (text.empty() || text.size() > kMaximumLabel || !isLetterOrDigit(text.front()) ||
        !isLetterOrDigit(text.back())) {
        return false;
    }
    for (const char c : text) {
        if (!isLetterOrDigit(c) && c != '-') {
            return false;
        }
    }
    return true;
}

bool isHostName(const std::string& text)
{
    if (text.empty() || text.size() > kMaximumName) {
        return false;
    }
    size_t start = 0;
    for (;;) {
        // Example: "a.b-c" gives the labels "a" and then "b-c"; "a..b" gives an empty label at
        // start 2, which isHostNameLabel refuses, and so does the empty label after a trailing
        // dot.
        const size_t dot = text.find('.', start);
        const std::string label =
            text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (!isHostNameLabel(label)) {
            return false;
        }
        if (dot == std::string::npos) {
            return true;
        }
        start = dot + 1;
    }
}
