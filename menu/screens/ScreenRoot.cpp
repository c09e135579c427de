#include "screens/ScreenRoot.hpp"

ScreenRoot::ScreenRoot(QWidget* parent, Qx3Manager* qx3) : ScreenData(parent, qx3)
{
    disableEscape();
}
