/*
 * Keeps the port table and the port-to-protocol map behind one mutex that every method locks.
 * getPortTable returns a copy, so no caller holds a reference into guarded state.
 */
#include "protocols/tcp/ProtocolPortMap.hpp"

#include "Lock/ScopedLock.hpp"

ProtocolPortMap& ProtocolPortMap::getInstance()
{
    // A function-local static, built on the first call, whose initialisation the language makes
    // thread-safe.
    static ProtocolPortMap instance;
    return instance;
}

ProtocolPortTable ProtocolPortMap::getPortTable()
{
    ScopedLock hold(lock_);
    return table_;
}

void ProtocolPortMap::setPortTable(const ProtocolPortTable& table)
{
    ScopedLock hold(lock_);
    table_ = table;
}

ProtocolType ProtocolPortMap::protocolByTable(uint16_t port)
{
    ScopedLock hold(lock_);
    // When two table entries share a port, the earlier check wins: with qx3Port and sisPort both
    // 23, the answer is Qx3.
    if (port == table_.qx3Port) {
        return ProtocolType::Qx3;
    }
    if (port == table_.qx2Port) {
        return ProtocolType::Qx2;
    }
    if (port == table_.sisPort) {
        return ProtocolType::Extron;
    }
    if (port == table_.debugPort) {
        return ProtocolType::Debug;
    }
    return ProtocolType::None;
}

bool ProtocolPortMap::insert(uint16_t port, ProtocolType type)
{
    ScopedLock hold(lock_);
    return protocols_.emplace(port, type).second;
}

void ProtocolPortMap::replace(uint16_t port, ProtocolType type)
{
    ScopedLock hold(lock_);
    protocols_[port] = type;
}

void ProtocolPortMap::erase(uint16_t port)
{
    ScopedLock hold(lock_);
    protocols_.erase(port);
}

void ProtocolPortMap::clear()
{
    ScopedLock hold(lock_);
    protocols_.clear();
}

ProtocolType ProtocolPortMap::find(uint16_t port)
{
    ScopedLock hold(lock_);
    const auto found = protocols_.find(port);
    return found != protocols_.end() ? found->second : ProtocolType::None;
}

void ProtocolPortMap::rebuildFromTable()
{
    ScopedLock hold(lock_);
    protocols_.clear();
    // emplace keeps the first entry for a duplicate port, so here QX2 wins over QX3, the reverse
    // of protocolByTable's order.
    protocols_.emplace(table_.qx2Port, ProtocolType::Qx2);
    protocols_.emplace(table_.qx3Port, ProtocolType::Qx3);
    protocols_.emplace(table_.sisPort, ProtocolType::Extron);
    protocols_.emplace(table_.debugPort, ProtocolType::Debug);
}
