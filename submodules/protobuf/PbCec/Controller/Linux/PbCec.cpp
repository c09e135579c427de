/*
 * Maps CEC frames between the board link's protobuf message and CecMessageInterface. PbCec reads
 * and writes a message it does not own, narrowing opcode and address to 8 bits and mapping status
 * values. PbCecReceiver gives the parser its own message for the CEC type and then passes a view
 * of it to the listener.
 */
#include "PbCec/Controller/Linux/PbCec.hpp"

#include "PbCec/CecMessage.pb.h"
#include "boardlink/QxPbFifoOutput.hpp"
#include "boardlink/QxPbMessageType.hpp"

namespace {

uint32_t knownStatus(uint32_t status)
{
    // Examples: 0 stays 0, 1 stays 1, and 7 becomes 2.
    return status <= 1 ? status : 2;
}

} // namespace

void PbCec::clear()
{
    message_->Clear();
}

uint8_t PbCec::opcode() const
{
    // The cast keeps only the low 8 bits: a stored 0x1FF reads as 0xFF.
    return static_cast<uint8_t>(message_->opcode());
}

void PbCec::setOpcode(uint8_t opcode)
{
    message_->set_opcode(opcode);
}

bool PbCec::hasParameters() const
{
    return message_->has_parameters();
}

const uint8_t* PbCec::parameters() const
{
    // The pointer refers to the message's own string storage, so it is valid only until the
    // message is changed or cleared.
    return reinterpret_cast<const uint8_t*>(message_->parameters().data());
}

uint32_t PbCec::parametersLength() const
{
    return static_cast<uint32_t>(message_->parameters().size());
}

void PbCec::setParameters(const uint8_t* bytes, uint32_t length)
{
    message_->set_parameters(bytes, length);
}

bool PbCec::hasAddress() const
{
    return message_->has_address();
}

uint8_t PbCec::address() const
{
    return static_cast<uint8_t>(message_->address());
}

void PbCec::setAddress(uint8_t address)
{
    message_->set_address(address);
}

bool PbCec::hasStatus() const
{
    return message_->has_status();
}

uint32_t PbCec::status() const
{
    return knownStatus(static_cast<uint32_t>(message_->status()));
}

void PbCec::setStatus(uint32_t status)
{
    // The value is mapped before the cast, so only 0, 1 or 2 ever reaches the message's status
    // enum.
    message_->set_status(static_cast<CecMessage::Status>(knownStatus(status)));
}

bool PbCec::send(QxPbFifoOutput* output) const
{
    // A null output sends nothing and returns false.
    return output != nullptr && output->send(QxPbMessageType::Cec, *message_);
}

PbCecReceiver::PbCecReceiver(CecUpdaterInterface* listener)
    : listener_(listener), message_(std::make_unique<CecMessage>())
{
}

PbCecReceiver::~PbCecReceiver() = default;

bool PbCecReceiver::accept(uint32_t type, google::protobuf::MessageLite** message)
{
    if (type != QxPbMessageType::Cec) {
        return false;
    }
    *message = message_.get();
    return true;
}

void PbCecReceiver::received(google::protobuf::MessageLite* message, bool parsedOk)
{
    // A null listener makes every message a no-op.
    if (message != message_.get() || !parsedOk || listener_ == nullptr) {
        return;
    }
    // The view lives only for the update call, and the next accept hands out the same message
    // again, so a listener must copy anything it keeps.
    const PbCec view(message_.get());
    listener_->update(view);
}
