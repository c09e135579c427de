/*
 * Simulates an i2c-dev adapter. Plain reads and writes and the I2C_RDWR ioctl all become message
 * lists that transferLocked checks, records and hands in wire order to the chip models attached by
 * 7-bit address. A generic byte-register chip serves as the simplest such model. One mutex guards
 * settings, injected failures, attached chips and records, and every chip call happens while it is
 * held. Failures apply in a fixed order: malformed messages first, then the counted transfer
 * failure, then per-address faults as each start is reached.
 */
#include "FakeI2cAdapter.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>

#include "BoundedHistory.hpp"

namespace {

// i2c-dev's own limits on one I2C_RDWR.
constexpr uint32_t maxMessages = I2C_RDWR_IOCTL_MAX_MSGS;
// Plain reads and writes are cut to this length, and I2C_RDWR messages longer than it are refused
// with EINVAL.
constexpr uint16_t maxMessageLength = 8192;

} // namespace

// A size of 0 becomes one register, so the modulo on every access never divides by zero.
I2cRegisterTarget::I2cRegisterTarget(uint8_t addressWidth, size_t size)
    : registers(size == 0 ? 1 : size, 0), addressWidth_(addressWidth)
{
}

bool I2cRegisterTarget::write(const uint8_t* data, size_t length, bool continued)
{
    // Only a new start restarts the address phase. A continued write keeps counting address bytes,
    // so an address split over two messages still assembles. With width 0 there is no pointer to
    // write, and every transaction starts at register 0.
    if (!continued) {
        addressBytesSeen_ = 0;
        if (addressWidth_ == 0) {
            pointer_ = 0;
        }
    }
    for (size_t i = 0; i < length; ++i) {
        if (addressBytesSeen_ < addressWidth_) {
            // Address bytes shift in most significant first. With width 2, bytes 0x01 0x23 0xAA
            // set the pointer to 0x0123, store 0xAA there (modulo the size) and leave the pointer
            // at 0x0124.
            pointer_ = addressBytesSeen_ == 0 ? data[i] : (pointer_ << 8) | data[i];
            ++addressBytesSeen_;
            continue;
        }
        registers[pointer_ % registers.size()] = data[i];
        pointer_ = static_cast<uint32_t>((pointer_ + 1) % registers.size());
    }
    return true;
}

bool I2cRegisterTarget::read(uint8_t* buffer, size_t length)
{
    // With an address width, a read goes on from wherever the last write or read left the pointer.
    if (addressWidth_ == 0) {
        pointer_ = 0;
    }
    for (size_t i = 0; i < length; ++i) {
        buffer[i] = registers[pointer_ % registers.size()];
        pointer_ = static_cast<uint32_t>((pointer_ + 1) % registers.size());
    }
    return true;
}

bool I2cTargetModel::peek(uint32_t, uint8_t*, size_t)
{
    return false;
}

bool I2cTargetModel::poke(uint32_t, const uint8_t*, size_t)
{
    return false;
}

bool I2cRegisterTarget::peek(uint32_t offset, uint8_t* buffer, size_t length)
{
    // The check is written as a subtraction so offset plus length cannot overflow. An offset equal
    // to the size with length 0 is accepted.
    if (offset > registers.size() || length > registers.size() - offset) {
        return false;
    }
    std::copy_n(registers.begin() + offset, length, buffer);
    return true;
}

bool I2cRegisterTarget::poke(uint32_t offset, const uint8_t* data, size_t length)
{
    if (offset > registers.size() || length > registers.size() - offset) {
        return false;
    }
    std::copy_n(data, length, registers.begin() + offset);
    return true;
}

FakeI2cAdapter::FakeI2cAdapter(unsigned long functionality) : functionality_(functionality)
{
}

void FakeI2cAdapter::attach(uint16_t address7, std::shared_ptr<I2cTargetModel> target)
{
    std::lock_guard lock(mutex_);
    // A second attach at the same address replaces the earlier chip.
    targets_[address7] = std::move(target);
}

void FakeI2cAdapter::setFunctionality(unsigned long functionality)
{
    std::lock_guard lock(mutex_);
    functionality_ = functionality;
}

void FakeI2cAdapter::failFunctionalityQuery(int error)
{
    std::lock_guard lock(mutex_);
    functionalityError_ = error;
}

void FakeI2cAdapter::failTimeout(int error)
{
    std::lock_guard lock(mutex_);
    timeoutError_ = error;
}

