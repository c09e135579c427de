/*
 * Declares the board log types: an entry interface with its protobuf view, a settings interface
 * with a view that can send itself, an updater callback, and the receiver that fans each parsed
 * entry out to updaters. The views hold only a pointer to a message owned elsewhere, which must
 * outlive them. The receiver owns its own message and reuses it for every entry.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "boardlink/QxPbInterfaces.hpp"

class LogMessage;
class LogSettingsMessage;
class QxPbFifoOutput;

// One board log entry. Levels 1-4 are themselves, anything else reads and stores as 0.
class LogInterface {
public:
    virtual ~LogInterface() = default;
    // Resets every field, so each has query reads false afterwards.
    virtual void clear() = 0;
    virtual uint32_t level() const = 0;
    virtual void setLevel(uint32_t level) = 0;
    // Text fields come as a pointer plus a separate length; read the length, not a terminator.
    virtual const char* tag() const = 0;
    virtual uint32_t tagLength() const = 0;
    virtual void setTag(const char* text, uint32_t length) = 0;
    virtual const char* message() const = 0;
    virtual uint32_t messageLength() const = 0;
    virtual void setMessage(const char* text, uint32_t length) = 0;
    virtual int32_t parameter() const = 0;
    virtual void setParameter(int32_t parameter) = 0;
    // Presence is kept apart from the value, so an absent register and a register of 0 differ.
    virtual bool hasLinkRegister() const = 0;
    virtual uint32_t linkRegister() const = 0;
    virtual void setLinkRegister(uint32_t value) = 0;
    virtual bool hasStackPointer() const = 0;
    virtual uint32_t stackPointer() const = 0;
    virtual void setStackPointer(uint32_t value) = 0;
};

// A view that writes through to the message it was given; copies share that message.
class PbLog : public LogInterface {
public:
    explicit PbLog(LogMessage* message) : message_(message) {}
    void clear() override;
    uint32_t level() const override;
    void setLevel(uint32_t level) override;
    const char* tag() const override;
    uint32_t tagLength() const override;
    void setTag(const char* text, uint32_t length) override;
    const char* message() const override;
    uint32_t messageLength() const override;
    void setMessage(const char* text, uint32_t length) override;
    int32_t parameter() const override;
    void setParameter(int32_t parameter) override;
    bool hasLinkRegister() const override;
    uint32_t linkRegister() const override;
    void setLinkRegister(uint32_t value) override;
    bool hasStackPointer() const override;
    uint32_t stackPointer() const override;
    void setStackPointer(uint32_t value) override;
    // Outside the interface, so callers holding only a LogInterface cannot tell an absent
    // parameter from 0.
    bool hasParameter() const;

private:
    LogMessage* message_;
};

class LogSettingsInterface {
public:
    virtual ~LogSettingsInterface() = default;
    virtual void clear() = 0;
    // False until setMinLevel or a received message sets the field.
    virtual bool hasMinLevel() const = 0;
    virtual uint32_t minLevel() const = 0;
    virtual void setMinLevel(uint32_t level) = 0;
};

class PbLogSettings : public LogSettingsInterface {
public:
    // Holds the pointer only; the settings message is owned by the caller.
    explicit PbLogSettings(LogSettingsMessage* message) : message_(message) {}
    void clear() override;
    bool hasMinLevel() const override;
    uint32_t minLevel() const override;
    void setMinLevel(uint32_t level) override;
    // Type 31.
    bool send(QxPbFifoOutput* output) const;

private:
    LogSettingsMessage* message_;
};

class LogUpdaterInterface {
public:
    virtual ~LogUpdaterInterface() = default;
    // The entry is a view over the receiver's message and is only valid during the call.
    virtual void update(const LogInterface& entry) = 0;
};

// Type 30 to every listener in the order added, only when it parsed. The list is filled
// before the link runs.
class PbLogReceiver : public QxPbMessageReceiveInterface {
public:
    // Creates the one message that every received entry is parsed into.
    PbLogReceiver();
    ~PbLogReceiver() override;
    // Null is ignored.
    void addUpdater(LogUpdaterInterface* updater);
    bool accept(uint32_t type, google::protobuf::MessageLite** message) override;
    void received(google::protobuf::MessageLite* message, bool parsedOk) override;

private:
    // Owned, and overwritten by each parse, so earlier entries are gone once the next one arrives.
    std::unique_ptr<LogMessage> message_;
    // Not owned; called in the order added.
    std::vector<LogUpdaterInterface*> updaters_;
};
