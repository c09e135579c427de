#pragma once

class SimControl;
class SimIoBoards;

// The "source", "display" and "status" commands (SimControl.hpp) over the boards' ports.
void registerSimMediaCommands(SimControl& control, SimIoBoards& boards);
