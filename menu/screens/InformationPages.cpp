#include "screens/InformationPages.hpp"

ScreenHardwareInfo::ScreenHardwareInfo(QWidget* parent, Qx3Manager* qx3) : ScreenData(parent, qx3)
{
    enableBack();
}

ScreenFirmwareInfo::ScreenFirmwareInfo(QWidget* parent, Qx3Manager* qx3) : ScreenData(parent, qx3)
{
    enableBack();
}
