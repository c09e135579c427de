#pragma once

#include <cstddef>
#include <functional>

#include "network/NetworkNode.hpp"

class Log;

// The NETWORK node's configurator on the control unit: writes /etc/network.conf and restarts
// the "network" service when the settings differ from those applied last. Calls come from the
// main thread at boot, then from the QX3 command processor's one thread: they never overlap,
// so there is no lock.
class EzrNetworkConfiguratorInterface : public NetworkNode::NetworkConfiguratorInterface {
public:
    using Beep = std::function<void()>;
    // Replaces the whole file at path by the text: 0, or -1 with errno set.
    using FileWriter = std::function<int(const char* path, const char* text, size_t length)>;

    // beep: played after every application but the first; null is the buzzer's short beep.
    // log: null is the core log. writer: null writes through writeWholeFile, mode 0644 when new.
    explicit EzrNetworkConfiguratorInterface(Beep beep = nullptr, Log* log = nullptr,
                                             FileWriter writer = nullptr);

    // DHCP on; 192.168.0.101, 255.255.255.0, gateway 192.168.0.1 for when it is switched off.
    const NetworkSettings& getDefaultSettings() override;
    // Every IPv4 address a host can have: not 0.0.0.0, the broadcast address, a loopback or a
    // multicast address.
    bool isValidAddress(IpV4Address address) override;
    // 0, or -1 when the file cannot be written or the restart cannot be run. Settings equal to
    // the last applied ones change nothing. A file that already holds the text is not written
    // again, so a full or read-only disk does not stop a start whose settings did not change.
    // A restart that runs but fails is logged and not remembered as applied, so the next call
    // tries again; its result is still 0, as a failing service must not fail the boot.
    int applySettings(const NetworkSettings& settings) override;

    // The text of /etc/network.conf into buffer: its length, or -1 when an address cannot be
    // written or the text does not fit.
    static int formatNetworkConfig(const NetworkSettings& settings, char* buffer, size_t size);

private:
    int writeNetworkConfig(const char* text, size_t length);
    // -1 when it cannot be run, else its exit code.
    int restartNetworkService();

    Beep beep_;
    Log* log_;
    FileWriter writer_;
    NetworkSettings lastApplied_;
    bool firstApplication_ = true;
};
