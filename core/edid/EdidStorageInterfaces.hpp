#pragma once

#include <cstdint>

#include "ErrorCode/ErrorCode.hpp"
#include "edid/EdidContainer.hpp"

class EdidStorageWriteInterface;

// Told after a slot of a storage was replaced. storage is the write interface of the storage
// that was written, so a listener of several storages tells them apart by address.
class EdidStorageWriteCallbackInterface {
public:
    virtual ~EdidStorageWriteCallbackInterface() = default;
    virtual void onEdidWritten(EdidStorageWriteInterface& storage, uint32_t index) = 0;
};

// A fixed number of 384-byte EDID slots. A handle from get() stays bound to its slot for the
// storage's whole life; writes copy bytes into the slot and never rebind it.
class EdidStorageReadInterface {
public:
    virtual ~EdidStorageReadInterface() = default;
    virtual uint32_t count() = 0;
    // Null when index is not below count().
    virtual EdidHandle* get(uint32_t index) = 0;
};

// Replaces the EDID of one slot. Also the seam to the I/O boards: the input boards' writer and
// an output port's display EDID come through it.
class EdidStorageWriteInterface {
public:
    virtual ~EdidStorageWriteInterface() = default;
    // The 384 bytes edid refers to; codes belong to the implementation (2: no such slot).
    virtual ErrorCode write(uint32_t index, const EdidHandle& edid) = 0;
    // Not owned; a callback registered twice is called twice.
    virtual void addWriteCallback(EdidStorageWriteCallbackInterface* callback) = 0;
};
