/*
 * Parses one QX3 request line in place. parse cuts the line end, takes an optional four-hex-digit
 * signature, matches the command word against qx3CommandWords in table order, and then runs that
 * command's rule. Each rule moves cursor_ through the text and stores the path, names, value or
 * argument text in the message. text_ and cursor_ point into the message's own text, so the parse
 * writes terminators there, and the message must stay alive while it runs.
 */
#include "protocols/qx3/Qx3CommandParser.hpp"

#include <cctype>
#include <cstring>

#include "protocols/qx3/Qx3ProtocolMessage.hpp"
#include "protocols/qx3/Qx3Text.hpp"

namespace {

bool isPathCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_' || c == '/' || c == '*';
}

bool isNameCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '*';
}

} // namespace

uint32_t Qx3CommandParser::parse(Qx3ProtocolMessage* message)
{
    if (message == nullptr) {
        return noMessage;
    }
    message_ = message;
    text_ = message->Command::getText();
    cursor_ = text_;

    // Without a CR LF or LF at the end, the request is a syntax error; this covers lines the
    // command buffer passes on without their line end.
    if (!cutLineEnd()) {
        return syntaxError;
    }
    if (!readSignature()) {
        return syntaxError;
    }
    // One to three characters left after the signature are refused at once; zero characters go on
    // to be accepted as an empty request.
    const size_t remaining = std::strlen(cursor_);
    if (remaining >= 1 && remaining <= 3) {
        return syntaxError;
    }
    bool anyText = false;
    if (!readCommandWord(anyText)) {
        // When no word matches, an empty rest is accepted with kind none, and any other text is a
        // syntax error.
        return anyText ? syntaxError : accepted;
    }
    return parseRule() ? accepted : syntaxError;
}

bool Qx3CommandParser::cutLineEnd()
{
    const size_t length = std::strlen(text_);
    // A bare "\n" (length 1) is refused here, while "\r\n" is cut to an empty line and accepted
    // later.
    if (length < 2) {
        return false;
    }
    if (text_[length - 2] == '\r' && text_[length - 1] == '\n') {
        text_[length - 2] = '\0';
    } else if (text_[length - 1] == '\n') {
        text_[length - 1] = '\0';
    } else {
        return false;
    }
    return true;
}

bool Qx3CommandParser::readSignature()
{
    // A signature is taken only when there are at least seven characters with '#' at index 4;
    // otherwise parsing goes on from the first character.
    if (std::strlen(cursor_) < 7 || cursor_[4] != '#') {
        return true; // none
    }
    std::memcpy(signature_, cursor_, sizeof signature_);
    for (const char c : signature_) {
        if (std::isxdigit(static_cast<unsigned char>(c)) == 0) {
            return false;
        }
    }
    message_->setSignature(signature_);
    // Skips the four digits and the '#'.
    cursor_ += 5;
    return true;
}

bool Qx3CommandParser::readCommandWord(bool& anyText)
{
    // The first word in table order that prefixes the text wins, so where one word begins another,
    // their order in qx3CommandWords decides.
    for (const Qx3CommandWord& word : qx3CommandWords()) {
        const size_t length = std::strlen(word.word);
        if (std::strncmp(cursor_, word.word, length) == 0) {
            message_->setCommandKind(word.kind);
            cursor_ += length;
            return true;
        }
    }
    message_->setCommandKind(Qx3Command::none);
    anyText = !atEnd();
    return false;
}

bool Qx3CommandParser::parseRule()
{
    switch (message_->getCommandKind()) {
    case Qx3Command::getAll:
        return parseGetAll();
    case Qx3Command::get:
        return parseGet();
    case Qx3Command::set:
        return parseSet();
    case Qx3Command::call:
        return parseCall();
    case Qx3Command::manual:
        return parseManual();
    case Qx3Command::open:
        return parseOpen();
    case Qx3Command::close:
        return parseClose();
    case Qx3Command::service:
        return parseService();
    default:
        return false;
    }
}

uint32_t Qx3CommandParser::readPath()
{
    // The separating space may be left out only when the text ends right after the word.
    if (!atEnd()) {
        if (*cursor_ != ' ') {
            return 0;
        }
        ++cursor_;
    }
    char text[pathBufferSize];
    uint32_t length = 0;
    // At most 255 characters are copied; the rest of a longer path stays at the cursor, where the
    // rule's next check (end, '.', ':' or '=') fails on a path character.
    while (length < pathBufferSize - 1 && isPathCharacter(cursor_[length])) {
        text[length] = cursor_[length];
        ++length;
    }
    text[length] = '\0';
    // A trailing '/' is refused unless the whole path is "/".
    if (length >= 2 && text[length - 1] == '/') {
        return 0;
    }
    cursor_ += length;
    message_->path().parse(text, '/');
    return message_->path().count();
}

