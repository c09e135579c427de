#pragma once

#include "screens/ScreenData.hpp"

// The list of the frame's inputs or outputs. For now an empty page with Back.
class ScreenInOutPorts : public ScreenData {
    Q_OBJECT
public:
    ScreenInOutPorts(QWidget* parent, bool inputs, Qx3Manager* qx3 = nullptr);

    bool listsInputs() const { return inputs_; }

private:
    bool inputs_;
};
