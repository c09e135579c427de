#pragma once

// Installs the platform's devices: libc's system calls on the control unit, the device models
// of the simulated chassis in ZR2S-core-sim. Each program links exactly one definition; call
// it first thing in main, before any thread or descriptor exists.
void installDeviceFactory();
