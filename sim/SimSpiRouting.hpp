#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "FakeSpiAdapter.hpp"

class SimSpiMultiplexer;

// One SPI message as the routing delivered it.
struct RoutedSpiMessage {
    unsigned controller;
    uint32_t channel;        // selected on the multiplexer when the message started
    std::vector<uint8_t> tx; // every segment's bytes, in order
    bool delivered;          // a model sat at (controller, channel)
};

// What sits behind the chip-select multiplexer: the peripheral model at each (controller,
// channel). Each controller's adapter gets target(controller); a message goes to the model at
// the channel selected at the instant it starts, and an empty channel reads 0xFF.
class SimSpiRouting {
public:
    explicit SimSpiRouting(std::shared_ptr<SimSpiMultiplexer> multiplexer);

    void attach(unsigned controller, uint32_t channel, std::shared_ptr<SpiTargetModel> model);
    void detach(unsigned controller, uint32_t channel);
    // Null where nothing sits.
    std::shared_ptr<SpiTargetModel> modelAt(unsigned controller, uint32_t channel) const;

    // The adapter side of one controller; made on first request and kept.
    std::shared_ptr<SpiTargetModel> target(unsigned controller);

    std::vector<RoutedSpiMessage> messages() const;
    void clearMessages();

private:
    class ControllerTarget;

    void record(RoutedSpiMessage message);

    std::shared_ptr<SimSpiMultiplexer> multiplexer_;
    mutable std::mutex mutex_;
    std::map<std::pair<unsigned, uint32_t>, std::shared_ptr<SpiTargetModel>> models_;
    std::map<unsigned, std::shared_ptr<SpiTargetModel>> targets_;
    std::vector<RoutedSpiMessage> messages_;
};
