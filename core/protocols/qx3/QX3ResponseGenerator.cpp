/*
 * Builds the text answer of one QX3 request in text_, a reusable buffer grown by growthStep. A
 * request with a signature gets its answer wrapped between "{signature" and "}" lines. Inside, a
 * success gets a body chosen by command kind, and a failure gets one error line chosen by the
 * answer kind. Every line ends with CR LF. generate stores the result as the message text, except
 * after a successful SERVICE.
 */
#include "protocols/qx3/QX3ResponseGenerator.hpp"

#include <cstdio>
#include <cstring>

#include "protocols/qx3/Qx3ProtocolMessage.hpp"
#include "protocols/qx3/Qx3Text.hpp"

namespace {

constexpr const char* kLineEnd = "\r\n";

// Drops what a display or a terminal could choke on: everything outside the printable ASCII
// range except TAB, LF and CR.
void keepPrintable(char* text)
{
    // Compacts in place, so the string can only shrink; for example "A", 0x01, "B" becomes "AB".
    char* out = text;
    for (const char* in = text; *in != '\0'; ++in) {
        const auto c = static_cast<unsigned char>(*in);
        if ((c >= 32 && c <= 126) || c == '\t' || c == '\n' || c == '\r') {
            *out++ = static_cast<char>(c);
        }
    }
    *out = '\0';
}

} // namespace

// Any code not listed, success included, gives "Unknown error".
const char* qx3ErrorText(Qx3ErrorCode code)
{
    switch (code) {
    case Qx3Error::syntaxError:
        return "Syntax error";
    case Qx3Error::notExists:
        return "Not exists";
    case Qx3Error::alreadyExists:
        return "Already exists";
    case Qx3Error::invalidValue:
        return "Invalid value";
    case Qx3Error::illegalParameterCount:
        return "Illegal parameter count";
    case Qx3Error::illegalOperation:
        return "Illegal operation";
    case Qx3Error::accessDenied:
        return "Access denied";
    case Qx3Error::timeout:
        return "Timeout";
    case Qx3Error::commandTooLong:
        return "Command too long";
    case Qx3Error::internalError:
        return "Internal error";
    case Qx3Error::notImplemented:
        return "Not implemented";
    case Qx3Error::nodeDisabled:
        return "Node disabled or standby mode active";
    default:
        return "Unknown error";
    }
}

QX3ResponseGenerator::QX3ResponseGenerator() : text_("", growthStep)
{
}

void QX3ResponseGenerator::generate(Qx3ProtocolMessage* message)
{
    // Cleared first, so a null message leaves an empty answer.
    text_.clear();
    message_ = message;
    if (message == nullptr) {
        return;
    }
    if (message->hasSignature()) {
        text_ += "{";
        text_ += message->getSignature();
        text_ += kLineEnd;
    }
    // Either a body or an error line, never both.
    if (message->getResultCode() == Qx3Error::success) {
        appendBody();
    } else {
        appendError(message->getAnswerKind());
    }
    if (message->hasSignature()) {
        text_ += "}";
        text_ += kLineEnd;
    }
    // A failed SERVICE still gets the error text written.
    if (message->getCommandKind() == Qx3Command::service && message->getResultCode() == Qx3Error::success) {
        return; // the service's own answer, without a signature block
    }
    message->setText(text_.c_str());
}

void QX3ResponseGenerator::appendBody()
{
    // A GET naming a property lists property and method lines; without a property name, it lists
    // the child nodes.
    switch (message_->getCommandKind()) {
    case Qx3Command::getAll:
        appendNodeLines();
        appendPropertyLines();
        appendMethodLines();
        break;
    case Qx3Command::get:
        if (message_->propertyName().length() > 0) {
            appendPropertyLines();
            appendMethodLines();
        } else {
            appendNodeLines();
        }
        break;
    case Qx3Command::set:
        appendPropertyLines();
        break;
    case Qx3Command::call:
        appendCallLine();
        break;
    case Qx3Command::manual:
        appendManualLine();
        break;
    case Qx3Command::open:
        appendResultNames("o- ");
        break;
    case Qx3Command::close:
        appendResultNames("c- ");
        break;
    default:
        break;
    }
}

// For example, path "/A" with child "B" gives "n- /A/B".
void QX3ResponseGenerator::appendNodeLines()
{
    // The root's children are "/X", not "//X".
    const bool fromRoot = message_->path().isRoot();
    for (const auto& [pathText, names] : message_->nodeListings()) {
        for (uint32_t i = 0; i < names->count(); ++i) {
            text_ += "n- ";
            text_ += pathText;
            if (!fromRoot) {
                text_ += "/";
            }
            text_ += names->at(i);
            text_ += kLineEnd;
        }
    }
}

