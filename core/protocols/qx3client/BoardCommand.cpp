/*
 * Shared core of the outgoing QX3 client requests. The constructor builds the signed request text
 * once; setResponse turns the raw answer into lines; touch, isIdleTooLong and isOld measure time
 * in monotonic seconds. SyncBoardCommand adds an event on which wait() blocks until complete()
 * sets it.
 */
#include "protocols/qx3client/BoardCommand.hpp"

#include "MonotonicTimer/MonotonicTimer.hpp"
#include "String/TextRoutines.hpp"
#include "protocols/qx3client/Qx3CommandGenerator.hpp"

namespace {

uint32_t nowSeconds()
{
    return MonotonicTimer::getInstance()->getSeconds();
}

} // namespace

BoardCommand::BoardCommand(Qx3ResponseParser* parser, Qx3CommandGenerator* generator, uint16_t signature,
                           Qx3ClientCommandKind kind, const NodePath* path, const String& name,
                           const String& value)
    : Qx3ClientCommand(kind, path, name, value), parser_(parser), generator_(generator),
      created_(nowSeconds())
{
    setSignature(signature);
    // Without a generator, toString writes the line using a temporary default generator.
    const String line = generator_ != nullptr ? generator_->generate(*this) : toString();
    if (line.length() > 0) {
        // The signature as four upper-case hex digits and '#': 0x1A gives "001A#" before the
        // request line. An empty line leaves the text empty, so the command is not sent.
        requestText_ = String::fromFormat("%04X#", static_cast<unsigned>(signature));
        requestText_ += line;
    }
}

void BoardCommand::setResponse(const String& text)
{
    String rest(text);
    responseLines_ = splitString(rest, '\n', false);
    for (String& line : responseLines_) {
        if (line.length() > 0) {
            // The last byte is removed whatever it is; an empty piece stays empty.
            line = line.substring(0, line.length() - 1);
        }
    }
}

void BoardCommand::touch()
{
    lastActivity_ = nowSeconds();
}

bool BoardCommand::isIdleTooLong() const
{
    // The difference is taken unsigned and then read as signed, so a wrap of the seconds counter
    // still gives a small gap. lastActivity_ is 0 until touch is first called.
    return static_cast<int32_t>(nowSeconds() - lastActivity_) > static_cast<int32_t>(timeoutSeconds_);
}

bool BoardCommand::isOld() const
{
    return static_cast<int32_t>(nowSeconds() - created_) > 10;
}

SyncBoardCommand::SyncBoardCommand(Qx3ResponseParser* parser, Qx3CommandGenerator* generator,
                                   uint16_t signature, Qx3ClientCommandKind kind, const NodePath* path,
                                   const String& name, const String& value)
    : BoardCommand(parser, generator, signature, kind, path, name, value),
      event_(1000u * defaultTimeoutSeconds)
{
}

void SyncBoardCommand::complete()
{
    done_ = true;
    event_.set(completedFlag);
}

bool SyncBoardCommand::wait()
{
    return event_.waitAll(completedFlag) != 0;
}
