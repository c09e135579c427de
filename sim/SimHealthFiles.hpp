#pragma once

#include <string>

class SimControl;

// The control unit's health side of the simulated world: the sysfs files the daemon reads and
// writes below the root, and on an i.MX6 control unit (soc_id) the STMPE expander of the live
// LED at 7-bit 0x41 on /dev/i2c-1.
//
// Files, written when absent: the processor's thermal zone (40 C), the four converter inputs
// (the board thermistor at 40 C, the 5 V rail at 5.0 V, the core rail at the frame's nominal:
// 1.8 V in the 1U frame, 1.2 V in the others), the LCD backlight and the two live LED files.
//
// Commands (see SimControl.hpp):
//   cecu temp <degrees>                 the board thermistor's counts for that temperature
//   cecu zone <degrees>                 the processor's thermal zone
//   cecu rail 5v0|core <millivolts>     the 5 V rail (through the two converter inputs) or the
//                                       core rail
//   cecu raw <file> <counts>            a file's number as it is
//   cecu file <file> absent|unreadable|present
//                                       remove a file, put an unreadable one (a directory) in
//                                       its place, or write its default again
//   stmpe                               OK <live LED on|off> <second LED on|off> (i.MX6 only)
// Files: zone, adc1.1 (thermistor), adc1.3 (core), adc1.5 and adc0.3 (5 V rail).
// Degrees may be negative and have a fraction (40.5). Empty when all is in place; else what
// failed.
std::string installSimHealthFiles(unsigned frameRow, SimControl& control);

// The converter counts of the thermistor at a board temperature (rounded), and back.
unsigned thermistorCountsOf(double degrees);
