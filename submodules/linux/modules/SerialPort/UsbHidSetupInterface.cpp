/*
 * Defines the interface's virtual destructor out of line.
 */
#include "SerialPort/UsbHidSetupInterface.hpp"

UsbHidSetupInterface::~UsbHidSetupInterface() = default;
