/*
 * Holds a method's copied name and turns a CALL's argument text into an ArgumentList by the
 * method's parameter count. Every refusal in splitMethodArguments returns before the first append,
 * so a failed split leaves the list untouched.
 */
#include "nodes/Method.hpp"

#include <cstring>
#include <vector>

#include "String/String.hpp"

// A null name is copied as the empty name.
Method::Method(const char* name) : name_(duplicateString(name != nullptr ? name : ""))
{
}

Method::~Method() = default;

const char* Method::getName()
{
    return name_.get();
}

Qx3ErrorCode splitMethodArguments(Method& method, const char* text, ArgumentList& arguments)
{
    if (text == nullptr) {
        text = "";
    }
    const uint32_t n = method.getParameterCount();
    if (n == 0) {
        return text[0] == '\0' ? Qx3Error::success : Qx3Error::illegalParameterCount;
    }
    if (n == 1) {
        // One parameter takes the whole text as it stands, commas included, even when it is empty.
        arguments.append(text);
        return Qx3Error::success;
    }
    const size_t length = std::strlen(text);
    if (length == 0 || text[length - 1] == ',') {
        return Qx3Error::illegalParameterCount;
    }
    // splitString: an empty piece ends the splitting and the rest, comma first, is the last
    // piece, so "a,,b" gives "a" and ",b".
    String input(text);
    const std::vector<String> pieces = splitString(input, ',', false);
    // For three parameters, "a,b" gives two pieces and is refused.
    if (pieces.size() != n) {
        return Qx3Error::illegalParameterCount;
    }
    for (const String& piece : pieces) {
        arguments.append(piece.c_str());
    }
    return Qx3Error::success;
}
