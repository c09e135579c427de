#include "screens/EdidScreens.hpp"

ScreenEdidViewer::ScreenEdidViewer(QWidget* parent, Qx3Manager* qx3) : ScreenData(parent, qx3)
{
    enableBack();
}

ScreenEdidSwitcher::ScreenEdidSwitcher(QWidget* parent, Qx3Manager* qx3) : ScreenData(parent, qx3)
{
    enableBack();
}

ScreenEdidSaver::ScreenEdidSaver(QWidget* parent, Qx3Manager* qx3) : ScreenData(parent, qx3)
{
    enableBack();
}
