#pragma once

#include <cstdint>
#include <memory>

#include "PbUart/Controller/Linux/PbUart.hpp"
#include "nodes/PropertyInteger.hpp"
#include "nodes/PropertyText.hpp"
#include "nodes/Qx3Node.hpp"

class Log;
class RecursiveMutex;

// The "UART" node of a DisplayPort output port: turns property writes into UartControl
// messages (17) for the board, applies the board's reports, and passes UartData (33) between
// the board and the TCP bridge. At most one node in the process is the active UART port: the
// last one whose board reported a mode other than Off.
//
// Locks: the class-wide UART lock (re-entrant) guards the active port, the data receiver and
// every node's fifoSpace. It is taken before the receiver's own lock or the output FIFO's,
// never after, and never while a property of the node is being changed: property locks come
// first, so a board report decides under the UART lock and sets the properties after it.
class EzrIoPortUart : public UartControlMsgHandlerInterface,
                      public UartDataMsgHandlerInterface,
                      public Qx3Node {
public:
    // The sink of the active port's bytes (the bridge's client).
    class PortDataReceiverInterface {
    public:
        virtual ~PortDataReceiverInterface() = default;
        // Bytes of the active port in arrival order; called with the UART lock held.
        virtual void receive(const unsigned char* data, unsigned length) = 0;
    };

    // A chunk is reserved only while the board reports at least this much free room.
    static constexpr uint32_t reserveThreshold = 3840;
    static constexpr uint32_t lowSpaceWarning = 256;

    // The transmitters are the port's (not owned) and outlive the node's use; log: the core
    // log when null.
    EzrIoPortUart(PbUartControlTransmitter& control, PbUartDataTransmitter& data, Log* log = nullptr);
    ~EzrIoPortUart() override;

    // A board report (I/O thread).
    void handle(const UartControlInterface& control) override;
    // Board bytes (I/O thread).
    void handle(const unsigned char* data, unsigned length) override;
    void handlePropertyChange(Property* property) override;

    // The bridge's side, each under the UART lock.
    static void setPortDataReceiver(PortDataReceiverInterface* receiver);
    static void clearPortDataReceiver(PortDataReceiverInterface* receiver);
    static bool reserveActivePortFifoSpace(uint32_t n);
    static bool sendToActivePort(const unsigned char* data, unsigned length);

    bool isActivePort() const;
    uint32_t getFifoSpace() const;
    PropertyEnum& accessMode() { return *accessMode_; }
    PropertyLimitedInteger& baudrate() { return *baudrate_; }

private:
    static RecursiveMutex& uartLock();
    void send(void (UartControlInterface::*setter)(uint32_t, bool), uint32_t value, const char* field);
    // Sets a line parameter the board reported; a value the property refuses is logged.
    void applyReported(PropertyLimitedInteger& property, PbOptionalValue reported);

    PbUartControlTransmitter& control_;
    PbUartDataTransmitter& data_;
    Log* log_;
    std::shared_ptr<PropertyEnum> accessMode_;
    std::shared_ptr<PropertyLimitedInteger> baudrate_;
    std::shared_ptr<PropertyLimitedInteger> databits_;
    std::shared_ptr<PropertyLimitedInteger> stopbits_;
    std::shared_ptr<PropertyLimitedInteger> parity_;
    uint32_t fifoSpace_ = 0; // guarded by the UART lock
};
