/*
 * Turns text into a string of on and off time units, either as Morse code or as a raw pattern.
 * Queued units are played out one per call of nextBit.
 */
#include "hardware/health/BuzzLogic.hpp"

#include <cctype>

namespace {

// International Morse code, in dots and dashes.
struct MorseRow {
    char character;
    const char* code;
};

constexpr MorseRow morseTable[] = {
    {'A', ".-"},        {'B', "-..."},   {'C', "-.-."},    {'D', "-.."},    {'E', "."},      {'F', "..-."},
    {'G', "--."},       {'H', "...."},   {'I', ".."},      {'J', ".---"},   {'K', "-.-"},    {'L', ".-.."},
    {'M', "--"},        {'N', "-."},     {'O', "---"},     {'P', ".--."},   {'Q', "--.-"},   {'R', ".-."},
    {'S', "..."},       {'T', "-"},      {'U', "..-"},     {'V', "...-"},   {'W', ".--"},    {'X', "-..-"},
    {'Y', "-.--"},      {'Z', "--.."},   {'0', "-----"},   {'1', ".----"},  {'2', "..---"},  {'3', "...--"},
    {'4', "....-"},     {'5', "....."},  {'6', "-...."},   {'7', "--..."},  {'8', "---.."},  {'9', "----."},
    {'.', ".-.-.-"},    {',', "--..--"}, {'?', "..--.."},  {'-', "-....-"}, {'/', "-..-."},  {'@', ".--.-."},
    {'+', ".-.-."},     {'=', "-...-"},  {'\'', ".----."}, {'(', "-.--."},  {')', "-.--.-"}, {'"', ".-..-."},
    {'\x04', "...-.-"},
};

} // namespace

BuzzLogic::BuzzLogic()
{
    // Example: "E E" gives 1000, then 00, then 1000: one on unit, and a gap of five off units
    // before the next on unit.
    morse_[' '] = "00";
    for (const MorseRow& row : morseTable) {
        std::string units;
        for (const char* element = row.code; *element != '\0'; ++element) {
            // A dot is one on unit and a dash is two, each followed by one off unit.
            units += *element == '.' ? "10" : "110";
        }
        units += "00";
        morse_[row.character] = units;
    }
}

std::string BuzzLogic::morseUnits(const std::string& text) const
{
    std::string units;
    for (const char c : text) {
        // Lookup is by upper-case character, and characters without an entry are silently dropped.
        const auto found = morse_.find(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
        if (found != morse_.end()) {
            units += found->second;
        }
    }
    return units;
}

std::string BuzzLogic::patternUnits(const std::string& text)
{
    std::string units;
    for (const char c : text) {
        // Every other character, spaces included, is skipped, so "1 1 0" becomes "110".
        if (c == '1' || c == '0') {
            units += c;
        }
    }
    return units;
}

void BuzzLogic::append(const std::string& units)
{
    queue_.insert(queue_.end(), units.begin(), units.end());
}

bool BuzzLogic::nextBit()
{
    // An empty queue reads as off, so callers can keep polling after the sound has ended.
    if (queue_.empty()) {
        return false;
    }
    const char unit = queue_.front();
    queue_.pop_front();
    return unit == '1';
}
