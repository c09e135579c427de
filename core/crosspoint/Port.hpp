#pragma once

#include <cstdint>

#include "crosspoint/PortId.hpp"

// One end of a crosspoint connection, named by direction letter and number text (I3, O12, V1,
// I3.2).
class Port {
public:
    Port(PortDirection direction, uint16_t number);
    virtual ~Port() = default;
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;

    // Direction first, then number.
    virtual bool lessThan(const Port& other) const;

    const char* getName() const { return name_; }
    uint16_t getNumber() const { return number_; }
    PortDirection getDirection() const { return direction_; }

protected:
    // Replaces the number text (at most kNumberTextSize - 1 characters are kept).
    void setNumberText(const char* text);
    const char* getNumberText() const { return name_ + 1; }

    static constexpr unsigned kNumberTextSize = 15;

private:
    PortDirection direction_;
    uint16_t number_;
    // The letter immediately followed by the number text: together the port's name.
    char name_[1 + kNumberTextSize];
};
