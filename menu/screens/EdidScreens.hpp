#pragma once

#include "screens/ScreenData.hpp"

// The pool's shared EDID screens: browsing the slots of a group, emulating an EDID on inputs,
// copying a display's EDID into a user slot. For now empty pages with Back.
class ScreenEdidViewer : public ScreenData {
    Q_OBJECT
public:
    explicit ScreenEdidViewer(QWidget* parent, Qx3Manager* qx3 = nullptr);
};

class ScreenEdidSwitcher : public ScreenData {
    Q_OBJECT
public:
    explicit ScreenEdidSwitcher(QWidget* parent, Qx3Manager* qx3 = nullptr);
};

class ScreenEdidSaver : public ScreenData {
    Q_OBJECT
public:
    explicit ScreenEdidSaver(QWidget* parent, Qx3Manager* qx3 = nullptr);
};
