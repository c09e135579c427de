#pragma once

#include <cstddef>
#include <string>

// Replaces the file at path by length bytes of data so that a reader sees either the old or
// the new content, never a mix: a temporary file in the same directory is written, synced and
// renamed over path, then the directory is synced. Empty on success, else what failed (the
// temporary file is removed then and path left as it was).
std::string replaceFileAtomically(const std::string& path, const void* data, size_t length);
