/*
 * Tests the system-file functions: whether anything is mounted at or below a path, the restore of
 * saved settings from /mnt/backup into /root, and the deletion of the settings files for factory
 * defaults. Each case builds its own TempRoot, below which the functions' absolute paths resolve,
 * writes the files it needs and checks what stands afterwards through exists and contents. The
 * restore with special files at the copy's place runs each call in a child process with a time
 * limit, so a blocking copy fails its row.
 */
#include "app/SystemFiles.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>

#include "ChildProcess.hpp"
#include "FileShapes.hpp"
#include "TempRoot.hpp"
#include "TestTerminal.hpp"

namespace {

bool exists(const TempRoot& root, const char* path)
{
    // lstat does not follow links, so a link counts as existing even when its target does not.
    struct stat info {};
    return lstat(root.hostPath(path).c_str(), &info) == 0;
}

std::string contents(const TempRoot& root, const char* path)
{
    std::string text;
    FILE* file = std::fopen(root.hostPath(path).c_str(), "rb");
    if (file == nullptr) {
        // "<missing>" stands for a file that cannot be opened, distinct from an empty one.
        return "<missing>";
    }
    char buffer[256];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, got);
    }
    std::fclose(file);
    return text;
}

TEST(SdCardMount, OnlyTheMountPointFieldAtOrBelowCounts)
{
    // A line with a 600-character option field; a valid /mnt line after it must still be found.
    const std::string longLine = "/dev/x /data ext4 " + std::string(600, 'o') + " 0 0\n";
    // Only the mount-point field counts: /mnt and /mnt/sd match; /mntx, a device named /dev/mnt
    // and an option holding /mnt do not; a NUL in the device field still leaves /mnt found, while
    // a table whose second field is not /mnt, an empty one or a line without spaces matches
    // nothing.
    const struct {
        std::string table;
        bool mounted;
    } cases[] = {
        {"/dev/mmcblk1p1 /mnt vfat rw 0 0\n", true},
        {"/dev/root / ext4 rw 0 0\n/dev/sda1 /mnt/sd vfat rw 0 0\n", true},
        {"/dev/sda1 /mntx vfat rw 0 0\n", false},
        {"/dev/mnt /data ext4 rw 0 0\n", false},
        {"tmpfs /tmp tmpfs rw,x=/mnt 0 0\n", false},
        {"", false},
        {longLine + "/dev/sda1 /mnt vfat rw 0 0\n", true},
        {longLine, false},
        {std::string("bin\0\xff/mnt x\0/mnt\n", 16), false},
        {std::string("/dev/\0sd /mnt vfat\n", 19), true},
        {"no-spaces-at-all\n", false},
    };
    for (const auto& c : cases) {
        TempRoot root;
        root.writeFile("/proc/mounts", c.table);
        EXPECT_EQ(isMountedAtOrBelow("/proc/mounts", "/mnt"), c.mounted) << c.table;
    }
    TempRoot empty;
    // With no table written under this root the answer is false.
    EXPECT_FALSE(isMountedAtOrBelow("/proc/mounts", "/mnt")) << "no table at all";
}

TEST(SettingsRestore, RestoresOnlyOnRequestAndNeverReplaysAStaleJournal)
{
    const struct {
        // word is the request value: 2 and 3 ask for a restore; 6, -1 and 0 do not.
        int64_t word;
        bool backups;
        RestoreResult result;
    } cases[] = {
        {2, true, RestoreResult::restored}, {3, true, RestoreResult::restored},
        {6, true, RestoreResult::notAsked}, {-1, true, RestoreResult::notAsked},
        {0, true, RestoreResult::notAsked}, {2, false, RestoreResult::missingBackup},
    };
    for (const auto& c : cases) {
        TempRoot root;
        root.writeFile("/root/zr2.db", "live");
        root.writeFile("/root/zr2.db-wal", "stale journal");
        root.writeFile("/root/zr2.db-shm", "stale index");
        root.writeFile("/root/ramfs/xp.0.dat", "live xp");
        if (c.backups) {
            root.writeFile("/mnt/backup/zr2.db", "saved");
            root.writeFile("/mnt/backup/zr2.db-wal", "saved journal");
            root.writeFile("/mnt/backup/ramfs/xp.0.dat", "saved xp");
        }
        EXPECT_EQ(restoreSavedSettings(c.word), c.result) << c.word;
        const bool restored = c.result == RestoreResult::restored;
        EXPECT_EQ(contents(root, "/root/zr2.db"), restored ? "saved" : "live") << c.word;
        EXPECT_EQ(contents(root, "/root/zr2.db-wal"), restored ? "saved journal" : "stale journal") << c.word;
        // A restore removes the live shared-memory index; otherwise it stays.
        EXPECT_EQ(exists(root, "/root/zr2.db-shm"), !restored) << c.word;
        EXPECT_EQ(contents(root, "/root/ramfs/xp.0.dat"), restored ? "saved xp" : "live xp") << c.word;
        EXPECT_FALSE(exists(root, "/root/zr2.db.new"));
    }
}

