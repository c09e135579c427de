#pragma once

class Database;

// Sets the crosspoint engine up at boot and builds the router room.
class CrosspointManagement {
public:
    // Not owned; becomes the process-wide settings database of the room code.
    explicit CrosspointManagement(Database* database);
    virtual ~CrosspointManagement();
    CrosspointManagement(const CrosspointManagement&) = delete;
    CrosspointManagement& operator=(const CrosspointManagement&) = delete;

    // Null while no management exists.
    static Database* getDatabase();
};
