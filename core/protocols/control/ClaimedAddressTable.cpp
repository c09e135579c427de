/*
 * Keeps, per protocol type, a set of claimed IPv4 addresses stored as network-order words, and one
 * holder pointer for the claim that admits any address, both in maps behind one mutex. Each public
 * method holds the lock for its whole check and change, and anyClaimedLocked expects the caller to
 * hold it already. The all-or-nothing operations first check every address and change the sets
 * only when none conflicts.
 */
#include "protocols/control/ClaimedAddressTable.hpp"

#include <cstdio>

#include "Lock/ScopedLock.hpp"

ClaimedAddressTable& ClaimedAddressTable::getInstance()
{
    // A function-local static, made once on first use; C++11 makes that first initialisation
    // thread-safe.
    static ClaimedAddressTable table;
    return table;
}

std::vector<IpV4Address> ClaimedAddressTable::claimed(ProtocolType type)
{
    ScopedLock guard(lock_);
    std::vector<IpV4Address> result;
    // operator[] creates an empty set for a protocol never claimed, so the result is then empty.
    for (uint32_t word : claimed_[type]) {
        result.emplace_back(word);
    }
    return result;
}

bool ClaimedAddressTable::isClaimed(ProtocolType type, const IpV4Address& address)
{
    ScopedLock guard(lock_);
    return claimed_[type].count(address.getNetworkOrder()) != 0;
}

bool ClaimedAddressTable::anyClaimedLocked(ProtocolType type, const std::vector<IpV4Address>& addresses)
{
    const std::set<uint32_t>& set = claimed_[type];
    for (const IpV4Address& address : addresses) {
        if (set.count(address.getNetworkOrder()) != 0) {
            return true;
        }
    }
    return false;
}

bool ClaimedAddressTable::claimAll(ProtocolType type, const std::vector<IpV4Address>& addresses)
{
    ScopedLock guard(lock_);
    // Every address is checked before any insert, so a list holding one address twice still
    // succeeds and the set keeps it once.
    if (anyClaimedLocked(type, addresses)) {
        return false;
    }
    for (const IpV4Address& address : addresses) {
        claimed_[type].insert(address.getNetworkOrder());
    }
    return true;
}

void ClaimedAddressTable::releaseAll(ProtocolType type, const std::vector<IpV4Address>& addresses)
{
    ScopedLock guard(lock_);
    for (const IpV4Address& address : addresses) {
        claimed_[type].erase(address.getNetworkOrder());
    }
}

bool ClaimedAddressTable::replace(ProtocolType type, const std::vector<IpV4Address>& oldAddresses,
                                  const std::vector<IpV4Address>& newAddresses)
{
    ScopedLock guard(lock_);
    std::set<uint32_t>& set = claimed_[type];
    for (const IpV4Address& address : newAddresses) {
        // An address already among the caller's old ones may be claimed again: with old {A,B} and
        // new {B,C}, B passes, C fails only if someone else holds it, and otherwise the set ends
        // with {B,C}.
        const bool ownOld = [&] {
            for (const IpV4Address& old : oldAddresses) {
                if (old == address) {
                    return true;
                }
            }
            return false;
        }();
        if (!ownOld && set.count(address.getNetworkOrder()) != 0) {
            return false;
        }
    }
    // Old ones are erased before the new ones are inserted, so an address in both lists stays
    // claimed.
    for (const IpV4Address& address : oldAddresses) {
        set.erase(address.getNetworkOrder());
    }
    for (const IpV4Address& address : newAddresses) {
        set.insert(address.getNetworkOrder());
    }
    return true;
}

bool ClaimedAddressTable::move(ProtocolType from, ProtocolType to, const std::vector<IpV4Address>& addresses)
{
    ScopedLock guard(lock_);
    // Moving within one protocol changes nothing and succeeds.
    if (from == to) {
        return true;
    }
    if (anyClaimedLocked(to, addresses)) {
        return false;
    }
    for (const IpV4Address& address : addresses) {
        claimed_[from].erase(address.getNetworkOrder());
        claimed_[to].insert(address.getNetworkOrder());
    }
    return true;
}

bool ClaimedAddressTable::claimAny(ProtocolType type, const void* holder)
{
    ScopedLock guard(lock_);
    // operator[] inserts a null entry for an unclaimed protocol, and a null entry counts as free.
    const void*& current = anyHolders_[type];
    if (current != nullptr && current != holder) {
        return false;
    }
    current = holder;
    return true;
}

void ClaimedAddressTable::releaseAny(ProtocolType type, const void* holder)
{
    ScopedLock guard(lock_);
    const auto entry = anyHolders_.find(type);
    if (entry != anyHolders_.end() && entry->second == holder) {
        anyHolders_.erase(entry);
    }
}

bool ClaimedAddressTable::moveAny(ProtocolType from, ProtocolType to, const void* holder)
{
    ScopedLock guard(lock_);
    if (from == to) {
        return true;
    }
    // The target claim is taken before the source is released, and the source is released only
    // when holder has it.
    const void*& target = anyHolders_[to];
    if (target != nullptr && target != holder) {
        return false;
    }
    target = holder;
    const auto source = anyHolders_.find(from);
    if (source != anyHolders_.end() && source->second == holder) {
        anyHolders_.erase(source);
    }
    return true;
}

void ClaimedAddressTable::clear()
{
    ScopedLock guard(lock_);
    // Both the address sets and the any-address holders are emptied.
    claimed_.clear();
    anyHolders_.clear();
}

void ClaimedAddressTable::dump()
{
    ScopedLock guard(lock_);
    // Addresses are printed through a 32-byte buffer, and only when toString returns 0.
    char text[32];
    printf("\n===================\nDUMP GLOBAL IPs:\nQX2:\n");
    for (uint32_t word : claimed_[ProtocolType::Qx2]) {
        if (IpV4Address(word).toString(text, sizeof text) == 0) {
            printf(" %s\n", text);
        }
    }
    printf("\nP#2:\n");
    for (uint32_t word : claimed_[ProtocolType::Extron]) {
        if (IpV4Address(word).toString(text, sizeof text) == 0) {
            printf(" %s\n", text);
        }
    }
    printf("===================\n");
}