void QX3ResponseGenerator::appendPropertyLines()
{
    // A fixed-size copy whose last byte is forced to '\0', so an unterminated snapshot value still
    // ends inside the buffer.
    char value[sizeof PropertySnapshot::value];
    // Snapshot values are shorter than sizeof value, so their escaped form always fits.
    static_assert(2 * sizeof value + 1 <= lineBufferSize);
    char escaped[lineBufferSize];
    for (const auto& [pathText, properties] : message_->propertyListings()) {
        for (uint32_t i = 0; i < properties->count(); ++i) {
            const PropertySnapshot* record = properties->at(i);
            std::memcpy(value, record->value, sizeof value);
            value[sizeof value - 1] = '\0';
            // Only text values are filtered; other values are escaped as they are.
            if (record->isText != 0) {
                keepPrintable(value);
            }
            escapeQx3Value(value, escaped);
            // "pr" marks a read-only property and "pw" a writable one, as in "pw /A.Name=x".
            text_ += record->readOnly != 0 ? "pr " : "pw ";
            text_ += pathText;
            text_ += ".";
            text_ += record->name;
            text_ += "=";
            text_ += escaped;
            text_ += kLineEnd;
        }
    }
}

void QX3ResponseGenerator::appendMethodLines()
{
    for (const auto& [pathText, methods] : message_->methodListings()) {
        for (uint32_t i = 0; i < methods->count(); ++i) {
            text_ += "m- ";
            text_ += pathText;
            text_ += ":";
            text_ += methods->at(i);
            text_ += kLineEnd;
        }
    }
}

void QX3ResponseGenerator::appendCallLine()
{
    char result[lineBufferSize];
    // snprintf cuts a longer result to lineBufferSize - 1 characters.
    std::snprintf(result, sizeof result, "%s", message_->callResult().c_str());
    keepPrintable(result);
    // For example, "mO /A:run=ok".
    text_ += "mO ";
    text_ += message_->path().toPathString();
    text_ += ":";
    text_ += message_->methodName();
    text_ += "=";
    // Not escaped: method results may carry their own line structure.
    text_ += result;
    text_ += kLineEnd;
}

void QX3ResponseGenerator::appendManualLine()
{
    const String pathText = message_->path().toPathString();
    // A property name takes precedence over a method name, and with neither the path is treated as
    // a node.
    if (message_->propertyName().length() > 0) {
        text_ += "pm ";
        text_ += pathText;
        text_ += ".";
        text_ += message_->propertyName();
    } else if (message_->methodName().length() > 0) {
        text_ += "mm ";
        text_ += pathText;
        text_ += ":";
        text_ += message_->methodName();
    } else {
        text_ += "nm ";
        text_ += pathText;
    }
    text_ += " ";
    text_ += message_->manualText();
    text_ += kLineEnd;
}

void QX3ResponseGenerator::appendResultNames(const char* prefix)
{
    const NameList& names = message_->resultNames();
    // One line per recorded name, each starting with the given prefix.
    for (uint32_t i = 0; i < names.count(); ++i) {
        text_ += prefix;
        text_ += names.at(i);
        text_ += kLineEnd;
    }
}

void QX3ResponseGenerator::appendError(uint32_t answerKind)
{
    // Kept for calls made with no current message.
    if (message_ == nullptr) {
        return;
    }
    const String pathText = message_->path().toPathString();
    switch (answerKind) {
    // Both kinds echo the request line, since no node, property or method may be known.
    case Qx3AnswerKind::requestText:
    case Qx3AnswerKind::service:
        text_ += "-E ";
        text_ += message_->Command::getText();
        break;
    case Qx3AnswerKind::node:
        text_ += "nE ";
        text_ += pathText;
        break;
    case Qx3AnswerKind::property:
        text_ += "pE ";
        text_ += pathText;
        text_ += ".";
        text_ += message_->propertyName();
        break;
    case Qx3AnswerKind::method:
        text_ += "mE ";
        text_ += pathText;
        text_ += ":";
        text_ += message_->methodName();
        break;
    // An unknown answer kind appends nothing at all, not even the error number.
    default:
        return;
    }
    const Qx3ErrorCode code = message_->getResultCode();
    char number[8];
    // Only the low byte is printed, as three zero-padded digits; a code of 5 gives " %E005: ".
    std::snprintf(number, sizeof number, "%03u", code & 0xFFu);
    text_ += " %E";
    text_ += number;
    text_ += ": ";
    text_ += qx3ErrorText(code);
    text_ += kLineEnd;
}
