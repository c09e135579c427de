#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Lock/Lock.hpp"
#include "nodes/Qx3Node.hpp"

// Presents another node, its target, under a second path: listings, reads, writes, calls and
// subscriptions reach the target, and the target's changes are reported under the symlink's
// path to the clients that opened it. A path continuing below the symlink (/A/LINK/X/Y, LINK
// presenting /B) resolves to one sub-symlink named X/Y presenting /B/X/Y. Sub-symlinks are
// made on demand, cached weakly by that name, and pinned by their symlink while subscribed.
//
// Locks: the symlink's node lock before the target's, never the reverse. The sub-symlink cache
// has its own mutex, a leaf lock: no sub-symlink is released while it is held.
class SymlinkNode : public Qx3Node {
public:
    // Co-owns the target and watches it. An empty target gives a symlink that answers like an
    // empty node and resolves nothing below itself.
    SymlinkNode(const char* name, std::shared_ptr<Qx3Node> target);
    // Takes ownership of a raw target.
    SymlinkNode(const char* name, Qx3Node* target);
    ~SymlinkNode() override;

    std::shared_ptr<Qx3Node> getTarget();
    // Moves the watch and this symlink's subscriptions over to the new target.
    void setTarget(std::shared_ptr<Qx3Node> target);
    // Read-only alias: listings show every target property read-only and no methods; sets of
    // target properties and calls answer 7.
    void setReadOnlyAlias(bool readOnly);
    // Appends the symlink's own properties whose names the list does not hold yet.
    void appendOwnProperties(PropertySnapshotList& properties);

    Qx3ErrorCode describe(uint32_t kind, const char* name, String& out) override;
    void onPropertyChanged(Property* property) override;
    Qx3ErrorCode listChildren(NameList& names, bool includeHidden) override;
    Qx3ErrorCode listProperties(PropertySnapshotList& properties) override;
    Qx3ErrorCode listMethods(MethodNameList& methods) override;
    Qx3ErrorCode list(NameList& names, PropertySnapshotList& properties, MethodNameList& methods,
                      bool includeHidden) override;
    Qx3ErrorCode listPropertiesAndMethods(PropertySnapshotList& properties, MethodNameList& methods) override;
    std::shared_ptr<Qx3Node> getNode(NodePath& path) override;
    std::shared_ptr<Property> getProperty(const char* name) override;
    std::shared_ptr<Method> getMethod(const char* name) override;
    Qx3ErrorCode setProperty(const char* name, char* value, uint32_t length, uint32_t size) override;
    Qx3ErrorCode callMethod(const char* name, const char* argumentText, char* result,
                            uint32_t resultSize) override;
    Qx3ErrorCode subscribe() override;
    Qx3ErrorCode unsubscribe() override;

    // Makes the sub-symlink standing for name (a path below this symlink) over target;
    // derived symlinks make their own class.
    virtual std::shared_ptr<SymlinkNode> createSubSymlink(const char* name, std::shared_ptr<Qx3Node> target);

private:
    // The sub-symlinks of one symlink. Shared with them, so that one outliving its symlink
    // finds the cache (with owner null) instead of a destroyed node.
    struct SubSymlinkCache {
        struct Entry {
            std::weak_ptr<SymlinkNode> node;
            SymlinkNode* address; // tells a dying entry from its replacement
        };
        Mutex lock;
        SymlinkNode* owner; // null once the symlink is gone
        std::map<std::string, Entry> entries;
        // One share per open subscription of a sub-symlink.
        std::vector<std::shared_ptr<SymlinkNode>> pinned;
    };

    void markReadOnly(PropertySnapshotList& properties, uint32_t from);

    std::shared_ptr<Qx3Node> target_; // guarded by lock_
    std::atomic<uint8_t> readOnlyAlias_{0};
    std::shared_ptr<SubSymlinkCache> subSymlinks_;
    // For a sub-symlink: the cache of the symlink that made it; empty otherwise.
    std::shared_ptr<SubSymlinkCache> ownerCache_;
};
