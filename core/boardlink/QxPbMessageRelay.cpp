/*
 * Dispatches a port's received frames one at a time. For each frame it reads the type from the
 * FIFO and looks up the registered receiver. The receiver supplies its own message object, which
 * the relay parses into and then hands back together with the FIFO's validity, also passing it to
 * the logger. A pass ends when the FIFO reports type 0, and a drop reported at that point is
 * counted.
 */
#include "boardlink/QxPbMessageRelay.hpp"

#include <google/protobuf/message.h>

#include <cstdio>

#include "Log/Log.hpp"
#include "Log/LogPool.hpp"
#include "boardlink/QxPbFifoInput.hpp"
#include "boardlink/QxPbInterfaces.hpp"

namespace {

constexpr int localFacility = 128; // LOG_LOCAL0, as the core log

// Converts a failed parse code into log text; an unknown code gives "Message fail".
const char* parseResultText(uint32_t result)
{
    switch (static_cast<QxPbFifoParseResult>(result)) {
    case QxPbFifoParseResult::StartFail:
        return "Message start fail";
    case QxPbFifoParseResult::ParseFail:
        return "Message parse fail";
    case QxPbFifoParseResult::ChecksumFail:
        return "Message checksum fail";
    default:
        return "Message fail";
    }
}

} // namespace

QxPbMessageRelay::QxPbMessageRelay(QxPbFifoInput* fifo, Log* log)
    : fifo_(fifo), log_(log != nullptr ? log : LogPool::getInstance().getLog("QXPB", localFacility))
{
    // Room for 32 types, so registering the 20 numbers of the message table causes no rehash.
    receivers_.reserve(32);
}

void QxPbMessageRelay::addReceiver(uint32_t type, QxPbMessageReceiveInterface* receiver)
{
    // try_emplace keeps the existing entry for a type that is already registered.
    receivers_.try_emplace(type, receiver);
}

bool QxPbMessageRelay::processMessages()
{
    bool result = true;
    for (;;) {
        const uint32_t type = fifo_->readMessageType();
        if (type == 0) {
            // A dropped frame ends the pass; the frames behind it go with the next one.
            if (fifo_->lastDrop() != QxPbFifoInput::Drop::NoFrame) {
                ++dropped_;
                result = false;
            }
            return result;
        }
        const auto found = receivers_.find(type);
        if (found == receivers_.end()) {
            // An unregistered type is logged and skipped, and the pass goes on. It makes the
            // result false but is not counted in dropped_.
            log_->log(2, "RELAY", type, "Dropped message. No receiver found.");
            fifo_->skipMessage();
            result = false;
            continue;
        }
        QxPbMessageReceiveInterface* receiver = found->second;
        google::protobuf::MessageLite* message = nullptr;
        // When a receiver declines, or gives back no object, nothing is parsed, no received call
        // is made and the result is unchanged.
        if (!receiver->accept(type, &message) || message == nullptr) {
            // The payload is already taken; its delimiter goes with the next frame's zeros.
            continue;
        }
        const ErrorCode parsed = fifo_->parse(message);
        if (parsed.failed()) {
            result = false;
            log_->log(2, "RELAY", type, "%s", parseResultText(parsed.getValue()));
            if (const auto* full = dynamic_cast<const google::protobuf::Message*>(message)) {
                std::fputs(full->DebugString().c_str(), stdout);
                std::fflush(stdout);
            }
        }
        // Called even after a failed parse, with hasMessage giving the validity.
        receiver->received(message, fifo_->hasMessage());
        if (logger_ != nullptr) {
            logger_->logMessage(type, fifo_->hasMessage(), message, true);
        }
    }
}
