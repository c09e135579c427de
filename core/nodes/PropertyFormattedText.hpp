#pragma once

#include <regex.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "Lock/Lock.hpp"
#include "Lock/ScopedLock.hpp"
#include "nodes/Property.hpp"

// Something that decides whether a text may become a value.
class ValidableInterface {
public:
    ValidableInterface() = default;
    virtual ~ValidableInterface();
    ValidableInterface(const ValidableInterface&) = delete;
    ValidableInterface& operator=(const ValidableInterface&) = delete;

    virtual bool validate(const char* text, uint32_t length) = 0;

    // Whether text matches the POSIX extended expression. The compiled expression is kept
    // and reused while the same pattern is asked for. A pattern that fails to compile gives
    // false and is tried again on the next call.
    bool matchesRegex(const char* text, const char* pattern);

private:
    Mutex regexLock_;
    bool compiled_ = false;
    std::string pattern_;
    regex_t regex_{};
};

// A short text built from a printf-style format given by the program (never by a client) and
// checked by the subclass's validate before a SET stores it. Values hold at most capacity - 1
// characters; longer ones are cut.
class PropertyFormattedText : public Property, public ValidableInterface {
public:
    static constexpr uint32_t defaultCapacity = 64;

    PropertyFormattedText(const char* name, const char* format);

    // Prints the arguments with the stored format; notifies when the text changed.
    template <typename... Args> void setFormatted(Args... args)
    {
        std::unique_ptr<char[]> text;
        {
            ScopedLock guard(lock_);
            text.reset(new char[capacity_]());
            // The format is the program's own constant, given to the constructor.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
            std::snprintf(text.get(), capacity_, format_.c_str(), args...);
#pragma GCC diagnostic pop
            storeIfChanged(text.get());
        }
    }

    // Reads the value back with the format; the number of fields converted.
    template <typename... Pointers> int scanFormatted(Pointers... pointers)
    {
        ScopedLock guard(lock_);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
        return std::sscanf(value_.get(), format_.c_str(), pointers...);
#pragma GCC diagnostic pop
    }

    // A new buffer of size bytes keeping the first size - 1 characters; no notification.
    void setCapacity(uint32_t size);

    // Equal text: 0 at once. Otherwise validate; refused: 4.
    Qx3ErrorCode setFromString(const char* text, uint32_t length) override;
    Qx3ErrorCode toString(char* buffer, uint32_t size) override;
    bool isText() override;

private:
    // Under lock_: stores text cut to the capacity and notifies when it differs.
    void storeIfChanged(const char* text);

    std::unique_ptr<char[]> value_; // guarded by lock_
    std::string format_;
    uint32_t capacity_ = defaultCapacity;
};
