#pragma once

#include <string>

// A veth pair eth0/eth0p in the test process's own network namespace, as the control unit's
// port: MAC 02:00:00:aa:bb:05, 10.0.0.5/24, default route via 10.0.0.1. Made by `ip`, removed
// again by the destructor. Never used outside a namespace of our own.
class VethNetwork {
public:
    static constexpr const char* mac = "02:00:00:aa:bb:05";

    VethNetwork();
    ~VethNetwork();
    VethNetwork(const VethNetwork&) = delete;
    VethNetwork& operator=(const VethNetwork&) = delete;

    // Empty when the pair is up, else why not.
    const std::string& error() const { return error_; }
    // Runs `ip <arguments>`; whether it succeeded.
    static bool ip(const std::string& arguments);

private:
    std::string error_;
};
