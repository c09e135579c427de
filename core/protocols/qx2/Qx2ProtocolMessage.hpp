/*
 * Declares the QX2 command codes and the message that carries one request through parsing,
 * execution and answering. The parser stores the classified command and its operands; execute
 * reads them and hands them to the shared executor. The answer side is either an error or
 * accumulated lines, each marked by its own flag. Otherwise the answer is the message text itself.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "String/String.hpp"
#include "protocols/dispatch/ProtocolMessage.hpp"

// The parser's classification of a QX2 command; the message's execute calls the matching
// executor operation.
enum Qx2CommandCode : uint32_t {
    // The default of commandCode_, so a message the parser never classified is refused by execute.
    Qx2_Unknown = 0,
    Qx2_Identity = 1,
    Qx2_SerialNumber = 2,
    Qx2_FirmwareVersion = 3,
    Qx2_BuildTime = 4,
    Qx2_CurrentProtocol = 5,
    Qx2_SelectProtocol = 6,
    Qx2_Size = 7,
    Qx2_MaxSlots = 8,
    Qx2_SlotList = 9,
    Qx2_CpuFirmwareVersion = 10,
    Qx2_Status = 11,
    Qx2_ErrorList = 12,
    Qx2_TimeInfo = 13,
    Qx2_Switch = 14,
    Qx2_SwitchToAll = 15,
    Qx2_ConnectionStatus = 16,
    Qx2_ListConnections = 17,
    Qx2_ListMutes = 18,
    Qx2_PortStatus = 19,
    Qx2_Mute = 20,
    Qx2_Unmute = 21,
    Qx2_Lock = 22,
    Qx2_Unlock = 23,
    Qx2_RecallPreset = 24,
};

// One QX2 request {...} and its answer: the classified command, and an error, a list of lines
// or the one-line answer text.
class RoomNameNode;

class Qx2ProtocolMessage : public ProtocolMessage {
public:
    Qx2ProtocolMessage(const char* text, ProtocolClient* client);

    // Returns 0 when the request could not be run; otherwise see the cpp.
    uint32_t execute() override;
    // The request's room: by its room name when set, else the client's; null when none.
    RoomNameNode* findRoom();

    void setCommand(uint32_t code) { commandCode_ = code; }
    uint32_t getCommand() const { return commandCode_; }
    // For Qx2_Switch, the first number is the input and the second the output; the other commands
    // read only the first.
    void setNumbers(int32_t first, int32_t second)
    {
        number1_ = first;
        number2_ = second;
    }
    int32_t getNumber1() const { return number1_; }
    int32_t getNumber2() const { return number2_; }
    void setLetter(char letter) { letter_ = letter; }
    char getLetter() const { return letter_; }
    void setArgument(const String& text) { argument_ = text; }
    const String& getArgument() const { return argument_; }
    // Passed unchanged to the switch, mute and lock operations.
    void setLayerMask(uint16_t mask) { layerMask_ = mask; }
    uint16_t getLayerMask() const { return layerMask_; }
    // One-way: nothing shown clears the flag. A marked message is refused when its room is locked.
    void markStateChanging() { stateChanging_ = 1; }
    bool isStateChanging() const { return stateChanging_ != 0; }
    // A non-empty name overrides the client's room; empty means the client's room is used.
    void setRoomName(const String& name) { roomName_ = name; }
    const String& getRoomName() const { return roomName_; }
    // The flag, not the text, marks the error, so setError("") still counts as an error.
    void setError(const String& text)
    {
        hasError_ = 1;
        errorText_ = text;
    }
    bool hasError() const { return hasError_ != 0; }
    const String& getError() const { return errorText_; }
    // Lines accumulate; nothing shown removes them.
    void addLine(const String& text)
    {
        hasLines_ = 1;
        lines_.push_back(text);
    }
    bool hasLines() const { return hasLines_ != 0; }
    const std::vector<String>& getLines() const { return lines_; }

private:
    uint32_t commandCode_ = Qx2_Unknown;
    int32_t number1_ = 0;
    int32_t number2_ = 0;
    // A space until the parser sets a letter; passed to timeInfo and switchToAll.
    char letter_ = ' ';
    String argument_;
    uint16_t layerMask_ = 0;
    uint8_t stateChanging_ = 0;
    String roomName_;
    uint8_t hasError_ = 0;
    String errorText_;
    uint8_t hasLines_ = 0;
    std::vector<String> lines_;
};
