#pragma once

#include <cstddef>
#include <string>

// File checks and reads for the certificate store and the web-server snippets. Paths are the
// daemon's (resolved under ZR2S_ROOT here).

// Whether the path names a regular file (following links), a directory.
bool isRegularFile(const std::string& path);
bool isDirectory(const std::string& path);
// Whether the path opens for reading as a regular file (closed again at once).
bool isReadableFile(const std::string& path);

// The whole regular file at path, at most maximum bytes. False for anything else (missing,
// no regular file, too long, unreadable): a FIFO or a device in the store never blocks a read.
bool readRegularFile(const std::string& path, size_t maximum, std::string& text);
