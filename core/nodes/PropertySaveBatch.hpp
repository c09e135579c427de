#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class Property;

// Gathers the saves of persistent properties that the constructing thread makes while the
// batch is open and writes them in one transaction when it closes: a port's initial settings
// (the loads, then the defaults of whatever was not stored) cost one sync of the settings file
// instead of one per row, while the rows written stay the same.
//
// Inside a batch a load first reads the batch's own text of the property, then the database,
// where it only looks its node's row up and never creates it (that would be a write of its
// own): a node without a row has nothing stored. Nothing is locked while the
// batch is open; the rows are written at the end under the database's lock alone, so a
// property's lock is never taken after it. A save of the same property on another thread
// after the batch took its value wins: the batch then leaves that row to it.
//
// Batches on one thread nest: an inner one joins the outermost, which alone writes. The
// properties saved must outlive the batch.
class PropertySaveBatch {
public:
    PropertySaveBatch();
    // Commits what is still pending.
    ~PropertySaveBatch();
    PropertySaveBatch(const PropertySaveBatch&) = delete;
    PropertySaveBatch& operator=(const PropertySaveBatch&) = delete;

    // Writes the gathered rows in one transaction and empties the batch. A row that could not
    // be written is logged as a failed save of its property, as an unbatched save would be.
    // 0, or -1 when any row failed (then none was written). A joined batch answers 0.
    int commit();
    // Rows waiting for commit (0 in a joined batch).
    size_t pending() const { return rows_.size(); }

    // The text waiting for property, if any: a load inside the batch reads it as an
    // unbatched load would read the row already written.
    bool pendingText(const Property& property, std::string& text) const;

    // The calling thread's outermost open batch, or null.
    static PropertySaveBatch* current();

    // For the persistence layer: keeps the latest text of property. nodeId is the property's
    // cached key (0 while unresolved, then path names its node) and saves its save counter,
    // which stood at generation when text was taken.
    void defer(Property& property, std::atomic<int32_t>& nodeId, const std::atomic<uint32_t>& saves,
               uint32_t generation, std::string path, const char* text);

private:
    struct Row {
        Property* property;
        std::atomic<int32_t>* nodeId;
        const std::atomic<uint32_t>* saves;
        uint32_t generation;
        std::string path;
        std::string text;
        int32_t resolvedId;
    };

    bool outermost_;
    std::vector<Row> rows_;
};
