#include "hardware/health/SysfsNumber.hpp"

#include <cstring>

#include "FileDescriptor/File.hpp"

namespace sysfsNumber {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

bool parseUnsigned(const char* bytes, size_t length, uint32_t& out)
{
    size_t at = 0;
    while (at < length && isBlank(bytes[at])) {
        ++at;
    }
    const size_t first = at;
    uint64_t value = 0;
    while (at < length && bytes[at] >= '0' && bytes[at] <= '9') {
        value = value * 10 + static_cast<uint64_t>(bytes[at] - '0');
        if (value > UINT32_MAX) {
            return false;
        }
        ++at;
    }
    if (at == first) {
        return false;
    }
    while (at < length && isBlank(bytes[at])) {
        ++at;
    }
    if (at != length) {
        return false;
    }
    out = static_cast<uint32_t>(value);
    return true;
}

bool readUnsigned(const char* path, uint32_t& out)
{
    File file;
    if (file.openRegular(path) != 0) {
        return false;
    }
    // One byte more than an attribute may hold, to tell a longer file apart.
    char bytes[maxBytes + 1];
    const int n = file.readAll(bytes, sizeof bytes);
    if (n < 0 || static_cast<size_t>(n) > maxBytes) {
        return false;
    }
    return parseUnsigned(bytes, static_cast<size_t>(n), out);
}

bool writeText(const char* path, const char* text)
{
    File file;
    if (file.open(path, File::ReadWrite) != 0) {
        return false;
    }
    const size_t length = std::strlen(text);
    if (file.writeAll(text, length) != static_cast<int>(length)) {
        return false;
    }
    // A kernel attribute takes the write whole; the cut only matters for a plain file.
    (void)file.truncate(static_cast<off_t>(length));
    return true;
}

} // namespace sysfsNumber
