#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

// Replaces the file at path (resolved under ZR2S_ROOT) by length bytes of data so that a power
// cut leaves either the old or the new content, never a truncated file: a temporary file
// beside it is written, synced and renamed over path, then the directory is synced. An existing
// file's mode and owner are kept; a new file gets newFileMode. The temporary file is created
// with mode 0600 and only then given the final mode, so a secret is never readable by others
// on the way. 0, or -1 with errno set (the temporary file is removed and path left as it was).
// Temporary files of path that an interrupted write left behind are removed first.
int writeWholeFile(const char* path, const void* data, size_t length, mode_t newFileMode);
int writeWholeFile(const char* path, const std::string& text, mode_t newFileMode);

// The same, but the file ends up with mode whether or not it existed (a key file is 0600
// after every write, even if someone loosened it meanwhile). The owner is still kept.
int writeWholeFileWithMode(const char* path, const void* data, size_t length, mode_t mode);

// Removes the temporary files an interrupted write of path left behind (path, '.', six of
// [A-Za-z0-9]; regular files only). Best effort: failures are skipped and not reported. For a
// file that is read at start but seldom written.
void removeWholeFileLeftovers(const char* path);

// True when the file at path (resolved under ZR2S_ROOT) is a regular file holding exactly
// length bytes of data; false when it differs or cannot be read.
bool wholeFileHolds(const char* path, const void* data, size_t length);
