#pragma once

#include "screens/ScreenData.hpp"

// The hardware and firmware versions below Device Info. For now empty pages with Back that
// wait for nothing.
class ScreenHardwareInfo : public ScreenData {
    Q_OBJECT
public:
    explicit ScreenHardwareInfo(QWidget* parent, Qx3Manager* qx3 = nullptr);
};

class ScreenFirmwareInfo : public ScreenData {
    Q_OBJECT
public:
    explicit ScreenFirmwareInfo(QWidget* parent, Qx3Manager* qx3 = nullptr);
};
