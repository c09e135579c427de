#include "Gpio/Gpio.hpp"

Gpio::~Gpio() = default;
