#pragma once

#include <string>

#include "Lock/Lock.hpp"

// A secret of the system that the daemon uses but no client may read or set: a factory
// password it restores, a placeholder it writes into a configuration file. Kept as one row of
// the settings database under a node path and a name, with the program's text as the default
// while no row exists. Read once at the owner's init; never a protocol property, never logged.
class StoredSecret {
public:
    // nodePath: the owner's path ("/MANAGEMENT/NETWORK/SECURITY"); name: the row's name.
    StoredSecret(const char* nodePath, const char* name, const char* defaultText);
    ~StoredSecret();
    StoredSecret(const StoredSecret&) = delete;
    StoredSecret& operator=(const StoredSecret&) = delete;

    // Reads the row through the global settings model: 0 a row was read, 2 none stored (the
    // default applies), 10 no settings store or a database error (the default applies).
    int load();
    // The loaded text, or the default before load and when nothing is stored.
    std::string value();

private:
    const char* nodePath_;
    const char* name_;
    const char* defaultText_;
    Mutex mutex_;
    std::string value_; // guarded by mutex_
};
