#pragma once

#include "crosspoint/Crosspoint.hpp"

class LogicalPort;
class XpPropertyUpdateInterface;

// A room's numbered view of one layer. Only what the physical side calls is here: the room
// model builds on it.
class LogicalCrosspoint : public Crosspoint {
public:
    // The layer is not owned.
    explicit LogicalCrosspoint(Layer* layer) : Crosspoint(layer) {}

    // A physical connection between two ports this room shows changed; called by the physical
    // crosspoint at the end of an update, with the crosspoint lock and the layer's mutex held.
    virtual void onPhysicalConnectionChanged(bool connected, LogicalPort* source, LogicalPort* destination)
    {
        (void)connected;
        (void)source;
        (void)destination;
    }

    // The room layer's XP node; null until it registers. Not owned.
    void setPropertyUpdateInterface(XpPropertyUpdateInterface* xp) { propertyUpdate_ = xp; }
    XpPropertyUpdateInterface* getPropertyUpdateInterface() const { return propertyUpdate_; }

private:
    XpPropertyUpdateInterface* propertyUpdate_ = nullptr;
};
