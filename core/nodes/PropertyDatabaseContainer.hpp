#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

#include "nodes/Property.hpp"
#include "nodes/PropertyString.hpp"
#include "nodes/Qx3ErrorCode.hpp"

class Log;
class PropertyDatabaseModel;

// What a stored setting offers beside its kind.
class PropertyLoadSaveInteface {
public:
    virtual ~PropertyLoadSaveInteface() = default;
    // 0 or the kind's result: a stored value was set; 2 nothing stored; 10 no key or a
    // database error.
    virtual Qx3ErrorCode load() = 0;
    virtual Qx3ErrorCode save() = 0;
    // Removes the stored row; the value stays.
    virtual Qx3ErrorCode erase() = 0;
};

// The non-template half of PropertyDatabaseContainer.
namespace PropertyPersistence {

// The log of failed saves: the core log, fetched on first use, unless one was installed
// (tests install their own, so that nothing reaches the host's syslog).
void setLog(Log* log);
Log* log();

// Resolves nodeId from the owner's path through the global model, which it returns; null
// while there is no model or owner, or no row could be found or made (the next operation
// asks again).
PropertyDatabaseModel* resolveNodeId(Property& property, std::atomic<int32_t>& nodeId);
// Inside a PropertySaveBatch a node without a row reads as nothing stored, and no row is made.
Qx3ErrorCode load(Property& property, std::atomic<int32_t>& nodeId);
// saves is the property's save counter, which stood at generation when text was taken; inside
// a PropertySaveBatch the row waits for the batch's commit.
Qx3ErrorCode saveText(Property& property, std::atomic<int32_t>& nodeId, const std::atomic<uint32_t>& saves,
                      uint32_t generation, const char* text);
Qx3ErrorCode erase(Property& property, std::atomic<int32_t>& nodeId);
void logSaveFailure(Property& property, int32_t nodeId, Qx3ErrorCode result);

} // namespace PropertyPersistence

// Any property kind T whose value survives a restart: every change saves its text form under
// (owner's path, property name) in the settings database, one synchronous write on the
// changing thread. The key is resolved on first use and then kept, so a property moved to
// another node keeps writing under its first owner's row. A secret is stored as its real
// value, not the asterisks of its text form; it is still never logged.
template <typename T> class PropertyDatabaseContainer : public T, public PropertyLoadSaveInteface {
public:
    // T's constructor arguments; no database access here.
    template <typename... Args>
    explicit PropertyDatabaseContainer(Args&&... arguments) : T(std::forward<Args>(arguments)...)
    {
    }

    // Saves first (a failure is logged, the value stays changed), then reports the change.
    void notify() override
    {
        const Qx3ErrorCode result = save();
        if (result != Qx3Error::success) {
            PropertyPersistence::logSaveFailure(*this, nodeId_.load(), result);
        }
        T::notify();
    }

    // The stored text goes through the kind's setFromString (buffer size as length), whose
    // setter notifies and so saves the canonical text again.
    Qx3ErrorCode load() override { return PropertyPersistence::load(*this, nodeId_); }

    Qx3ErrorCode save() override
    {
        char text[Property::textBufferSize] = {};
        if constexpr (std::is_base_of_v<PropertySecretText, T>) {
            std::string value;
            this->getValue(value);
            copyBounded(text, sizeof text, value.c_str());
        } else {
            const Qx3ErrorCode printed = this->toString(text, sizeof text);
            if (printed != Qx3Error::success) {
                return printed;
            }
        }
        const uint32_t generation = ++saves_;
        return PropertyPersistence::saveText(*this, nodeId_, saves_, generation, text);
    }

    Qx3ErrorCode erase() override { return PropertyPersistence::erase(*this, nodeId_); }

    // 0 until resolved.
    int32_t getNodeId() const { return nodeId_.load(); }
    // Resolves the key again on the next use: the settings file was replaced by a new one.
    void forgetNodeId() { nodeId_ = 0; }

private:
    std::atomic<int32_t> nodeId_{0};
    // Counts the saves, so that a batched row knows whether a later save overtook it.
    std::atomic<uint32_t> saves_{0};
};
