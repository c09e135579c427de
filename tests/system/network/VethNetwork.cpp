/*
 * Runs each `ip` step through the shell, stopping at the first failure and keeping its text in
 * error_; error_ stays empty on success, and the destructor deletes eth0 again.
 */
#include "VethNetwork.hpp"

#include <cstdlib>

bool VethNetwork::ip(const std::string& arguments)
{
    const std::string command = "ip " + arguments + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

VethNetwork::VethNetwork()
{
    if (std::system("command -v ip >/dev/null 2>&1") != 0) {
        error_ = "no `ip` program (Debian package iproute2)";
        return;
    }
    // Removes an eth0 left over from before; its result is ignored because usually no such link
    // exists.
    ip("link del eth0");
    const char* steps[] = {
        "link add eth0 type veth peer name eth0p",
        "link set eth0 address 02:00:00:aa:bb:05",
        "addr add 10.0.0.5/24 dev eth0",
        "link set eth0p up",
        "link set eth0 up",
        "route add default via 10.0.0.1",
    };
    for (const char* step : steps) {
        if (!ip(step)) {
            error_ = std::string("ip ") + step + " failed";
            return;
        }
    }
}

VethNetwork::~VethNetwork()
{
    ip("link del eth0");
}
