#include "Thread/StackReport.hpp"

#include <cmath>

namespace {

// Appends to a fixed buffer, dropping what does not fit; always leaves room for the NUL.
class BoundedWriter {
public:
    BoundedWriter(char* buffer, size_t size) : at_(buffer), end_(size > 0 ? buffer + size - 1 : buffer) {}

    void put(char c)
    {
        if (at_ < end_) {
            *at_++ = c;
        }
    }

    void text(const char* s)
    {
        while (*s != '\0') {
            put(*s++);
        }
    }

    void unsignedNumber(unsigned long long value)
    {
        char digits[24];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10u);
            value /= 10u;
        } while (value != 0);
        while (count > 0) {
            put(digits[--count]);
        }
    }

    void signedNumber(long value)
    {
        if (value < 0) {
            put('-');
            // Negate in unsigned arithmetic so that LONG_MIN survives.
            unsignedNumber(0ull - static_cast<unsigned long long>(value));
        } else {
            unsignedNumber(static_cast<unsigned long long>(value));
        }
    }

    // "%2.1f" of a finite value: printf rounds the exact binary value to nearest, ties to
    // even; the width of 2 never pads since the text is at least 3 characters.
    void fixedOneDecimal(float value)
    {
        if (std::signbit(value)) {
            put('-');
            value = -value;
        }
        // A float times ten is exact in a double (24 + 4 bits), so the tie test is exact.
        double tenths = static_cast<double>(value) * 10.0;
        if (tenths > 1e17) {
            tenths = 1e17; // beyond any stack; keeps the conversion defined
        }
        unsigned long long whole = static_cast<unsigned long long>(tenths);
        const double fraction = tenths - static_cast<double>(whole);
        if (fraction > 0.5 || (fraction == 0.5 && (whole & 1u) != 0)) {
            ++whole;
        }
        unsignedNumber(whole / 10u);
        put('.');
        put(static_cast<char>('0' + whole % 10u));
    }

    size_t finish(char* buffer)
    {
        *at_ = '\0';
        return static_cast<size_t>(at_ - buffer);
    }

private:
    char* at_;
    char* end_;
};

} // namespace

size_t formatStackReport(char* buffer, size_t bufferSize, const char* name, long used, long size)
{
    if (bufferSize == 0) {
        return 0;
    }
    BoundedWriter out(buffer, bufferSize);
    out.text(name != nullptr ? name : "");
    out.text("\nStack usage: ");
    out.signedNumber(used);
    out.put('/');
    out.signedNumber(size);
    out.text(" (");
    const float percent = size > 0 ? static_cast<float>(used) / static_cast<float>(size) * 100.0f : 0.0f;
    out.fixedOneDecimal(percent);
    out.text("%)\nBacktrace:\n");
    return out.finish(buffer);
}
