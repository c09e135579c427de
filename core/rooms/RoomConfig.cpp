#include "rooms/RoomConfig.hpp"

RoomConfig::RoomConfig()
{
    for (bool& enabled : enabled_) {
        enabled = true;
    }
}

void RoomConfig::setLayerEnabled(uint8_t layer, bool on)
{
    if (layer < layerCount) {
        enabled_[layer] = on;
    }
}
