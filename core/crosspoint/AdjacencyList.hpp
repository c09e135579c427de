#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

// A small directed graph: vertices are destinations, each with the sources connected to it in
// connection order. Holds pointers only (never creates or deletes what they point to) and
// enforces no fan-in or fan-out limit. No lock: the owning crosspoint serialises every access.
//
// Invariants: a vertex is listed once; a source is at most once in one vertex's list; a
// source's reference count equals the number of lists holding it and its reverse vector names
// exactly those vertices. Counts that drop to 0 stay in the map.
template <typename V, typename E> class AdjacencyList {
public:
    struct Entry {
        V* vertex;
        std::vector<E*> adjacent; // sources of vertex, in connection order
    };
    using const_iterator = typename std::vector<Entry>::const_iterator;

    explicit AdjacencyList(uint32_t capacity) { vertices_.reserve(capacity); }
    virtual ~AdjacencyList() = default;
    AdjacencyList(const AdjacencyList&) = delete;
    AdjacencyList& operator=(const AdjacencyList&) = delete;

    bool addVertex(V* v)
    {
        if (findEntry(v) != nullptr) {
            return false;
        }
        vertices_.push_back({v, {}});
        return true;
    }

    bool addEdge(E* a, V* v)
    {
        Entry* entry = findEntry(v);
        if (entry == nullptr || contains(entry->adjacent, a)) {
            return false;
        }
        entry->adjacent.push_back(a);
        uint16_t& count = referenceCounts_[a];
        ++count;
        std::vector<V*>& reverse = reverse_[a];
        if (count == 1) {
            reverse.clear(); // keeps its capacity: re-connecting a source allocates nothing
        }
        reverse.push_back(v);
        return true;
    }

    bool removeEdge(E* a, V* v)
    {
        Entry* entry = findEntry(v);
        if (entry == nullptr) {
            return false;
        }
        const auto found = std::find(entry->adjacent.begin(), entry->adjacent.end(), a);
        if (found == entry->adjacent.end()) {
            return false;
        }
        entry->adjacent.erase(found);
        --referenceCounts_[a];
        std::vector<V*>& reverse = reverse_[a];
        const auto back = std::find(reverse.begin(), reverse.end(), v);
        if (back != reverse.end()) {
            reverse.erase(back);
        }
        return true;
    }

    // Removes every edge into v as removeEdge does, then v itself; later vertices move up by
    // one index. Edges that leave v (v as another vertex's source) are not touched.
    bool removeVertex(V* v)
    {
        const auto found = std::find_if(vertices_.begin(), vertices_.end(),
                                        [v](const Entry& entry) { return entry.vertex == v; });
        if (found == vertices_.end()) {
            return false;
        }
        const std::vector<E*> sources = found->adjacent;
        for (E* source : sources) {
            removeEdge(source, v);
        }
        // removeEdge does not move vertices: the position is still valid.
        vertices_.erase(found);
        return true;
    }

    bool hasEdge(const E* a, const V* v) const
    {
        const Entry* entry = findEntry(v);
        return entry != nullptr && contains(entry->adjacent, a);
    }

    // Copies: the sources of v, and the vertices fed by a.
    std::vector<E*> getAdjacent(const V* v) const
    {
        const Entry* entry = findEntry(v);
        return entry != nullptr ? entry->adjacent : std::vector<E*>();
    }

    std::vector<V*> getVerticesOf(const E* a) const
    {
        const auto found = reverse_.find(a);
        return found != reverse_.end() ? found->second : std::vector<V*>();
    }

    // The sources of v without a copy; null when v is not a vertex. Valid until the next change.
    const std::vector<E*>* findAdjacent(const V* v) const
    {
        const Entry* entry = findEntry(v);
        return entry != nullptr ? &entry->adjacent : nullptr;
    }

    // The vertices fed by a without a copy; null when a never had an edge.
    const std::vector<V*>* findVerticesOf(const E* a) const
    {
        const auto found = reverse_.find(a);
        return found != reverse_.end() ? &found->second : nullptr;
    }

    uint16_t getAdjacentCount(const V* v) const
    {
        const Entry* entry = findEntry(v);
        return entry != nullptr ? static_cast<uint16_t>(entry->adjacent.size()) : 0;
    }

    uint16_t getReferenceCount(const E* a) const
    {
        const auto found = referenceCounts_.find(a);
        return found != referenceCounts_.end() ? found->second : 0;
    }

    uint32_t getEdgeCount() const
    {
        uint32_t total = 0;
        for (const auto& [source, count] : referenceCounts_) {
            total += count;
        }
        return total;
    }

    const_iterator begin() const { return vertices_.begin(); }
    const_iterator end() const { return vertices_.end(); }

protected:
    uint32_t vertexCount() const { return static_cast<uint32_t>(vertices_.size()); }
    V* vertexAt(uint32_t index) const { return vertices_[index].vertex; }

private:
    template <typename P> static bool contains(const std::vector<E*>& list, const P* a)
    {
        return std::find(list.begin(), list.end(), a) != list.end();
    }

    Entry* findEntry(const V* v)
    {
        for (Entry& entry : vertices_) {
            if (entry.vertex == v) {
                return &entry;
            }
        }
        return nullptr;
    }

    const Entry* findEntry(const V* v) const
    {
        for (const Entry& entry : vertices_) {
            if (entry.vertex == v) {
                return &entry;
            }
        }
        return nullptr;
    }

    std::vector<Entry> vertices_;
    // Transparent comparison: lookups take const pointers.
    std::map<E*, std::vector<V*>, std::less<>> reverse_;
    std::map<E*, uint16_t, std::less<>> referenceCounts_;
};
