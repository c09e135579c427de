/*
 * Turns one braced QX2 request into a command code and arguments on its Qx2ProtocolMessage. parse
 * checks and strips the braces, then classify tries the whole-word table first,
 * case-insensitively. After that it tries the patterns in a fixed order, and the first match wins.
 * Switch, mute, unmute, lock, unlock and preset recall also get a layer mask and are marked as
 * state-changing. Text that matches nothing sets no command, yet parse still returns true.
 */
#include "protocols/qx2/QX2CommandParser.hpp"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "protocols/dispatch/DecimalNumber.hpp"
#include "protocols/qx2/Qx2ProtocolMessage.hpp"

namespace {

struct WholeWord {
    const char* text;
    uint32_t code;
};

const WholeWord wholeWords[] = {
    {"I", Qx2_Identity},          {"S", Qx2_SerialNumber},
    {"F", Qx2_FirmwareVersion},   {"CT", Qx2_BuildTime},
    {"P_?", Qx2_CurrentProtocol}, {"P_1", Qx2_SelectProtocol},
    {"GETSIZE", Qx2_Size},        {"MAXSLOTS=?", Qx2_MaxSlots},
    {"IS", Qx2_SlotList},         {"FC", Qx2_CpuFirmwareVersion},
    {"ST", Qx2_Status},           {"ELIST=?", Qx2_ErrorList},
};

// The text from the first space on, or the empty text.
String fromFirstSpace(const String& text)
{
    // The result starts with the space itself, for example " VA" from "VC VA".
    const size_t space = text.find(' ');
    return space == String::npos ? String() : text.substring(space);
}

// prefix, then a number, as sscanf(text, "<prefix>%d") matches it.
bool numberAfter(const char* text, const char* prefix, int32_t& number)
{
    const size_t length = strlen(prefix);
    // The prefix must match exactly, case included, and a number must follow it at once.
    if (strncmp(text, prefix, length) != 0) {
        return false;
    }
    const char* at = text + length;
    return readDecimal(at, number);
}

} // namespace

// Each letter is the bit index of its layer in a layer mask.
int layerOfLetter(char letter)
{
    switch (letter) {
    case 'V':
        return 0;
    case 'A':
        return 1;
    case 'R':
        return 2;
    case 'S':
        return 3;
    case 'I':
        return 4;
    case 'U':
        return 5;
    default:
        return -1;
    }
}

// Each space resets the mask, so only letters after the last space among the first 16 characters
// count. For example, "1@2 VA" gives 0b11 = 3, "1@2" gives 1 (video) and "1@2 " gives 0.
// Lower-case and other letters are ignored.
uint16_t parseLayerMask(const char* text)
{
    uint16_t mask = 1;
    bool spaceSeen = false;
    for (size_t i = 0; i < 16 && text[i] != '\0'; ++i) {
        if (text[i] == ' ') {
            mask = 0;
            spaceSeen = true;
            continue;
        }
        const int layer = layerOfLetter(text[i]);
        if (spaceSeen && layer >= 0) {
            mask = static_cast<uint16_t>(mask | (1u << layer));
        }
    }
    return mask;
}

bool QX2CommandParser::parse(Qx2ProtocolMessage* message)
{
    message_ = message;
    if (message == nullptr) {
        return false;
    }
    text_ = static_cast<const Command*>(message)->getText();
    const size_t length = text_.length();
    // At least one character must lie inside the braces.
    if (length < 3 || text_[0] != '{' || text_[length - 1] != '}') {
        return false;
    }
    // For "{I}", the length is 3, so 1 character from index 1 is kept: "I".
    text_ = text_.substring(1, length - 2);
    classify();
    return true;
}

void QX2CommandParser::classify()
{
    Qx2ProtocolMessage& m = *message_;
    const char* in = text_.c_str();
    for (const WholeWord& word : wholeWords) {
        if (strcasecmp(in, word.text) == 0) {
            m.setCommand(word.code);
            return;
        }
    }
    int32_t first = 0;
    int32_t second = 0;
    char letter = ' ';
    // Any single character after "TI=" is accepted as the letter.
    if (sscanf(in, "TI=%c", &letter) == 1) {
        m.setCommand(Qx2_TimeInfo);
        m.setLetter(letter);
        return;
    }
    // input "@" output, or input "@" and a letter
    const char* at = in;
    // at[1] must exist, so "5@" matches no switch. "5@3 VA" gives Switch 5 to 3 on layers V and A;
    // "5@O" fails the second number and gives SwitchToAll with letter 'O'.
    if (readDecimal(at, first) && at[0] == '@' && at[1] != '\0') {
        const char* output = at + 1;
        if (readDecimal(output, second)) {
            m.setCommand(Qx2_Switch);
            m.setNumbers(first, second);
        } else {
            m.setCommand(Qx2_SwitchToAll);
            m.setNumbers(first, 0);
            m.setLetter(at[1]);
        }
        m.setLayerMask(parseLayerMask(in));
        m.markStateChanging();
        return;
    }
    if (numberAfter(in, "?", first)) {
        m.setCommand(Qx2_ConnectionStatus);
        m.setNumbers(first, 0);
        return;
    }
    // Unlike "VM", only "VC" and "vc" match here; mixed case such as "Vc" does not.
    if (strncmp(in, "VC", 2) == 0 || strncmp(in, "vc", 2) == 0) {
        m.setCommand(Qx2_ListConnections);
        m.setArgument(fromFirstSpace(text_));
        return;
    }
    if (strncasecmp(in, "VM", 2) == 0) {
        m.setCommand(Qx2_ListMutes);
        m.setArgument(fromFirstSpace(text_));
        return;
    }
    if (strcasecmp(in, "PS") == 0) {
        m.setCommand(Qx2_PortStatus);
        return;
    }
    struct Pattern {
        const char* prefix;
        uint32_t code;
    };
    const Pattern outputCommands[] = {
        {"#", Qx2_Mute}, {"+", Qx2_Unmute}, {"#>", Qx2_Lock}, {"+<", Qx2_Unlock}};
    // "#" is tried before "#>". For "#>3", no number follows "#", so that pattern fails and "#>"
    // still matches.
    for (const Pattern& pattern : outputCommands) {
        if (numberAfter(in, pattern.prefix, first)) {
            m.setCommand(pattern.code);
            m.setNumbers(first, 0);
            m.setLayerMask(parseLayerMask(in));
            m.markStateChanging();
            return;
        }
    }
    if (in[0] == '%') {
        // The first word after "%", as a %s conversion would take it, but never longer than a
        // preset name can be: a longer word names no preset at all (cutting it could name
        // another one).
        const char* word = in + 1;
        while (*word != '\0' && isspace(static_cast<unsigned char>(*word))) {
            ++word;
        }
        size_t wordLength = 0;
        while (word[wordLength] != '\0' && !isspace(static_cast<unsigned char>(word[wordLength]))) {
            ++wordLength;
        }
        // A "%" with no word after it sets no command.
        if (wordLength == 0) {
            return;
        }
        m.setCommand(Qx2_RecallPreset);
        // A name that is too long becomes the empty argument, which recallPreset refuses with
        // ERR04.
        m.setArgument(wordLength <= maxPresetNameLength ? String(word).substring(0, wordLength) : String());
        m.setLayerMask(parseLayerMask(in));
        m.markStateChanging();
    }
}
