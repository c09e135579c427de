#pragma once

// True when a line of the system-on-chip name file (/sys/bus/soc/devices/soc0/soc_id, below the
// root) names an i.MX6; false when none does or the file cannot be read, which the boot takes for
// the other supported system-on-chip.
bool isImx6Soc();
