/*
 * Defines the interface's virtual destructor out of line.
 */
#include "Bus/MultiplexerInterface.hpp"

MultiplexerInterface::~MultiplexerInterface() = default;
