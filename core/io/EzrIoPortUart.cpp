/*
 * The "UART" node of a port: five properties whose changes go to the board as control messages,
 * and board reports that write back into them. Across all nodes, one shared pointer names the
 * active port, which is the node whose board last reported a nonzero access mode, and one shared
 * pointer names the data receiver; both are guarded by the UART lock. Board data reaches the
 * receiver only from the active port, and outgoing data and FIFO reservations go only to it. Each
 * node keeps the FIFO space its board last reported.
 */
#include "io/EzrIoPortUart.hpp"

#include <cstdio>
#include <limits>

#include "Lock/Lock.hpp"
#include "Lock/ScopedLock.hpp"
#include "Log/Log.hpp"
#include "Log/LogPool.hpp"

namespace {

// The numeric values are sent to the board unchanged; 0 (Off) is the only mode that lets a report
// clear the active port.
const PropertyEnum::Entry accessModes[] = {{0, "Off"},      {1, "Exclusive"}, {2, "Capture"},
                                           {3, "Redirect"}, {4, "InjectRX"},  {5, "InjectTX"}};

// Guarded by the UART lock.
EzrIoPortUart* activePort = nullptr;
// One receiver for every node: setting a new one replaces the old one for all ports.
EzrIoPortUart::PortDataReceiverInterface* dataReceiver = nullptr;

} // namespace

RecursiveMutex& EzrIoPortUart::uartLock()
{
    // Never destroyed: a node that goes away during static destruction still takes it.
    static RecursiveMutex* const lock = new RecursiveMutex();
    return *lock;
}

EzrIoPortUart::EzrIoPortUart(PbUartControlTransmitter& control, PbUartDataTransmitter& data, Log* log)
    : Qx3Node("UART"), control_(control), data_(data), log_(log != nullptr ? log : getCoreLog()),
      accessMode_(std::make_shared<PropertyEnum>("AccessMode", accessModes, std::size(accessModes))),
      baudrate_(std::make_shared<PropertyLimitedInteger>("Baudrate", 1200, 115200)),
      databits_(std::make_shared<PropertyLimitedInteger>("Databits", 8, 9)),
      stopbits_(std::make_shared<PropertyLimitedInteger>("Stopbits", 1, 2)),
      parity_(std::make_shared<PropertyLimitedInteger>("Parity", 0, 2))
{
    accessMode_->setDescription("Possible values are: Off, Exclusive, Capture, Redirect, InjectRX, InjectTX");
    baudrate_->setDescription("1200-115200");
    databits_->setDescription("8-9");
    stopbits_->setDescription("1-2");
    parity_->setDescription("0-2");
    addProperty(accessMode_);
    addProperty(baudrate_);
    addProperty(databits_);
    addProperty(stopbits_);
    addProperty(parity_);
}

// The active port is left as it is: nodes live until shutdown, after every thread that uses
// the active port has stopped.
EzrIoPortUart::~EzrIoPortUart() = default;

// The setter picks the single control field to fill; a failed queueing is only logged, under the
// field name given.
void EzrIoPortUart::send(void (UartControlInterface::*setter)(uint32_t, bool), uint32_t value,
                         const char* field)
{
    if (!control_.setAndSend(setter, value)) {
        // Not retried: the property keeps its value and goes out with the next message.
        log_->log(2, "HW", value, "UART control message (%s %u) could not be queued for the board", field,
                  value);
    }
}

void EzrIoPortUart::handlePropertyChange(Property* property)
{
    if (property == accessMode_.get()) {
        const int32_t mode = accessMode_->getNumericValue();
        // Only a nonzero mode displaces the other node; the active pointer itself changes only
        // when a board report arrives in handle.
        if (mode != 0) {
            EzrIoPortUart* active = nullptr;
            {
                ScopedLock hold(uartLock());
                active = activePort;
            }
            // Outside the UART lock: the other node's property lock must never be taken
            // under it.
            if (active != nullptr && active != this) {
                (void)active->accessMode_->setNumericValue(0);
            }
        }
        // Sent for every mode, Off included, so the board always learns the new value.
        send(&UartControlInterface::setAccessMode, static_cast<uint32_t>(mode), "accessMode");
        return;
    }
    // Stays 0 if the property cannot be read, and 0 is what is then sent.
    int32_t value = 0;
    if (property == baudrate_.get()) {
        (void)baudrate_->getValue(value);
        send(&UartControlInterface::setBaudRate, static_cast<uint32_t>(value), "baudRate");
    } else if (property == databits_.get()) {
        (void)databits_->getValue(value);
        send(&UartControlInterface::setDataBits, static_cast<uint32_t>(value), "dataBits");
    } else if (property == stopbits_.get()) {
        (void)stopbits_->getValue(value);
        send(&UartControlInterface::setStopBits, static_cast<uint32_t>(value), "stopBits");
    } else if (property == parity_.get()) {
        (void)parity_->getValue(value);
        send(&UartControlInterface::setParity, static_cast<uint32_t>(value), "parity");
    }
}

