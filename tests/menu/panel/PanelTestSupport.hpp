#pragma once

#include <QString>
#include <array>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "MenuTestSupport.hpp"
#include "core/PanelDevices.hpp"

// The test program's QApplication (offscreen), made on first use: posted keys need a focus widget.
void ensureWidgetApplication();

// A panel device that writes down its LEDs instead of writing records.
class RecordingPanel : public PanelLeds {
public:
    explicit RecordingPanel(int device) : device_(device) {}
    int setLed(int led, int state) override;

    int device() const { return device_; }
    std::map<int, int> leds;
    std::vector<std::pair<int, int>> writes;

private:
    int device_;
};

// Three recording devices, as the program's three panels (devices 1, 2, 3).
struct RecordingPanels {
    RecordingPanel first{1};
    RecordingPanel second{2};
    RecordingPanel third{3};
    std::array<PanelLeds*, 3> devices() { return {&first, &second, &third}; }
    RecordingPanel& device(int number) { return number == 1 ? first : (number == 2 ? second : third); }
    // Where a button's LED is: 0 when never written.
    int led(std::pair<int, int> where) { return device(where.first).leds[where.second]; }
    // Every LED of every device, (device, LED) to state, only those ever written.
    std::map<std::pair<int, int>, int> all() const;
    void clear();
};

// The panels of each frame written out once more, apart from the code under test: buttons by
// name ("S3" source 3, "D20" destination 20, "Take", "Load", "Save", "Lock" the control lock,
// "DestLock").
// "S3" for ('S', 3).
std::string portName(char kind, int port);

struct ButtonPlace {
    int code;                // key code with the device offset
    std::pair<int, int> led; // device 1-3, LED number
};
class PanelTable {
public:
    explicit PanelTable(int layoutId);
    int sources() const { return sources_; }
    int destinations() const { return destinations_; }
    std::optional<ButtonPlace> find(const std::string& name) const;
    ButtonPlace at(const std::string& name) const;
    // Every LED a port button of the frame owns, and every function LED.
    std::vector<std::pair<int, int>> portLeds() const;
    std::vector<std::pair<int, int>> allLeds() const;
    // Every key code from 704 to 823 that no button of the frame has.
    std::vector<int> unusedCodes() const;

private:
    std::map<std::string, ButtonPlace> buttons_;
    int sources_ = 0;
    int destinations_ = 0;
};
