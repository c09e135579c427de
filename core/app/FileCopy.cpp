#include "app/FileCopy.hpp"

#include <unistd.h>

#include <cstdint>

#include "FileDescriptor/RegularFile.hpp"
#include "FileDescriptor/WholeFile.hpp"

bool copyFileSynced(const std::string& from, const std::string& to)
{
    // A database has no bound of its own, but like every file read it must be a regular one: a
    // FIFO is never waited on.
    const int source = openRegularHostFile(from.c_str(), SIZE_MAX);
    if (source < 0) {
        return false;
    }
    // Nor is a FIFO at the target, and a device there is never written into: the copy is made as
    // every whole-file write is, never through an open of the target.
    const bool copied = copyIntoWholeHostFile(source, to.c_str(), 0644) == 0;
    // Every byte is in the copy: a failed close of a descriptor only read from loses nothing.
    (void)close(source);
    return copied;
}
