#pragma once

#include <cstdint>

#include "String/String.hpp"

// Readers of the lines another QX3 server sends (answers and notifications), for the QX3 client
// side. Each takes one line as received, with or without its line end; a null line reads as
// empty. Re-entrant.

// 1 "CHG ", 2 "NEW ", 3 "DEL " (lines of at least 7 characters), else 0.
int qx3NotificationKind(const char* line);
// A property line: the fifth character is 'p' ("NEW pw ...") or the line holds a '.'.
bool qx3IsPropertyLine(const char* line);
// From the first '/' to before the first '.' (or to the end without one); empty when there is
// no '/' or the '.' comes first.
String qx3LineNodePath(const char* line);
// By the first character: 'n' 1, 'p' 2, 'm' 3, else 0.
int qx3LineKind(const char* line);
// From after the first '.' to before the first '=' (or to the end); empty without '.' or when
// the '=' comes first.
String qx3LinePropertyName(const char* line);
// After the first '=', without one final LF and then one final CR; empty unless at least two
// characters follow from the '=' on.
String qx3LineValue(const char* line);
// 0 for a "pw " line, 1 for a "pr " line, else fallback.
int qx3LineIsReadOnly(const char* line, int fallback);
// 1 for a "pv " line, else fallback.
int qx3LineIsVirtual(const char* line, int fallback);
// From after the first ':' (past the second character) to before the next '=' or the end.
String qx3LineMethodName(const char* line);
// Everything after the first '='.
String qx3LineAfterEquals(const char* line);
// 0 unless the line is an error line ("xE ", five characters or more); then its three-digit
// code after " %E", or 10 when that is missing.
uint32_t qx3LineErrorCode(const char* line);
// After the first space from the fourth character on; empty when there is none.
String qx3LineTextAfterWord(const char* line);
