#pragma once

#include <cstdint>
#include <memory>

#include "Lock/Lock.hpp"
#include "edid/DatabaseEdidStorage.hpp"
#include "edid/EdidGroupNode.hpp"
#include "edid/EdidId.hpp"
#include "edid/EdidStatus.hpp"
#include "edid/EdidStorage.hpp"
#include "nodes/Method.hpp"
#include "nodes/PropertyDatabaseContainer.hpp"
#include "nodes/PropertyList.hpp"
#include "nodes/Qx3Node.hpp"

class Log;

// The product's built-in EDIDs shown in factory slots, in this order.
extern const uint32_t* const productFactoryEdids;
inline constexpr uint32_t productFactoryEdidCount = 100;

// The node "EDID": the four slot groups (factory in memory, user and dynamic in the settings
// database, emulated on the input boards), which slot every input emulates ("EdidStatus",
// saved under /EDID), and the methods copy, delete, reset, switch and switchAll.
//
// Locking: the management lock (recursive) guards every slot access; the storages' callbacks
// (slot node refresh, re-emulation, board writes) run inside it on the writing thread. Inside
// it come property locks, the settings database and, through the writer, a board's FIFO lock.
class EdidManagement : public Qx3Node, public EdidStorageWriteCallbackInterface {
public:
    // F48, the slot of built-in EDID 44.
    static constexpr EdidId defaultEdid{EdidTypeFactory, 47};

    EdidManagement(uint32_t userCount, uint32_t dynamicCount, uint32_t emulatedCount,
                   const uint32_t* productList, uint32_t productListLength, EdidId defaultId);
    ~EdidManagement() override;

    // Failures are logged here; the core log unless one is set (tests set their own).
    void setLog(Log* log) { log_ = log; }

    // Synthesizes the factory slots, loads the user and dynamic slots, builds the group nodes
    // and loads "EdidStatus". A last code 1 means the settings database failed. Run again after
    // the database was recreated, it reloads the slots and refreshes the nodes it made before.
    ErrorCode init(bool keepTableName);
    // Attaches the input boards' writer and sends every input its stored emulation; a missing
    // slot is replaced by the default and saved.
    ErrorCode setInputPortWriteInterface(EdidStorageWriteInterface& writer);

    // A display's EDID into the dynamic slot of an output (2: no such output, 1: database).
    ErrorCode writeDynamicEdid(uint32_t outputIndex, const EdidHandle& edid);
    virtual ErrorCode writeUserEdid(uint32_t userIndex, const EdidHandle& edid);
    // Null for an invalid type or an index outside the group.
    EdidHandle* getEdid(EdidType type, uint32_t index);

    ErrorCode copyEdid(EdidType type, uint32_t index, uint32_t userIndex);
    ErrorCode deleteUserEdid(uint32_t userIndex);
    ErrorCode switchPort(EdidType type, uint32_t index, uint32_t input, bool saveAndNotify);
    ErrorCode switchAll(EdidType type, uint32_t index);
    ErrorCode reset();

    // A user or dynamic slot was written: every input emulating it gets it again.
    void onEdidWritten(EdidStorageWriteInterface& storage, uint32_t index) override;

    // Node result codes by the last code: 0 -> 0, 2 -> 4, 3 -> 7, else 10.
    static Qx3ErrorCode toQx3Error(ErrorCode code);

    EdidStatus& edidStatus() { return *edidStatus_; }
    uint32_t emulatedCount() { return emulated_.count(); }
    // Null before init.
    EdidGroupNode* groupNode(EdidType type) const;

private:
    Qx3ErrorCode methodCopy(ArgumentList& arguments, char* result, uint32_t resultSize);
    Qx3ErrorCode methodDelete(ArgumentList& arguments, char* result, uint32_t resultSize);
    Qx3ErrorCode methodReset(ArgumentList& arguments, char* result, uint32_t resultSize);
    Qx3ErrorCode methodSwitch(ArgumentList& arguments, char* result, uint32_t resultSize);
    Qx3ErrorCode methodSwitchAll(ArgumentList& arguments, char* result, uint32_t resultSize);

    // Checks of a switch source under the lock: 2 for group E, a missing slot or a factory slot
    // without a valid EDID.
    EdidHandle* switchSource(EdidType type, uint32_t index, ErrorCode& error);
    void fillFactorySlots(bool keepTableName);
    ErrorCode loadEdidStatus();
    Log* log();

    RecursiveMutex managementLock_;
    const uint32_t* productList_;
    uint32_t productCount_;
    RandomAccessEdidStorage factory_;
    DatabaseEdidStorage user_;
    DatabaseEdidStorage dynamic_;
    CachedEdidStorage emulated_;
    std::shared_ptr<PropertyDatabaseContainer<EdidStatus>> edidStatus_;
    std::shared_ptr<PropertyList> features_;
    std::shared_ptr<ObjectMethod<EdidManagement>> copy_;
    std::shared_ptr<ObjectMethod<EdidManagement>> delete_;
    std::shared_ptr<ObjectMethod<EdidManagement>> reset_;
    std::shared_ptr<ObjectMethod<EdidManagement>> switch_;
    std::shared_ptr<ObjectMethod<EdidManagement>> switchAll_;
    EdidId default_;
    // Made by the first init and kept: F, D, U, E.
    std::shared_ptr<EdidGroupNode> groups_[4];
    Log* log_ = nullptr;
};
