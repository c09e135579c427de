/*
 * Keeps the one root node behind a mutex and answers operations by absolute path. Each operation
 * resolves the path through getNode, which walks down from the root, then hands the rest to the
 * node or property, answering notExists when something is missing. The root lock covers only
 * reading and swapping the pointer, so walks and node operations run outside it. open and close
 * share setSubscription, which also handles a trailing "*".
 */
#include "nodes/NodeStructure.hpp"

#include <cstring>

#include "Lock/ScopedLock.hpp"
#include "nodes/Qx3Node.hpp"

namespace {

// Deleter for the root's shared_ptr: releasing the last copy leaves the unowned root alive.
void doNotDelete(Qx3Node*)
{
}

Qx3ErrorCode copyDescription(const char* text, char* buffer, uint32_t size)
{
    // A null or empty buffer is an internal error. Otherwise the whole buffer is zeroed and the
    // text copied cut to fit, and a cut text still answers success.
    if (buffer == nullptr || size == 0) {
        return Qx3Error::internalError;
    }
    std::memset(buffer, 0, size);
    copyBounded(buffer, size, text);
    return Qx3Error::success;
}

} // namespace

NodeStructure& NodeStructure::getInstance()
{
    // Created on first use; every caller shares this one object.
    static NodeStructure instance;
    return instance;
}

void NodeStructure::setRootNode(Qx3Node* root)
{
    std::shared_ptr<Qx3Node> shared(root, doNotDelete);
    ScopedLock guard(rootLock_);
    root_ = std::move(shared);
}

void NodeStructure::resetRoot()
{
    // Declared before the guard, so it is destroyed after the guard has released the lock.
    std::shared_ptr<Qx3Node> old; // released after the lock
    ScopedLock guard(rootLock_);
    old = std::move(root_);
}

std::shared_ptr<Qx3Node> NodeStructure::getRootNode()
{
    ScopedLock guard(rootLock_);
    return root_;
}

std::shared_ptr<Qx3Node> NodeStructure::getNode(NodePath& path)
{
    // A one-element path such as "A" resolves to nothing.
    if (path.count() < 2) {
        return {};
    }
    // The root is copied out under its lock, and the walk then runs on the copy without holding
    // it.
    const std::shared_ptr<Qx3Node> root = getRootNode();
    if (!root) {
        return {};
    }
    if (path.isRoot()) {
        return root;
    }
    // The walk down the tree starts from element 0, whatever cursor the caller left.
    path.resetCursor();
    return root->getNode(path);
}

std::shared_ptr<Property> NodeStructure::getProperty(NodePath& path, const char* name)
{
    const std::shared_ptr<Qx3Node> node = getNode(path);
    return node ? node->getProperty(name) : std::shared_ptr<Property>();
}

std::shared_ptr<Method> NodeStructure::getMethod(NodePath& path, const char* name)
{
    const std::shared_ptr<Qx3Node> node = getNode(path);
    return node ? node->getMethod(name) : std::shared_ptr<Method>();
}

Qx3ErrorCode NodeStructure::checkPropertyExists(NodePath& path, const char* name)
{
    return getProperty(path, name) ? Qx3Error::success : Qx3Error::notExists;
}

Qx3ErrorCode NodeStructure::describe(uint32_t kind, NodePath& path, const char* name, String& out)
{
    const std::shared_ptr<Qx3Node> node = getNode(path);
    return node ? node->describe(kind, name, out) : Qx3Error::notExists;
}

Qx3ErrorCode NodeStructure::listChildren(NodePath& path, NameList& names, bool includeHidden)
{
    const std::shared_ptr<Qx3Node> node = getNode(path);
    return node ? node->listChildren(names, includeHidden) : Qx3Error::notExists;
}

Qx3ErrorCode NodeStructure::getPropertySnapshot(NodePath& path, const char* name,
                                                PropertySnapshotList& properties)
{
    const std::shared_ptr<Property> property = getProperty(path, name);
    if (!property) {
        return Qx3Error::notExists;
    }
    properties.add(property.get());
    return Qx3Error::success;
}

Qx3ErrorCode NodeStructure::list(NodePath& path, NameList& names, PropertySnapshotList& properties,
                                 MethodNameList& methods, bool includeHidden)
{
    const std::shared_ptr<Qx3Node> node = getNode(path);
    return node ? node->list(names, properties, methods, includeHidden) : Qx3Error::notExists;
}

Qx3ErrorCode NodeStructure::listPropertiesAndMethods(NodePath& path, PropertySnapshotList& properties,
                                                     MethodNameList& methods)
{
    const std::shared_ptr<Qx3Node> node = getNode(path);
    return node ? node->listPropertiesAndMethods(properties, methods) : Qx3Error::notExists;
}

