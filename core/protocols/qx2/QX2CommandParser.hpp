#pragma once

#include <cstdint>

#include "String/String.hpp"

class Qx2ProtocolMessage;

// The layer type of a QX2 layer letter (V A R S I U, upper case only), or -1.
int layerOfLetter(char letter);
// The layers named after the last space of the first 16 characters; video when no space.
uint16_t parseLayerMask(const char* text);

// Classifies one braced QX2 command into its message.
class QX2CommandParser {
public:
    // The longest preset name a request can name.
    static constexpr size_t maxPresetNameLength = 63;

    // False for a null message or a text that is not a braced command.
    bool parse(Qx2ProtocolMessage* message);

private:
    void classify();

    Qx2ProtocolMessage* message_ = nullptr;
    String text_;
};
