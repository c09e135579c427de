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
// The temporary file is hidden and carries this writer's mark (.<name>.zr2s-tmp.XXXXXX), so it
// is never mistaken for anyone else's file; of a name too long for that, only its start stands
// in the temporary name, which stays within the file system's name limit. Temporary files of
// path that an interrupted write left behind are removed first. A FIFO or socket at path is
// replaced as a missing file would be; a directory or a device is not (-1, EISDIR). Nothing
// longer than maximumReadFileSize is written (-1, EFBIG): readRegularFile would refuse it.
int writeWholeFile(const char* path, const void* data, size_t length, mode_t newFileMode);
int writeWholeFile(const char* path, const std::string& text, mode_t newFileMode);

// The same, but the file ends up with mode whether or not it existed (a key file is 0600
// after every write, even if someone loosened it meanwhile). The owner is still kept.
int writeWholeFileWithMode(const char* path, const void* data, size_t length, mode_t mode);

// A copy kept whole the same way: everything source holds from where it stands to its end
// replaces the file at hostPath, a path used as it is (one resolved already). 0, or -1 with errno
// (a failed read of source's too).
int copyIntoWholeHostFile(int source, const char* hostPath, mode_t newFileMode);

// Removes the temporary files an interrupted write of path left behind ('.', path's name or the
// start of it that the writer takes, ".zr2s-tmp.", six of [A-Za-z0-9]; regular files only, links
// are not followed). Best effort: failures are skipped and not reported. For a file that is read
// at start but seldom written.
void removeWholeFileLeftovers(const char* path);

// The same for every file of the directory (resolved under ZR2S_ROOT): removes all temporary
// files of this writer's shape in it, for a directory whose files may never be written again.
void removeWholeFileLeftoversIn(const char* directory);

// True when the file at path (resolved under ZR2S_ROOT) is a regular file holding exactly
// length bytes of data; false when it differs or cannot be read. Read as readRegularFile reads.
bool wholeFileHolds(const char* path, const void* data, size_t length);
