#pragma once

#include <cstdint>

// File work of the boot and of the factory reset. Paths are the daemon's own, resolved under
// ZR2S_ROOT.

// True when a line of the mount table (proc/mounts layout) has its mount point at dir or
// below it ("/mnt", "/mnt/sd"; not "/mntx" nor a device or option that merely contains dir).
// Lines of any length and content are read safely; false when the file cannot be read (no
// regular file, above 1 MiB).
bool isMountedAtOrBelow(const char* mountsFile, const char* dir);

// Results of restoreSavedSettings.
enum class RestoreResult { notAsked, restored, missingBackup, copyFailed };

// The settings saved before a system update come back when nvramWord (-1: unreadable) has bit
// 1 set and bit 2 clear, and both /mnt/backup/zr2.db and /mnt/backup/ramfs/xp.0.dat exist:
// the live database's -wal and -shm go first (a stale journal would be replayed onto the
// restored file), then the database, its saved -wal when there is one, and the crosspoint
// state are copied in, each through a temporary file renamed into place.
RestoreResult restoreSavedSettings(int64_t nvramWord);

// Deletes the settings database with its -shm and -wal and the crosspoint state file;
// missing files are fine. 0, or -1 when one could not be deleted.
int deleteSettingsFiles();
