/*
 * Implements the log entry and log settings views over generated messages they do not own, plus
 * the log receiver. Levels pass through knownLevel both when stored and when read, so no getter
 * returns a number outside 0 to 4. PbLogReceiver lends the relay its own LogMessage, then passes
 * one view of it to each updater in turn.
 */
#include "PbLog/Controller/Linux/PbLog.hpp"

#include "PbLog/LogMessage.pb.h"
#include "PbLog/LogSettingsMessage.pb.h"
#include "boardlink/QxPbFifoOutput.hpp"
#include "boardlink/QxPbMessageType.hpp"

namespace {

// Maps 1 to 4 to themselves and every other number to 0; for example 0 and 7 both become 0.
uint32_t knownLevel(uint32_t level)
{
    return level >= 1 && level <= 4 ? level : 0;
}

} // namespace

void PbLog::clear()
{
    message_->Clear();
}

uint32_t PbLog::level() const
{
    // Filtered on read too, so a received level outside 1 to 4 reads as 0.
    return knownLevel(static_cast<uint32_t>(message_->level()));
}

void PbLog::setLevel(uint32_t level)
{
    message_->set_level(static_cast<LogMessage::Level>(knownLevel(level)));
}

const char* PbLog::tag() const
{
    // Points into the message's string, so it lasts only until the tag changes or the message is
    // cleared; tagLength gives the stored length.
    return message_->tag().c_str();
}

uint32_t PbLog::tagLength() const
{
    return static_cast<uint32_t>(message_->tag().size());
}

void PbLog::setTag(const char* text, uint32_t length)
{
    // Copies exactly length bytes, so text need not end in a terminator.
    message_->set_tag(text, length);
}

const char* PbLog::message() const
{
    return message_->message().c_str();
}

uint32_t PbLog::messageLength() const
{
    return static_cast<uint32_t>(message_->message().size());
}

void PbLog::setMessage(const char* text, uint32_t length)
{
    message_->set_message(text, length);
}

int32_t PbLog::parameter() const
{
    return message_->parameter();
}

void PbLog::setParameter(int32_t parameter)
{
    message_->set_parameter(parameter);
}

bool PbLog::hasLinkRegister() const
{
    return message_->has_linkregister();
}

uint32_t PbLog::linkRegister() const
{
    return message_->linkregister();
}

void PbLog::setLinkRegister(uint32_t value)
{
    message_->set_linkregister(value);
}

bool PbLog::hasStackPointer() const
{
    return message_->has_stackpointer();
}

uint32_t PbLog::stackPointer() const
{
    return message_->stackpointer();
}

void PbLog::setStackPointer(uint32_t value)
{
    message_->set_stackpointer(value);
}

// Not part of LogInterface, so only callers holding a PbLog can ask.
bool PbLog::hasParameter() const
{
    return message_->has_parameter();
}

void PbLogSettings::clear()
{
    message_->Clear();
}

bool PbLogSettings::hasMinLevel() const
{
    return message_->has_minlevel();
}

uint32_t PbLogSettings::minLevel() const
{
    return knownLevel(static_cast<uint32_t>(message_->minlevel()));
}

void PbLogSettings::setMinLevel(uint32_t level)
{
    // An unknown level is stored as 0, not skipped, so hasMinLevel turns true either way.
    message_->set_minlevel(static_cast<LogSettingsMessage::Level>(knownLevel(level)));
}

bool PbLogSettings::send(QxPbFifoOutput* output) const
{
    // A null output gives false.
    return output != nullptr && output->send(QxPbMessageType::LogSettings, *message_);
}

PbLogReceiver::PbLogReceiver() : message_(std::make_unique<LogMessage>())
{
}

PbLogReceiver::~PbLogReceiver() = default;

void PbLogReceiver::addUpdater(LogUpdaterInterface* updater)
{
    // Null updaters are dropped here, so received calls each entry without a check.
    if (updater != nullptr) {
        updaters_.push_back(updater);
    }
}

bool PbLogReceiver::accept(uint32_t type, google::protobuf::MessageLite** message)
{
    if (type != QxPbMessageType::Log) {
        return false;
    }
    *message = message_.get();
    return true;
}

void PbLogReceiver::received(google::protobuf::MessageLite* message, bool parsedOk)
{
    // A failed parse or a message that is not the receiver's own reaches no updater.
    if (message != message_.get() || !parsedOk) {
        return;
    }
    const PbLog view(message_.get());
    for (LogUpdaterInterface* updater : updaters_) {
        updater->update(view);
    }
}
