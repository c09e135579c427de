#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "Ip/IpV4Address.hpp"
#include "Lock/Lock.hpp"
#include "protocols/dispatch/ProtocolType.hpp"

// The client addresses that enabled TCP controller nodes admit, per protocol, so that one
// address is admitted for one protocol by at most one enabled controller. Process-wide. Its own
// lock makes each check-and-change one step: controllers are changed by protocol workers while
// the server thread asks the CONTROL node, and two controllers must not both win an address.
class ClaimedAddressTable {
public:
    static ClaimedAddressTable& getInstance();

    // The claimed set of a protocol, ordered by the network-order word.
    std::vector<IpV4Address> claimed(ProtocolType type);
    bool isClaimed(ProtocolType type, const IpV4Address& address);
    // Claims all of addresses unless one of them is claimed already (then nothing changes).
    bool claimAll(ProtocolType type, const std::vector<IpV4Address>& addresses);
    void releaseAll(ProtocolType type, const std::vector<IpV4Address>& addresses);
    // Releases oldAddresses and claims newAddresses, or changes nothing when one of the new
    // ones is claimed by someone else.
    bool replace(ProtocolType type, const std::vector<IpV4Address>& oldAddresses,
                 const std::vector<IpV4Address>& newAddresses);
    // Moves addresses from one protocol to another, or changes nothing when one of them is
    // claimed for the new protocol.
    bool move(ProtocolType from, ProtocolType to, const std::vector<IpV4Address>& addresses);

    // The one controller per protocol that admits any address. Kept here rather than asked of
    // the other controllers, whose locks would be taken under the asking one's.
    // claimAny: true when the protocol's claim is free (it becomes holder's) or holder's already.
    bool claimAny(ProtocolType type, const void* holder);
    // Releases the protocol's claim only when holder has it.
    void releaseAny(ProtocolType type, const void* holder);
    // Moves holder's claim to another protocol, or changes nothing when someone else has that
    // protocol's claim.
    bool moveAny(ProtocolType from, ProtocolType to, const void* holder);
    void clear();
    // The QX2 and P#2 sets on standard output.
    void dump();

private:
    ClaimedAddressTable() = default;
    bool anyClaimedLocked(ProtocolType type, const std::vector<IpV4Address>& addresses);

    Mutex lock_;
    std::map<ProtocolType, std::set<uint32_t>> claimed_; // guarded by lock_
    std::map<ProtocolType, const void*> anyHolders_;     // guarded by lock_
};
