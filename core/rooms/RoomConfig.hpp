#pragma once

#include <cstdint>

// A room's configuration as far as the control protocols read it: the per-layer enables and
// the process-wide switch for several rooms, which this device never turns on.
class RoomConfig {
public:
    static constexpr uint8_t layerCount = 6;

    RoomConfig();

    static bool isRoomManagementEnabled() { return false; }
    // False for layers above 5.
    bool isLayerEnabled(uint8_t layer) const { return layer < layerCount && enabled_[layer]; }
    void setLayerEnabled(uint8_t layer, bool on);

private:
    bool enabled_[layerCount];
};