// Absent fields are skipped, and so are values equal to the current one; for example, a reported
// 9600 against a current 9600 returns early. Values above the int32_t maximum cannot be stored and
// are logged as refused, as is any value the property rejects.
void EzrIoPortUart::applyReported(PropertyLimitedInteger& property, PbOptionalValue reported)
{
    if (!reported.present) {
        return;
    }
    int32_t current = 0;
    (void)property.getValue(current);
    if (reported.value <= static_cast<uint32_t>(std::numeric_limits<int32_t>::max()) &&
        static_cast<int32_t>(reported.value) == current) {
        return;
    }
    if (reported.value > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()) ||
        property.setValue(static_cast<int32_t>(reported.value)) != Qx3Error::success) {
        log_->log(2, "HW", reported.value, "UART report: %s %u refused", property.getName(), reported.value);
    }
}

void EzrIoPortUart::handle(const UartControlInterface& control)
{
    const PbOptionalValue mode = control.getAccessMode();
    {
        ScopedLock hold(uartLock());
        // A nonzero report takes the active role from any other node without touching that node's
        // property; an Off report clears the pointer only when this node holds it, so one port's
        // Off cannot deactivate another port.
        if (mode.present) {
            if (mode.value != 0) {
                activePort = this;
            } else if (activePort == this) {
                activePort = nullptr;
            }
        }
        if (const PbOptionalValue space = control.getFifoSpace(); space.present) {
            fifoSpace_ = space.value;
        }
    }
    // The properties after the UART lock: a SET of them holds their lock while it takes the
    // UART lock in its change handling.
    if (mode.present && accessMode_->getNumericValue() != static_cast<int32_t>(mode.value)) {
        (void)accessMode_->setNumericValue(static_cast<int32_t>(mode.value));
    }
    applyReported(*baudrate_, control.getBaudRate());
    applyReported(*databits_, control.getDataBits());
    applyReported(*stopbits_, control.getStopBits());
    applyReported(*parity_, control.getParity());
}

void EzrIoPortUart::handle(const unsigned char* data, unsigned length)
{
    ScopedLock hold(uartLock());
    // Checked and called under the lock, so the receiver cannot be cleared or the active port
    // changed during the call.
    if (activePort == this && dataReceiver != nullptr) {
        dataReceiver->receive(data, length);
    }
}

void EzrIoPortUart::setPortDataReceiver(PortDataReceiverInterface* receiver)
{
    ScopedLock hold(uartLock());
    dataReceiver = receiver;
}

void EzrIoPortUart::clearPortDataReceiver(PortDataReceiverInterface* receiver)
{
    ScopedLock hold(uartLock());
    // Clears only the receiver that was passed, so a late clear from an old receiver leaves a
    // newer one in place.
    if (dataReceiver == receiver) {
        dataReceiver = nullptr;
    }
}

bool EzrIoPortUart::reserveActivePortFifoSpace(uint32_t n)
{
    ScopedLock hold(uartLock());
    if (activePort == nullptr) {
        return false;
    }
    // A reservation succeeds only while the active port's space is at least reserveThreshold, and
    // then the space drops by n until the next report replaces it.
    if (activePort->fifoSpace_ >= reserveThreshold) {
        activePort->fifoSpace_ -= n;
        return true;
    }
    // Below the threshold the request fails, and only space under lowSpaceWarning also prints a
    // warning.
    if (activePort->fifoSpace_ < lowSpaceWarning) {
        std::fprintf(stderr, "Warning! Receiving fifo space is too low:%u\n", activePort->fifoSpace_);
        std::fflush(stderr);
    }
    return false;
}

bool EzrIoPortUart::sendToActivePort(const unsigned char* data, unsigned length)
{
    ScopedLock hold(uartLock());
    // Lengths above maxLength are refused before the length is narrowed to unsigned short.
    if (activePort == nullptr || length > PbUartDataTransmitter::maxLength) {
        return false;
    }
    return activePort->data_.send(data, static_cast<unsigned short>(length));
}

bool EzrIoPortUart::isActivePort() const
{
    ScopedLock hold(uartLock());
    return activePort == this;
}

uint32_t EzrIoPortUart::getFifoSpace() const
{
    ScopedLock hold(uartLock());
    return fifoSpace_;
}
