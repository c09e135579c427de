#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ErrorCode/ErrorCode.hpp"
#include "Lock/Lock.hpp"
#include "hardware/FirmwareImageEntry.hpp"
#include "hardware/FirmwareVersion.hpp"

// One image file of the firmware package: its bytes and its table entry (version, digest,
// length, valid flag; the start address is the download's).
class FirmwareImage {
public:
    // 0; 1 the file cannot be opened; 4 it is empty; 2 a read fails or ends early; 3 closing
    // fails (the image is loaded all the same).
    ErrorCode load(const char* path);
    void clear();

    bool isLoaded() const { return loaded_; }
    // True when digest equals the stored digest (table byte order).
    bool hasDigest(const uint8_t digest[FirmwareImageEntry::digestSize]) const;
    const uint8_t* getData() const { return data_.data(); }
    uint32_t getSize() const { return entry_.length; }
    // Writable: the package reader sets the version, the download the start address.
    FirmwareImageEntry& getEntry() { return entry_; }

private:
    std::vector<uint8_t> data_;
    FirmwareImageEntry entry_;
    bool loaded_ = false;
};

// The process-wide cache of the package's images, loaded on first request and kept. An image
// handed out stays valid and unchanged until the process ends: a reload installs a new image
// and keeps the old one alive.
class FirmwareImageStore {
public:
    static FirmwareImageStore& getInstance();

    // The image of path, loaded on the first request (or again with reload). Null while it
    // does not load: a failed load is never served as an empty image, and the next request
    // tries again.
    FirmwareImage* getImage(const char* path, bool reload);
    // The image of a package id, without reload; null for any other number.
    FirmwareImage* getImage(FirmwareImageId id);
    FirmwareImage* getImage(unsigned id);

    // Forgets every image (tests that write packages of their own).
    void clear();

private:
    FirmwareImage* loadLocked(const std::string& path);

    Mutex mutex_;
    std::map<std::string, std::unique_ptr<FirmwareImage>> images_; // guarded by mutex_
    std::vector<std::unique_ptr<FirmwareImage>> retired_;          // guarded by mutex_
};
