/*
 * The parser scans the command text for the first offset at which a known form matches, and
 * records the code, numbers, letter and state-changing flag on the message. Execute then takes the
 * shared executor's lock, finds the room, and dispatches the code to one executor method that
 * writes into the message text. It returns 1 when a code was dispatched and 0 otherwise.
 */
#include "protocols/sis/ExtronProtocolMessage.hpp"

#include <strings.h>

#include <cstring>

#include "Log/Log.hpp"
#include "protocols/dispatch/DecimalNumber.hpp"
#include "protocols/dispatch/ProtocolClient.hpp"
#include "protocols/sis/ExtronCommandExecutorInterface.hpp"
#include "protocols/sis/ExtronProtocolClientData.hpp"
#include "rooms/CrosspointManagementInterface.hpp"
#include "rooms/RoomNameNode.hpp"

RoomNameNode* ExtronProtocolMessage::findRoom()
{
    Qx3Node* node = nullptr;
    // An explicit room name wins over the client's room; a node that is not a RoomNameNode yields
    // null through the cast.
    if (roomName_.length() != 0) {
        node = findRoomNode(roomName_.c_str());
    } else if (ProtocolClient* client = getClient()) {
        if (auto* data = dynamic_cast<ExtronProtocolClientData*>(client->getClientData())) {
            node = data->getRoomNode();
        }
    }
    return dynamic_cast<RoomNameNode*>(node);
}

uint32_t ExtronProtocolMessage::execute()
{
    ExtronCommandExecutorInterface* executor = ExtronCommandExecutorInterface::getInstance();
    if (executor == nullptr) {
        ExtronCommandExecutorInterface::getLog()->log(3, "Extron", 0, "No Extron executor registered");
        return 0;
    }
    // The lock comes before setMessage and setRoom because one executor serves every client; each
    // early return below releases it.
    executor->lock();
    executor->setMessage(this);
    RoomNameNode* room = findRoom();
    if (room == nullptr) {
        ExtronCommandExecutorInterface::getLog()->log(3, "Extron", 0,
                                                      "Specified room not found for Extron client!");
        executor->unlock();
        return 0;
    }
    // Queries still run on a locked room; only commands the parser marked state-changing are
    // refused.
    if (isStateChanging() && room->isLocked()) {
        // In standby and during a board update the crosspoints stay as they are; the answer
        // is the bare line of a command that could not be carried out.
        executor->unlock();
        return 0;
    }
    executor->setRoom(room);
    String& out = text();
    uint32_t result = 1;
    switch (commandCode_) {
    case Sis_Information:
        executor->information(out);
        break;
    case Sis_PartNumber:
        executor->partNumber(out);
        break;
    case Sis_Version:
        executor->version(out);
        break;
    case Sis_CurrentProtocol:
        executor->currentProtocol(out);
        break;
    case Sis_SelectProtocol:
        executor->selectProtocol(out);
        break;
    case Sis_MuteStatus:
        executor->muteStatus(out);
        break;
    case Sis_OutputStatus:
        executor->outputStatus(number1_, letter_, out);
        break;
    case Sis_Tie:
        // The executor's return values are ignored; once a code is dispatched, the result stays 1.
        executor->tie(number1_, number2_);
        break;
    case Sis_TieAll:
        executor->tieAll(number1_);
        break;
    case Sis_Mute:
        executor->mute(number1_, true);
        break;
    case Sis_Unmute:
        executor->mute(number1_, false);
        break;
    default:
        result = 0;
        break;
    }
    executor->unlock();
    return result;
}

bool ExtronCommandParser::parse(ExtronProtocolMessage* message)
{
    message_ = message;
    if (message == nullptr) {
        return false;
    }
    text_ = static_cast<const Command*>(message)->getText();
    // The first offset that classifies stops the scan. When none does, the message keeps its code,
    // Sis_Unknown for a fresh one, and parse still returns true.
    for (size_t i = 0; i < text_.length(); ++i) {
        if (classifyAt(text_.c_str() + i)) {
            break;
        }
    }
    return true;
}

bool ExtronCommandParser::classifyAt(const char* rest)
{
    ExtronProtocolMessage& m = *message_;
    // I, N and Q compare the whole rest case-insensitively, so they match only with nothing behind
    // them. The protocol forms compare four characters, and VM is case-sensitive.
    if (strcasecmp(rest, "I") == 0) {
        m.setCommand(Sis_Information);
        return true;
    }
    if (strcasecmp(rest, "N") == 0) {
        m.setCommand(Sis_PartNumber);
        return true;
    }
    if (strcasecmp(rest, "Q") == 0) {
        m.setCommand(Sis_Version);
        return true;
    }
    if (strncasecmp(rest, "{P_?", 4) == 0) {
        m.setCommand(Sis_CurrentProtocol);
        return true;
    }
    if (strncasecmp(rest, "{P_2", 4) == 0) {
        m.setCommand(Sis_SelectProtocol);
        return true;
    }
    if (strcmp(rest, "VM") == 0) {
        m.setCommand(Sis_MuteStatus);
        return true;
    }
    int32_t first = 0;
    int32_t second = 0;
    // "V" output and a character
    const char* at = rest;
    // The character at at after readDecimal is the one behind the number: V12& gives output 12 and
    // letter &. Any other character returns false, so later offsets are still tried.
    if (*at == 'V' && readDecimal(++at, first) && *at != '\0') {
        const char c = *at;
        if (c == '&' || c == '%' || c == '!') {
            m.setCommand(Sis_OutputStatus);
            m.setNumbers(first, 0);
            m.setLetter(c);
            return true;
        }
        return false;
    }
    at = rest;
    // A number followed by ! ties that input to all outputs: 3! gives Sis_TieAll with 3.
    if (!readDecimal(at, first) || *at == '\0') {
        return false;
    }
    // input and "!"
    if (*at == '!') {
        m.setCommand(Sis_TieAll);
        m.setNumbers(first, 0);
        m.markStateChanging();
        return true;
    }
    // a number, "*", a number and a character
    if (*at != '*' || !readDecimal(++at, second) || *at == '\0') {
        return false;
    }
    const char c = *at;
    if (c == '!' || c == '%') {
        m.setCommand(Sis_Tie);
        m.setNumbers(first, second);
        m.markStateChanging();
        return true;
    }
    // With B, the second number picks the action: 2*1B mutes output 2 and 2*0B unmutes it.
    if (c == 'B' && (second == 0 || second == 1)) {
        m.setCommand(second == 1 ? Sis_Mute : Sis_Unmute);
        m.setNumbers(first, 0);
        m.markStateChanging();
        return true;
    }
    return false;
}
