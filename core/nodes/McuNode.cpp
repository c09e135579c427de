/*
 * Implements the base node and the tree it lives in. Nodes form intrusive singly linked lists
 * through firstChild_, nextSibling_ and parent_, and a node's links sit directly after it in its
 * parent's sibling list, marked by flagLink. A process-wide root anchors path lookups, path hashes
 * and hash searches. The base node has no properties: get, set and getByDescriptor answer 2.
 * Derived classes supply the descriptor tables that the report functions walk and pass to the
 * event listener.
 */
#include "nodes/McuNode.hpp"

#include <cstring>

#include "nodes/McuNodeEventListener.hpp"

namespace Mcu {

namespace {

// Returns a reference to the static pointer, so getRoot and setRoot share one slot; setRoot
// overwrites it without deleting the previous root.
Node*& rootSlot()
{
    // Never destroyed: nodes destroyed during static destruction may still ask for it.
    static Node* root = new Node();
    return root;
}

// addChild refuses a parent with more than this many ancestors, so a listed child has at most 16.
constexpr uint32_t maxAncestors = 15;
// Deeper than addChild allows, so that a longer chain means a broken tree.
constexpr uint32_t maxBuildDepth = 32;
// Multiplier of the path hash: each name byte is mixed in as hash * hashPrime XOR byte, with
// 32-bit wraparound.
constexpr uint32_t hashPrime = 0x811c9dc5u;

// Appends text to buffer at length, cut to size - 1; the new length.
uint32_t appendBounded(char* buffer, uint32_t size, uint32_t length, const char* text)
{
    // Callers keep length below size. The loop stops one byte short to leave room for the
    // terminator; for example, size 4, length 2 and text "abc" copy only 'a' and return 3.
    while (*text != '\0' && length + 1 < size) {
        buffer[length++] = *text++;
    }
    buffer[length] = '\0';
    return length;
}

} // namespace

Node::~Node()
{
    // next is read before delete frees child. Each deleted child deletes its own list in turn, so
    // a node owns every node listed under it, links included.
    Node* child = firstChild_;
    while (child != nullptr) {
        Node* next = child->nextSibling_;
        delete child;
        child = next;
    }
}

const char* Node::getName()
{
    // The node is compared with the current root slot, so after setRoot a base node that was the
    // root names itself "UNDEFINED".
    return this == rootSlot() ? "" : "UNDEFINED";
}

const char* Node::getDescription()
{
    return description_ != nullptr ? description_ : "";
}

Node* Node::findChild(const char* name)
{
    if (name == nullptr) {
        return nullptr;
    }
    for (Node* child = firstChild_; child != nullptr; child = child->nextSibling_) {
        // Links are skipped, so a link sharing its owner's name never shadows a real child.
        if (!child->isLink() && std::strcmp(child->getName(), name) == 0) {
            return child;
        }
    }
    return nullptr;
}

Node* Node::firstChild()
{
    return firstChild_;
}

uint32_t Node::kind()
{
    return 0;
}

const McuPropertyDescriptor* Node::descriptorAt(uint16_t)
{
    return nullptr;
}

const McuPropertyDescriptor* Node::findDescriptor(const char*)
{
    return nullptr;
}

uint16_t Node::descriptorCount()
{
    return 0;
}

int32_t Node::get(const char*, void*, uint32_t)
{
    return 2;
}

int32_t Node::getByDescriptor(const McuPropertyDescriptor* descriptor, void* value, uint32_t size)
{
    // Only read-write, non-method descriptors pass; read-only ones are refused here even though
    // get would serve them.
    if (descriptor == nullptr || (flags_ & flagRefuseByDescriptor) != 0 ||
        descriptor->access != McuPropertyDescriptor::accessReadWrite ||
        descriptor->type == McuPropertyDescriptor::typeMethod) {
        return 2;
    }
    // The call dispatches by the descriptor's name, so the derived get sees the same call as a
    // by-name read.
    return get(descriptor->name, value, size);
}

int32_t Node::set(const char*, void*, uint32_t)
{
    return 2;
}

void Node::setRefuseByDescriptor(bool refuse)
{
    // Sets or clears only the refuse bit and leaves the link bit as it was.
    flags_ = refuse ? (flags_ | flagRefuseByDescriptor) : (flags_ & ~flagRefuseByDescriptor);
}

Node* Node::getRoot()
{
    return rootSlot();
}

void Node::setRoot(Node* root)
{
    rootSlot() = root;
}

const char* Node::nameOf(Node* node)
{
    if (node == nullptr) {
        return "WAT";
    }
    // A link is named after its owner; when resolve finds no owner, the link's own name is used.
    Node* owner = resolve(node);
    return (owner != nullptr ? owner : node)->getName();
}

void Node::reportChanged(Node* node, const McuPropertyDescriptor* descriptor, uint32_t argument)
{
    if (node != nullptr) {
        NodeEventListener::getInstance().onPropertyChanged(node, descriptor, 0, argument);
    }
}

void Node::reportChangedByName(Node* node, const char* name, uint32_t argument)
{
    if (node == nullptr) {
        return;
    }
    // Names the node does not have report nothing.
    if (const McuPropertyDescriptor* descriptor = node->findDescriptor(name)) {
        reportChanged(node, descriptor, argument);
    }
}

void Node::reportAllChanged(Node* node, uint32_t argument)
{
    if (node == nullptr) {
        return;
    }
    const uint16_t count = node->descriptorCount();
    for (uint16_t i = 0; i < count; ++i) {
        const McuPropertyDescriptor* descriptor = node->descriptorAt(i);
        // Null entries are skipped, so a count larger than the table reports no null descriptor.
        if (descriptor != nullptr && descriptor->type != McuPropertyDescriptor::typeMethod) {
            reportChanged(node, descriptor, argument);
        }
    }
}

void Node::reportChangedByIndex(Node* node, uint16_t index, uint32_t argument)
{
    if (node != nullptr) {
        // The descriptor is null, and NodeEventListener::onPropertyChanged returns on a null
        // descriptor without notifying.
        NodeEventListener::getInstance().onPropertyChanged(node, nullptr, index, argument);
    }
}

uint32_t Node::ancestorCount(Node* node)
{
    uint32_t count = 0;
    // Counting stops at 33, so a parent cycle cannot loop forever, and 33 exceeds maxAncestors,
    // which makes addChild refuse.
    for (Node* up = node->parent_; up != nullptr && count <= maxBuildDepth; up = up->parent_) {
        ++count;
    }
    return count;
}

bool Node::addChild(Node* parent, Node* child)
{
    if (parent == nullptr || child == nullptr || child->parent_ != nullptr ||
        ancestorCount(parent) > maxAncestors) {
        return false;
    }
    // The links after child take the same parent, so resolve and buildPath start from them in the
    // same list.
    child->parent_ = parent;
    for (Node* link = nextLink(child); link != nullptr; link = nextLink(link)) {
        link->parent_ = parent;
    }
    // child is not listed yet, so any match is an existing sibling.
    if (parent->findChild(child->getName()) != nullptr) {
        return false;
    }
    if (parent->firstChild_ == nullptr) {
        parent->firstChild_ = child;
        return true;
    }
    // child keeps its own nextSibling_, so the links already chained after it come along into the
    // list.
    Node* last = parent->firstChild_;
    while (last->nextSibling_ != nullptr) {
        last = last->nextSibling_;
    }
    last->nextSibling_ = child;
    return true;
}

void Node::insertLink(Node* node, Node* link)
{
    if (node == nullptr || link == nullptr || node == link) {
        return;
    }
    // The duplicate check covers only the run of consecutive links right after node.
    for (Node* existing = nextLink(node); existing != nullptr; existing = nextLink(existing)) {
        if (existing == link) {
            return;
        }
    }
    // The link is spliced in front of any existing links, so the newest link comes first; its
    // previous nextSibling_ is overwritten.
    link->nextSibling_ = node->nextSibling_;
    node->nextSibling_ = link;
    link->parent_ = node->parent_;
    link->flags_ |= flagLink;
}

Node* Node::resolve(Node* node)
{
    if (node == nullptr || !node->isLink()) {
        return node;
    }
    Node* owner = nullptr;
    // For a link without a parent, the walk starts at the root node itself and follows the root's
    // siblings.
    Node* start = node->parent_ != nullptr ? node->parent_->firstChild_ : getRoot();
    for (Node* walk = start; walk != nullptr && walk != node; walk = walk->nextSibling_) {
        // The owner is the last non-link before node that has a link right after it; for example,
        // in A, L1, B, L2, resolving L2 gives B and L1 gives A. owner stays null when no such node
        // comes first.
        if (!walk->isLink() && nextLink(walk) != nullptr) {
            owner = walk;
        }
    }
    return owner;
}

Node* Node::nextLink(Node* node)
{
    // Only the immediate next sibling is checked; calling again on the result walks the run of
    // links.
    if (node == nullptr || node->nextSibling_ == nullptr || !node->nextSibling_->isLink()) {
        return nullptr;
    }
    return node->nextSibling_;
}

Node* Node::findChildOfKind(Node* node, uint32_t kind)
{
    if (node == nullptr) {
        return nullptr;
    }
    for (Node* child = node->firstChild_; child != nullptr; child = child->nextSibling_) {
        // Links are matched too; kind() is whatever the node class returns, 0 for the base node.
        if (child->kind() == kind) {
            return child;
        }
    }
    return nullptr;
}

Node* Node::nextOfKind(Node* node)
{
    if (node == nullptr) {
        return nullptr;
    }
    const uint32_t wanted = node->kind();
    for (Node* next = node->nextSibling_; next != nullptr; next = next->nextSibling_) {
        if (next->kind() == wanted) {
            return next;
        }
    }
    return nullptr;
}

uint8_t Node::countOfKind(Node* node, uint32_t kind)
{
    // A count past 255 wraps, since the result is a uint8_t.
    uint8_t count = 0;
    if (node != nullptr) {
        for (Node* child = node->firstChild_; child != nullptr; child = child->nextSibling_) {
            if (child->kind() == kind) {
                ++count;
            }
        }
    }
    return count;
}

uint8_t Node::indexOf(Node* node, Node* child, bool sameKindOnly)
{
    if (node == nullptr || child == nullptr) {
        return 255;
    }
    uint8_t index = 0;
    // 255 doubles as "not found", so the walk stops there. With sameKindOnly, children X (kind 1),
    // Y (kind 2), Z (kind 1) give Z the index 1.
    for (Node* walk = node->firstChild_; walk != nullptr && index < 255; walk = walk->nextSibling_) {
        if (walk == child) {
            return index;
        }
        if (!sameKindOnly || walk->kind() == child->kind()) {
            ++index;
        }
    }
    return 255;
}

uint16_t Node::buildPath(Node* node, char* buffer, uint32_t size, Node* stop)
{
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    buffer[0] = '\0';
    // The buffer is already "" for every failing return below.
    if (node == nullptr || stop == nullptr) {
        return 0;
    }
    if (node == stop) {
        return static_cast<uint16_t>(appendBounded(buffer, size, 0, "/"));
    }
    // Collects node and its ancestors up to just below stop, deepest first. Reaching null (stop is
    // not an ancestor) or 32 levels returns 0.
    Node* chain[maxBuildDepth];
    uint32_t depth = 0;
    for (Node* walk = node; walk != stop; walk = walk->parent_) {
        if (walk == nullptr || depth == maxBuildDepth) {
            return 0;
        }
        chain[depth++] = walk;
    }
    uint32_t length = 0;
    // The chain unwinds from the top, so names come out from the root side down; for example, stop
    // R with C under B under R gives "/B/C".
    while (depth > 0) {
        length = appendBounded(buffer, size, length, "/");
        length = appendBounded(buffer, size, length, chain[--depth]->getName());
    }
    // appendBounded returns at most size - 1, so the clamp only matters for buffers above 65535
    // bytes.
    return static_cast<uint16_t>(length > UINT16_MAX ? UINT16_MAX : length);
}

Node* Node::findByPath(const char* path, uint16_t length)
{
    if (path == nullptr || length == 0 || path[0] != '/') {
        return nullptr;
    }
    // The search always starts at the root; "/" with length 1 returns the root itself.
    Node* current = getRoot();
    uint32_t position = 1;
    while (position < length && path[position] != '\0') {
        const uint32_t start = position;
        // Both '/' and '\' end an element; empty elements from doubled separators are skipped.
        while (position < length && path[position] != '\0' && path[position] != '/' &&
               path[position] != '\\') {
            ++position;
        }
        const uint32_t elementLength = position - start;
        if (elementLength > 0) {
            // Longer elements fail instead of being cut, since name holds maxPathElement
            // characters plus a terminator.
            if (elementLength > maxPathElement) {
                return nullptr;
            }
            char name[maxPathElement + 1];
            std::memcpy(name, path + start, elementLength);
            name[elementLength] = '\0';
            Node* found = current->findChild(name);
            // When current's own children lack the name, the children of each link following
            // current are searched in order.
            for (Node* link = nextLink(current); found == nullptr && link != nullptr; link = nextLink(link)) {
                found = link->findChild(name);
            }
            if (found == nullptr) {
                return nullptr;
            }
            current = found;
        }
        if (position < length && path[position] != '\0') {
            ++position; // the separator
        }
    }
    return current;
}

uint32_t Node::pathHash(Node* node, Node* stop)
{
    // A link starts at 1 instead of 0, so it hashes apart from its owner even though the names
    // come from the owner.
    uint32_t hash = node != nullptr && node->isLink() ? 1 : 0;
    Node* end = stop != nullptr ? stop : getRoot();
    uint32_t depth = 0;
    // Names are mixed from the node upward, stopping before end, so end's name never counts;
    // levels past 32 are ignored.
    for (Node* walk = resolve(node); walk != nullptr && walk != end && depth < maxBuildDepth;
         walk = walk->parent_, ++depth) {
        for (const char* c = walk->getName(); *c != '\0'; ++c) {
            hash = (hash * hashPrime) ^ static_cast<uint8_t>(*c);
        }
    }
    return hash;
}

Node* Node::findInSubtree(uint32_t hash, Node* node, Node* start)
{
    for (Node* walk = node; walk != nullptr; walk = walk->nextSibling_) {
        // The search is depth-first: a node is tested before its children, and its later siblings
        // after its whole subtree. The first match in that order wins on a hash collision.
        if (pathHash(walk, start) == hash) {
            return walk;
        }
        if (Node* found = findInSubtree(hash, walk->firstChild_, start)) {
            return found;
        }
    }
    return nullptr;
}

Node* Node::findByHash(uint32_t hash, Node* start)
{
    // start itself is never tested, only its descendants, each hashed relative to start.
    Node* from = start != nullptr ? start : getRoot();
    return findInSubtree(hash, from->firstChild_, from);
}

bool Node::appendToChain(Node* head, Node* node)
{
    if (head == nullptr || node == nullptr) {
        return false;
    }
    Node* last = head;
    // Walks chainNext_ from head; head counts as a member, so appending head itself returns false.
    for (Node* walk = head; walk != nullptr; walk = walk->chainNext_) {
        if (walk == node) {
            return false;
        }
        last = walk;
    }
    last->chainNext_ = node;
    return true;
}

const McuPropertyDescriptor* descriptorInTable(const McuPropertyDescriptor* const* table, uint16_t count,
                                               uint16_t index)
{
    // An index past count gives null, as descriptorAt promises past the end.
    return table != nullptr && index < count ? table[index] : nullptr;
}

const McuPropertyDescriptor* findInTable(const McuPropertyDescriptor* const* table, uint16_t count,
                                         const char* name)
{
    if (table == nullptr || name == nullptr) {
        return nullptr;
    }
    for (uint16_t i = 0; i < count; ++i) {
        // Each entry and its name are dereferenced, so every slot below count must hold a
        // descriptor with a name.
        if (std::strcmp(table[i]->name, name) == 0) {
            return table[i];
        }
    }
    return nullptr;
}

} // namespace Mcu
