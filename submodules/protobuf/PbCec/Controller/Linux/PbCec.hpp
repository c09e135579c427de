/*
 * Declares the CEC frame interface, its protobuf-backed view, and the receiver that turns CEC-type
 * messages from the board into listener updates. A PbCec wraps a message someone else owns.
 * PbCecReceiver owns the message the parser fills and hands each good parse to its listener as a
 * short-lived PbCec.
 */
#pragma once

#include <cstdint>
#include <memory>

#include "boardlink/QxPbInterfaces.hpp"

class CecMessage;
class QxPbFifoOutput;

// One CEC frame as the board carries it. Opcode and address are 8 bits; a status reads and
// stores 0 and 1 as they are and anything else as 2.
class CecMessageInterface {
public:
    virtual ~CecMessageInterface() = default;
    virtual void clear() = 0;
    virtual uint8_t opcode() const = 0;
    virtual void setOpcode(uint8_t opcode) = 0;
    virtual bool hasParameters() const = 0;
    // Points into the message; setParameters or clear can invalidate it, so it should be read
    // together with parametersLength.
    virtual const uint8_t* parameters() const = 0;
    virtual uint32_t parametersLength() const = 0;
    // Replaces the parameters with length bytes taken from bytes.
    virtual void setParameters(const uint8_t* bytes, uint32_t length) = 0;
    virtual bool hasAddress() const = 0;
    virtual uint8_t address() const = 0;
    virtual void setAddress(uint8_t address) = 0;
    virtual bool hasStatus() const = 0;
    virtual uint32_t status() const = 0;
    virtual void setStatus(uint32_t status) = 0;
};

class PbCec : public CecMessageInterface {
public:
    // Holds the pointer only; the message must outlive the view.
    explicit PbCec(CecMessage* message) : message_(message) {}
    void clear() override;
    uint8_t opcode() const override;
    void setOpcode(uint8_t opcode) override;
    bool hasParameters() const override;
    const uint8_t* parameters() const override;
    uint32_t parametersLength() const override;
    void setParameters(const uint8_t* bytes, uint32_t length) override;
    bool hasAddress() const override;
    uint8_t address() const override;
    void setAddress(uint8_t address) override;
    bool hasStatus() const override;
    uint32_t status() const override;
    void setStatus(uint32_t status) override;
    // Type 92.
    bool send(QxPbFifoOutput* output) const;

private:
    // Not owned and never null-checked inside the view.
    CecMessage* message_;
};

class CecUpdaterInterface {
public:
    virtual ~CecUpdaterInterface() = default;
    virtual void update(const CecMessageInterface& message) = 0;
};

// Type 92 to the listener (not owned), only when it parsed.
class PbCecReceiver : public QxPbMessageReceiveInterface {
public:
    explicit PbCecReceiver(CecUpdaterInterface* listener);
    ~PbCecReceiver() override;
    bool accept(uint32_t type, google::protobuf::MessageLite** message) override;
    void received(google::protobuf::MessageLite* message, bool parsedOk) override;

private:
    // May be null, in which case received does nothing.
    CecUpdaterInterface* listener_;
    // Reused for every CEC message: accept hands it out and received reads it back.
    std::unique_ptr<CecMessage> message_;
};
