#pragma once

#include <QObject>

// What every hoverable, selectable item widget implements. Collections find it on a widget with
// qobject_cast, so implementers list it in Q_INTERFACES.
class InterfaceItem {
public:
    virtual ~InterfaceItem() = default;
    virtual void setNormal() = 0;
    virtual void setHovered() = 0;
    virtual void setSelected() = 0;
};

#define InterfaceItem_iid "zr2s.menu.InterfaceItem"
Q_DECLARE_INTERFACE(InterfaceItem, InterfaceItem_iid)
