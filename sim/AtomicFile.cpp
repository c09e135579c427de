/*
 * Replaces a file through a temporary one. The data goes into a file created beside path, is
 * written in full, given mode 0644 and synced, then renamed over path, and the directory is synced
 * last. The helpers retry interrupted writes and find the directory that holds path.
 */
#include "AtomicFile.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "SimSystemText.hpp"

namespace {

bool writeAll(int fd, const char* data, size_t length)
{
    // write may store fewer bytes than asked or be interrupted, so the loop continues from where
    // it stopped and retries on EINTR.
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

std::string directoryOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    // For example "a/b" gives "a", "/b" gives "/", and "b" gives ".".
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

std::string replaceFileAtomically(const std::string& path, const void* data, size_t length)
{
    std::string pattern = path + ".XXXXXX";
    // mkostemp rewrites the six X characters in place, so it needs a writable, terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        return systemFailure(pattern);
    }
    const std::string temporary = name.data();
    std::string error;
    if (!writeAll(fd, static_cast<const char*>(data), length)) {
        error = systemFailure("write " + temporary);
    } else if (::fchmod(fd, 0644) != 0) {
        error = systemFailure("chmod " + temporary);
    } else if (::fsync(fd) != 0) {
        error = systemFailure("fsync " + temporary);
    }
    // close runs on every path, but its error is reported only when nothing failed before it.
    if (::close(fd) != 0 && error.empty()) {
        error = systemFailure("close " + temporary);
    }
    if (error.empty() && ::rename(temporary.c_str(), path.c_str()) != 0) {
        error = systemFailure("rename to " + path);
    }
    // A failure before the rename removes the temporary file and leaves path untouched.
    if (!error.empty()) {
        ::unlink(temporary.c_str());
        return error;
    }
    // The rename itself lasts only once the directory is on disk.
    const int directory = ::open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // From here path already holds the new content, so any error returned below concerns only the
    // directory sync.
    if (directory < 0) {
        return systemFailure(directoryOf(path));
    }
    if (::fsync(directory) != 0) {
        error = systemFailure("fsync " + directoryOf(path));
    }
    ::close(directory);
    return error;
}
