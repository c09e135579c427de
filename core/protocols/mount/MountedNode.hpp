#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "Lock/Lock.hpp"
#include "String/String.hpp"
#include "nodes/NamedCollection.hpp"
#include "nodes/NodePath.hpp"
#include "nodes/Property.hpp"
#include "nodes/Qx3Node.hpp"

class BoardCommand;
class Qx3ResponseParser;
class VirtualNodeHandler;

// A mount point: the subtree below it lives on another device that speaks QX3. Every node
// below it is a proxy made on demand, and every operation on one sends a single QX3 command
// through the channel and parses the answer. The mount node's own properties, methods and
// children are local; path walks through it always reach the remote tree.
class MountedNode : public Qx3Node {
public:
    // Sends one command to the remote device and waits for its answer.
    class CommandChannel {
    public:
        virtual ~CommandChannel() = default;
        // kind is a Qx3ClientCommandKind; first and second are the property or method name
        // and the value or argument text. Returns the answered command, which the caller
        // deletes; its result is 0 when the answer arrived. Null when nothing could be sent.
        virtual BoardCommand* sendCommand(uint32_t kind, NodePath& remotePath, String& first,
                                          String& second) = 0;
    };

    class MountedProperty;

    // The proxy of one remote node. Its name is the remote path below the mount point and its
    // parent is the mount node, so its local path is the mount path plus the remote path.
    class MountedSubNode : public Qx3Node {
    public:
        MountedSubNode(const std::shared_ptr<MountedNode>& mount, const char* name,
                       const NodePath& remotePath);
        ~MountedSubNode() override;

        const NodePath& getRemotePath() const { return remotePath_; }

        Qx3ErrorCode describe(uint32_t kind, const char* name, String& out) override;
        Qx3ErrorCode listChildren(NameList& names, bool includeHidden) override;
        Qx3ErrorCode listProperties(PropertySnapshotList& properties) override;
        Qx3ErrorCode listMethods(MethodNameList& methods) override;
        Qx3ErrorCode list(NameList& names, PropertySnapshotList& properties, MethodNameList& methods,
                          bool includeHidden) override;
        Qx3ErrorCode listPropertiesAndMethods(PropertySnapshotList& properties,
                                              MethodNameList& methods) override;
        std::shared_ptr<Qx3Node> getNode(NodePath& path) override;
        // Always a proxy, whether the remote node has the property or not.
        std::shared_ptr<Property> getProperty(const char* name) override;
        std::shared_ptr<Method> getMethod(const char* name) override;
        Qx3ErrorCode setProperty(const char* name, char* value, uint32_t length, uint32_t size) override;
        Qx3ErrorCode callMethod(const char* name, const char* argumentText, char* result,
                                uint32_t resultSize) override;
        Qx3ErrorCode subscribe() override;
        Qx3ErrorCode unsubscribe() override;

        // GET of one property; the buffer is always terminated.
        Qx3ErrorCode getRemotePropertyValue(const char* name, char* buffer, uint32_t size);
        // Called by a dying proxy.
        void forgetProperty(const char* name);

    private:
        // Sends one command and hands its answer lines to parse, unless it failed.
        template <typename Parse>
        Qx3ErrorCode run(uint32_t kind, const char* first, const char* second, Parse parse);

        std::weak_ptr<MountedNode> mount_;
        NodePath remotePath_;
        Mutex propertiesLock_; // leaf lock of the proxy cache
        std::map<String, std::weak_ptr<MountedProperty>> properties_;
    };

    // The proxy of one remote property. Holds the last value the remote device reported while
    // its node is subscribed; otherwise every read asks the remote device.
    class MountedProperty : public Property {
    public:
        MountedProperty(const char* name, const std::shared_ptr<MountedSubNode>& node);
        ~MountedProperty() override;

        void onSubscribed() override;
        void onUnsubscribed() override;
        Qx3ErrorCode setFromString(const char* text, uint32_t length) override;
        Qx3ErrorCode toString(char* buffer, uint32_t size) override;

        void setCachedValue(const char* text);
        // Caches the value and reports the change.
        void updateValue(const char* text);

    private:
        // Strong: a proxy handed out by a path walk outlives the walk's share of its node,
        // and a proxy without its node could neither read nor write. The node holds its
        // proxies weakly, so there is no cycle.
        std::shared_ptr<MountedSubNode> node_;
        std::unique_ptr<char[]> cachedValue_; // guarded by the property's lock
    };

    // channel, parser and virtualNodes are not owned; context is kept for the channel's owner
    // and used by no operation here.
    MountedNode(const char* name, CommandChannel* channel, Qx3ResponseParser* parser,
                VirtualNodeHandler* virtualNodes, void* context = nullptr);
    ~MountedNode() override;

    std::shared_ptr<Qx3Node> getNode(NodePath& path) override;

    // A change the remote device reported for a subscribed node (kind 1 changed, 2 added,
    // 3 removed; path is the remote node path). False for another kind.
    bool applyRemoteChange(uint32_t kind, String& path, String& propertyName, String& value);

    CommandChannel* getChannel() const { return channel_; }
    Qx3ResponseParser* getParser() const { return parser_; }
    VirtualNodeHandler* getVirtualNodes() const { return virtualNodes_; }

    // Kept alive while subscribed.
    void pin(const std::shared_ptr<MountedSubNode>& node);
    void unpin(MountedSubNode* node);
    void forgetSubNode(const String& key);

private:
    CommandChannel* channel_;
    Qx3ResponseParser* parser_;
    VirtualNodeHandler* virtualNodes_;
    void* context_;
    // Leaf lock of both caches: protocol workers and the thread that applies remote changes
    // reach them at the same time.
    Mutex cacheLock_;
    std::map<String, std::weak_ptr<MountedSubNode>> subNodes_;
    NamedCollection<MountedSubNode> pinned_;
};
