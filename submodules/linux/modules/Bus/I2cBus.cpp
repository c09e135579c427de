/*
 * Defines the shared default transfer options and the interface's destructor.
 */
#include "Bus/I2cBus.hpp"

const I2cTransferOptions I2cBus::defaultTransferOptions = {0, 4, 100000, 1};

I2cBus::~I2cBus() = default;
