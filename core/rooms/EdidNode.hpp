#pragma once

class EdidNodeBuilderFactory;

// A room's own EDID node takes its builder from the process-wide factory. The router room has
// no EDID node of its own (the device's EDID node is /EDID), so in this system only the
// factory exists; the boot sets it once and never clears it.
class EdidNode {
public:
    // Not owned.
    static void setBuilderFactory(EdidNodeBuilderFactory* factory);
    // Null until the boot has set it.
    static EdidNodeBuilderFactory* getBuilderFactory();
};
