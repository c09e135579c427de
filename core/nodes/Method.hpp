#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "String/TextRoutines.hpp"
#include "nodes/Qx3ErrorCode.hpp"
#include "nodes/StringList.hpp"

class Qx3Node;

// A named operation of a node that clients run with CALL. It gets exactly
// getParameterCount() text arguments (the node checks the count first) and writes its answer
// text into result, which holds resultSize bytes.
class Method : public std::enable_shared_from_this<Method> {
public:
    explicit Method(const char* name);
    virtual ~Method();
    Method(const Method&) = delete;
    Method& operator=(const Method&) = delete;

    // Set by the node that adds the method, cleared when it is removed.
    void setOwner(Qx3Node* owner) { owner_ = owner; }
    Qx3Node* getOwner() const { return owner_.load(); }
    // Clears the owner only while it still is expected.
    void releaseOwner(Qx3Node* expected) { owner_.compare_exchange_strong(expected, nullptr); }

    virtual const char* getName();
    virtual uint32_t getParameterCount() = 0;
    virtual const char* getDescription() = 0;
    virtual Qx3ErrorCode execute(ArgumentList& arguments, char* result, uint32_t resultSize) = 0;

private:
    std::atomic<Qx3Node*> owner_{nullptr};
    std::unique_ptr<char[]> name_;
};

// Binds a member function of a node (or any object) as a method. Not owning the object.
template <typename T> class ObjectMethod : public Method {
public:
    using Function = Qx3ErrorCode (T::*)(ArgumentList& arguments, char* result, uint32_t resultSize);

    ObjectMethod(const char* name, T* object, Function function, uint32_t parameterCount)
        : Method(name), object_(object), function_(function), parameterCount_(parameterCount)
    {
    }

    // The help text: "[<arguments>] Sentence."; copied.
    void setDescription(const char* text)
    {
        description_.reset(text != nullptr ? duplicateString(text) : nullptr);
    }

    uint32_t getParameterCount() override { return parameterCount_; }
    const char* getDescription() override { return description_ ? description_.get() : ""; }
    Qx3ErrorCode execute(ArgumentList& arguments, char* result, uint32_t resultSize) override
    {
        return (object_->*function_)(arguments, result, resultSize);
    }

private:
    T* object_;
    Function function_;
    uint32_t parameterCount_;
    std::unique_ptr<char[]> description_;
};

// Another method under a second name; the target is not owned.
class SymlinkMethod : public Method {
public:
    SymlinkMethod(const char* name, Method* target) : Method(name), target_(target) {}

    uint32_t getParameterCount() override { return target_->getParameterCount(); }
    const char* getDescription() override { return target_->getDescription(); }
    Qx3ErrorCode execute(ArgumentList& arguments, char* result, uint32_t resultSize) override
    {
        return target_->execute(arguments, result, resultSize);
    }

private:
    Method* target_;
};

// Fills arguments from a CALL's argument text for the method's parameter count: none takes
// only the empty text; one takes the whole text; more split at ',' and need exactly that many
// pieces (empty text or a trailing ',' refused). Pieces are not trimmed. 0, or 5 on a mismatch.
Qx3ErrorCode splitMethodArguments(Method& method, const char* text, ArgumentList& arguments);
