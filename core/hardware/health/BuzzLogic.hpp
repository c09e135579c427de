#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <string>

// The buzzer's sound queue: units of 100 ms, '1' sounding and '0' silent, played from the
// front. Morse text becomes units (a dot "10", a dash "110", "00" after each character, a
// space "00"); a pattern is taken as it is. Characters without a meaning are dropped.
// No lock: the buzzer guards it.
class BuzzLogic {
public:
    BuzzLogic();
    virtual ~BuzzLogic() = default;

    // The units of a text, without queueing them.
    std::string morseUnits(const std::string& text) const;
    static std::string patternUnits(const std::string& text);

    void addMorse(const std::string& text) { append(morseUnits(text)); }
    void addPattern(const std::string& text) { append(patternUnits(text)); }
    void append(const std::string& units);
    // The front unit, removed; false when the queue is empty.
    bool nextBit();
    size_t queued() const { return queue_.size(); }

private:
    std::map<char, std::string> morse_;
    std::deque<char> queue_;
};
