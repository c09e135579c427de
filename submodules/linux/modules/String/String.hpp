#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

// The daemon's own growable byte string. The buffer always exists and holds capacity + 1
// bytes with a NUL at index length; the capacity is a whole multiple of the growth step.
// Copies are deep. Not locked: one thread at a time.
class String {
public:
    static constexpr size_t npos = SIZE_MAX;
    // Formatted results longer than this are cut.
    static constexpr size_t maxFormattedLength = 131071;

    String();
    // growthStep is the capacity granularity and must be at least 1.
    String(const char* text, uint16_t growthStep = 8);
    // Copies the text and the growth step; the capacity is recomputed from the length.
    String(const String& other);
    virtual ~String();

    // Both keep this string's growth step.
    String& operator=(const String& other);
    String& operator=(const char* text);

    // Uses the current text as the printf format; the arguments must match it.
    template <typename... Args> void format(Args... args)
    {
        // The format is this string's own text, never a literal: nothing to check here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
        formatFrom(text_, args...);
#pragma GCC diagnostic pop
    }
    static String fromFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

    // count npos appends the whole text; otherwise exactly count bytes are appended, zero
    // bytes standing in for any past the end of a shorter text.
    void append(const char* text, size_t count = npos);
    // Appending NUL changes nothing.
    void append(char c);
    String& operator+=(const char* text);
    String& operator+=(const String& other);

    // Keeps the buffer and its capacity.
    void clear();

    size_t length() const
    {
        return length_;
    }
    const char* c_str() const
    {
        return text_;
    }
    char* data()
    {
        return text_;
    }
    uint16_t getGrowthStep() const
    {
        return growthStep_;
    }
    size_t getCapacity() const
    {
        return capacity_;
    }

    // No bounds check: index must be at most length().
    char& operator[](size_t index)
    {
        return text_[index];
    }
    const char& operator[](size_t index) const
    {
        return text_[index];
    }

    // Byte-wise, as strcmp orders.
    bool operator==(const String& other) const;
    bool operator!=(const String& other) const;
    bool operator<(const String& other) const;
    // count 0 compares the whole texts; otherwise the first count bytes, and false when
    // this text is shorter than count.
    bool equals(const String& other, size_t count = 0) const;

    // npos when absent. findLast searches [start, length) and counts from the text start.
    size_t find(char c, size_t start = 0) const;
    size_t findLast(char c, size_t start = 0) const;
    // Up to count bytes from start (npos takes the rest); empty when start is past the end.
    String substring(size_t start, size_t count = npos) const;

private:
    String(const char* bytes, size_t length, uint16_t growthStep);

    size_t capacityFor(size_t length) const;
    // Replaces the text with length bytes in a new buffer sized by the capacity rule. The
    // old buffer is freed last, so bytes may point into it.
    void replace(const char* bytes, size_t length);
    // Appends count bytes: the first copied from bytes, the rest zero. bytes may point
    // into this string's own text.
    void appendBytes(const char* bytes, size_t copied, size_t count);
    void formatFrom(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void formatWith(const char* format, va_list args) __attribute__((format(printf, 2, 0)));

    char* text_;
    uint32_t length_;
    uint32_t capacity_;
    uint16_t growthStep_;
};
