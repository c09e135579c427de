#pragma once

#include <cstdint>
#include <map>

#include "String/String.hpp"
#include "protocols/dispatch/CommandBufferInterface.hpp"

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
class Qx3ResponseBuffer : public CommandBufferInterface {
public:
    // The listener is not owned.
    explicit Qx3ResponseBuffer(Qx3ResponseListenerInterface* listener);

    void append(const char* text) override;

    bool isInBlock() const { return inBlock_; }
    uint16_t getSignature() const { return signature_; }

private:
    void handleLine();
    void leaveBlock();
    bool openBlock(size_t brace);
    bool takeNotification();
    void addToBlock();

    String line_;
    String blockText_;
    uint16_t signature_ = 0;
    bool inBlock_ = false;
    std::map<uint16_t, String> parked_;
    Qx3ResponseListenerInterface* listener_;
};
