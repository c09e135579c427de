#pragma once

#include <vector>

#include "network/NetworkNode.hpp"

// Records what the NETWORK node hands over; answers result and refuses one address.
struct FakeConfigurator : NetworkNode::NetworkConfiguratorInterface {
    NetworkSettings factory{true, IpV4Address(192, 168, 0, 101), IpV4Address(255, 255, 255, 0),
                            IpV4Address(192, 168, 0, 1)};
    IpV4Address refused{IpV4Address(10, 255, 255, 255)};
    int result = 0;
    std::vector<NetworkSettings> applied;

    const NetworkSettings& getDefaultSettings() override { return factory; }
    bool isValidAddress(IpV4Address address) override { return address != refused; }
    int applySettings(const NetworkSettings& settings) override
    {
        applied.push_back(settings);
        return result;
    }
};
