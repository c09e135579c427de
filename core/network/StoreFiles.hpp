#pragma once

#include <string>

// File checks and reads for the certificate store and the web-server snippets. Paths are the
// daemon's (resolved under ZR2S_ROOT here).

// Whether the path names a regular file (following links), a directory.
bool isRegularFile(const std::string& path);
bool isDirectory(const std::string& path);
// Whether the path opens for reading as a regular file of any size (closed again at once);
// opened as every file is read (FileDescriptor/RegularFile.hpp): a FIFO never blocks it.
bool isReadableFile(const std::string& path);