void FakeI2cAdapter::failTransfers(int error, unsigned count)
{
    std::lock_guard lock(mutex_);
    transferError_ = error;
    failingTransfers_ = count;
}

void FakeI2cAdapter::setFault(uint16_t address7, I2cFault fault, unsigned count)
{
    std::lock_guard lock(mutex_);
    if (fault == I2cFault::none) {
        faults_.erase(address7);
    } else {
        faults_[address7] = ActiveFault{fault, count};
    }
}

I2cFault FakeI2cAdapter::faultAt(uint16_t address7, unsigned* remaining) const
{
    std::lock_guard lock(mutex_);
    const auto found = faults_.find(address7);
    if (remaining != nullptr) {
        *remaining = found != faults_.end() ? found->second.remaining : 0;
    }
    return found != faults_.end() ? found->second.fault : I2cFault::none;
}

bool FakeI2cAdapter::peek(uint16_t address7, uint32_t offset, uint8_t* buffer, size_t length) const
{
    std::lock_guard lock(mutex_);
    const auto found = targets_.find(address7);
    return found != targets_.end() && found->second->peek(offset, buffer, length);
}

bool FakeI2cAdapter::poke(uint16_t address7, uint32_t offset, const uint8_t* data, size_t length)
{
    std::lock_guard lock(mutex_);
    const auto found = targets_.find(address7);
    return found != targets_.end() && found->second->poke(offset, data, length);
}

int FakeI2cAdapter::takeFaultLocked(uint16_t address7)
{
    const auto found = faults_.find(address7);
    if (found == faults_.end()) {
        return 0;
    }
    const int error = found->second.fault == I2cFault::eio ? EIO : ENXIO;
    // A count of 0 never runs down, so the fault stays until cleared. A count of 3 fails three
    // transfers and then removes itself. The caller stops at the first fault, so one transfer uses
    // at most one count.
    if (found->second.remaining > 0 && --found->second.remaining == 0) {
        faults_.erase(found);
    }
    return error;
}

std::vector<I2cWireTransfer> FakeI2cAdapter::transfers() const
{
    std::lock_guard lock(mutex_);
    return transfers_;
}

std::vector<unsigned long> FakeI2cAdapter::timeouts() const
{
    std::lock_guard lock(mutex_);
    return timeouts_;
}

void FakeI2cAdapter::clearRecords()
{
    std::lock_guard lock(mutex_);
    transfers_.clear();
    timeouts_.clear();
}

int FakeI2cAdapter::fail(int error)
{
    errno = error;
    return -1;
}

ssize_t FakeI2cAdapter::read(void* buffer, size_t length)
{
    if (length > maxMessageLength) {
        length = maxMessageLength; // i2c-dev caps plain reads the same way
    }
    // The address is filled in under the lock, so it is the one set by the latest I2C_SLAVE.
    // Success reports the capped length.
    i2c_msg message{0, I2C_M_RD, static_cast<uint16_t>(length), static_cast<uint8_t*>(buffer)};
    std::lock_guard lock(mutex_);
    message.addr = slaveAddress_;
    i2c_rdwr_ioctl_data data{&message, 1};
    return transferLocked(&data) < 0 ? -1 : static_cast<ssize_t>(length);
}

ssize_t FakeI2cAdapter::write(const void* buffer, size_t length)
{
    if (length > maxMessageLength) {
        length = maxMessageLength;
    }
    i2c_msg message{0, 0, static_cast<uint16_t>(length), static_cast<uint8_t*>(const_cast<void*>(buffer))};
    std::lock_guard lock(mutex_);
    message.addr = slaveAddress_;
    i2c_rdwr_ioctl_data data{&message, 1};
    return transferLocked(&data) < 0 ? -1 : static_cast<ssize_t>(length);
}

int FakeI2cAdapter::ioctl(unsigned long request, void* argument)
{
    std::lock_guard lock(mutex_);
    switch (request) {
    case I2C_FUNCS:
        if (functionalityError_ != 0) {
            return fail(functionalityError_);
        }
        if (argument == nullptr) {
            return fail(EFAULT);
        }
        *static_cast<unsigned long*>(argument) = functionality_;
        return 0;
    case I2C_TIMEOUT: {
        // I2C_TIMEOUT carries its value in the argument itself, not behind a pointer, and the
        // value is recorded even when the injected error refuses it.
        const auto value = reinterpret_cast<unsigned long>(argument);
        appendBounded(timeouts_, value);
        if (timeoutError_ != 0) {
            return fail(timeoutError_);
        }
        timeout_ = value;
        return 0;
    }
    case I2C_RETRIES:
        return 0;
    case I2C_SLAVE:
    case I2C_SLAVE_FORCE: {
        const auto address = reinterpret_cast<unsigned long>(argument);
        // Only 7-bit addresses are accepted. I2C_SLAVE and I2C_SLAVE_FORCE act alike, since no
        // address is ever reported busy.
        if (address > 0x7F) {
            return fail(EINVAL);
        }
        slaveAddress_ = static_cast<uint16_t>(address);
        return 0;
    }
    case I2C_RDWR:
        if (argument == nullptr) {
            return fail(EFAULT);
        }
        return transferLocked(static_cast<const i2c_rdwr_ioctl_data*>(argument));
    default:
        return DeviceModel::ioctl(request, argument);
    }
}

