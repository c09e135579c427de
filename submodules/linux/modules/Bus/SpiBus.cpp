/*
 * Defines the abstract SPI bus's defaulted virtual destructor out of line.
 */
#include "Bus/SpiBus.hpp"

SpiBus::~SpiBus() = default;
