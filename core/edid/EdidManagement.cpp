/*
 * Builds and runs the "EDID" node. The constructor registers the five node methods and the status
 * and features properties. init fills the factory slots from the product list, loads the database
 * slots, builds one group node per slot group and reads back which slot each input emulates.
 * setInputPortWriteInterface then sends those emulations to the boards. Copy, delete and switch
 * operations pick a source with getEdid under the recursive management lock and write into user or
 * emulated storage. A write to a dynamic or user slot calls back onEdidWritten, which resends it
 * to each input whose status entry names it. ErrorCode last codes 1 (database), 2 (bad slot or
 * input) and 3 (board write) map to node results in toQx3Error.
 */
#include "edid/EdidManagement.hpp"

#include <array>
#include <cstring>

#include "Lock/ScopedLock.hpp"
#include "Log/Log.hpp"
#include "Log/LogPool.hpp"
#include "edid/FactoryEdidSynthesis.hpp"
#include "edid/FactoryEdidTable.hpp"

namespace {

// Copies the product table into a std::array at compile time, so that productFactoryEdids points
// into constant storage. The static_assert keeps the table length equal to the count the header
// publishes.
constexpr std::array<uint32_t, kFactoryEdidProductCount> productList()
{
    std::array<uint32_t, kFactoryEdidProductCount> list{};
    for (size_t i = 0; i < kFactoryEdidProductCount; ++i) {
        list[i] = kFactoryEdidProducts[i];
    }
    return list;
}

constexpr std::array<uint32_t, kFactoryEdidProductCount> productListTable = productList();
static_assert(kFactoryEdidProductCount == productFactoryEdidCount);

constexpr int warningLevel = 2;
constexpr int errorLevel = 3;

// Turns a 0-based index into the 1-based number shown in ids and logs, so index 47 prints as 48,
// as in "F48".
int slotNumber(uint32_t index)
{
    return static_cast<int>(index + 1);
}

} // namespace

const uint32_t* const productFactoryEdids = productListTable.data();

// productCount_ is forced to 0 for a null list, so fillFactorySlots never reads through a null
// productList_. Every status entry starts as defaultId.
EdidManagement::EdidManagement(uint32_t userCount, uint32_t dynamicCount, uint32_t emulatedCount,
                               const uint32_t* productList, uint32_t productListLength, EdidId defaultId)
    : Qx3Node("EDID"), productList_(productList),
      productCount_(productList != nullptr ? productListLength : 0), factory_(kEdidFactorySlotCount),
      user_(userCount, 0), dynamic_(dynamicCount, userCount), emulated_(emulatedCount),
      edidStatus_(std::make_shared<PropertyDatabaseContainer<EdidStatus>>(emulatedCount, defaultId)),
      features_(std::make_shared<PropertyList>("Features", 1, 16)), default_(defaultId)
{
    features_->setReadOnly(true);
    addProperty(edidStatus_);
    addProperty(features_);

    // The row holds a reference to the member pointer, so the loop below both creates each method
    // and stores it in the field that the destructor later removes.
    struct MethodRow {
        std::shared_ptr<ObjectMethod<EdidManagement>>& method;
        const char* name;
        ObjectMethod<EdidManagement>::Function function;
        uint32_t parameters;
        const char* help;
    };
    const MethodRow rows[] = {
        {copy_, "copy", &EdidManagement::methodCopy, 1,
         "[1*[\\{<edid_id> \":\" <user_edid_id> \";\"\\}]] Copy factory, dynamic or user EDID to a user "
         "EDID"},
        {delete_, "delete", &EdidManagement::methodDelete, 1,
         "[1*[\\{<user_edid_id> \";\"\\}]] Delete one ore more user EDID"},
        {reset_, "reset", &EdidManagement::methodReset, 0, "[] Reset all settings to factory default"},
        {switch_, "switch", &EdidManagement::methodSwitch, 1,
         "[1*[\\{<edid_id> \":\" <emulated_edid_id> \";\"\\}]] Emulate a factory, dynamic or user EDID on "
         "one or "
         "more ports"},
        {switchAll_, "switchAll", &EdidManagement::methodSwitchAll, 1,
         "[<edid_id>] Emulate a factory, dynamic or user EDID on all ports"},
    };
    for (const MethodRow& row : rows) {
        row.method =
            std::make_shared<ObjectMethod<EdidManagement>>(row.name, this, row.function, row.parameters);
        row.method->setDescription(row.help);
        addMethod(row.method);
    }
}

