/*
 * Passes the SwReset property to the driver's soft reset, but only on a poll that sees the value
 * differ from the last one applied.
 */
#include "hardware/adn4612/Adn4612Node.hpp"

Adn4612Node::Adn4612Node(Adn4612Driver* driver, const char* name) : Qx3Node(name), driver_(driver)
{
    swReset_.setDescription("[true|false] Hold the crosspoint chip in soft reset.");
    addProperty(&swReset_);
}

Adn4612Node::~Adn4612Node()
{
    removeProperty(&swReset_);
}

void Adn4612Node::pollSwReset()
{
    const bool value = swReset_.value();
    // lastValue_ starts false, so a property that was never set true never writes the chip.
    if (value == lastValue_) {
        return;
    }
    lastValue_ = value;
    driver_->setSoftReset(value);
}
