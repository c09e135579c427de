#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

#include "String/String.hpp"
#include "protocols/dispatch/CommandBufferInterface.hpp"
#include "protocols/qx3/Qx3CommandBuffer.hpp"

// Told of what a response buffer found in the stream from a QX3 device.
class Qx3ResponseListenerInterface {
public:
    virtual ~Qx3ResponseListenerInterface() = default;
    // One answer block: its lines with their CR LF, without the braces.
    virtual void onAnswerBlock(const String& text, uint16_t signature) = 0;
    // One property notification (kind 1 changed, 2 added, 3 removed; the value unescaped).
    // Non-zero when it was taken; a line that is not taken counts as a line of the open block.
    virtual int onNotification(uint32_t kind, const String& nodePath, const String& propertyName,
                               const String& value, bool readOnly) = 0;
};

// Cuts the byte stream of a QX3 device into signed answer blocks and change notifications.
// Only lines ending with CR LF count. A block opens with '{' and four hexadecimal digits and
// closes with '}'; a block closed with '|}' is parked and continued by the next block of the
// same signature. Braces escaped with '\' are value text. Not locked: one stream, one thread.
//
// The other device is outside input, so nothing grows without end: a line keeps at most
// lineLimit characters and is dropped whole when it was longer (as a malformed line, it ends
// the open block unreported); an answer, with the parts parked before it, holds at most
// answerLimit characters or is dropped whole; parked parts hold at most answerLimit together,
// and a part that would pass that is dropped.
class Qx3ResponseBuffer : public CommandBufferInterface {
public:
    // As the server's framer: one character more than a request may have.
    static constexpr size_t lineLimit = Qx3CommandBuffer::lineLimit;
    static constexpr size_t answerLimit = size_t{1} << 20;

    // The listener is not owned.
    explicit Qx3ResponseBuffer(Qx3ResponseListenerInterface* listener);

    using CommandBufferInterface::append;
    void append(const char* bytes, size_t length) override;

    bool isInBlock() const { return inBlock_; }
    uint16_t getSignature() const { return signature_; }
    // The start of the line not completed yet.
    const String& pending() const { return line_; }
    // Characters held for the open block and for the parked ones.
    size_t blockLength() const { return blockText_.length(); }
    size_t parkedLength() const { return parkedLength_; }

private:
    void handleLine();
    void leaveBlock();
    bool openBlock(size_t brace);
    bool takeNotification();
    void addToBlock();
    void hold(const char* text, size_t length);
    // Appends to the open block, or drops the block when it would pass answerLimit.
    void addToBlockText(const char* text, size_t length);
    // Keeps the block text under its signature, replacing an earlier one.
    void park();

    String line_;
    bool lineCut_ = false; // the line being received passed lineLimit
    String blockText_;
    uint16_t signature_ = 0;
    bool inBlock_ = false;
    std::map<uint16_t, String> parked_;
    size_t parkedLength_ = 0;
    Qx3ResponseListenerInterface* listener_;
};
