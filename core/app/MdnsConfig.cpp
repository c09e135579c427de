/*
 * Produces the mDNS announcement from the identity record. readMdnsIdentity pulls four fields
 * through readField. formatMdnsConfig renders them, with eth0's MAC, into the config text.
 * updateMdnsConfig writes that text to the file, sets the host and domain names and restarts the
 * service.
 */
#include "app/MdnsConfig.hpp"

#include <cstdio>
#include <cstring>

#include "FileDescriptor/WholeFile.hpp"
#include "System/SystemCalls.hpp"
#include "hardware/UidRecord.hpp"
#include "network/InterfaceHardwareAddress.hpp"
#include "network/ServiceCommands.hpp"

namespace {

constexpr size_t kFieldSize = 64;
constexpr size_t kHostNameSize = 128;
constexpr size_t kConfigSize = 4096;

// The getter fills a 64-byte buffer; a failed read counts as empty. The last byte is forced to a
// terminator, so a field without one yields at most 63 characters. Bytes below 0x20 and 0x7F are
// dropped: "Ab\tC\n" becomes "AbC".
template <typename Getter> std::string readField(Getter getter)
{
    char buffer[kFieldSize] = {};
    if (getter(buffer, sizeof buffer).failed()) {
        buffer[0] = '\0';
    }
    buffer[sizeof buffer - 1] = '\0';
    std::string text;
    for (const char* c = buffer; *c != '\0'; ++c) {
        const unsigned char byte = static_cast<unsigned char>(*c);
        // Bytes 0x80 and above pass, so multi-byte UTF-8 text is kept.
        if (byte >= 0x20 && byte != 0x7F) {
            text.push_back(*c);
        }
    }
    return text;
}

} // namespace

MdnsIdentity readMdnsIdentity(const UidRecord& record)
{
    MdnsIdentity identity;
    identity.productName = readField([&](char* b, uint32_t s) { return record.getProductName(b, s); });
    identity.deviceLabel = readField([&](char* b, uint32_t s) { return record.getDeviceLabel(b, s); });
    identity.serialNumber =
        readField([&](char* b, uint32_t s) { return record.getProductSerialNumber(b, s); });
    identity.partNumber = readField([&](char* b, uint32_t s) { return record.getProductPartNumber(b, s); });
    // The defaults apply after filtering, so a serial made only of control characters also becomes
    // "0001".
    if (identity.serialNumber.empty()) {
        identity.serialNumber = "0001";
    }
    if (identity.partNumber.empty()) {
        identity.partNumber = "0000";
    }
    return identity;
}

std::string formatMdnsConfig(const MdnsIdentity& identity, const uint8_t mac[6])
{
    char text[kConfigSize];
    const int length = std::snprintf(text, sizeof text,
                                     "%s %s\n_qxr3._tcp\n6107\nlabel=%s\npartnumber=%s\n"
                                     "mac=%.2x:%.2x:%.2x:%.2x:%.2x:%.2x\n",
                                     identity.productName.c_str(), identity.serialNumber.c_str(),
                                     identity.deviceLabel.c_str(), identity.partNumber.c_str(), mac[0],
                                     mac[1], mac[2], mac[3], mac[4], mac[5]);
    if (length < 0) {
        return "";
    }
    // snprintf returns the length it wanted, which can exceed the buffer; clamping to 4095 keeps
    // the string inside what was written.
    return std::string(text, std::min(static_cast<size_t>(length), sizeof text - 1));
}

void updateMdnsConfig(const UidRecord& record)
{
    const MdnsIdentity identity = readMdnsIdentity(record);
    uint8_t mac[6] = {};
    // A failed read may have left part of an address in mac, so it is zeroed whole.
    if (readInterfaceHardwareAddress("eth0", mac) != 0) {
        std::memset(mac, 0, sizeof mac);
    }
    writeWholeFile("/etc/mdns.conf", formatMdnsConfig(identity, mac), 0644);

    char hostName[kHostNameSize];
    // With product "X" and serial "0001" the host name is "X-0001". Two fields of at most 63
    // characters plus the dash fit in 127.
    const int length = std::snprintf(hostName, sizeof hostName, "%s-%s", identity.productName.c_str(),
                                     identity.serialNumber.c_str());
    if (length > 0) {
        // The length is clamped the same way, so a truncated name never passes the buffer.
        sys().sethostname(hostName, std::min(static_cast<size_t>(length), sizeof hostName - 1));
    }
    // 5 is the length of "local"; no terminator is passed.
    sys().setdomainname("local", 5);
    restartMdnsService();
}

void restartMdnsService()
{
    int exitCode = 0;
    // The exit code is collected but not looked at, so a failed restart goes unreported.
    runCommand("/usr/bin/systemctl", {"systemctl", "restart", "mdns"}, exitCode);
}