// A group pointer is null when init never ran or stopped early, so only the groups that were built
// are removed.
EdidManagement::~EdidManagement()
{
    // The methods call into this object: none may run once it is gone.
    for (const auto* method : {&copy_, &delete_, &reset_, &switch_, &switchAll_}) {
        removeMethod(*method);
    }
    for (const std::shared_ptr<EdidGroupNode>& group : groups_) {
        if (group) {
            removeChild(group);
        }
    }
}

// Looked up on every call, so setLog(nullptr) falls back to the core log again.
Log* EdidManagement::log()
{
    return log_ != nullptr ? log_ : getCoreLog();
}

// The enum value indexes groups_ directly, so values 4 and up give null.
EdidGroupNode* EdidManagement::groupNode(EdidType type) const
{
    return type < EdidTypeInvalid ? groups_[type].get() : nullptr;
}

// For each of the factory slots, scans the product list for the product whose factory number
// equals slot + 1. For example, slot 47 takes the product numbered 48. The first match wins. A
// slot with no match is left as it was: zeroed on the first run, or holding its earlier contents
// on a repeated init.
void EdidManagement::fillFactorySlots(bool keepTableName)
{
    const FactoryEdidParams params("QXR", keepTableName ? 1 : 0);
    for (uint32_t slot = 0; slot < factory_.count(); ++slot) {
        for (uint32_t i = 0; i < productCount_; ++i) {
            if (factoryEdidNumber(productList_[i]) == static_cast<int32_t>(slot + 1)) {
                synthesizeFactoryEdid(params, *factory_.get(slot), productList_[i]);
                break;
            }
        }
    }
}

// A factory group node that already exists marks a repeated init. On a repeated init the slots are
// refilled, but no node is built and no callback is registered a second time.
ErrorCode EdidManagement::init(bool keepTableName)
{
    // Slots change under the management lock; nodes are made outside it, since a slot node's
    // methods take its node lock before the management lock.
    const bool again = groups_[EdidTypeFactory] != nullptr;
    {
        ScopedLock guard(managementLock_);
        fillFactorySlots(keepTableName);
    }
    if (!again) {
        groups_[EdidTypeFactory] = std::make_shared<EdidGroupNode>(EdidTypeFactory, factory_, nullptr);
        addChild(groups_[EdidTypeFactory]);
    }

    // Slots are reloaded without callbacks; a repeated init refreshes the nodes made before.
    struct DatabaseGroup {
        EdidType type;
        DatabaseEdidStorage& storage;
    };
    for (const DatabaseGroup& group :
         {DatabaseGroup{EdidTypeDynamic, dynamic_}, DatabaseGroup{EdidTypeUser, user_}}) {
        {
            ScopedLock guard(managementLock_);
            // A failed load returns at once with 1 pushed. The groups after it, the emulated node
            // and EdidStatus are then left unloaded.
            const ErrorCode loaded = group.storage.load();
            if (loaded.failed()) {
                return ErrorCode(loaded).push(1);
            }
            // Skipping here keeps the callbacks from being registered twice, which would make
            // every write re-emulate twice.
            if (groups_[group.type]) {
                groups_[group.type]->refreshAll();
                continue;
            }
        }
        // Only the user group node is given the management object; the others get null.
        auto node = std::make_shared<EdidGroupNode>(group.type, group.storage,
                                                    group.type == EdidTypeUser ? this : nullptr);
        addChild(node);
        ScopedLock guard(managementLock_);
        groups_[group.type] = node;
        // The group node is registered before this object. This object's callback resends the
        // written slot to the inputs that emulate it.
        group.storage.addWriteCallback(node.get());
        group.storage.addWriteCallback(this);
    }
    // Only the group node listens to emulated_. onEdidWritten would ignore this storage in any
    // case.
    if (!groups_[EdidTypeEmulated]) {
        auto node = std::make_shared<EdidGroupNode>(EdidTypeEmulated, emulated_, nullptr);
        addChild(node);
        ScopedLock guard(managementLock_);
        groups_[EdidTypeEmulated] = node;
        emulated_.addWriteCallback(node.get());
    }

    ScopedLock guard(managementLock_);
    const ErrorCode status = loadEdidStatus();
    if (status.failed()) {
        return status;
    }
    features_->setItem(0, "DisplayID");
    return ErrorCode::success;
}

