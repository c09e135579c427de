#pragma once

#include <cstddef>
#include <string>

// The one way the programs read a file from disk (configuration, keys, certificates, the firmware
// package): regular files only and never more than a bound. Anyone with a shell can put a FIFO, a
// device or a huge sparse file at such a path: a FIFO is opened without waiting for a writer and
// refused, a device is never opened, and a size above the bound is refused before a byte is read.
// Paths are the programs' own, resolved under ZR2S_ROOT.

// The bound of every file read whole. A key, a certificate or a configuration file is a few KiB;
// a firmware image is at most the 1 MiB flash region it is written to.
constexpr size_t maximumReadFileSize = 1024 * 1024;

// Opens path for reading when it is a regular file (links followed) of at most maximum bytes.
// The descriptor (close-on-exec, non-blocking, no controlling terminal), or -1 with errno: the
// open's own (ENOENT: missing), EISDIR for a directory, ENODEV for anything else that is no
// regular file (FIFO, socket, device), EFBIG for a file above maximum.
int openRegularFile(const char* path, size_t maximum = maximumReadFileSize);
// The same for a path that is used as it is, not resolved under ZR2S_ROOT (one resolved and
// checked already, such as a realpath).
int openRegularHostFile(const char* hostPath, size_t maximum = maximumReadFileSize);

// The whole regular file at path into text. 0, or -1 with errno as openRegularFile gives it
// (EFBIG too when the file grows past maximum while it is read) or as a failed read sets it;
// on failure text is empty and the bytes read so far are wiped (the file may hold a key).
int readRegularFile(const char* path, std::string& text, size_t maximum = maximumReadFileSize);
