/*
 * Rebuilds the byte stream from a remote QX3 device into lines and routes each one. append splits
 * at LF, and hold keeps each line under lineLimit. handleLine treats a line ending in '{', four
 * hex digits and CR LF as the start of an answer block, a notification line as a property change
 * for the listener, and other lines inside a block as block text up to the closing '}'. A block
 * whose text ends with '|' is parked under its signature and resumed when that signature opens
 * again; the block text and the parked texts each stay under answerLimit.
 */
#include "protocols/qx3client/Qx3ResponseBuffer.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "protocols/qx3/Qx3AnswerLine.hpp"
#include "protocols/qx3/Qx3Text.hpp"

namespace {

// Capacity steps: a step of a few bytes would copy a long answer over and over as it grows.
constexpr uint16_t kLineStep = 256;
constexpr uint16_t kBlockStep = 4096;

// A brace after an odd number of backslashes is part of an escaped value.
bool isEscaped(const String& text, size_t index)
{
    size_t backslashes = 0;
    // Counts the run of backslashes just before index: two backslashes before a brace escape each
    // other, so the brace counts, while one or three escape it.
    while (index > backslashes && text[index - 1 - backslashes] == '\\') {
        ++backslashes;
    }
    return backslashes % 2 == 1;
}

size_t findLastUnescaped(const String& text, char c)
{
    for (size_t i = text.length(); i > 0; --i) {
        if (text[i - 1] == c && !isEscaped(text, i - 1)) {
            return i - 1;
        }
    }
    return String::npos;
}

size_t findFirstUnescaped(const String& text, char c)
{
    for (size_t i = 0; i < text.length(); ++i) {
        if (text[i] == c && !isEscaped(text, i)) {
            return i;
        }
    }
    return String::npos;
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

uint16_t hexValue(const char* digits)
{
    uint16_t value = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = digits[i];
        // OR-ing with 0x20 lower-cases the letter, so 'A' to 'F' and 'a' to 'f' share one formula;
        // openBlock checks the digits with isHexDigit first.
        const uint16_t digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        value = static_cast<uint16_t>(value * 16 + digit);
    }
    return value;
}

String unescaped(const String& text)
{
    // Unescaping never lengthens text, so the length plus one is enough.
    std::unique_ptr<char[]> buffer(new char[text.length() + 1]);
    unescapeQx3Value(text.c_str(), buffer.get());
    return String(buffer.get());
}

} // namespace

Qx3ResponseBuffer::Qx3ResponseBuffer(Qx3ResponseListenerInterface* listener)
    : line_("", kLineStep), blockText_("", kBlockStep), listener_(listener)
{
}

void Qx3ResponseBuffer::append(const char* bytes, size_t length)
{
    if (bytes == nullptr) {
        return;
    }
    // Answers are text: what is read ends at a NUL byte.
    const std::string text(bytes, strnlen(bytes, length));
    const char* start = text.c_str();
    while (const char* lf = std::strchr(start, '\n')) {
        hold(start, static_cast<size_t>(lf - start) + 1);
        if (lineCut_) {
            // Its middle is lost: whatever it was, it cannot be read.
            leaveBlock();
        } else {
            handleLine();
        }
        line_.clear();
        lineCut_ = false;
        start = lf + 1;
    }
    // The tail after the last LF stays in line_ until a later append completes it.
    hold(start, std::strlen(start));
}

void Qx3ResponseBuffer::hold(const char* text, size_t length)
{
    // room is what is left up to lineLimit, and 0 once the line is full; bytes beyond it are
    // dropped and the line is marked as cut.
    const size_t room = lineLimit - std::min(line_.length(), lineLimit);
    if (length > room) {
        lineCut_ = true;
    }
    line_.append(text, std::min(length, room));
}

void Qx3ResponseBuffer::leaveBlock()
{
    inBlock_ = false;
    // Without this a cut-off answer would leak its lines into the next block.
    blockText_.clear();
}

