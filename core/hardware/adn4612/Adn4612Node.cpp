#include "hardware/adn4612/Adn4612Node.hpp"

Adn4612Node::Adn4612Node(Adn4612Driver* driver, const char* name, Adn4612ChipSetup* setup, uint8_t chip)
    : Qx3Node(name), driver_(driver), setup_(setup), chip_(chip)
{
    swReset_.setDescription(
        "[true|false] Hold the crosspoint chip in soft reset; false configures it again.");
    addProperty(&swReset_);
}

Adn4612Node::~Adn4612Node()
{
    removeProperty(&swReset_);
}

bool Adn4612Node::pollSwReset()
{
    const bool value = swReset_.value();
    if (value == lastValue_) {
        return false;
    }
    lastValue_ = value;
    driver_->setSoftReset(value);
    if (!value && setup_ != nullptr) {
        setup_->reconfigureChip(chip_);
    }
    return true;
}
