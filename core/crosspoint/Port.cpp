/*
 * Names a port as its direction letter followed by its number text, and orders ports by direction,
 * then number.
 */
#include "crosspoint/Port.hpp"

#include <cstdio>

Port::Port(PortDirection direction, uint16_t number) : direction_(direction), number_(number)
{
    name_[0] = portDirectionLetter(direction);
    // Truncated to fit; Input 3 gives "I3".
    std::snprintf(name_ + 1, kNumberTextSize, "%hu", number);
}

bool Port::lessThan(const Port& other) const
{
    if (direction_ != other.direction_) {
        return direction_ < other.direction_;
    }
    return number_ < other.number_;
}

void Port::setNumberText(const char* text)
{
    std::snprintf(name_ + 1, kNumberTextSize, "%s", text);
}
