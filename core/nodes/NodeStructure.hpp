#pragma once

#include <cstdint>
#include <memory>

#include "Lock/Lock.hpp"
#include "String/String.hpp"
#include "nodes/Method.hpp"
#include "nodes/NodePath.hpp"
#include "nodes/Property.hpp"
#include "nodes/PropertySnapshotList.hpp"
#include "nodes/Qx3ErrorCode.hpp"

class NotificationGeneratorInterface;
class Qx3Node;

// The process-wide holder of the root node and the operations by absolute path that the
// protocol executors use. Each resolves the path first and answers 2 when the node, property
// or method does not exist; the node's own operation does the rest under the node's lock.
class NodeStructure {
public:
    static NodeStructure& getInstance();

    // The root is not owned.
    void setRootNode(Qx3Node* root);
    void resetRoot();
    std::shared_ptr<Qx3Node> getRootNode();

    // "/" is the root; paths of fewer than two elements resolve to nothing; element 0 is not
    // compared ("X/MEDIA" is "/MEDIA"); a trailing '/' resolves to nothing.
    std::shared_ptr<Qx3Node> getNode(NodePath& path);
    std::shared_ptr<Property> getProperty(NodePath& path, const char* name);
    std::shared_ptr<Method> getMethod(NodePath& path, const char* name);
    Qx3ErrorCode checkPropertyExists(NodePath& path, const char* name);

    Qx3ErrorCode describe(uint32_t kind, NodePath& path, const char* name, String& out);
    Qx3ErrorCode listChildren(NodePath& path, NameList& names, bool includeHidden);
    Qx3ErrorCode getPropertySnapshot(NodePath& path, const char* name, PropertySnapshotList& properties);
    Qx3ErrorCode list(NodePath& path, NameList& names, PropertySnapshotList& properties,
                      MethodNameList& methods, bool includeHidden);
    Qx3ErrorCode listPropertiesAndMethods(NodePath& path, PropertySnapshotList& properties,
                                          MethodNameList& methods);
    Qx3ErrorCode listProperties(NodePath& path, PropertySnapshotList& properties);
    Qx3ErrorCode listMethods(NodePath& path, MethodNameList& methods);
    // value holds size bytes; on success it receives the property's own text form.
    Qx3ErrorCode setProperty(NodePath& path, const char* name, char* value, uint32_t length, uint32_t size);
    Qx3ErrorCode callMethod(NodePath& path, const char* method, const char* argumentText, char* result,
                            uint32_t resultSize);
    Qx3ErrorCode getPropertyValue(NodePath& path, const char* name, char* buffer, uint32_t size);
    // Descriptions cut to size - 1 characters, always terminated, the rest of the buffer zeroed.
    Qx3ErrorCode getNodeDescription(NodePath& path, char* buffer, uint32_t size);
    Qx3ErrorCode getPropertyDescription(NodePath& path, const char* name, char* buffer, uint32_t size);
    Qx3ErrorCode getMethodDescription(NodePath& path, const char* name, char* buffer, uint32_t size);
    // 0 when the method does not exist.
    uint32_t getMethodParameterCount(NodePath& path, const char* name);

    // Subscribe or unsubscribe the node, or with "*" as the last element every non-hidden
    // child of the node before it (one level, not the node itself). "//*" answers 1.
    Qx3ErrorCode open(NodePath& path);
    Qx3ErrorCode close(NodePath& path);

    NotificationGeneratorInterface* getNotificationGenerator();

private:
    NodeStructure() = default;
    Qx3ErrorCode setSubscription(NodePath& path, bool open);

    Mutex rootLock_;
    std::shared_ptr<Qx3Node> root_; // guarded by rootLock_
};