// Every entry is reset first, so any entry the stored text does not supply keeps the default. A
// missing row (notExists) leaves all inputs on the default.
ErrorCode EdidManagement::loadEdidStatus()
{
    edidStatus_->setAllDefault();
    // A repeated init may run on a new settings file, whose rows have other keys.
    edidStatus_->forgetNodeId();
    const Qx3ErrorCode loaded = edidStatus_->load();
    if (loaded == Qx3Error::success || loaded == Qx3Error::notExists) {
        return ErrorCode::success;
    }
    if (loaded == Qx3Error::internalError) {
        return ErrorCode(1);
    }
    // A text that does not fit this frame (another input count, an edited row) is no database
    // failure: the entries read stay, the rest are the default, and the repaired text is saved.
    const std::string refused = edidStatus_->refusedText();
    log()->log(warningLevel, "EDID", 0,
               "Stored EdidStatus \"%s\" is not valid here, using the default for the rest", refused.c_str());
    edidStatus_->notify();
    return ErrorCode::success;
}

// The writer is attached before the loop, so each emulated_.write below reaches the boards.
// Failures are collected into result and the loop goes on with the other inputs. Example: input 2
// stores U5 but only four user slots exist. getEdid returns null, so the entry is saved as the
// default and the log reads "U5 ... on port 3, using F48".
ErrorCode EdidManagement::setInputPortWriteInterface(EdidStorageWriteInterface& writer)
{
    ScopedLock guard(managementLock_);
    emulated_.setWriter(&writer);
    ErrorCode result;
    for (uint32_t input = 0; input < emulated_.count(); ++input) {
        // Preset to the default, since getEntry leaves its outputs alone for an input outside the
        // list.
        EdidType type = default_.type;
        uint32_t index = default_.index;
        edidStatus_->getEntry(input, type, index);
        EdidHandle* edid = getEdid(type, index);
        if (edid == nullptr) {
            edidStatus_->setEntryAndNotify(input, default_.type, default_.index);
            log()->log(warningLevel, "EDID", 0,
                       "Emulated EDID %c%d does not exist on port %d, using %c%d instead.",
                       edidTypeLetter(type), slotNumber(index), slotNumber(input),
                       edidTypeLetter(default_.type), slotNumber(default_.index));
            edid = getEdid(default_.type, default_.index);
            // When even the default slot is missing, nothing is written to this input.
            if (edid == nullptr) {
                continue;
            }
        }
        const ErrorCode written = emulated_.write(input, *edid);
        if (written.failed()) {
            log()->log(errorLevel, "EDID", written.getValue(), "Emulated EDID write failed on port %d",
                       slotNumber(input));
            result.push(written.getLastCode());
        }
    }
    return result;
}

// Finds the group by comparing addresses through the same interface base, so the pointers refer to
// the same subobject. Writes from any other storage are ignored. This runs inside the storage's
// write, which is usually made while the lock is held. The lock is recursive, so taking it again
// here does not block.
void EdidManagement::onEdidWritten(EdidStorageWriteInterface& storage, uint32_t index)
{
    EdidType group = EdidTypeInvalid;
    if (&storage == static_cast<EdidStorageWriteInterface*>(&dynamic_)) {
        group = EdidTypeDynamic;
    } else if (&storage == static_cast<EdidStorageWriteInterface*>(&user_)) {
        group = EdidTypeUser;
    } else {
        return;
    }
    ScopedLock guard(managementLock_);
    EdidHandle* edid = getEdid(group, index);
    if (edid == nullptr) {
        return;
    }
    for (uint32_t input = 0; input < emulated_.count(); ++input) {
        EdidType type = EdidTypeInvalid;
        uint32_t entry = 0;
        edidStatus_->getEntry(input, type, entry);
        // Only inputs whose entry names exactly this group and index are rewritten. A failure is
        // only logged, and the status entry stays unchanged.
        if (type != group || entry != index) {
            continue;
        }
        const ErrorCode written = emulated_.write(input, *edid);
        if (written.failed()) {
            log()->log(errorLevel, "EDID", written.getValue(), "Emulated EDID write failed on port %d",
                       slotNumber(input));
        }
    }
}

// Takes the lock so that the storage callbacks run under it as well.
ErrorCode EdidManagement::writeDynamicEdid(uint32_t outputIndex, const EdidHandle& edid)
{
    ScopedLock guard(managementLock_);
    return dynamic_.write(outputIndex, edid);
}

ErrorCode EdidManagement::writeUserEdid(uint32_t userIndex, const EdidHandle& edid)
{
    ScopedLock guard(managementLock_);
    return user_.write(userIndex, edid);
}

