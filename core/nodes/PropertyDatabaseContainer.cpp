/*
 * Holds the out-of-line work of persistent properties: resolving and caching the node id for the
 * owner's path, reading stored text back through setFromString, writing or deferring a save,
 * erasing a row and logging a failed save. Outside a PropertySaveBatch each call goes straight to
 * the global PropertyDatabaseModel. Inside one, load first looks at the batch's pending text and
 * finds ids without inserting rows, while saveText hands the row to the batch. A cached id of 0
 * means the id is not resolved yet, and the first successful resolve fills it in.
 */
#include "nodes/PropertyDatabaseContainer.hpp"

#include "Log/Log.hpp"
#include "Log/LogPool.hpp"
#include "nodes/PropertyDatabaseModel.hpp"
#include "nodes/PropertySaveBatch.hpp"
#include "nodes/Qx3Node.hpp"

namespace {

// Null means no log was installed, and log() then falls back to the core log.
std::atomic<Log*> installedLog{nullptr};

constexpr int errorLevel = 3;

// Inside a batch: the node's id when its row exists, without making one; 0 when it does not,
// -1 when it cannot be told or no row can be made for the owner's path.
int32_t findNodeId(PropertyDatabaseModel& model, Property& property, std::atomic<int32_t>& nodeId)
{
    // A nonzero cached id is used as is, with no lookup.
    if (const int32_t cached = nodeId.load(); cached != 0) {
        return cached;
    }
    Qx3Node* owner = property.getOwner();
    if (owner == nullptr) {
        return -1;
    }
    const String path = owner->getPath().toPathString();
    // No row can ever be made for it (a node outside the tree): unresolved, as outside a batch.
    if (!PropertyDatabaseModel::canHoldPath(path.c_str())) {
        return -1;
    }
    const int32_t id = model.findNodeId(path.c_str());
    if (id > 0) {
        nodeId = id;
    }
    return id;
}

} // namespace

namespace PropertyPersistence {

void setLog(Log* log)
{
    installedLog = log;
}

Log* log()
{
    if (Log* log = installedLog.load()) {
        return log;
    }
    return getCoreLog();
}

PropertyDatabaseModel* resolveNodeId(Property& property, std::atomic<int32_t>& nodeId)
{
    PropertyDatabaseModel* model = PropertyDatabaseModel::getGlobal();
    if (model == nullptr) {
        return nullptr;
    }
    if (nodeId.load() != 0) {
        return model;
    }
    Qx3Node* owner = property.getOwner();
    if (owner == nullptr) {
        return nullptr;
    }
    const int32_t id = model->getNodeId(owner->getPath().toPathString().c_str());
    if (id == 0) {
        return nullptr;
    }
    nodeId = id;
    return model;
}

Qx3ErrorCode load(Property& property, std::atomic<int32_t>& nodeId)
{
    PropertyDatabaseModel* model = nullptr;
    if (const PropertySaveBatch* batch = PropertySaveBatch::current()) {
        // A save deferred earlier in this batch takes precedence over the database row, so a load
        // inside the batch sees the value waiting to be committed.
        if (std::string pending; batch->pendingText(property, pending)) {
            char text[Property::textBufferSize] = {};
            copyBounded(text, sizeof text, pending.c_str());
            // The array is zero-filled, so the copied text ends at its NUL even though the whole
            // buffer size is passed as length.
            return property.setFromString(text, sizeof text);
        }
        model = PropertyDatabaseModel::getGlobal();
        // A missing model is treated like a key that cannot be resolved, giving internalError.
        const int32_t id = model != nullptr ? findNodeId(*model, property, nodeId) : -1;
        if (id < 0) {
            return Qx3Error::internalError;
        }
        if (id == 0) {
            return Qx3Error::notExists;
        }
    } else {
        model = resolveNodeId(property, nodeId);
    }
    if (model == nullptr) {
        return Qx3Error::internalError;
    }
    char text[Property::textBufferSize] = {};
    // nodeId is loaded again here because findNodeId or resolveNodeId may have just stored it.
    const int found = model->getValue(nodeId.load(), property.getName(), text, sizeof text);
    if (found < 0) {
        return Qx3Error::internalError;
    }
    if (found == 0) {
        return Qx3Error::notExists;
    }
    return property.setFromString(text, sizeof text);
}

Qx3ErrorCode saveText(Property& property, std::atomic<int32_t>& nodeId, const std::atomic<uint32_t>& saves,
                      uint32_t generation, const char* text)
{
    if (PropertySaveBatch* batch = PropertySaveBatch::current()) {
        if (PropertyDatabaseModel::getGlobal() == nullptr) {
            return Qx3Error::internalError;
        }
        std::string path;
        // Only a property without a resolved id carries its owner's path into the batch. A
        // resolved one is passed with an empty path and is keyed by its id.
        if (nodeId.load() == 0) {
            Qx3Node* owner = property.getOwner();
            if (owner == nullptr) {
                return Qx3Error::internalError;
            }
            path = owner->getPath().toPathString().c_str();
        }
        batch->defer(property, nodeId, saves, generation, std::move(path), text);
        return Qx3Error::success;
    }
    PropertyDatabaseModel* model = resolveNodeId(property, nodeId);
    // Any nonzero result from setValue, not only -1, is reported as internalError.
    if (model == nullptr || model->setValue(nodeId.load(), property.getName(), text) != 0) {
        return Qx3Error::internalError;
    }
    return Qx3Error::success;
}

Qx3ErrorCode erase(Property& property, std::atomic<int32_t>& nodeId)
{
    PropertyDatabaseModel* model = resolveNodeId(property, nodeId);
    if (model == nullptr || model->deleteValue(nodeId.load(), property.getName()) != 0) {
        return Qx3Error::internalError;
    }
    return Qx3Error::success;
}

void logSaveFailure(Property& property, int32_t nodeId, Qx3ErrorCode result)
{
    Qx3Node* owner = property.getOwner();
    // A property with no owner is still logged, under a placeholder path.
    const String path = owner != nullptr ? owner->getPath().toPathString() : String("INVALID_NODE_PATH");
    if (Log* target = log()) {
        target->log(errorLevel, "DB", result, "Failed to save property to database: %s %d %s", path.c_str(),
                    static_cast<int>(nodeId), property.getName());
    }
}

} // namespace PropertyPersistence
