#include "screens/VideoSettingsPages.hpp"

ScreenInVideoSettings::ScreenInVideoSettings(QWidget* parent, Qx3Manager* qx3) : ScreenData(parent, qx3)
{
    enableBack();
}

void ScreenInVideoSettings::configure(const QString&, const QString&)
{
}

ScreenOutVideoSettings::ScreenOutVideoSettings(QWidget* parent, Qx3Manager* qx3) : ScreenData(parent, qx3)
{
    enableBack();
}

void ScreenOutVideoSettings::configure(const QString&, const QString&)
{
}
