#pragma once

#include <cstdint>
#include <memory>

#include "Lock/Lock.hpp"
#include "boardlink/QxPbInterfaces.hpp"

class QxPbFifoOutput;
class UartControlMessage;
class UartDataMessage;

struct PbOptionalValue {
    uint32_t value = 0;
    bool present = false;
};

// UART settings and state. A setter with present false clears the field; accessMode takes
// only 0-5 (anything else clears it) and reads a value outside 0-5 as absent.
class UartControlInterface {
public:
    virtual ~UartControlInterface() = default;
    virtual void clear() = 0;
    virtual void setAccessMode(uint32_t value, bool present) = 0;
    virtual PbOptionalValue getAccessMode() const = 0;
    virtual void setBaudRate(uint32_t value, bool present) = 0;
    virtual PbOptionalValue getBaudRate() const = 0;
    virtual void setDataBits(uint32_t value, bool present) = 0;
    virtual PbOptionalValue getDataBits() const = 0;
    virtual void setStopBits(uint32_t value, bool present) = 0;
    virtual PbOptionalValue getStopBits() const = 0;
    virtual void setParity(uint32_t value, bool present) = 0;
    virtual PbOptionalValue getParity() const = 0;
    virtual void setFifoSpace(uint32_t value, bool present) = 0;
    virtual PbOptionalValue getFifoSpace() const = 0;
};

// Owns its message.
class PbUartControlMessage : public UartControlInterface {
public:
    PbUartControlMessage();
    ~PbUartControlMessage() override;
    void clear() override;
    void setAccessMode(uint32_t value, bool present) override;
    PbOptionalValue getAccessMode() const override;
    void setBaudRate(uint32_t value, bool present) override;
    PbOptionalValue getBaudRate() const override;
    void setDataBits(uint32_t value, bool present) override;
    PbOptionalValue getDataBits() const override;
    void setStopBits(uint32_t value, bool present) override;
    PbOptionalValue getStopBits() const override;
    void setParity(uint32_t value, bool present) override;
    PbOptionalValue getParity() const override;
    void setFifoSpace(uint32_t value, bool present) override;
    PbOptionalValue getFifoSpace() const override;

    UartControlMessage& message() { return *message_; }

private:
    std::unique_ptr<UartControlMessage> message_;
};

class UartControlMsgHandlerInterface {
public:
    virtual ~UartControlMsgHandlerInterface() = default;
    virtual void handle(const UartControlInterface& control) = 0;
};

class UartDataMsgHandlerInterface {
public:
    virtual ~UartDataMsgHandlerInterface() = default;
    virtual void handle(const unsigned char* data, unsigned length) = 0;
};

// The port's UART settings (type 17). Fields stay set from send to send. The UART properties
// change on protocol workers, so filling and sending are serialised: a caller that fills
// through message() holds lock() until its send.
class PbUartControlTransmitter {
public:
    explicit PbUartControlTransmitter(QxPbFifoOutput* output);
    virtual ~PbUartControlTransmitter();
    PbUartControlTransmitter(const PbUartControlTransmitter&) = delete;
    PbUartControlTransmitter& operator=(const PbUartControlTransmitter&) = delete;

    UartControlInterface& message() { return message_; }
    Lock& lock() { return mutex_; }
    // Sets one field (present) and sends, as one step.
    bool setAndSend(void (UartControlInterface::*setter)(uint32_t, bool), uint32_t value);
    bool send();

private:
    QxPbFifoOutput* output_;
    RecursiveMutex mutex_;
    PbUartControlMessage message_;
};

// Line data (type 33), at most 64 bytes a message. Each send builds its own message, so
// senders on different threads never share one.
class PbUartDataTransmitter {
public:
    static constexpr unsigned maxLength = 64;

    explicit PbUartDataTransmitter(QxPbFifoOutput* output);
    virtual ~PbUartDataTransmitter();
    PbUartDataTransmitter(const PbUartDataTransmitter&) = delete;
    PbUartDataTransmitter& operator=(const PbUartDataTransmitter&) = delete;

    // False and nothing sent above 64 bytes; else the FIFO's result.
    bool send(const unsigned char* data, unsigned short length);

private:
    QxPbFifoOutput* output_;
};

// Type 17 from the board to the handler (not owned); a failed parse is reported on standard
// output.
class PbUartControlReceiver : public QxPbMessageReceiveInterface {
public:
    explicit PbUartControlReceiver(UartControlMsgHandlerInterface* handler);
    ~PbUartControlReceiver() override;
    bool accept(uint32_t type, google::protobuf::MessageLite** message) override;
    void received(google::protobuf::MessageLite* message, bool parsedOk) override;

private:
    PbUartControlMessage message_;
    UartControlMsgHandlerInterface* handler_;
};

// Type 33 from the board to the handler (not owned); a failed parse is reported on standard
// output.
class PbUartDataReceiver : public QxPbMessageReceiveInterface {
public:
    explicit PbUartDataReceiver(UartDataMsgHandlerInterface* handler);
    ~PbUartDataReceiver() override;
    bool accept(uint32_t type, google::protobuf::MessageLite** message) override;
    void received(google::protobuf::MessageLite* message, bool parsedOk) override;

private:
    std::unique_ptr<UartDataMessage> message_;
    UartDataMsgHandlerInterface* handler_;
};