Qx3ErrorCode NodeStructure::listProperties(NodePath& path, PropertySnapshotList& properties)
{
    const std::shared_ptr<Qx3Node> node = getNode(path);
    return node ? node->listProperties(properties) : Qx3Error::notExists;
}

Qx3ErrorCode NodeStructure::listMethods(NodePath& path, MethodNameList& methods)
{
    const std::shared_ptr<Qx3Node> node = getNode(path);
    return node ? node->listMethods(methods) : Qx3Error::notExists;
}

Qx3ErrorCode NodeStructure::setProperty(NodePath& path, const char* name, char* value, uint32_t length,
                                        uint32_t size)
{
    const std::shared_ptr<Qx3Node> node = getNode(path);
    return node ? node->setProperty(name, value, length, size) : Qx3Error::notExists;
}

Qx3ErrorCode NodeStructure::callMethod(NodePath& path, const char* method, const char* argumentText,
                                       char* result, uint32_t resultSize)
{
    const std::shared_ptr<Qx3Node> node = getNode(path);
    return node ? node->callMethod(method, argumentText, result, resultSize) : Qx3Error::notExists;
}

Qx3ErrorCode NodeStructure::getPropertyValue(NodePath& path, const char* name, char* buffer, uint32_t size)
{
    const std::shared_ptr<Property> property = getProperty(path, name);
    return property ? property->toString(buffer, size) : Qx3Error::notExists;
}

Qx3ErrorCode NodeStructure::getNodeDescription(NodePath& path, char* buffer, uint32_t size)
{
    const std::shared_ptr<Qx3Node> node = getNode(path);
    if (!node) {
        return Qx3Error::notExists;
    }
    String text;
    node->describe(0, nullptr, text);
    return copyDescription(text.c_str(), buffer, size);
}

Qx3ErrorCode NodeStructure::getPropertyDescription(NodePath& path, const char* name, char* buffer,
                                                   uint32_t size)
{
    const std::shared_ptr<Property> property = getProperty(path, name);
    // The base getDescription gives "" when none is set, so a property without a description
    // answers success with an empty buffer.
    return property ? copyDescription(property->getDescription(), buffer, size) : Qx3Error::notExists;
}

Qx3ErrorCode NodeStructure::getMethodDescription(NodePath& path, const char* name, char* buffer,
                                                 uint32_t size)
{
    const std::shared_ptr<Method> method = getMethod(path, name);
    return method ? copyDescription(method->getDescription(), buffer, size) : Qx3Error::notExists;
}

uint32_t NodeStructure::getMethodParameterCount(NodePath& path, const char* name)
{
    const std::shared_ptr<Method> method = getMethod(path, name);
    // Also 0 for a method that takes no parameters, so the two cases look alike here.
    return method ? method->getParameterCount() : 0;
}

Qx3ErrorCode NodeStructure::open(NodePath& path)
{
    return setSubscription(path, true);
}

Qx3ErrorCode NodeStructure::close(NodePath& path)
{
    return setSubscription(path, false);
}

NotificationGeneratorInterface* NodeStructure::getNotificationGenerator()
{
    return Qx3Node::getNotificationGenerator();
}

Qx3ErrorCode NodeStructure::setSubscription(NodePath& path, bool open)
{
    const uint32_t count = path.count();
    // Without a trailing "*", or with an empty path that getNode resolves to nothing, the node
    // itself is subscribed or unsubscribed.
    if (count == 0 || std::strcmp(path.at(count - 1), "*") != 0) {
        const std::shared_ptr<Qx3Node> node = getNode(path);
        if (!node) {
            return Qx3Error::notExists;
        }
        return open ? node->subscribe() : node->unsubscribe();
    }

    const String parentText = path.headToPathString(count - 1);
    NodePath parentPath(parentText.c_str());
    if (parentPath.isRoot() && count == 3) {
        return Qx3Error::syntaxError; // "//*"
    }
    if (parentPath.count() == 1) {
        parentPath.append(""); // "/*" and "*" stand for the root's children
    }
    const std::shared_ptr<Qx3Node> parent = getNode(parentPath);
    if (!parent) {
        return Qx3Error::notExists;
    }
    NameList names;
    // Hidden children are left out, so "*" never reaches them.
    parent->listChildren(names, false);
    for (uint32_t i = 0; i < names.count(); ++i) {
        // Each child is found again from the root by its own path; a child removed since the
        // listing resolves to nothing and is skipped.
        String childText(parentText);
        childText += "/";
        childText += names.at(i);
        NodePath childPath(childText.c_str());
        if (const std::shared_ptr<Qx3Node> child = getNode(childPath)) {
            // Each child's own result is dropped: the wildcard answers success once the parent
            // exists, even if no child changes.
            open ? child->subscribe() : child->unsubscribe();
        }
    }
    return Qx3Error::success;
}