// Takes no lock of its own; the callers in this class hold the management lock.
EdidHandle* EdidManagement::getEdid(EdidType type, uint32_t index)
{
    switch (type) {
    case EdidTypeFactory:
        return factory_.get(index);
    case EdidTypeDynamic:
        return dynamic_.get(index);
    case EdidTypeUser:
        return user_.get(index);
    case EdidTypeEmulated:
        return emulated_.get(index);
    default:
        return nullptr;
    }
}

// The source may come from any of the four groups. A bad userIndex is rejected by user_.write.
// Example: F48 to U1 copies factory index 47 into user index 0.
ErrorCode EdidManagement::copyEdid(EdidType type, uint32_t index, uint32_t userIndex)
{
    ScopedLock guard(managementLock_);
    EdidHandle* source = getEdid(type, index);
    if (source == nullptr) {
        return ErrorCode(2);
    }
    return user_.write(userIndex, *source);
}

// Deletion is a write of an all-zero buffer, so callbacks fire and inputs emulating this slot
// receive the zeros. The handle is bound to the stack buffer, so it is valid only inside this
// call.
ErrorCode EdidManagement::deleteUserEdid(uint32_t userIndex)
{
    ScopedLock guard(managementLock_);
    uint8_t zeros[kEdidBufferSize] = {};
    EdidHandle empty;
    edidInit(empty, zeros);
    return user_.write(userIndex, empty);
}

// A factory slot must hold a valid EDID, because slots with no matching product stay zeroed.
// Dynamic and user slots are not checked, so a deleted user slot can still be emulated.
EdidHandle* EdidManagement::switchSource(EdidType type, uint32_t index, ErrorCode& error)
{
    EdidHandle* source = type == EdidTypeEmulated ? nullptr : getEdid(type, index);
    if (source == nullptr || (type == EdidTypeFactory && !edidIsValid(*source))) {
        error = ErrorCode(2);
        return nullptr;
    }
    return source;
}

// An input past the count fails in emulated_.write with 2, and 3 is then pushed. For example, E9
// on an eight-input device therefore ends with last code 3. With saveAndNotify false the entry
// changes without being saved, which lets a caller batch several ports.
ErrorCode EdidManagement::switchPort(EdidType type, uint32_t index, uint32_t input, bool saveAndNotify)
{
    if (type == EdidTypeEmulated) {
        return ErrorCode(2);
    }
    ScopedLock guard(managementLock_);
    ErrorCode error;
    EdidHandle* source = switchSource(type, index, error);
    if (source == nullptr) {
        return error;
    }
    const ErrorCode written = emulated_.write(input, *source);
    if (written.failed()) {
        return ErrorCode(written).push(3);
    }
    if (saveAndNotify) {
        edidStatus_->setEntryAndNotify(input, type, index);
    } else {
        edidStatus_->setEntry(input, type, index);
    }
    return ErrorCode::success;
}

// Inputs are written in order. On a failure, the inputs switched so far keep their new entries,
// and those are saved before returning. The failing input and the ones after it keep their old
// entries.
ErrorCode EdidManagement::switchAll(EdidType type, uint32_t index)
{
    if (type == EdidTypeEmulated) {
        return ErrorCode(2);
    }
    ScopedLock guard(managementLock_);
    ErrorCode error;
    EdidHandle* source = switchSource(type, index, error);
    if (source == nullptr) {
        return error;
    }
    for (uint32_t input = 0; input < emulated_.count(); ++input) {
        const ErrorCode written = emulated_.write(input, *source);
        if (written.failed()) {
            edidStatus_->notify();
            return ErrorCode(written).push(3);
        }
        edidStatus_->setEntry(input, type, index);
    }
    edidStatus_->notify();
    return ErrorCode::success;
}

// Uses the default given to the constructor.
ErrorCode EdidManagement::reset()
{
    return switchAll(default_.type, default_.index);
}

// Only the last pushed code counts. For example, a board failure pushed as [5, 3] gives
// accessDenied, and a database failure ending in 1 gives internalError.
Qx3ErrorCode EdidManagement::toQx3Error(ErrorCode code)
{
    switch (code.getLastCode()) {
    case 0:
        return Qx3Error::success;
    case 2:
        return Qx3Error::invalidValue;
    case 3:
        return Qx3Error::accessDenied;
    default:
        return Qx3Error::internalError;
    }
}
