/*
 * Runs each queued QX3 request on the worker thread, from parse to finished answer. execute hands
 * the current message to executeMessage, which keeps it in message_ while the private steps run
 * and clears it afterwards. A parse failure or a denied login yields an error answer without
 * running anything. An allowed SET or CALL is copied to the redundancy handler before it runs
 * locally. OPEN and CLOSE also update both subscription registries.
 */
#include "protocols/qx3/QX3CommandProcessor.hpp"

#include <cstring>

#include "String/String.hpp"
#include "crosspoint/CpuRedundancyHandlerInterface.hpp"
#include "protocols/dispatch/NotificationGenerator.hpp"
#include "protocols/dispatch/ProtocolClient.hpp"
#include "protocols/qx3/Qx3ProtocolMessage.hpp"

// The base gets the thread name "QX3-0".
QX3CommandProcessor::QX3CommandProcessor() : CommandProcessor(threadName)
{
}

QX3CommandProcessor::~QX3CommandProcessor()
{
    // The worker calls into this object: it must end before the object does.
    stop();
}

void QX3CommandProcessor::execute()
{
    executeMessage(getCurrent());
}

void QX3CommandProcessor::executeMessage(ProtocolMessage* message)
{
    message_ = dynamic_cast<Qx3ProtocolMessage*>(message);
    if (message_ == nullptr) {
        return;
    }
    // A line longer than a message keeps has lost its line end, so the parser refuses it too.
    if (parser_.parse(message_) != Qx3CommandParser::accepted) {
        // A request that did not parse has no path to name, so the error answer echoes the request
        // text.
        message_->recordError(Qx3Error::syntaxError, Qx3AnswerKind::requestText);
    } else if (!isCommandAllowed()) {
        // A denied request is answered as a node error naming its path.
        message_->recordError(Qx3Error::accessDenied, Qx3AnswerKind::node);
    } else {
        // Forwarded before the local run, so the peer receives the command even when running it
        // here fails.
        if (isForwarding()) {
            forwardToRedundancy();
        }
        runCommand();
    }
    // Runs on every path, errors included, so each request gets an answer.
    generator_.generate(message_);
    // Cleared so no later step can reach a message the caller may already have freed.
    message_ = nullptr;
}

// For example, a client that is not logged in may GET a path whose second element is "LOGIN", but
// may never SET, whatever the path. A path of one element is refused.
bool QX3CommandProcessor::isCommandAllowed(bool loggedIn, const Qx3ProtocolMessage& message)
{
    if (loggedIn) {
        return true;
    }
    const Qx3CommandKind kind = message.getCommandKind();
    if (kind == Qx3Command::set || kind == Qx3Command::service) {
        return false;
    }
    const NodePath& path = message.path();
    if (path.count() < 2) {
        return false;
    }
    const char* below = path.at(1);
    return std::strcmp(below, "LOGIN") == 0 || std::strcmp(below, "DEVICEINFO") == 0 || below[0] == '\0';
}

bool QX3CommandProcessor::isCommandAllowed() const
{
    const ProtocolClient* client = message_->getClient();
    // A message without a client counts as not logged in.
    return isCommandAllowed(client != nullptr && client->isLoggedIn(), *message_);
}

void QX3CommandProcessor::forwardToRedundancy()
{
    const Qx3CommandKind kind = message_->getCommandKind();
    // Only SET and CALL change state, so only they are forwarded; GET, OPEN and the rest stay
    // local.
    if (kind != Qx3Command::set && kind != Qx3Command::call) {
        return;
    }
    CpuRedundancyHandlerInterface* handler = getRedundancyHandler();
    if (handler == nullptr) {
        return;
    }
    // The line as the client sent it: the parser cut the line end and CALL's ')'.
    String line(message_->Command::getText());
    if (kind == Qx3Command::call) {
        line += ")";
    }
    line += "\r\n";
    handler->forwardQx3Command(line.c_str());
}

void QX3CommandProcessor::runCommand()
{
    // Failures are left for the generator to report from the message's result code.
    switch (message_->getCommandKind()) {
    case Qx3Command::getAll:
    case Qx3Command::get:
    case Qx3Command::set:
    case Qx3Command::call:
    case Qx3Command::manual:
    case Qx3Command::service:
        // Errors are recorded in the message.
        message_->execute();
        break;
    case Qx3Command::open:
        // A path of one element is the bare OPEN.
        if (message_->path().count() == 1) {
            // The bare word: this client's subscriptions as this processor recorded them.
            if (ProtocolClient* client = message_->getClient()) {
                listSubscriptions(client, message_->resultNames());
            }
        } else {
            openOrClose();
        }
        break;
    case Qx3Command::close:
        openOrClose();
        break;
    default:
        break;
    }
}

void QX3CommandProcessor::openOrClose()
{
    // A failed OPEN or CLOSE records no subscription and adds no result name.
    if (message_->execute() == 0) {
        return;
    }
    const String pathText = message_->path().toPathString();
    if (ProtocolClient* client = message_->getClient()) {
        NotificationGenerator* shared = NotificationGenerator::getInstance();
        if (message_->getCommandKind() == Qx3Command::open) {
            // Both registries change together: the shared one delivers changes, and this one lets
            // a bare OPEN list them.
            subscribe(client, pathText.c_str());
            shared->subscribe(client, pathText.c_str());
        } else {
            unsubscribe(client, pathText.c_str());
            shared->unsubscribe(client, pathText.c_str());
        }
    }
    // Becomes the "o- " or "c- " line of the answer.
    message_->resultNames().append(pathText.c_str());
}
