/*
 * Connects the UART protobuf messages to a FIFO output and to the board's incoming messages.
 * PbUartControlMessage owns one control message and maps each field to a value plus a present
 * flag. The control transmitter keeps one such message across sends and serialises filling and
 * sending with a recursive mutex. The data transmitter builds a fresh message for each call. Each
 * receiver answers accept with a member message for its own type only; received then checks that
 * it got the same pointer back, reports a failed parse, and passes the content to the handler.
 */
#include "PbUart/Controller/Linux/PbUart.hpp"

#include <cstdio>

#include "Lock/ScopedLock.hpp"
#include "PbUart/UartControlMessage.pb.h"
#include "PbUart/UartDataMessage.pb.h"
#include "boardlink/QxPbFifoOutput.hpp"
#include "boardlink/QxPbMessageType.hpp"

PbUartControlMessage::PbUartControlMessage() : message_(std::make_unique<UartControlMessage>())
{
}

// Defined here, where UartControlMessage is a complete type, so that the unique_ptr can delete it.
PbUartControlMessage::~PbUartControlMessage() = default;

void PbUartControlMessage::clear()
{
    message_->Clear();
}

// Presence is kept separately from the value: a setter with present false clears the field so has_
// reports false, and the getter returns the stored value together with that flag.
#define ZR2S_UART_FIELD(Name, field)                                                                         \
    void PbUartControlMessage::set##Name(uint32_t value, bool present)                                       \
    {                                                                                                        \
        if (present) {                                                                                       \
            message_->set_##field(value);                                                                    \
        } else {                                                                                             \
            message_->clear_##field();                                                                       \
        }                                                                                                    \
    }                                                                                                        \
    PbOptionalValue PbUartControlMessage::get##Name() const                                                  \
    {                                                                                                        \
        return {message_->field(), message_->has_##field()};                                                 \
    }
ZR2S_UART_FIELD(BaudRate, baudrate)
ZR2S_UART_FIELD(DataBits, databits)
ZR2S_UART_FIELD(StopBits, stopbits)
ZR2S_UART_FIELD(Parity, parity)
ZR2S_UART_FIELD(FifoSpace, fifospace)
#undef ZR2S_UART_FIELD

void PbUartControlMessage::setAccessMode(uint32_t value, bool present)
{
    // A value must pass both the enum check and the limit of 5 to be stored. For example,
    // setAccessMode(7, true) clears the field instead of keeping an older value.
    if (present && UartControlMessage::UartAccessMode_IsValid(static_cast<int>(value)) && value <= 5) {
        message_->set_accessmode(static_cast<UartControlMessage::UartAccessMode>(value));
    } else {
        message_->clear_accessmode();
    }
}

PbOptionalValue PbUartControlMessage::getAccessMode() const
{
    const auto value = static_cast<uint32_t>(message_->accessmode());
    // A stored value above 5, such as one parsed from the board, is reported as absent.
    if (!message_->has_accessmode() || value > 5) {
        return {};
    }
    return {value, true};
}

PbUartControlTransmitter::PbUartControlTransmitter(QxPbFifoOutput* output) : output_(output)
{
}

PbUartControlTransmitter::~PbUartControlTransmitter() = default;

bool PbUartControlTransmitter::setAndSend(void (UartControlInterface::*setter)(uint32_t, bool),
                                          uint32_t value)
{
    // Setting and sending happen under one hold, so no other thread can change or send the message
    // between them. send locks again on the same thread, which the recursive mutex allows.
    ScopedLock hold(mutex_);
    (message_.*setter)(value, true);
    return send();
}

bool PbUartControlTransmitter::send()
{
    ScopedLock hold(mutex_);
    // With no output, nothing is sent and the result is false.
    return output_ != nullptr && output_->send(QxPbMessageType::UartControl, message_.message());
}

PbUartDataTransmitter::PbUartDataTransmitter(QxPbFifoOutput* output) : output_(output)
{
}

PbUartDataTransmitter::~PbUartDataTransmitter() = default;

bool PbUartDataTransmitter::send(const unsigned char* data, unsigned short length)
{
    // Length 65 or more returns false. Null data is accepted only with length 0, which sends an
    // empty data field.
    if (length > maxLength || (data == nullptr && length != 0)) {
        return false;
    }
    // A local message per call means concurrent senders never touch shared state here.
    UartDataMessage message;
    message.set_data(data, length);
    return output_ != nullptr && output_->send(QxPbMessageType::UartData, message);
}

PbUartControlReceiver::PbUartControlReceiver(UartControlMsgHandlerInterface* handler) : handler_(handler)
{
}

PbUartControlReceiver::~PbUartControlReceiver() = default;

// The caller parses into the returned member message, and the same message is handed out for every
// UartControl frame.
bool PbUartControlReceiver::accept(uint32_t type, google::protobuf::MessageLite** message)
{
    if (type != QxPbMessageType::UartControl) {
        return false;
    }
    *message = &message_.message();
    return true;
}

void PbUartControlReceiver::received(google::protobuf::MessageLite* message, bool parsedOk)
{
    // Ignores completions for any message this receiver did not hand out.
    if (message != &message_.message()) {
        return;
    }
    if (!parsedOk) {
        std::printf("Got invalid UartControl message\n");
        std::fflush(stdout);
        return;
    }
    if (handler_ != nullptr) {
        // The handler reads the parsed fields through the PbUartControlMessage getters.
        handler_->handle(message_);
    }
}

PbUartDataReceiver::PbUartDataReceiver(UartDataMsgHandlerInterface* handler)
    : message_(std::make_unique<UartDataMessage>()), handler_(handler)
{
}

// Defined here so the unique_ptr can delete the then complete UartDataMessage.
PbUartDataReceiver::~PbUartDataReceiver() = default;

bool PbUartDataReceiver::accept(uint32_t type, google::protobuf::MessageLite** message)
{
    if (type != QxPbMessageType::UartData) {
        return false;
    }
    *message = message_.get();
    return true;
}

void PbUartDataReceiver::received(google::protobuf::MessageLite* message, bool parsedOk)
{
    if (message != message_.get()) {
        return;
    }
    if (!parsedOk) {
        std::printf("Got invalid UartData message\n");
        std::fflush(stdout);
        return;
    }
    // A message without the data field is not forwarded. Present but empty data is forwarded with
    // length 0.
    if (handler_ != nullptr && message_->has_data()) {
        const std::string& data = message_->data();
        handler_->handle(reinterpret_cast<const unsigned char*>(data.data()),
                         static_cast<unsigned>(data.size()));
    }
}
