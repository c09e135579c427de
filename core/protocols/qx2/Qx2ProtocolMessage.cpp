/*
 * Runs one parsed QX2 request. It takes the process-wide executor, holds the executor's mutex for
 * the whole call, and binds this message and the request's room to it. It then calls the operation
 * matching commandCode_. Query operations write into the message text. The list operations get no
 * output string and reach the message through the executor. The result is 1 for an answered query,
 * the executor's value for switching, muting, locking and presets, and 0 when there is no
 * executor, no room, a refused state change or an unknown code.
 */
#include "protocols/qx2/Qx2ProtocolMessage.hpp"

#include "Lock/ScopedLock.hpp"
#include "Log/Log.hpp"
#include "protocols/dispatch/ProtocolClient.hpp"
#include "protocols/qx2/Qx2CommandExecutorInterface.hpp"
#include "protocols/qx2/Qx2ProtocolClientData.hpp"
#include "rooms/CrosspointManagementInterface.hpp"
#include "rooms/RoomNameNode.hpp"

namespace {

// A non-empty room name always wins: if it names no room, the result is null, with no fallback to
// the client's room.
RoomNameNode* roomOf(Qx2ProtocolMessage& message)
{
    Qx3Node* node = nullptr;
    if (message.getRoomName().length() != 0) {
        node = findRoomNode(message.getRoomName().c_str());
    } else if (ProtocolClient* client = message.getClient()) {
        // Client data of another protocol fails the cast and leaves node null.
        if (auto* data = dynamic_cast<Qx2ProtocolClientData*>(client->getClientData())) {
            node = data->getRoomNode();
        }
    }
    // A node that is not a RoomNameNode also yields null.
    return dynamic_cast<RoomNameNode*>(node);
}

// Unlocks the executor however execute leaves.
class ExecutorHold {
public:
    explicit ExecutorHold(Qx2CommandExecutorInterface& executor) : executor_(executor) { executor_.lock(); }
    ~ExecutorHold() { executor_.unlock(); }
    ExecutorHold(const ExecutorHold&) = delete;
    ExecutorHold& operator=(const ExecutorHold&) = delete;

private:
    Qx2CommandExecutorInterface& executor_;
};

} // namespace

Qx2ProtocolMessage::Qx2ProtocolMessage(const char* text, ProtocolClient* client)
    : ProtocolMessage(text, client)
{
}

RoomNameNode* Qx2ProtocolMessage::findRoom()
{
    return roomOf(*this);
}

uint32_t Qx2ProtocolMessage::execute()
{
    Qx2CommandExecutorInterface* executor = Qx2CommandExecutorInterface::getInstance();
    if (executor == nullptr) {
        Qx2CommandExecutorInterface::getLog()->log(3, "QX2", 0, "No QX2 executor registered");
        return 0;
    }
    // The executor is one shared object. Without the lock held from here to return, two requests
    // could overwrite each other's message and room between setting and use.
    ExecutorHold hold(*executor);
    executor->setMessage(this);
    RoomNameNode* room = roomOf(*this);
    if (room == nullptr) {
        Qx2CommandExecutorInterface::getLog()->log(3, "QX2", 0, "Specified room not found for QX2 client!");
        return 0;
    }
    // Only state-changing commands are refused on a locked room; queries are still answered.
    if (isStateChanging() && room->isLocked()) {
        // In standby and during a board update the crosspoints stay as they are: "()", the
        // answer of a command that could not be carried out.
        setError("");
        return 0;
    }
    // The room is bound only after both checks pass.
    executor->setRoom(room);
    // A reference to the message's own text, so query operations write the answer in place.
    String& out = text();
    switch (commandCode_) {
    case Qx2_Identity:
        executor->identity(out);
        return 1;
    case Qx2_SerialNumber:
        executor->serialNumber(out);
        return 1;
    case Qx2_FirmwareVersion:
        executor->firmwareVersion(out);
        return 1;
    case Qx2_BuildTime:
        executor->buildTime(out);
        return 1;
    case Qx2_CurrentProtocol:
        executor->currentProtocol(out);
        return 1;
    case Qx2_SelectProtocol:
        executor->selectProtocol(out);
        return 1;
    case Qx2_Size:
        executor->size(out);
        return 1;
    case Qx2_MaxSlots:
        executor->maxSlots(out);
        return 1;
    case Qx2_SlotList:
        executor->slotList(out);
        return 1;
    case Qx2_CpuFirmwareVersion:
        executor->cpuFirmwareVersion(out);
        return 1;
    case Qx2_Status:
        executor->status(out);
        return 1;
    case Qx2_ErrorList:
        executor->errorList(out);
        return 1;
    case Qx2_TimeInfo:
        executor->timeInfo(out, letter_);
        return 1;
    case Qx2_Switch:
        // number1_ is the input and number2_ the output.
        return executor->switchPorts(number1_, number2_, layerMask_);
    case Qx2_SwitchToAll:
        return executor->switchToAll(number1_, layerMask_, letter_);
    case Qx2_ConnectionStatus:
        // Always asks about layer 0.
        executor->connectionStatus(out, number1_, 0);
        return 1;
    case Qx2_ListConnections:
        executor->listConnections(argument_);
        return 1;
    case Qx2_ListMutes:
        executor->listMutes(argument_);
        return 1;
    case Qx2_PortStatus:
        executor->portStatus(out);
        return 1;
    case Qx2_Mute:
        return executor->muteOutput(number1_, true, layerMask_);
    case Qx2_Unmute:
        return executor->muteOutput(number1_, false, layerMask_);
    case Qx2_Lock:
        return executor->lockOutput(number1_, true, layerMask_);
    case Qx2_Unlock:
        return executor->lockOutput(number1_, false, layerMask_);
    case Qx2_RecallPreset:
        return executor->recallPreset(argument_);
    // Qx2_Unknown and any unlisted code are refused with 0.
    default:
        return 0;
    }
}
