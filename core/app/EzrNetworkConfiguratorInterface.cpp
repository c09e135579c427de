/*
 * Turns NETWORK settings into the text of /etc/network.conf and applies them. applySettings skips
 * settings equal to the last applied ones, then formats the text and writes the file only when its
 * content differs. It then restarts the network service; after a successful restart it records the
 * settings and beeps, except the first time. The beep, the log and the file writer are injected
 * with defaults, so tests can replace those side effects; the restart runs systemctl directly.
 */
#include "app/EzrNetworkConfiguratorInterface.hpp"

#include <cerrno>
#include <cstdio>

#include "FileDescriptor/WholeFile.hpp"
#include "Log/LogPool.hpp"
#include "hardware/health/EzrBuzzer.hpp"
#include "network/ServiceCommands.hpp"

namespace {

constexpr const char* kSource = "IP";
constexpr const char* kConfigFile = "/etc/network.conf";
constexpr size_t kConfigSize = 256;

const NetworkSettings factorySettings{true, IpV4Address(192, 168, 0, 101), IpV4Address(255, 255, 255, 0),
                                      IpV4Address(192, 168, 0, 1)};

void shortBeep()
{
    // No beep is played when there is no buzzer instance.
    if (EzrBuzzer* buzzer = EzrBuzzer::instance()) {
        buzzer->playShortBeep();
    }
}

int writeConfigFile(const char* path, const char* text, size_t length)
{
    return writeWholeFile(path, text, length, 0644);
}

} // namespace

EzrNetworkConfiguratorInterface::EzrNetworkConfiguratorInterface(Beep beep, Log* log, FileWriter writer)
    : beep_(beep ? std::move(beep) : Beep(shortBeep)), log_(log != nullptr ? log : getCoreLog()),
      writer_(writer ? std::move(writer) : FileWriter(writeConfigFile))
{
}

const NetworkSettings& EzrNetworkConfiguratorInterface::getDefaultSettings()
{
    return factorySettings;
}

bool EzrNetworkConfiguratorInterface::isValidAddress(IpV4Address address)
{
    // No host can have these: applied, they leave the unit unreachable.
    const uint32_t host = address.getHostOrder();
    const bool unspecified = host == 0;
    const bool broadcast = host == 0xFFFFFFFFu;
    const bool loopback = (host >> 24) == 127;
    const bool multicast = (host >> 28) == 0xE;
    return !unspecified && !broadcast && !loopback && !multicast;
}

int EzrNetworkConfiguratorInterface::formatNetworkConfig(const NetworkSettings& settings, char* buffer,
                                                         size_t size)
{
    int length;
    if (settings.dhcpEnabled) {
        // With DHCP on, only an empty IPADDR line is written; the stored address, netmask and
        // gateway are left out.
        length = std::snprintf(buffer, size, "IPADDR=\n");
    } else {
        // 16 bytes hold the longest dotted address (15 characters) plus its terminator.
        char address[16];
        char netmask[16];
        char gateway[16];
        if (settings.address.toString(address, sizeof address) != 0 ||
            settings.netmask.toString(netmask, sizeof netmask) != 0 ||
            settings.gateway.toString(gateway, sizeof gateway) != 0) {
            return -1;
        }
        length =
            std::snprintf(buffer, size, "IPADDR=%s\nNETMASK=%s\nGATEWAY=%s\n", address, netmask, gateway);
    }
    // A length of size or more means snprintf cut the text; returning -1 keeps a partial file from
    // being written.
    return length < 0 || static_cast<size_t>(length) >= size ? -1 : length;
}

int EzrNetworkConfiguratorInterface::applySettings(const NetworkSettings& settings)
{
    // An unchanged call does not write, restart or beep.
    if (settings == lastApplied_) {
        return 0;
    }
    char text[kConfigSize];
    const int length = formatNetworkConfig(settings, text, sizeof text);
    if (length < 0) {
        return -1;
    }
    if (writeNetworkConfig(text, static_cast<size_t>(length)) != 0) {
        return -1;
    }
    const int exitCode = restartNetworkService();
    if (exitCode < 0) {
        return -1;
    }
    if (exitCode != 0) {
        log_->log(2, kSource, static_cast<uint32_t>(exitCode), "Restarting the network service failed");
        return 0;
    }
    lastApplied_ = settings;
    // firstApplication_ is cleared only after a successful restart, so if the first restart fails,
    // the next successful one still plays no beep.
    if (firstApplication_) {
        firstApplication_ = false;
    } else {
        beep_();
    }
    return 0;
}

int EzrNetworkConfiguratorInterface::writeNetworkConfig(const char* text, size_t length)
{
    // Replacing the file needs free space and a writable /etc even for the same text.
    if (wholeFileHolds(kConfigFile, text, length)) {
        return 0;
    }
    log_->log(1, kSource, 0, "Writing /etc/network.conf");
    // errno is read right after the writer returns, because the writer's contract leaves the cause
    // there.
    if (writer_(kConfigFile, text, length) != 0) {
        log_->log(4, kSource, static_cast<uint32_t>(errno), "Cannot write /etc/network.conf");
        return -1;
    }
    return 0;
}

int EzrNetworkConfiguratorInterface::restartNetworkService()
{
    int exitCode = 0;
    if (runCommand("/usr/bin/systemctl", {"systemctl", "restart", "network"}, exitCode, nullptr, log_) != 0) {
        return -1;
    }
    return exitCode;
}
