#pragma once

#include <cstdint>
#include <map>

#include "Lock/Lock.hpp"
#include "protocols/dispatch/ProtocolType.hpp"

// The local ports of the TCP protocols, in the order the settings give them.
struct ProtocolPortTable {
    uint16_t qx2Port = 10001;
    uint16_t qx3Port = 6107;
    uint16_t sisPort = 23;
    uint16_t debugPort = 6666; // never changes
};

// Which protocol a listening port serves: the port table and the process-wide map from a
// local port to a protocol type. The PROTOCOL settings fill both before any listener opens and
// change single entries when a server restarts; the acceptors read them on the server thread.
class ProtocolPortMap {
public:
    static ProtocolPortMap& getInstance();

    ProtocolPortTable getPortTable();
    void setPortTable(const ProtocolPortTable& table);

    // The type whose table entry is port, compared in the order QX3, QX2, SIS-compatible,
    // debug; None when no entry is.
    ProtocolType protocolByTable(uint16_t port);

    // Adds port -> type unless port is mapped already (the existing entry stays): true when
    // added.
    bool insert(uint16_t port, ProtocolType type);
    // Adds or replaces the entry of port.
    void replace(uint16_t port, ProtocolType type);
    void erase(uint16_t port);
    void clear();
    // The mapped type, or None when port is not mapped.
    ProtocolType find(uint16_t port);
    // The map built anew from the four table entries (QX2, QX3, SIS-compatible, debug).
    void rebuildFromTable();

private:
    ProtocolPortMap() = default;

    Mutex lock_;
    ProtocolPortTable table_;                    // guarded by lock_
    std::map<uint16_t, ProtocolType> protocols_; // guarded by lock_
};