void Qx3ResponseBuffer::handleLine()
{
    const size_t length = line_.length();
    // Every accepted line ends in CR LF; a line ending in a bare LF also abandons any open block.
    if (length < 2 || line_[length - 2] != '\r') {
        leaveBlock();
        return;
    }
    // A line holding an unescaped '{' is taken as a block header even when openBlock then rejects
    // it, and since openBlock leaves the current block first, a bad header also ends that block. A
    // line ending in {001A plus CR LF opens block 0x1A.
    const size_t brace = findLastUnescaped(line_, '{');
    if (brace != String::npos) {
        openBlock(brace);
        return;
    }
    if (takeNotification()) {
        return;
    }
    if (inBlock_) {
        addToBlock();
    }
}

bool Qx3ResponseBuffer::openBlock(size_t brace)
{
    leaveBlock();
    signature_ = 0;
    const char* rest = line_.c_str() + brace;
    // From the brace, the tail must be exactly seven bytes: the brace, four hex digits, CR and LF.
    if (line_.length() - brace != 7 || rest[5] != '\r' || rest[6] != '\n') {
        return false;
    }
    for (int i = 1; i <= 4; ++i) {
        if (!isHexDigit(rest[i])) {
            return false;
        }
    }
    signature_ = hexValue(rest + 1);
    inBlock_ = true;
    auto parked = parked_.find(signature_);
    if (parked != parked_.end()) {
        // The parked text ends with the '|' of its continuation mark.
        blockText_ = parked->second.substring(0, parked->second.length() - 1);
        // parkedLength_ is the total length of all parked texts and is used in the answerLimit
        // check in park.
        parkedLength_ -= parked->second.length();
        parked_.erase(parked);
    }
    return true;
}

bool Qx3ResponseBuffer::takeNotification()
{
    if (line_.length() < 6) {
        return false;
    }
    // The CR LF is cut off before the line helpers read the text.
    const String text = line_.substring(0, line_.length() - 2);
    const int kind = qx3NotificationKind(text.c_str());
    if (kind == 0) {
        return false;
    }
    const String nodePath = qx3LineNodePath(text.c_str());
    if (nodePath.length() == 0) {
        return false;
    }
    if (!qx3IsPropertyLine(text.c_str())) {
        // Node added or removed: nothing in this client follows the remote node list.
        return true;
    }
    const String property = qx3LinePropertyName(text.c_str());
    // Returning false lets the line fall through to block handling in handleLine.
    if (property.length() == 0 || listener_ == nullptr) {
        return false;
    }
    const String value = unescaped(qx3LineValue(text.c_str()));
    const bool readOnly = qx3LineIsReadOnly(text.c_str(), 1) != 0;
    // The listener decides: a 0 result lets the line be handled as block text.
    return listener_->onNotification(static_cast<uint32_t>(kind), nodePath, property, value, readOnly) != 0;
}

void Qx3ResponseBuffer::addToBlock()
{
    const size_t length = line_.length();
    const size_t brace = findFirstUnescaped(line_, '}');
    if (brace == String::npos) {
        addToBlockText(line_.c_str(), length);
        return;
    }
    // A '}' counts only directly before the CR LF; a line with one anywhere else is dropped
    // without ending the block.
    if (brace != length - 3) {
        return;
    }
    addToBlockText(line_.c_str(), brace);
    // addToBlockText may have dropped the block for going past answerLimit, and then nothing is
    // delivered.
    if (!inBlock_) {
        return;
    }
    if (blockText_.length() > 0 && blockText_[blockText_.length() - 1] == '|') {
        park();
    } else if (listener_ != nullptr) {
        listener_->onAnswerBlock(blockText_, signature_);
    }
    leaveBlock();
}

void Qx3ResponseBuffer::addToBlockText(const char* text, size_t length)
{
    // Going over the limit discards the whole block, not just this line.
    if (blockText_.length() + length > answerLimit) {
        leaveBlock();
        return;
    }
    blockText_.append(text, length);
}

void Qx3ResponseBuffer::park()
{
    // A newer part for the same signature replaces the older one, whose length is first taken off
    // the total.
    auto earlier = parked_.find(signature_);
    if (earlier != parked_.end()) {
        parkedLength_ -= earlier->second.length();
        parked_.erase(earlier);
    }
    // When the total would pass answerLimit the part is not kept, and the caller's leaveBlock then
    // drops it.
    if (parkedLength_ + blockText_.length() > answerLimit) {
        return;
    }
    parkedLength_ += blockText_.length();
    parked_[signature_] = blockText_;
}
