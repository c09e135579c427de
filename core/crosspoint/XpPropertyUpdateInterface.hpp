#pragma once

#include <cstdint>

#include "crosspoint/LayerType.hpp"
#include "crosspoint/PortId.hpp"

// How the crosspoint engine asks one room layer's XP node to rebuild its status texts. Called
// on the thread that changed the state: a protocol worker (inside a crosspoint update, with the
// crosspoint lock and the layer's mutex held), the I/O thread (port status) or the timer
// thread (signal-present refresh, without the layer's mutex).
class XpPropertyUpdateInterface {
public:
    virtual ~XpPropertyUpdateInterface() = default;

    virtual void updateDestinationPortStatus(LayerType layer) = 0;
    virtual void updateSourcePortStatus(LayerType layer) = 0;
    virtual void updateDestinationConnectionStatus(LayerType layer) = 0;
    virtual void updateSourcePortGuiStatus(LayerType layer) = 0;
    virtual void updateDestinationPortGuiStatus(LayerType layer) = 0;
    // Sizes reported by the room's logical crosspoint; nothing to do by default.
    virtual void setPortCount(PortRole role, uint32_t count)
    {
        (void)role;
        (void)count;
    }
    virtual void setConnectionCount(uint32_t count) { (void)count; }
    // Ends a round of status refreshes of the high-speed layer.
    virtual void endUpdate() = 0;
};
