#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "String/String.hpp"

class Qx3Node;

// An ordered list of owned texts: node paths, child and method names, method arguments.
// Texts keep their address until they are removed, so pointers from at() stay valid while
// other elements are added. Not locked: one thread at a time.
class StringList {
public:
    // Path texts are built in buffers of this size, so they hold at most 255 characters.
    static constexpr uint32_t pathBufferSize = 256;

    StringList() = default;
    StringList(const char* text, char separator);
    StringList(const StringList& other);
    StringList& operator=(const StringList& other);
    ~StringList() = default;

    // One element per piece: k separators give k + 1 elements, empty pieces included.
    void split(const char* text, char separator);
    void clear();
    void assign(const StringList& other);
    bool equals(const StringList& other) const;
    uint32_t count() const { return static_cast<uint32_t>(texts_.size()); }
    // Null when index is count or more.
    const char* at(uint32_t index) const;

    void append(const char* text);
    // Returns the stored copy.
    const char* prepend(const char* text);
    void appendAll(const StringList& other);
    // Copies other's elements [from, from + n) to the front, in their order; nothing when
    // other is too short.
    void prependRange(const StringList& other, uint32_t from, uint32_t n);
    bool contains(const char* text) const;

    void removeFirst();
    void removeLast();
    // Nothing at all when the list has fewer than n elements.
    void removeFirstN(uint32_t n);
    void removeLastN(uint32_t n);

    bool isPrefixOf(const StringList& other) const;
    // The element must exist.
    bool isEmptyAt(uint32_t index) const;

    // Elements [from, to) joined by '/', always terminated within size bytes (size > 0) unless
    // from > to, which leaves the buffer untouched. An element that does not fit, with its
    // terminator, ends the join; when an element and its '/' fill the buffer exactly, its last
    // character gives way to the terminator.
    void joinRange(uint32_t from, uint32_t to, char* buffer, uint32_t size) const;
    void joinFrom(uint32_t from, char* buffer, uint32_t size) const;
    void joinHead(uint32_t n, char* buffer, uint32_t size) const;
    void joinAll(char* buffer, uint32_t size) const;

    // The same joins in a pathBufferSize buffer; from above to gives the empty text.
    String rangeToPathString(uint32_t from, uint32_t to) const;
    String tailToPathString(uint32_t from) const;
    String headToPathString(uint32_t n) const;
    String toPathString() const;

private:
    std::vector<std::unique_ptr<char[]>> texts_;
};

// A child-name listing.
class NameList : public StringList {
public:
    NameList() = default;
    void add(const char* name) { append(name); }
    void add(Qx3Node* node);
};

// The arguments of one method call.
class ArgumentList : public StringList {
public:
    ArgumentList() = default;
    // Split on ','.
    explicit ArgumentList(const char* text) : StringList(text, ',') {}
};
