#pragma once

#include <linux/input.h>

#include <cstddef>

// The size of one kernel input record as this build's kernel headers lay it out (24 bytes on
// x86-64, 16 on 32-bit ARM): every read, whole-record check and LED write of an input device
// uses it, on the control unit and in the simulation alike.
constexpr size_t inputEventSize = sizeof(struct input_event);
