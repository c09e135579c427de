#pragma once

class Log;

// The settings hand-over of a system update. backupSettings replaces /mnt/backup by a
// self-contained copy of the live settings database (the SQLite backup API on a consistent
// snapshot, so a live write-ahead log never leaves a torn copy) and of the crosspoint state:
// /mnt/backup/zr2.db and /mnt/backup/ramfs/xp.0.dat. 0, or -1 when a part failed (logged).
int backupSettings(Log& log);
// Runs /bin/sync and waits for it.
void runSync(Log& log);
// Starts "systemctl reboot" without waiting.
void startReboot(Log& log);
