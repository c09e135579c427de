#pragma once

#include "screens/Screen.hpp"

// The two hidden games behind the caption-less rows of Device Info. For now each is an empty
// page with Back.
class Game : public Screen {
    Q_OBJECT
public:
    explicit Game(QWidget* parent);
    // The game's own set-up, run once right after construction.
    void setup();
};

class Game2 : public Screen {
    Q_OBJECT
public:
    explicit Game2(QWidget* parent);
    void setup();
};
