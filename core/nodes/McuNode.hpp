#pragma once

#include <cstdint>

// One property or method of a board-side node; the tables are constant data of each node class.
struct McuPropertyDescriptor {
    static constexpr uint32_t typeText = 1;
    static constexpr uint32_t typeInteger = 2;
    static constexpr uint32_t typeFloat = 3;
    static constexpr uint32_t typeBinary = 5;
    static constexpr uint32_t typeBool = 6;
    static constexpr uint32_t typeMethod = 7;

    static constexpr uint32_t accessReadWrite = 1;
    static constexpr uint32_t accessReadOnly = 2;
    static constexpr uint32_t accessMethod = 3;

    uint32_t type;
    uint32_t access;
    const char* name;
    const char* description; // help text in the QX3 pattern: "[text] Name of the product"
};

namespace Mcu {

// A small allocation-free node: a name, a description and a fixed descriptor table, its values
// read and written by name through get and set. No lock: a node class whose values change on
// another thread guards them itself.
//
// Value memory exchanged by get and set, by descriptor type; size is always the bytes the
// caller's memory holds, and a node never writes past it:
//   text     a NUL-terminated text
//   integer  int32_t
//   float    float
//   binary   a 16-bit length (low byte first) followed by that many bytes
//   bool     uint8_t 0 or 1
//   method   a text area holding the argument on entry and the answer on return
//
// The tree operations (children, links, paths, hashes) complete the model; the daemon's own
// nodes all stand alone.
class Node {
public:
    // Longest path element findByPath compares.
    static constexpr uint32_t maxPathElement = 18;
    // Value areas of binary values and methods.
    static constexpr uint32_t valueAreaSize = 4096;
    // Most bytes a binary value carries in its area.
    static constexpr uint32_t maxBinaryLength = valueAreaSize - 2;

    Node() = default;
    // Deletes every node of the child list.
    virtual ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // "" for the root, "UNDEFINED" for a node class that does not name itself.
    virtual const char* getName();
    // "" when none.
    virtual const char* getDescription();
    // The first child of that name that is not a link.
    virtual Node* findChild(const char* name);
    virtual Node* firstChild();
    virtual uint32_t kind();
    // Null past the end.
    virtual const McuPropertyDescriptor* descriptorAt(uint16_t index);
    virtual const McuPropertyDescriptor* findDescriptor(const char* name);
    virtual uint16_t descriptorCount();
    // 0 and the value written into value (size bytes), or a node result code; 2 for a name the
    // node does not have.
    virtual int32_t get(const char* name, void* value, uint32_t size);
    // 2 when refusing by descriptor, for an access other than read-write and for methods;
    // otherwise get.
    virtual int32_t getByDescriptor(const McuPropertyDescriptor* descriptor, void* value, uint32_t size);
    // 0 and the value taken (or the method run), or a node result code.
    virtual int32_t set(const char* name, void* value, uint32_t size);

    void setDescription(const char* description) { description_ = description; }
    void setRefuseByDescriptor(bool refuse);
    bool isLink() const { return (flags_ & flagLink) != 0; }
    Node* getParent() const { return parent_; }
    Node* getNextSibling() const { return nextSibling_; }
    Node* getChainNext() const { return chainNext_; }

    // The process-wide root (a plain node named ""), made on first use, never destroyed.
    static Node* getRoot();
    static void setRoot(Node* root);
    // The node's name (for a link, the node it belongs to); "WAT" for null.
    static const char* nameOf(Node* node);

    // Change reports to the translator node presenting node (see NodeEventListener).
    static void reportChanged(Node* node, const McuPropertyDescriptor* descriptor, uint32_t argument);
    static void reportChangedByName(Node* node, const char* name, uint32_t argument);
    // Every descriptor except methods.
    static void reportAllChanged(Node* node, uint32_t argument);
    static void reportChangedByIndex(Node* node, uint16_t index, uint32_t argument);

    // Whether child now stands at the end of parent's list (with the links right after it).
    // Refused when child is null or has a parent, or parent has more than 15 ancestors. A
    // child whose name is already listed keeps the parent pointer but is not listed.
    static bool addChild(Node* parent, Node* child);
    // Puts link right after node, with node's parent and the link flag, unless it is already
    // among the links following node.
    static void insertLink(Node* node, Node* link);
    static Node* resolve(Node* node);
    static Node* nextLink(Node* node);
    static Node* findChildOfKind(Node* node, uint32_t kind);
    static Node* nextOfKind(Node* node);
    static uint8_t countOfKind(Node* node, uint32_t kind);
    // 255 when child is null or not a child of node.
    static uint8_t indexOf(Node* node, Node* child, bool sameKindOnly);
    // "/" and each name from just below stop down to node, cut to size - 1 characters; "/"
    // when node is stop; 0 (and "") when stop is not an ancestor of node. The length written.
    static uint16_t buildPath(Node* node, char* buffer, uint32_t size, Node* stop);
    // Elements separated by '/' or '\' within length, each at most maxPathElement characters.
    static Node* findByPath(const char* path, uint16_t length);
    static uint32_t pathHash(Node* node, Node* stop);
    static Node* findByHash(uint32_t hash, Node* start);
    // False when node is already in the chain.
    static bool appendToChain(Node* head, Node* node);

private:
    static constexpr uint8_t flagRefuseByDescriptor = 1;
    static constexpr uint8_t flagLink = 2;

    static uint32_t ancestorCount(Node* node);
    static Node* findInSubtree(uint32_t hash, Node* node, Node* start);

    const char* description_ = nullptr;
    Node* firstChild_ = nullptr;
    Node* nextSibling_ = nullptr;
    Node* parent_ = nullptr;
    Node* chainNext_ = nullptr;
    uint8_t flags_ = 0;
};

// A node class's descriptor table: the index-th entry below count, and the first entry of the
// name among them (case-sensitive).
const McuPropertyDescriptor* descriptorInTable(const McuPropertyDescriptor* const* table, uint16_t count,
                                               uint16_t index);
const McuPropertyDescriptor* findInTable(const McuPropertyDescriptor* const* table, uint16_t count,
                                         const char* name);

} // namespace Mcu
