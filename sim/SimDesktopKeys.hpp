#pragma once

#include <QObject>
#include <array>
#include <memory>

class FrontLayout;

// ZR2S-menu-sim only: desktop keys become panel records in the input FIFOs, as the panel's
// buttons would send them. 1-9 sources, Ctrl+1-9 destinations, T or keypad Enter Take, K
// Destination lock, L Control lock, F5 Load preset, F6 Save preset. Auto-repeats are dropped;
// every other key (arrows, Return, Escape) stays a Qt key for the menu.
class SimDesktopKeys : public QObject {
public:
    // feeders: the writing ends of /dev/input/event2, event3 and event4 (-1 for a missing one).
    SimDesktopKeys(int layoutId, std::array<int, 3> feeders, QObject* parent = nullptr);
    ~SimDesktopKeys() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    // The panel key code (with the device offset) of a desktop key; 0 for none.
    int codeOf(int key, bool control) const;

private:
    bool feed(int code, bool pressed) const;

    std::unique_ptr<FrontLayout> layout_;
    std::array<int, 3> feeders_;
};

// Installs the filter on the application once it exists, for the frame of the identity EEPROM.
void installSimDesktopKeys();
