#include "SimAdn4612Chips.hpp"

#include "SimGpioDriver.hpp"
#include "SimSpiRouting.hpp"

SimAdn4612Chips::SimAdn4612Chips()
{
    for (std::shared_ptr<Adn4612Model>& chip : chips_) {
        chip = std::make_shared<Adn4612Model>();
    }
}

void SimAdn4612Chips::attach(SimSpiRouting& routing, SimGpioDriver& gpio) const
{
    for (unsigned index = 0; index < chipCount; ++index) {
        routing.attach(controller, index, chips_[index]);
    }
    gpio.addEdgeListener(updateLine, [chips = chips_](unsigned, bool level, std::chrono::nanoseconds) {
        if (!level) {
            return;
        }
        for (const std::shared_ptr<Adn4612Model>& chip : chips) {
            chip->latch();
        }
    });
}

void SimAdn4612Chips::setSignal(unsigned receiver, bool present)
{
    for (const std::shared_ptr<Adn4612Model>& chip : chips_) {
        chip->setSignal(receiver, present);
    }
}
