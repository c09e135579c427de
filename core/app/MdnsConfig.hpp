#pragma once

#include <cstdint>
#include <string>

class UidRecord;

// The device's mDNS announcement, /etc/mdns.conf, from the identity record.
struct MdnsIdentity {
    std::string productName;
    std::string deviceLabel;
    std::string serialNumber; // "0001" when empty
    std::string partNumber;   // "0000" when empty
};

// The identity fields read from the record (64-byte buffers, as the responder's lines allow),
// with control characters dropped so that no value can add a line to the file or reach the
// host name; then the defaults for an empty serial or part number.
MdnsIdentity readMdnsIdentity(const UidRecord& record);

// The six lines of /etc/mdns.conf; at most 4095 characters.
std::string formatMdnsConfig(const MdnsIdentity& identity, const uint8_t mac[6]);

// Writes /etc/mdns.conf (mac= of eth0, all zero when unreadable), sets the host name
// "<product>-<serial>" and the domain name "local", and restarts the mDNS service. The last
// three run whether or not the file could be written; failures are not reported.
void updateMdnsConfig(const UidRecord& record);

// systemctl restart mdns, waited for.
void restartMdnsService();
