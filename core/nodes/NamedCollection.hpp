#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Children, properties or methods of a node. Lookups go by exact byte-wise name through a map;
// listings follow the order of addition. A second entry under a name already present is
// listed but never found. Not locked: the node guards each collection.
template <typename T> class NamedCollection {
public:
    struct Entry {
        std::shared_ptr<T> item;
        // False for entries added in the raw-pointer form, which the creator deletes; such an
        // entry may already be gone while its node's destructor runs.
        bool coOwned;
    };

    void insert(const char* name, std::shared_ptr<T> item, bool coOwned)
    {
        // Copied key: the entry's own name buffer may be freed while the map still holds it.
        byName_.try_emplace(std::string(name), item);
        inOrder_.push_back(Entry{std::move(item), coOwned});
    }

    std::shared_ptr<T> find(const char* name) const
    {
        const auto found = byName_.find(name);
        return found != byName_.end() ? found->second : std::shared_ptr<T>();
    }

    // Removes the entry found under the name from the map and its first occurrence from the
    // order; returns it (empty when there was none) so that the caller can release it after
    // dropping its locks.
    std::shared_ptr<T> erase(const char* name)
    {
        const auto found = byName_.find(name);
        if (found == byName_.end()) {
            return {};
        }
        std::shared_ptr<T> erased = std::move(found->second);
        byName_.erase(found);
        for (auto entry = inOrder_.begin(); entry != inOrder_.end(); ++entry) {
            if (entry->item == erased) {
                inOrder_.erase(entry);
                break;
            }
        }
        return erased;
    }

    const std::vector<Entry>& entries() const { return inOrder_; }
    size_t size() const { return inOrder_.size(); }

private:
    std::map<std::string, std::shared_ptr<T>, std::less<>> byName_;
    std::vector<Entry> inOrder_;
};
