/*
 * Packs Linux input_event records and writes them into a simulated device FIFO under the root, and
 * reads back the LED log kept by the menu. key and detent each build a value record followed by an
 * EV_SYN SYN_REPORT and hand both to raw as one write, so a reader gets the pair together. ledMap
 * replays the log in order, so a later line for the same (device, LED) replaces an earlier one;
 * led reads from it and clearLog truncates the file.
 */
#include "PanelDriver.hpp"

#include <fcntl.h>
#include <linux/input.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "System/InputEvent.hpp"

namespace {

std::string record(uint16_t type, uint16_t code, int32_t value, int64_t seconds, int64_t microseconds)
{
    input_event event{};
    event.input_event_sec = static_cast<decltype(event.input_event_sec)>(seconds);
    event.input_event_usec = static_cast<decltype(event.input_event_usec)>(microseconds);
    event.type = type;
    event.code = code;
    event.value = value;
    // The string holds the record's first inputEventSize bytes, so the in-memory layout of
    // input_event is what the FIFO receives.
    return std::string(reinterpret_cast<const char*>(&event), inputEventSize);
}

} // namespace

bool PanelDriver::raw(int device, const std::string& bytes) const
{
    const std::string path = root_ + "/dev/input/event" + std::to_string(device);
    // With O_NONBLOCK, opening a FIFO for writing fails instead of blocking when no reader has it
    // open, and raw then answers false.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    ::close(fd);
    // A short write counts as failure, so the caller learns that only part of the bytes went in.
    return written == static_cast<ssize_t>(bytes.size());
}

bool PanelDriver::key(int device, int code, int value, int64_t seconds, int64_t microseconds) const
{
    return raw(device, record(EV_KEY, static_cast<uint16_t>(code), value, seconds, microseconds) +
                           record(EV_SYN, SYN_REPORT, 0, seconds, microseconds));
}

bool PanelDriver::detent(int value, int64_t seconds, int64_t microseconds) const
{
    // The encoder's records always go to device 0.
    return raw(0, record(EV_REL, REL_X, value, seconds, microseconds) +
                      record(EV_SYN, SYN_REPORT, 0, seconds, microseconds));
}

std::vector<std::string> PanelDriver::ledLog() const
{
    std::vector<std::string> lines;
    std::ifstream file(root_ + "/sim/leds.log");
    for (std::string line; std::getline(file, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::map<std::pair<int, int>, int> PanelDriver::ledMap() const
{
    std::map<std::pair<int, int>, int> leds;
    for (const std::string& line : ledLog()) {
        std::istringstream words(line);
        std::string device;
        int number = 0;
        int state = 0;
        // Lines not of the form "event<N> <led> <state>" are skipped; the device number is parsed
        // after the five letters of "event", so "event3 12 1" sets (3, 12) to 1.
        if (words >> device >> number >> state && device.rfind("event", 0) == 0) {
            leds[{std::atoi(device.c_str() + 5), number}] = state;
        }
    }
    return leds;
}

int PanelDriver::led(int device, int number) const
{
    const auto leds = ledMap();
    const auto found = leds.find({device, number});
    // A pair never written answers 0, the same as an LED written off.
    return found != leds.end() ? found->second : 0;
}

void PanelDriver::clearLog() const
{
    std::ofstream(root_ + "/sim/leds.log", std::ios::trunc);
}
