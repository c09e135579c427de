/*
 * Carries DisplayPort AUX capture over the board link: commands go out and captured data comes
 * back. The command view maps a number to start or stop recording, and the transmitter sends one
 * fresh command per call. The receiver gives the parser its own data message for the capture type,
 * then passes a view of each good parse to every registered updater.
 */
#include "PbDisplayportAuxCapture/Controller/Linux/PbDisplayportAuxCapture.hpp"

#include <cstdio>

#include "PbDisplayportAuxCapture/DisplayportAuxCaptureCommandMessage.pb.h"
#include "PbDisplayportAuxCapture/DisplayportAuxCaptureDataMessage.pb.h"
#include "boardlink/QxPbFifoOutput.hpp"
#include "boardlink/QxPbMessageType.hpp"

const uint8_t* PbDisplayportAuxCaptureDataMessage::auxData() const
{
    // The pointer refers into the message's string, so it is valid only until the message changes.
    return reinterpret_cast<const uint8_t*>(message_->auxdata().data());
}

uint32_t PbDisplayportAuxCaptureDataMessage::auxDataLength() const
{
    return static_cast<uint32_t>(message_->auxdata().size());
}

void PbDisplayportAuxCaptureDataMessage::setAuxData(const uint8_t* bytes, uint32_t length)
{
    message_->set_auxdata(bytes, length);
}

bool PbDisplayportAuxCaptureDataMessage::hasAuxData() const
{
    return message_->has_auxdata();
}

uint32_t PbDisplayportAuxCaptureCommandMessage::auxCommand() const
{
    return static_cast<uint32_t>(message_->auxcommand());
}

void PbDisplayportAuxCaptureCommandMessage::setAuxCommand(uint32_t command)
{
    // Example: 1 gives StartRecording, while 0 or 2 give StopRecording.
    message_->set_auxcommand(command == 1 ? DisplayportAuxCaptureCommandMessage::StartRecording
                                          : DisplayportAuxCaptureCommandMessage::StopRecording);
}

bool PbDisplayportAuxCaptureCommandMessage::send(QxPbFifoOutput* output) const
{
    // A null output sends nothing and returns false.
    return output != nullptr && output->send(QxPbMessageType::DisplayportAuxCapture, *message_);
}

void PbDisplayportAuxCaptureCommandTransmitter::sendCommand(uint32_t command)
{
    // A new message per call, so no state carries over between commands.
    DisplayportAuxCaptureCommandMessage message;
    PbDisplayportAuxCaptureCommandMessage view(&message);
    view.setAuxCommand(command);
    // The send result is not passed on to the caller.
    view.send(output_);
}

PbDisplayportAuxCaptureReceiver::PbDisplayportAuxCaptureReceiver()
    : message_(std::make_unique<DisplayportAuxCaptureDataMessage>())
{
}

PbDisplayportAuxCaptureReceiver::~PbDisplayportAuxCaptureReceiver() = default;

void PbDisplayportAuxCaptureReceiver::addUpdater(DisplayportAuxCaptureDataUpdateInterface* updater)
{
    // A null updater is skipped; the same updater added twice is called twice per message.
    if (updater != nullptr) {
        updaters_.push_back(updater);
    }
}

bool PbDisplayportAuxCaptureReceiver::accept(uint32_t type, google::protobuf::MessageLite** message)
{
    if (type != QxPbMessageType::DisplayportAuxCapture) {
        return false;
    }
    *message = message_.get();
    return true;
}

void PbDisplayportAuxCaptureReceiver::received(google::protobuf::MessageLite* message, bool parsedOk)
{
    if (message != message_.get()) {
        return;
    }
    // Unlike the pointer check above, a failed parse is printed before the message is dropped.
    if (!parsedOk) {
        std::printf("Got invalid DP_AUX message\n");
        std::fflush(stdout);
        return;
    }
    const PbDisplayportAuxCaptureDataMessage view(message_.get());
    // Updaters are called in the order they were added, all with the same view, which lives only
    // for this call.
    for (DisplayportAuxCaptureDataUpdateInterface* updater : updaters_) {
        updater->update(view);
    }
}
