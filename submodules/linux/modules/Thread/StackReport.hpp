#pragma once

#include <cstddef>

// The head of a thread's stack dump:
//   "<name>\nStack usage: <used>/<size> (<percent>%)\nBacktrace:\n"
// formatted as printf's "%s\nStack usage: %ld/%ld (%2.1f%%)\nBacktrace:\n" would, with the
// percentage taken in single precision. Async-signal-safe (no stdio, locale or allocation),
// for the SIGUSR2 handler. A size of 0 shows the percentage as 0.0 (stack unknown).
// Writes at most bufferSize bytes including the NUL and returns the length written.
size_t formatStackReport(char* buffer, size_t bufferSize, const char* name, long used, long size);
