#include "SimAdn4612Chips.hpp"

#include "SimChassis.hpp"
#include "SimChassisDevices.hpp"
#include "SimGpioDriver.hpp"
#include "SimSpiRouting.hpp"
#include "hardware/FrameDescriptor.hpp"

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

namespace {

SimAdn4612Chips* installed = nullptr;

} // namespace

std::string installSimAdn4612Chips()
{
    SimChassisDevices* devices = simChassisDevices();
    SimFrameChips* frame = SimChassis::instance().frameChips();
    if (devices == nullptr || frame == nullptr) {
        return "the chassis devices or the frame are not in place";
    }
    if (frame->frame().crosspointChipType() == 1 || installed != nullptr) {
        return "";
    }
    // Lives until the process ends, as the devices do.
    installed = new SimAdn4612Chips();
    installed->attach(*devices->routing, *devices->gpio);
    return "";
}

SimAdn4612Chips* simAdn4612Chips()
{
    return installed;
}
