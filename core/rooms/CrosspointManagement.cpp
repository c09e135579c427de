#include "rooms/CrosspointManagement.hpp"

#include <atomic>

namespace {

std::atomic<Database*> settingsDatabase{nullptr};

} // namespace

CrosspointManagement::CrosspointManagement(Database* database)
{
    settingsDatabase.store(database);
}

CrosspointManagement::~CrosspointManagement()
{
    settingsDatabase.store(nullptr);
}

Database* CrosspointManagement::getDatabase()
{
    return settingsDatabase.load();
}
