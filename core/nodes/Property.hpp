#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "Lock/Lock.hpp"
#include "nodes/Qx3ErrorCode.hpp"

class Qx3Node;

// One value of the device tree. The protocols see it only as text (setFromString, toString);
// code reads and writes it through each kind's typed getValue and setValue. Every change runs
// notify with the property's lock held: the owner node first, then every listener.
//
// Text convention: setFromString's length is the number of characters the caller vouches for
// (most kinds read to the NUL instead); toString's size is the caller's buffer size including
// the terminator, and no kind writes past it. Protocol and database buffers hold 2048 bytes.
class Property : public std::enable_shared_from_this<Property> {
public:
    // Size of the text buffers of the protocols and the settings store.
    static constexpr uint32_t textBufferSize = 2048;

    explicit Property(const char* name);
    virtual ~Property();
    Property(const Property&) = delete;
    Property& operator=(const Property&) = delete;

    const char* getName() const { return name_.get(); }
    Qx3Node* getOwner() const { return owner_.load(); }
    // Refuses protocol SETs (code 7); code can still call setValue.
    void setReadOnly(bool readOnly) { readOnly_ = readOnly; }
    // The text is not copied: descriptions are string constants of the program.
    void setDescription(const char* text) { description_ = text; }

    // Null when the node drops the property.
    virtual void setOwner(Qx3Node* owner);
    // Listeners are not owned and may stand in the list more than once; a listener removes
    // itself before it dies.
    virtual void addListener(Property* listener);
    // Removes every entry of that listener.
    virtual void removeListener(Property* listener);
    virtual bool isReadOnly();
    virtual bool isVirtual();
    // "" when none is set.
    virtual const char* getDescription();
    // Reports a change: the owner's onPropertyChanged, then every listener's notify in order.
    virtual void notify();
    // The owner node's first subscriber arrived, or its last one left.
    virtual void onSubscribed();
    virtual void onUnsubscribed();
    virtual Qx3ErrorCode setFromString(const char* text, uint32_t length) = 0;
    virtual Qx3ErrorCode toString(char* buffer, uint32_t size) = 0;
    // The value is free text (the QX3 server filters it to printable characters).
    virtual bool isText();

    // Clears the owner only while it still is expected; a node that dies before a property
    // it shared calls this, so the property never reports to a destroyed node.
    void releaseOwner(Qx3Node* expected);

protected:
    RecursiveMutex lock_;

private:
    std::atomic<Qx3Node*> owner_{nullptr};
    std::unique_ptr<char[]> name_;
    std::atomic<bool> readOnly_{false};
    std::atomic<const char*> description_{nullptr};
    std::vector<Property*> listeners_; // guarded by lock_
};

// Copies text into buffer cut to size - 1 characters and terminated; false when it was cut
// (or size is 0, when nothing is written).
bool copyBounded(char* buffer, uint32_t size, const char* text);
