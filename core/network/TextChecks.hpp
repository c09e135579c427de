#pragma once

#include <string>

// Whether text holds a CR, an LF or a NUL: a value that would end its line early, in a file
// line or on a program's standard input.
inline bool hasLineBreakOrNul(const std::string& text)
{
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}
