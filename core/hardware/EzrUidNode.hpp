#pragma once

#include <functional>

#include "ErrorCode/ErrorCode.hpp"
#include "Lock/Lock.hpp"
#include "hardware/McuUidNode.hpp"
#include "hardware/RandomAccessStorageInterface.hpp"
#include "hardware/RangeOffsetRandomAccessStorage.hpp"
#include "hardware/UidRecord.hpp"
#include "hardware/WriteThroughCachedStorage.hpp"
#include "nodes/Qx3TranslatorNode.hpp"

// The identity record as a node of the device tree: the EEPROM's first 1024 bytes are read
// once into a RAM copy, every read is served from the copy and every write goes through to the
// EEPROM. The properties are the standard table's (only DeviceLabel writable).
//
// The node owns the record's lock, a recursive mutex: every record access (property gets and
// sets on command threads, protocol answers, firmware version writes) is serialised by it, so
// nobody reads a half-written field or a copy in the middle of a reload.
class EzrUidNode : public Qx3TranslatorNode {
public:
    // eeprom: not owned, outlives the node. Reads the record (one read of the whole window).
    EzrUidNode(const char* name, RandomAccessStorageInterface* eeprom);
    ~EzrUidNode() override;
    EzrUidNode(const EzrUidNode&) = delete;
    EzrUidNode& operator=(const EzrUidNode&) = delete;

    // Lives as long as the node.
    UidRecord* getUidRecord() { return &record_; }
    Mcu::UidNode* getModel() { return &model_; }

    // Reads the EEPROM into the copy again, holding the record's lock, then lets every
    // property report a change. The read's result: on failure the copy may hold part of the
    // new bytes.
    ErrorCode reload();

    // Run after every change of DeviceLabel, ProductName or ProductSerialNumber (the mDNS
    // announcement follows them), on the changing thread under the property's lock, which
    // comes before the record's. Null: nothing runs.
    using IdentityChangeHook = std::function<void()>;
    void setIdentityChangeHook(IdentityChangeHook hook);
    void handlePropertyChange(Property* property) override;

private:
    // One read of the whole window into the copy.
    ErrorCode loadCopy();

    RecursiveMutex recordLock_;
    Mutex hookLock_;
    IdentityChangeHook hook_; // guarded by hookLock_
    // Destroyed in reverse: the model, the record, the copy, the window.
    RangeOffsetRandomAccessStorage window_;
    WriteThroughCachedStorage copy_;
    UidRecord record_;
    Mcu::UidNode model_;
};
