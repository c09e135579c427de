/*
 * Adds cursor handling to the elements of StringList. parse and prependNodeName put the cursor
 * back at 0, next and advance only move it forward and never past the last element, and the rest
 * functions take the elements from the cursor on.
 */
#include "nodes/NodePath.hpp"

#include <cstring>

#include "nodes/Qx3Node.hpp"

void NodePath::parse(const char* text, char separator)
{
    clear();
    split(text, separator);
    cursor_ = 0;
}

void NodePath::prependNodeName(Qx3Node* node)
{
    cursor_ = 0;
    prepend(node->getName());
}

uint32_t NodePath::next()
{
    // With three elements and the cursor on 2, the cursor stays on 2; the count, not the cursor,
    // is returned.
    if (cursor_ + 1 < count()) {
        ++cursor_;
    }
    return count();
}

uint32_t NodePath::advance(uint32_t n)
{
    // Widened so that a huge n cannot wrap the sum.
    if (static_cast<uint64_t>(cursor_) + n < count()) {
        cursor_ += n;
    }
    return count();
}

bool NodePath::isAtLast() const
{
    return count() > 0 && cursor_ == count() - 1;
}

bool NodePath::isRoot() const
{
    return count() == 2 && isEmptyAt(0) && isEmptyAt(1);
}

void NodePath::joinRest(char* buffer, uint32_t size) const
{
    joinRange(cursor_, count(), buffer, size);
}

String NodePath::restToPathString() const
{
    return rangeToPathString(cursor_, count());
}

NodePath NodePath::rest() const
{
    return NodePath(restToPathString().c_str());
}

bool NodePath::matches(const NodePath& other) const
{
    if (count() != other.count()) {
        return false;
    }
    for (uint32_t i = 0; i < count(); ++i) {
        const char* mine = at(i);
        const char* theirs = other.at(i);
        if (std::strcmp(mine, "*") != 0 && std::strcmp(theirs, "*") != 0 && std::strcmp(mine, theirs) != 0) {
            return false;
        }
    }
    return true;
}