int FakeI2cAdapter::transferLocked(const i2c_rdwr_ioctl_data* data)
{
    // Every message is checked before any chip sees one, so a malformed transfer fails with
    // nothing delivered and, because it returns early, leaves no record.
    if (data->nmsgs > maxMessages || (data->nmsgs > 0 && data->msgs == nullptr)) {
        return fail(EINVAL);
    }
    I2cWireTransfer record;
    record.timeout = timeout_;
    for (uint32_t m = 0; m < data->nmsgs; ++m) {
        const i2c_msg& message = data->msgs[m];
        if (message.len > maxMessageLength) {
            return fail(EINVAL);
        }
        if (message.len > 0 && message.buf == nullptr) {
            return fail(EFAULT);
        }
        if (((message.flags & I2C_M_NOSTART) != 0 && (functionality_ & I2C_FUNC_NOSTART) == 0) ||
            ((message.flags & I2C_M_STOP) != 0 && (functionality_ & I2C_FUNC_PROTOCOL_MANGLING) == 0)) {
            return fail(EOPNOTSUPP);
        }
        I2cWireMessage wire;
        wire.address = message.addr;
        wire.flags = message.flags;
        wire.length = message.len;
        wire.nullBuffer = message.buf == nullptr;
        // Written bytes are copied now; read bytes are filled in only after the chip acknowledges.
        if ((message.flags & I2C_M_RD) == 0 && message.len > 0) {
            wire.bytes.assign(message.buf, message.buf + message.len);
        }
        record.messages.push_back(std::move(wire));
    }

    // The injected failure is recorded with its errno but skips delivery entirely, so the chips
    // keep their state.
    if (failingTransfers_ > 0) {
        --failingTransfers_;
        record.error = transferError_;
        appendBounded(transfers_, std::move(record));
        return fail(transferError_);
    }

    // Deliver in wire order; a message without a new start goes on to the previous chip.
    I2cTargetModel* current = nullptr;
    int error = 0;
    for (uint32_t m = 0; m < data->nmsgs && error == 0; ++m) {
        const i2c_msg& message = data->msgs[m];
        const bool continued = (message.flags & I2C_M_NOSTART) != 0;
        // Each new start checks the injected fault before the chip lookup, so a faulted address is
        // refused even when a chip is attached. A message with I2C_M_NOSTART skips both checks and
        // goes to the chip of the last start.
        if (!continued) {
            if (const int fault = takeFaultLocked(message.addr); fault != 0) {
                error = fault;
                break;
            }
            const auto found = targets_.find(message.addr);
            current = found != targets_.end() ? found->second.get() : nullptr;
            if (current == nullptr) {
                error = ENXIO;
                break;
            }
        }
        if (current != nullptr) {
            const bool acknowledged = (message.flags & I2C_M_RD) != 0
                                          ? current->read(message.buf, message.len)
                                          : current->write(message.buf, message.len, continued);
            if (!acknowledged) {
                error = ENXIO;
            } else if ((message.flags & I2C_M_RD) != 0) {
                record.messages[m].bytes.assign(message.buf, message.buf + message.len);
            }
        }
        // I2C_M_STOP gives the chip its stop right after this message rather than only at the end
        // of the transfer.
        if (current != nullptr && (message.flags & I2C_M_STOP) != 0) {
            current->stop();
        }
    }
    // The closing stop goes to the last chip addressed even when a message failed, so a chip that
    // latches writes until the stop still sees the end of the transaction.
    if (current != nullptr) {
        current->stop();
    }
    record.error = error;
    appendBounded(transfers_, std::move(record));
    if (error != 0) {
        return fail(error);
    }
    // Success returns the number of messages, as the kernel's I2C_RDWR does.
    return static_cast<int>(data->nmsgs);
}
