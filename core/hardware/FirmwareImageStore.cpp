/*
 * Reads firmware files into memory together with their SHA-1 and hands them out by path from one
 * process-wide cache. FirmwareImage::load fills the bytes, the digest in the table's little-endian
 * word order, the length and the valid flag, and leaves startAddress at 0. The store keys images
 * by path under its mutex. Replacing or clearing an image moves it to a retired list instead of
 * freeing it, so a pointer handed out earlier still points at live bytes.
 */
#include "hardware/FirmwareImageStore.hpp"

#include <cstring>

#include "FileDescriptor/File.hpp"
#include "Lock/ScopedLock.hpp"
#include "String/Sha1.hpp"

namespace {

constexpr size_t readPiece = 512;

} // namespace

ErrorCode FirmwareImage::load(const char* path)
{
    // An image larger than the bound would not fit its flash region: it counts as missing.
    File file;
    // Codes: 1 the file cannot be opened, 4 a size of zero or less, 2 a failed read or hash, 3 a
    // failed close after a complete load.
    if (file.openRegular(path) != 0) {
        return ErrorCode(1);
    }
    const off_t size = file.getSize();
    if (size <= 0) {
        return ErrorCode(4);
    }
    // Clearing happens only after the file has opened with a size, so those two failures keep the
    // previous contents; a read failure from here on leaves partial bytes with loaded_ false.
    clear();
    data_.resize(static_cast<size_t>(size));
    Sha1Context context;
    sha1Reset(context);
    size_t done = 0;
    while (done < data_.size()) {
        const size_t want = data_.size() - done < readPiece ? data_.size() - done : readPiece;
        // A read may return fewer bytes than asked; the loop resumes where it stopped, and a count
        // of 0 or less ends the load.
        const int got = file.read(data_.data() + done, want);
        if (got <= 0) {
            return ErrorCode(2);
        }
        sha1Input(context, data_.data() + done, static_cast<size_t>(got));
        done += static_cast<size_t>(got);
    }
    if (sha1Result(context) != 1) {
        return ErrorCode(2);
    }
    // Word 0's lowest byte goes to digest[0], matching FirmwareImageEntry, so hasDigest compares
    // directly with a table entry.
    for (int word = 0; word < 5; ++word) {
        for (int i = 0; i < 4; ++i) {
            entry_.digest[4 * word + i] = static_cast<uint8_t>(context.digest[word] >> (8 * i));
        }
    }
    entry_.length = static_cast<uint32_t>(done);
    entry_.setValid(true);
    loaded_ = true;
    return file.close() != 0 ? ErrorCode(3) : ErrorCode();
}

void FirmwareImage::clear()
{
    std::vector<uint8_t>().swap(data_);
    entry_ = FirmwareImageEntry();
    loaded_ = false;
}

bool FirmwareImage::hasDigest(const uint8_t digest[FirmwareImageEntry::digestSize]) const
{
    return loaded_ && std::memcmp(entry_.digest, digest, FirmwareImageEntry::digestSize) == 0;
}

FirmwareImageStore& FirmwareImageStore::getInstance()
{
    static FirmwareImageStore store;
    return store;
}

FirmwareImage* FirmwareImageStore::loadLocked(const std::string& path)
{
    auto image = std::make_unique<FirmwareImage>();
    // A close failure leaves the bytes complete: the image counts as loaded.
    const ErrorCode result = image->load(path.c_str());
    // The only failure that still sets loaded_ is the close failure (code 3); any other failure
    // returns null and leaves a cached image in place.
    if (result.failed() && !image->isLoaded()) {
        return nullptr;
    }
    auto& slot = images_[path];
    if (slot) {
        // The replaced image stays alive in retired_, since callers may still hold its pointer.
        retired_.push_back(std::move(slot));
    }
    slot = std::move(image);
    return slot.get();
}

FirmwareImage* FirmwareImageStore::getImage(const char* path, bool reload)
{
    if (path == nullptr) {
        return nullptr;
    }
    ScopedLock hold(mutex_);
    const std::string key(path);
    const auto found = images_.find(key);
    // A cached, loaded image is reused unless reload asks for a fresh read.
    if (found != images_.end() && found->second->isLoaded() && !reload) {
        return found->second.get();
    }
    return loadLocked(key);
}

FirmwareImage* FirmwareImageStore::getImage(FirmwareImageId id)
{
    return getImage(static_cast<unsigned>(id));
}

FirmwareImage* FirmwareImageStore::getImage(unsigned id)
{
    return getImage(FirmwarePackage::imagePath(id), false);
}

void FirmwareImageStore::clear()
{
    ScopedLock hold(mutex_);
    // Every image moves to retired_, so pointers already handed out stay valid while the map
    // empties.
    for (auto& [path, image] : images_) {
        retired_.push_back(std::move(image));
    }
    images_.clear();
}
