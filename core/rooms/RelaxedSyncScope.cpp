/*
 * Switches the settings database's per-write sync off for the object's lifetime and back to full
 * when it ends.
 */
#include "rooms/RelaxedSyncScope.hpp"

#include "crosspoint/CrosspointLog.hpp"
#include "nodes/Database.hpp"

RelaxedSyncScope::RelaxedSyncScope(Database* database) : database_(database)
{
    if (database_ != nullptr && database_->exec("PRAGMA synchronous=OFF;", nullptr, nullptr, nullptr) != 0) {
        // When the switch fails the database is forgotten, so the destructor leaves the setting
        // alone.
        database_ = nullptr;
    }
}

RelaxedSyncScope::~RelaxedSyncScope()
{
    if (database_ != nullptr && database_->exec("PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr) != 0) {
        crosspointLog(4, 0, "Failed to make the settings database sync every write again");
    }
}
