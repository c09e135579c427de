#pragma once

class Database;

// While it lives the settings database does not sync each write to the medium. For the room's
// load at boot only: it writes nothing but defaults and derived values (a first start adds a
// row for every port name and stored node), which the next start writes again when they are
// lost, and no other thread writes yet. Taking no lock, it leaves the lock order alone, which a
// transaction spanning the load would turn round (the database before nodes and properties).
class RelaxedSyncScope {
public:
    // Null: nothing happens.
    explicit RelaxedSyncScope(Database* database);
    ~RelaxedSyncScope();
    RelaxedSyncScope(const RelaxedSyncScope&) = delete;
    RelaxedSyncScope& operator=(const RelaxedSyncScope&) = delete;

private:
    Database* database_;
};