TEST(SettingsRestore, WithoutASavedJournalNoJournalIsLeft)
{
    TempRoot root;
    root.writeFile("/root/zr2.db-wal", "stale journal");
    root.makeParent("/root/ramfs/xp.0.dat");
    root.writeFile("/mnt/backup/zr2.db", "saved");
    root.writeFile("/mnt/backup/ramfs/xp.0.dat", "saved xp");
    // The backup has no journal, so the stale live one is deleted rather than left beside the
    // saved database.
    EXPECT_EQ(restoreSavedSettings(2), RestoreResult::restored);
    EXPECT_FALSE(exists(root, "/root/zr2.db-wal"));
    EXPECT_EQ(contents(root, "/root/zr2.db"), "saved");
}

// The restore copies each file to "<file>.new" first. That copy opened its target as a plain
// file, blocking: a FIFO there held the start for good, a socket refused the restore, and through
// a link to a device the settings were written into the device and the link then removed. The
// copy now takes the place as every whole-file write does: a FIFO or socket is replaced, a device
// refused before a byte is written and left alone, with the live database kept. The device is a
// pseudo-terminal of the test's own. Each row runs in a child process killed after a while, so a
// copy that blocks again fails its row instead of hanging the test.
TEST(SettingsRestore, WhatStandsAtTheCopysPlaceIsReplacedOrRefusedMendsHangAtStartAndWritingIntoADevice)
{
    const TestTerminal terminal;
    if (terminal.devicePath().empty()) {
        GTEST_SKIP() << "no pseudo-terminal to stand for a device";
    }
    const struct {
        const char* name;
        std::function<void(const FileShapes&, const std::string& path)> make;
        std::string answer;
        std::string database;   // what stands at /root/zr2.db afterwards
        std::string copysPlace; // and at /root/zr2.db.new
    } cases[] = {
        {"a FIFO", [](const FileShapes& make, const std::string& path) { make.fifo(path); }, "restored",
         "file \"saved\"", "missing"},
        {"a socket", [](const FileShapes& make, const std::string& path) { make.socket(path); }, "restored",
         "file \"saved\"", "missing"},
        {"a link to a device",
         [&](const FileShapes& make, const std::string& path) { make.link(path, terminal.devicePath()); },
         "copy failed", "file \"live\"", "device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempRoot root;
        const FileShapes shapes{root};
        root.writeFile("/root/zr2.db", "live");
        root.writeFile("/root/ramfs/xp.0.dat", "live xp");
        root.writeFile("/mnt/backup/zr2.db", "saved");
        root.writeFile("/mnt/backup/ramfs/xp.0.dat", "saved xp");
        // The special file stands where the restore writes its copy of the database.
        c.make(shapes, "/root/zr2.db.new");
        // The child maps the result to a word; a child stopped at the time limit cannot give
        // "restored" or "copy failed".
        const std::string answer = answerInChildProcess(
            [] {
                const RestoreResult result = restoreSavedSettings(2);
                return result == RestoreResult::restored     ? "restored"
                       : result == RestoreResult::copyFailed ? "copy failed"
                                                             : "other";
            },
            10000);
        EXPECT_EQ(answer, c.answer);
        // A FIFO or socket is replaced and the saved database lands; behind a device link the live
        // database stays and the link is left.
        EXPECT_EQ(shapes.shapeOf("/root/zr2.db"), c.database);
        EXPECT_EQ(shapes.shapeOf("/root/zr2.db.new"), c.copysPlace);
        // Nothing may reach the terminal in any case.
        EXPECT_EQ(terminal.written(), "") << "written into the device";
    }
}

TEST(FactoryDefaults, DeleteTheSettingsAndNothingElse)
{
    TempRoot root;
    for (const char* file : {"/root/zr2.db", "/root/zr2.db-shm", "/root/zr2.db-wal", "/root/ramfs/xp.0.dat",
                             "/root/other.txt", "/etc/hostname"}) {
        root.writeFile(file, "x");
    }
    // The second run finds the files already gone and still returns 0.
    EXPECT_EQ(deleteSettingsFiles(), 0);
    EXPECT_EQ(deleteSettingsFiles(), 0) << "missing files are fine";
    for (const char* file :
         {"/root/zr2.db", "/root/zr2.db-shm", "/root/zr2.db-wal", "/root/ramfs/xp.0.dat"}) {
        EXPECT_FALSE(exists(root, file)) << file;
    }
    // Files outside the settings set, in /root or elsewhere, are left.
    EXPECT_TRUE(exists(root, "/root/other.txt"));
    EXPECT_TRUE(exists(root, "/etc/hostname"));
}

} // namespace
