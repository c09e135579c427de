/*
 * Carries EDID data over the board link in both directions. The transmitter keeps one EDID message
 * under a mutex: setEdid rebuilds it from a loaded EDID and sends it when sending is enabled,
 * resend sends it again as stored, and setSendEnabled switches the sending done by setEdid. The
 * receiver lets the parser fill its own message, checks that the EDID and the optional DisplayID
 * block fit the fixed buffer, places them one after the other and writes the result to its storage
 * slot.
 */
#include "PbEdid/Controller/Linux/PbEdid.hpp"

#include <cstdio>
#include <cstring>

#include "Lock/ScopedLock.hpp"
#include "PbEdid/EdidMessage.pb.h"
#include "boardlink/QxPbFifoOutput.hpp"
#include "boardlink/QxPbMessageType.hpp"
#include "edid/EdidStorageInterfaces.hpp"

PbEdidTransmitter::PbEdidTransmitter(QxPbFifoOutput* output, bool sendEnabled)
    : output_(output), sendEnabled_(sendEnabled), message_(std::make_unique<EdidMessage>())
{
}

PbEdidTransmitter::~PbEdidTransmitter() = default;

void PbEdidTransmitter::setEdid(EdidHandle edid)
{
    // An EDID with no bytes, or an empty one, is dropped without touching the stored message.
    if (edidBytes(edid) == nullptr || edid.isEmpty()) {
        return;
    }
    // A failed validation is only reported; the EDID is still stored and sent.
    if (!edidIsValid(edid)) {
        std::printf("Invalid emulated EDID\n");
        std::fflush(stdout);
    }
    // Held over rebuild and send, so resend and setSendEnabled never see or send a half-built
    // message.
    ScopedLock hold(mutex_);
    message_->Clear();
    // Only the base block is taken, or two blocks when a CEA extension is present; the handle's
    // further bytes are not copied into the message.
    const size_t length = edidHasCeaExtension(edid) ? 2 * kEdidBlockSize : kEdidBlockSize;
    message_->set_edid(edidBytes(edid), length);
    // The DisplayID block travels in its own field, one block long.
    if (edidHasDisplayIdBlock(edid)) {
        message_->set_displayid(edidDisplayIdBlock(edid), kEdidBlockSize);
    }
    if (sendEnabled_ && output_ != nullptr) {
        output_->send(QxPbMessageType::Edid, *message_);
    }
}

void PbEdidTransmitter::resend()
{
    ScopedLock hold(mutex_);
    // The stored message as it stands, also before any EDID was loaded into it.
    if (output_ != nullptr) {
        output_->send(QxPbMessageType::Edid, *message_);
    }
}

void PbEdidTransmitter::setSendEnabled(bool on)
{
    ScopedLock hold(mutex_);
    sendEnabled_ = on;
}

PbEdidReceiver::PbEdidReceiver(unsigned slotIndex, EdidStorageWriteInterface* storage)
    : message_(std::make_unique<EdidMessage>()), slotIndex_(slotIndex), storage_(storage)
{
}

PbEdidReceiver::~PbEdidReceiver() = default;

bool PbEdidReceiver::accept(uint32_t type, google::protobuf::MessageLite** message)
{
    if (type != QxPbMessageType::Edid) {
        return false;
    }
    *message = message_.get();
    return true;
}

void PbEdidReceiver::received(google::protobuf::MessageLite* message, bool parsedOk)
{
    if (message != message_.get()) {
        return;
    }
    const std::string& edid = message_->edid();
    const bool withDisplayId = message_->has_displayid();
    // With a DisplayID block, the EDID may use at most the buffer less one block, so the DisplayID
    // block still fits behind it.
    const size_t room = withDisplayId ? kEdidBufferSize - kEdidBlockSize : kEdidBufferSize;
    // A failed parse, an oversized EDID, or a DisplayID field of any length other than one block
    // rejects the whole message and leaves the buffer untouched.
    if (!parsedOk || edid.size() > room ||
        (withDisplayId && message_->displayid().size() != kEdidBlockSize)) {
        std::printf("Got invalid EDID message\n");
        std::fflush(stdout);
        return;
    }
    // Zeroed first so bytes past the copied data do not keep the previous message's content.
    std::memset(buffer_, 0, sizeof buffer_);
    std::memcpy(buffer_, edid.data(), edid.size());
    if (withDisplayId) {
        // Placed right after the EDID bytes: after a one-block EDID it lands at one block's
        // offset.
        std::memcpy(buffer_ + edid.size(), message_->displayid().data(), kEdidBlockSize);
    }
    EdidHandle handle;
    edidInit(handle, buffer_);
    // With no storage the buffer is still rebuilt, but nothing is written.
    if (storage_ != nullptr) {
        storage_->write(slotIndex_, handle);
    }
}
