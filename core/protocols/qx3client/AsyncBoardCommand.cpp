/*
 * Completes a remote QX3 request without blocking anyone. When the sender calls complete, the
 * collected response lines are parsed into an answer record by the parser routine that matches the
 * command kind, and then the owner is told. The remote path is the prefix given at construction
 * followed by the command's own path.
 */
#include "protocols/qx3client/AsyncBoardCommand.hpp"

#include "protocols/qx3client/Qx3ResponseParser.hpp"

AsyncBoardCommand::AsyncBoardCommand(AsyncBoardCommandOwnerInterface* owner, Qx3ResponseParser* parser,
                                     Qx3CommandGenerator* generator, const String& prefix, uint16_t signature,
                                     Qx3ClientCommandKind kind, const NodePath* path, const String& name,
                                     const String& value)
    : BoardCommand(parser, generator, signature, kind, path, name, value), owner_(owner), remotePath_(prefix)
{
    remotePath_ += getPath();
}

void AsyncBoardCommand::complete()
{
    // A timed-out command has no lines to parse, so its record keeps its defaults, including
    // result 0; the time-out is read from getResult instead.
    if (result_ != Qx3Error::timeout) {
        parseAnswer();
    }
    if (owner_ != nullptr) {
        owner_->onCommandCompleted(this);
    }
    // done_ is set only after onCommandCompleted returns, so the owner sees isDone as false during
    // that call; tagged-command owners are told afterwards and see it as true.
    done_ = true;
    if (tag_ != 0 && owner_ != nullptr) {
        owner_->onTaggedCommandCompleted(this);
    }
}

void AsyncBoardCommand::parseAnswer()
{
    // Kind and tag are recorded even without a parser, and the result then stays at its default.
    answer_.kind = getKind();
    answer_.tag = tag_;
    if (parser_ == nullptr) {
        return;
    }
    const Qx3ResponseParser::Lines& lines = responseLines_;
    Qx3ErrorCode result = Qx3Error::success;
    switch (getKind()) {
    case Qx3ClientKind::getChildren:
        result = parser_->parseChildNodeList(lines, answer_.childNames);
        break;
    case Qx3ClientKind::getProperties:
    case Qx3ClientKind::getProperty:
        answer_.propertyPath = getPath();
        result = parser_->parsePropertyList(lines, answer_.properties);
        break;
    case Qx3ClientKind::getMethods:
        result = parser_->parseMethodList(lines, answer_.methods);
        break;
    case Qx3ClientKind::getAll:
        result = parser_->parseNodeListing(lines, answer_.childNames, answer_.properties, answer_.methods);
        break;
    case Qx3ClientKind::getPropertiesAndMethods:
        result = parser_->parsePropertyAndMethodList(lines, answer_.properties, answer_.methods, false);
        break;
    case Qx3ClientKind::set:
        // A SET answer carries nothing to keep, so the parser is given no buffer.
        result = parser_->parseSetResponse(lines, nullptr, 0);
        break;
    case Qx3ClientKind::call:
        result = parser_->parseCallResponse(lines, answer_.methodName, answer_.methodResult);
        break;
    case Qx3ClientKind::manualNode:
    case Qx3ClientKind::manualProperty:
    case Qx3ClientKind::manualMethod: {
        String text;
        result = parser_->parseManualResponse(lines, text);
        break;
    }
    case Qx3ClientKind::open:
        result = parser_->parseOpenResponse(lines);
        break;
    case Qx3ClientKind::close:
        result = parser_->parseCloseResponse(lines);
        break;
    // Kinds without a case, such as getVirtual and the unparsed OPEN and CLOSE, keep result 0.
    default:
        break;
    }
    answer_.result = result;
}
