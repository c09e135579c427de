#pragma once

#include <cstdint>

#include "nodes/StringList.hpp"

class Qx3Node;

// A path split on '/': "/A/B" is (empty, A, B), element 0 standing for the root, whose name
// is empty; "/" is two empty elements. The cursor marks the element of the node being visited
// during a walk down the tree; every walk hands the path back with the cursor at 0.
class NodePath : public StringList {
public:
    NodePath() = default;
    explicit NodePath(const char* text) : StringList(text, '/') {}
    NodePath(const NodePath& other) = default;
    NodePath& operator=(const NodePath& other) = default;

    // Clear, split on separator, cursor 0.
    void parse(const char* text, char separator);
    // The cursors are not compared.
    bool equals(const NodePath& other) const { return StringList::equals(other); }
    // Cursor 0, then the node's name in front as one element (not split).
    void prependNodeName(Qx3Node* node);

    void resetCursor() { cursor_ = 0; }
    uint32_t getCursor() const { return cursor_; }
    // Moves one element on unless the cursor is on the last one; returns the count.
    uint32_t next();
    // Moves n elements on when that is still an element; returns the count.
    uint32_t advance(uint32_t n);
    bool isAtLast() const;
    // Exactly "/": two empty elements.
    bool isRoot() const;
    // Null when the cursor is past the end.
    const char* current() const { return at(cursor_); }

    // From the cursor to the end, joined by '/'.
    void joinRest(char* buffer, uint32_t size) const;
    String restToPathString() const;
    NodePath rest() const;

    // Same element count, and at every index the texts are equal or one of them is "*".
    bool matches(const NodePath& other) const;

private:
    uint32_t cursor_ = 0;
};