bool Qx3CommandParser::checkPath(bool allowWildcard) const
{
    const NodePath& path = message_->path();
    const uint32_t count = path.count();
    if (count < 2) {
        return false;
    }
    // With allowWildcard false, a final "*" element is refused; only GET passes true.
    return allowWildcard || std::strcmp(path.at(count - 1), "*") != 0;
}

bool Qx3CommandParser::readName(bool forMethod)
{
    char name[nameBufferSize];
    uint32_t length = 0;
    bool wildcard = false;
    // '*' is accepted only as the whole name: "*" passes, while "a*" and "*a" fail as soon as the
    // second character is read.
    while (length < nameBufferSize - 1 && isNameCharacter(cursor_[length])) {
        name[length] = cursor_[length];
        wildcard = wildcard || name[length] == '*';
        ++length;
        // '*' only stands alone.
        if (wildcard && length >= 2) {
            return false;
        }
    }
    if (length == 0) {
        return false;
    }
    name[length] = '\0';
    cursor_ += length;
    (forMethod ? message_->methodName() : message_->propertyName()) = name;
    return true;
}

bool Qx3CommandParser::expect(char c)
{
    if (*cursor_ != c) {
        return false;
    }
    ++cursor_;
    return true;
}

bool Qx3CommandParser::parseGetAll()
{
    return readPath() != 0 && checkPath(false) && atEnd();
}

bool Qx3CommandParser::parseGet()
{
    if (readPath() == 0 || !checkPath(true)) {
        return false;
    }
    if (atEnd()) {
        return true;
    }
    return expect('.') && readName(false) && atEnd();
}

bool Qx3CommandParser::parseSet()
{
    if (readPath() == 0 || !checkPath(false) || !expect('.') || !readName(false)) {
        return false;
    }
    // A SET needs one named property, so "*" is refused; the value is taken after '=' exactly as
    // sent, escapes included.
    if (std::strcmp(message_->propertyName().c_str(), "*") == 0 || !expect('=')) {
        return false;
    }
    message_->valueText() = cursor_;
    return true;
}

bool Qx3CommandParser::parseCall()
{
    if (readPath() == 0 || !checkPath(false) || !expect(':') || !readName(true)) {
        return false;
    }
    const size_t length = std::strlen(cursor_);
    // The arguments must sit in parentheses without a trailing comma: "(1,2)" gives "1,2", "()"
    // gives empty, and "(1,)" fails.
    if (length < 2 || cursor_[0] != '(' || cursor_[length - 1] != ')' || cursor_[length - 2] == ',') {
        return false;
    }
    // Overwrites ')' in the message text so that argumentText gets only the inside.
    cursor_[length - 1] = '\0';
    message_->argumentText() = cursor_ + 1;
    return true;
}

bool Qx3CommandParser::parseManual()
{
    if (readPath() == 0 || !checkPath(false)) {
        return false;
    }
    // With neither '.' nor ':', the manual is asked for the node itself.
    if (expect('.')) {
        if (!readName(false)) {
            return false;
        }
    } else if (expect(':')) {
        if (!readName(true)) {
            return false;
        }
    }
    return atEnd();
}

bool Qx3CommandParser::parseOpen()
{
    const uint32_t elements = readPath();
    if (elements == 0) {
        return false;
    }
    if (elements == 1) {
        // Only the bare word: the listing of the client's subscriptions.
        return cursor_ - text_ >= 4 && std::strncmp(cursor_ - 4, "OPEN", 4) == 0 && atEnd();
    }
    // With two or more elements, the path is accepted as written: checkPath is not applied, so a
    // final "*" is allowed.
    return atEnd();
}

bool Qx3CommandParser::parseClose()
{
    const uint32_t elements = readPath();
    // Unlike OPEN, CLOSE has no bare form and needs at least two path elements.
    return elements >= 2 && atEnd();
}

bool Qx3CommandParser::parseService()
{
    // SERVICE takes the whole rest after the command word unchecked; its handler reads it later.
    message_->serviceText() = cursor_;
    return true;
}
