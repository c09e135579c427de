#pragma once

#include "String/String.hpp"

// The key of a QX3 SET request, "/A/B.C" for 'SET /A/B.C=1': the text from the first '/' up to
// the first '='. Empty unless the text has at least 5 characters, begins with "SET", holds a
// '/' and a '.', and its first '=' comes after its first '/'; so a request with a signature
// prefix has an empty key. Property-change notifications carry keys of the same form.
String qx3RequestKey(const char* text);
