#pragma once

#include "core/Qx3Property.hpp"
#include "screens/ScreenData.hpp"

// The EDID branch of the main menu: View, Switch and Save, the last two the pool's screens.
class ScreenEdid : public ScreenData {
    Q_OBJECT
public:
    explicit ScreenEdid(QWidget* parent, Qx3Manager* qx3 = nullptr);
};

// One row per slot kind, each opening the pool's viewer on the kind's node under /EDID. The
// rows' properties are the page's own copies of the slot root, with fixed port ids: a port id
// handed to the whole page changes none of them.
class ScreenEdidView : public ScreenData {
    Q_OBJECT
public:
    explicit ScreenEdidView(QWidget* parent, Qx3Manager* qx3 = nullptr);

    const Qx3Property& factorySlots() const { return factorySlots_; }
    const Qx3Property& dynamicSlots() const { return dynamicSlots_; }
    const Qx3Property& userSlots() const { return userSlots_; }
    const Qx3Property& emulatedSlots() const { return emulatedSlots_; }

private:
    Qx3Property factorySlots_;
    Qx3Property dynamicSlots_;
    Qx3Property userSlots_;
    Qx3Property emulatedSlots_;
};
