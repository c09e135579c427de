/*
 * Collects property saves per thread and writes them to the settings database in one transaction.
 * The first batch built on a thread registers itself in a thread-local pointer and becomes the
 * outermost one; later batches on that thread only join it. defer keeps one row per property with
 * its latest text and the save counter it was taken at, and pendingText lets loads see that text.
 * commit, called explicitly or by the outermost batch's destructor, swaps the rows out, writes
 * them in one transaction, then publishes newly resolved node ids.
 */
#include "nodes/PropertySaveBatch.hpp"

#include "nodes/Database.hpp"
#include "nodes/PropertyDatabaseContainer.hpp"
#include "nodes/PropertyDatabaseModel.hpp"

namespace {

// The pointer is per thread, so batches on different threads never see each other's rows.
thread_local PropertySaveBatch* openBatch = nullptr;

} // namespace

// outermost_ is fixed at construction; a joined batch never registers, and its destructor and
// commit do nothing.
PropertySaveBatch::PropertySaveBatch() : outermost_(openBatch == nullptr)
{
    if (outermost_) {
        openBatch = this;
    }
}

PropertySaveBatch::~PropertySaveBatch()
{
    if (outermost_) {
        (void)commit();
        openBatch = nullptr;
    }
}

PropertySaveBatch* PropertySaveBatch::current()
{
    return openBatch;
}

void PropertySaveBatch::defer(Property& property, std::atomic<int32_t>& nodeId,
                              const std::atomic<uint32_t>& saves, uint32_t generation, std::string path,
                              const char* text)
{
    // A repeated save of the same property replaces the generation and text; an empty path keeps
    // the one stored earlier.
    for (Row& row : rows_) {
        if (row.property == &property) {
            row.generation = generation;
            row.text = text;
            if (!path.empty()) {
                row.path = std::move(path);
            }
            return;
        }
    }
    rows_.push_back({&property, &nodeId, &saves, generation, std::move(path), text, 0});
}

bool PropertySaveBatch::pendingText(const Property& property, std::string& text) const
{
    for (const Row& row : rows_) {
        if (row.property == &property) {
            text = row.text;
            return true;
        }
    }
    return false;
}

int PropertySaveBatch::commit()
{
    if (!outermost_ || rows_.empty()) {
        return 0;
    }
    std::vector<Row> rows;
    // Swapping empties rows_ before anything is written, so the batch is empty afterwards whatever
    // the result.
    rows.swap(rows_);
    PropertyDatabaseModel* model = PropertyDatabaseModel::getGlobal();
    Database* database = model != nullptr ? model->getDatabase() : nullptr;
    bool written = false;
    if (database != nullptr) {
        // Only the database's lock from here on: no property is touched until the end.
        Database::Transaction transaction(*database);
        written = transaction.isActive();
        for (Row& row : rows) {
            // After the first failed row the remaining rows are skipped and the transaction is not
            // committed.
            if (!written) {
                break;
            }
            if (row.saves->load() != row.generation) {
                // Saved again since (by another thread): that save writes its own row.
                continue;
            }
            row.resolvedId = row.nodeId->load();
            if (row.resolvedId == 0) {
                // The model looks the node up by path; an id of 0 fails the row.
                row.resolvedId = model->getNodeId(row.path.c_str());
            }
            written = row.resolvedId != 0 &&
                      model->setValue(row.resolvedId, row.property->getName(), row.text.c_str()) == 0;
        }
        // written ends true only if every row that was not skipped succeeded and the commit
        // returned 0. Without a model or database it stays false, and every row is logged.
        written = written && transaction.commit() == 0;
    }
    for (Row& row : rows) {
        if (!written) {
            PropertyPersistence::logSaveFailure(*row.property, row.nodeId->load(), Qx3Error::internalError);
            continue;
        }
        // Ids of node rows made here are kept only once they are committed.
        int32_t unresolved = 0;
        // A row skipped for a newer save keeps a resolvedId of 0 and publishes nothing.
        // compare_exchange stores the id only while the cached id is still 0, so an id that
        // another thread has set is kept.
        if (row.resolvedId != 0) {
            row.nodeId->compare_exchange_strong(unresolved, row.resolvedId);
        }
    }
    return written ? 0 : -1;
}
