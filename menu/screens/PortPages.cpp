#include "screens/PortPages.hpp"

ScreenInOutPorts::ScreenInOutPorts(QWidget* parent, bool inputs, Qx3Manager* qx3)
    : ScreenData(parent, qx3), inputs_(inputs)
{
    enableBack();
}
