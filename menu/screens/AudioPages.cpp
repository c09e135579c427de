#include "screens/AudioPages.hpp"

ScreenInAudio::ScreenInAudio(QWidget* parent, Qx3Manager* qx3) : ScreenData(parent, qx3)
{
    enableBack();
}

ScreenOutAudio::ScreenOutAudio(QWidget* parent, Qx3Manager* qx3) : ScreenData(parent, qx3)
{
    enableBack();
}

void ScreenOutAudio::configure(const QString&, const QString&)
{
}
