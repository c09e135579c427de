/*
 * Implements the HDCP repeater view and its receiver. PbHdcpRepeater reads and writes a message it
 * does not own, and hides receiver ID entries that are not exactly KSV-sized.
 * PbHdcpRepeaterMessageReceiver lends the relay its own message to parse into, then gives the
 * target a view of that message. Every index-based ID accessor goes through position, so indexes
 * count only well-formed entries.
 */
#include "PbHdcpRepeater/Controller/Linux/PbHdcpRepeater.hpp"

#include <cstring>

#include "PbHdcpRepeater/HdcpRepeaterMessage.pb.h"
#include "boardlink/QxPbFifoOutput.hpp"
#include "boardlink/QxPbMessageType.hpp"

// Walks the raw list and counts index down only on 5-byte entries. For lengths 5, 3, 5 and index
// 1: entry 0 brings index to 0, entry 1 is skipped, and entry 2 is returned.
int PbHdcpRepeater::position(uint32_t index) const
{
    const int size = message_->receiveridlist_size();
    for (int i = 0; i < size; ++i) {
        if (message_->receiveridlist(i).size() != Ksv().size()) {
            continue;
        }
        if (index == 0) {
            return i;
        }
        --index;
    }
    return -1;
}

// Counts the same entries that position can reach, so every index below this count maps to a list
// position.
uint32_t PbHdcpRepeater::receiverIdCount() const
{
    uint32_t count = 0;
    for (const std::string& entry : message_->receiveridlist()) {
        count += entry.size() == Ksv().size() ? 1 : 0;
    }
    return count;
}

Ksv PbHdcpRepeater::receiverId(uint32_t index) const
{
    // Stays five zero bytes when position finds nothing, which is how an index past the count
    // reads.
    Ksv ksv{};
    const int at = position(index);
    if (at >= 0) {
        // position only returns entries of exactly five bytes, so the source has all the bytes
        // copied.
        std::memcpy(ksv.data(), message_->receiveridlist(at).data(), ksv.size());
    }
    return ksv;
}

void PbHdcpRepeater::addReceiverId(const Ksv& ksv)
{
    // Appends to the raw list. The new ID's index is the number of well-formed entries before it.
    message_->add_receiveridlist(reinterpret_cast<const char*>(ksv.data()), ksv.size());
}

void PbHdcpRepeater::setReceiverId(uint32_t index, const Ksv& ksv)
{
    // Overwrites the raw slot found by position, and malformed entries stay where they are. An
    // index at or past the count changes nothing.
    const int at = position(index);
    if (at >= 0) {
        message_->set_receiveridlist(at, reinterpret_cast<const char*>(ksv.data()), ksv.size());
    }
}

void PbHdcpRepeater::clearReceiverIds()
{
    message_->clear_receiveridlist();
}

bool PbHdcpRepeater::hasDepth() const
{
    return message_->has_depth();
}

uint32_t PbHdcpRepeater::depth() const
{
    return message_->depth();
}

void PbHdcpRepeater::setDepth(uint32_t depth)
{
    message_->set_depth(depth);
}

bool PbHdcpRepeater::hasMaxDevsExceeded() const
{
    return message_->has_maxdevsexceeded();
}

bool PbHdcpRepeater::maxDevsExceeded() const
{
    return message_->maxdevsexceeded();
}

void PbHdcpRepeater::setMaxDevsExceeded(bool value)
{
    message_->set_maxdevsexceeded(value);
}

bool PbHdcpRepeater::hasHdcp20RepeaterDownstream() const
{
    return message_->has_hdcp20repeaterdownstream();
}

bool PbHdcpRepeater::hdcp20RepeaterDownstream() const
{
    return message_->hdcp20repeaterdownstream();
}

void PbHdcpRepeater::setHdcp20RepeaterDownstream(bool value)
{
    message_->set_hdcp20repeaterdownstream(value);
}

bool PbHdcpRepeater::hasHdcp1DeviceDownstream() const
{
    return message_->has_hdcp1devicedownstream();
}

bool PbHdcpRepeater::hdcp1DeviceDownstream() const
{
    return message_->hdcp1devicedownstream();
}

void PbHdcpRepeater::setHdcp1DeviceDownstream(bool value)
{
    message_->set_hdcp1devicedownstream(value);
}

bool PbHdcpRepeater::send(QxPbFifoOutput* output) const
{
    // A null output gives false without sending.
    return output != nullptr && output->send(QxPbMessageType::HdcpRepeater, *message_);
}

PbHdcpRepeaterMessageReceiver::PbHdcpRepeaterMessageReceiver(HdcpRepeaterMessageUpdateInterface* target)
    : target_(target), message_(std::make_unique<HdcpRepeaterMessage>())
{
}

PbHdcpRepeaterMessageReceiver::~PbHdcpRepeaterMessageReceiver() = default;

// Only the HdcpRepeater type is claimed, and the relay then parses straight into the receiver's
// own message.
bool PbHdcpRepeaterMessageReceiver::accept(uint32_t type, google::protobuf::MessageLite** message)
{
    if (type != QxPbMessageType::HdcpRepeater) {
        return false;
    }
    *message = message_.get();
    return true;
}

void PbHdcpRepeaterMessageReceiver::received(google::protobuf::MessageLite* message, bool parsedOk)
{
    // A foreign message, a failed parse or a null target reaches no update, so the target sees
    // only fully parsed reports.
    if (message != message_.get() || !parsedOk || target_ == nullptr) {
        return;
    }
    // The view is local and lives only for the update call; a reference kept by the target would
    // dangle.
    const PbHdcpRepeater view(message_.get());
    target_->update(view);
}
