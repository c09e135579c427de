#pragma once

#include <cstdint>

#include "String/String.hpp"
#include "nodes/Qx3ErrorCode.hpp"

class Qx3ProtocolMessage;

// The text of a QX3 error code as error lines show it; "Unknown error" outside 1-12.
const char* qx3ErrorText(Qx3ErrorCode code);

// Turns an executed QX3 request into its answer: the listing, call, manual or OPEN/CLOSE
// lines of a success, or one error line, each ending in CR LF, inside "{ssss" ... "}" when
// the request had a signature. One per QX3 processor, reused; keeps nothing between requests.
class QX3ResponseGenerator {
public:
    static constexpr uint16_t growthStep = 2048;
    // Escaped values and call results are built in buffers of this size.
    static constexpr uint32_t lineBufferSize = 8192;

    QX3ResponseGenerator();

    // Stores the answer as the message's answer text. A successful SERVICE keeps the text its
    // handler left there.
    void generate(Qx3ProtocolMessage* message);
    // Appends the error line of answerKind (1-5) for the current message; nothing for another
    // kind.
    void appendError(uint32_t answerKind);

private:
    void appendBody();
    void appendNodeLines();
    void appendPropertyLines();
    void appendMethodLines();
    void appendCallLine();
    void appendManualLine();
    void appendResultNames(const char* prefix);

    Qx3ProtocolMessage* message_ = nullptr;
    String text_;
};
