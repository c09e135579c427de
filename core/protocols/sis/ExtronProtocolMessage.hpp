/*
 * Declares the SIS-compatible message, which carries the parsed command code, up to two numbers, a
 * letter and two flags alongside its text, and declares the parser that fills those fields.
 */
#pragma once

#include <cstdint>

#include "String/String.hpp"
#include "protocols/dispatch/ProtocolMessage.hpp"

class RoomNameNode;

// These are the codes the parser sets and execute switches on; there is no code 6, and Sis_Unknown
// falls to the default branch, which returns 0.
enum SisCommandCode : uint32_t {
    Sis_Unknown = 0,
    Sis_Information = 1,
    Sis_PartNumber = 2,
    Sis_Version = 3,
    Sis_CurrentProtocol = 4,
    Sis_SelectProtocol = 5,
    Sis_MuteStatus = 7,
    Sis_OutputStatus = 8,
    Sis_Tie = 9,
    Sis_TieAll = 10,
    Sis_Mute = 11,
    Sis_Unmute = 12,
};

// One SIS-compatible command (terminator included) and its answer.
class ExtronProtocolMessage : public ProtocolMessage {
public:
    ExtronProtocolMessage(const char* text, ProtocolClient* client) : ProtocolMessage(text, client) {}

    uint32_t execute() override;
    // By the room name when set, else the client's room; null when none.
    RoomNameNode* findRoom();

    void setCommand(uint32_t code) { commandCode_ = code; }
    uint32_t getCommand() const { return commandCode_; }
    void setNumbers(int32_t first, int32_t second)
    {
        number1_ = first;
        number2_ = second;
    }
    int32_t getNumber1() const { return number1_; }
    int32_t getNumber2() const { return number2_; }
    void setLetter(char letter) { letter_ = letter; }
    char getLetter() const { return letter_; }
    void markStateChanging() { stateChanging_ = 1; }
    bool isStateChanging() const { return stateChanging_ != 0; }
    void setRoomName(const String& name) { roomName_ = name; }
    void setError(const String& text)
    {
        hasError_ = 1;
        errorText_ = text;
    }
    bool hasError() const { return hasError_ != 0; }
    const String& getError() const { return errorText_; }

private:
    // A fresh message is unknown, not state-changing and error-free, so a text the parser cannot
    // classify executes as nothing and returns 0.
    uint32_t commandCode_ = Sis_Unknown;
    int32_t number1_ = 0;
    int32_t number2_ = 0;
    // letter_ is read only for Sis_OutputStatus, where the parser sets it to &, % or !.
    char letter_ = ' ';
    uint8_t stateChanging_ = 0;
    String roomName_;
    uint8_t hasError_ = 0;
    String errorText_;
};

// Classifies a command, skipping any prefix that matches nothing (x1*3! is 1*3!).
class ExtronCommandParser {
public:
    // False only for a null message.
    bool parse(ExtronProtocolMessage* message);

private:
    bool classifyAt(const char* rest);

    // message_ is what classifyAt writes to during parse; text_ is the copy of the command text
    // that the scan walks.
    ExtronProtocolMessage* message_ = nullptr;
    String text_;
};
