#pragma once

#include <cstdint>

class Qx3ProtocolMessage;

// Checks one QX3 request line and fills the request fields of its message. Works in place on
// the message's text: cuts the line end, and for CALL the closing ')'. One per QX3 processor,
// reused for every request on its worker; not locked.
class Qx3CommandParser {
public:
    static constexpr uint32_t accepted = 0;
    static constexpr uint32_t syntaxError = 1;
    static constexpr uint32_t noMessage = 10;
    // Path texts and names are read through buffers of these sizes.
    static constexpr uint32_t pathBufferSize = 256;
    static constexpr uint32_t nameBufferSize = 255;

    // 0 accepted (an empty line too, with command kind -1), 1 syntax error, 10 without a
    // message. The command kind may be set even when a later step fails.
    uint32_t parse(Qx3ProtocolMessage* message);

private:
    bool cutLineEnd();
    // False for a signature place holding other than hexadecimal digits.
    bool readSignature();
    bool readCommandWord(bool& anyText);
    bool parseRule();
    // The element count of the path read, 0 when nothing was stored.
    uint32_t readPath();
    bool checkPath(bool allowWildcard) const;
    // Reads a name into the message's property name or, with forMethod, method name.
    bool readName(bool forMethod);
    bool expect(char c);
    bool atEnd() const { return *cursor_ == '\0'; }

    bool parseGetAll();
    bool parseGet();
    bool parseSet();
    bool parseCall();
    bool parseManual();
    bool parseOpen();
    bool parseClose();
    bool parseService();

    Qx3ProtocolMessage* message_ = nullptr;
    char* text_ = nullptr;
    char* cursor_ = nullptr;
    char signature_[4] = {};
};
