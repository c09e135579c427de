#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "edid/EdidStorageInterfaces.hpp"

// Slots over a caller's buffer of count x 384 bytes; handle i is bound to byte 384 x i.
class ReadOnlyAccessEdidStorage : public EdidStorageReadInterface {
public:
    ReadOnlyAccessEdidStorage(uint32_t count, uint8_t* buffer);
    ~ReadOnlyAccessEdidStorage() override = default;
    ReadOnlyAccessEdidStorage(const ReadOnlyAccessEdidStorage&) = delete;
    ReadOnlyAccessEdidStorage& operator=(const ReadOnlyAccessEdidStorage&) = delete;

    uint32_t count() override { return count_; }
    EdidHandle* get(uint32_t index) override;

protected:
    uint8_t* slotBytes(uint32_t index) { return buffer_ + static_cast<size_t>(index) * kEdidBufferSize; }

private:
    uint8_t* buffer_;
    uint32_t count_;
    std::unique_ptr<EdidHandle[]> handles_;
};

// Owns its zeroed buffer.
class AllocatingEdidStorage : public ReadOnlyAccessEdidStorage {
public:
    explicit AllocatingEdidStorage(uint32_t count);
    ~AllocatingEdidStorage() override = default;

private:
    AllocatingEdidStorage(uint32_t count, std::unique_ptr<uint8_t[]> buffer);

    std::unique_ptr<uint8_t[]> owned_;
};

// Slots in memory that tell their callbacks, in registration order, after every write. No lock
// of its own: its owner serialises every access.
class RandomAccessEdidStorage : public AllocatingEdidStorage, public EdidStorageWriteInterface {
public:
    explicit RandomAccessEdidStorage(uint32_t count) : AllocatingEdidStorage(count) {}
    ~RandomAccessEdidStorage() override = default;

    uint32_t count() override { return AllocatingEdidStorage::count(); }
    EdidHandle* get(uint32_t index) override { return AllocatingEdidStorage::get(index); }
    // Copies all 384 bytes, then calls back; 2 for an index past the count (nothing changes).
    ErrorCode write(uint32_t index, const EdidHandle& edid) override;
    void addWriteCallback(EdidStorageWriteCallbackInterface* callback) override;

protected:
    // The copy alone, without callbacks; false past the count.
    bool store(uint32_t index, const uint8_t* bytes);
    void callBack(uint32_t index);

private:
    std::vector<EdidStorageWriteCallbackInterface*> callbacks_;
};

// The input boards' slots: every write goes to the writer (the I/O manager) first and is kept
// only when the writer took it. Without a writer only memory changes.
class CachedEdidStorage : public RandomAccessEdidStorage {
public:
    explicit CachedEdidStorage(uint32_t count) : RandomAccessEdidStorage(count) {}

    // Not owned; replaces an earlier one.
    void setWriter(EdidStorageWriteInterface* writer) { writer_ = writer; }
    EdidStorageWriteInterface* getWriter() const { return writer_; }
    // 2 past the count (the writer is not asked); a failure of the writer comes back unchanged
    // and leaves the slot and the callbacks untouched.
    ErrorCode write(uint32_t index, const EdidHandle& edid) override;

private:
    EdidStorageWriteInterface* writer_ = nullptr;
};
