#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "DeviceModel.hpp"

// One chip on a simulated I2C bus. Calls arrive in wire order under the adapter's lock.
class I2cTargetModel {
public:
    virtual ~I2cTargetModel() = default;
    // A write after a start condition, or, with continued, one that carries on the previous
    // write without a new start. false: the chip did not acknowledge.
    virtual bool write(const uint8_t* data, size_t length, bool continued) = 0;
    virtual bool read(uint8_t* buffer, size_t length) = 0;
    // The stop condition that ends a transaction.
    virtual void stop() {}
    // Register access from outside the bus (tests, the control socket), without wire traffic
    // and without side effects on the chip's state. false: the chip holds no such registers
    // (or the area is outside them).
    virtual bool peek(uint32_t offset, uint8_t* buffer, size_t length);
    virtual bool poke(uint32_t offset, const uint8_t* data, size_t length);
};

// A chip of byte registers behind a register pointer that is written first (addressWidth
// bytes, most significant first) and advances with every byte read or written, wrapping at
// the end of the register space: the shape of 24xx EEPROMs and register-based expanders.
class I2cRegisterTarget : public I2cTargetModel {
public:
    I2cRegisterTarget(uint8_t addressWidth, size_t size);

    bool write(const uint8_t* data, size_t length, bool continued) override;
    bool read(uint8_t* buffer, size_t length) override;
    bool peek(uint32_t offset, uint8_t* buffer, size_t length) override;
    bool poke(uint32_t offset, const uint8_t* data, size_t length) override;

    std::vector<uint8_t> registers;

private:
    uint8_t addressWidth_;
    uint32_t pointer_ = 0;
    uint8_t addressBytesSeen_ = 0;
};

// One message of an I2C_RDWR ioctl as it went on the wire.
struct I2cWireMessage {
    uint16_t address = 0; // 7-bit
    uint16_t flags = 0;
    uint16_t length = 0;
    bool nullBuffer = false;
    std::vector<uint8_t> bytes; // written, or returned to the caller for reads
};

// One I2C_RDWR ioctl (or one plain read/write after I2C_SLAVE).
struct I2cWireTransfer {
    std::vector<I2cWireMessage> messages;
    unsigned long timeout = 0; // the adapter time-out in force, in 10 ms
    int error = 0;             // errno the call failed with; 0 on success
};

// A fault injected at one 7-bit address.
enum class I2cFault {
    none,
    nack, // the address is not acknowledged (ENXIO, as for an address without a chip)
    eio,  // the transfer fails with EIO
};

// An i2c-dev adapter (/dev/i2c-N) for the device router. It decodes the kernel structures
// (I2C_FUNCS, I2C_TIMEOUT, I2C_SLAVE, I2C_RDWR with i2c_msg), hands the messages to the chips
// attached at their addresses and records the transfers (the newest ones). An address without a
// chip is not acknowledged (ENXIO, as i2c-dev adapters commonly report it).
class FakeI2cAdapter : public DeviceModel {
public:
    explicit FakeI2cAdapter(unsigned long functionality);

    void attach(uint16_t address7, std::shared_ptr<I2cTargetModel> target);

    void setFunctionality(unsigned long functionality);
    // errno for the I2C_FUNCS query; 0 answers it.
    void failFunctionalityQuery(int error);
    // errno for every I2C_TIMEOUT until set back to 0.
    void failTimeout(int error);
    // errno for the next count transfers; their messages never reach the chips.
    void failTransfers(int error, unsigned count = 1);
    // A fault for the transfers that address address7: from the message that starts on it,
    // nothing more reaches any chip and the transfer fails. count 0: until cleared (none);
    // else for that many transfers.
    void setFault(uint16_t address7, I2cFault fault, unsigned count = 0);
    // The fault in force at address7; remaining (when given): the transfers it still fails,
    // 0 for until cleared.
    I2cFault faultAt(uint16_t address7, unsigned* remaining = nullptr) const;

    // The registers of the chip at address7 (see I2cTargetModel::peek/poke); false without a
    // chip there or when the chip refuses.
    bool peek(uint16_t address7, uint32_t offset, uint8_t* buffer, size_t length) const;
    bool poke(uint16_t address7, uint32_t offset, const uint8_t* data, size_t length);

    std::vector<I2cWireTransfer> transfers() const;
    std::vector<unsigned long> timeouts() const;
    void clearRecords();

    ssize_t read(void* buffer, size_t length) override;
    ssize_t write(const void* buffer, size_t length) override;
    int ioctl(unsigned long request, void* argument) override;

private:
    struct ActiveFault {
        I2cFault fault = I2cFault::none;
        unsigned remaining = 0; // 0: until cleared
    };

    int transferLocked(const struct i2c_rdwr_ioctl_data* data);
    // The errno of the fault at address7 for one more transfer, 0 when none; counts it down.
    int takeFaultLocked(uint16_t address7);
    int fail(int error);

    mutable std::mutex mutex_;
    unsigned long functionality_;
    int functionalityError_ = 0;
    int timeoutError_ = 0;
    int transferError_ = 0;
    unsigned failingTransfers_ = 0;
    unsigned long timeout_ = 0;
    uint16_t slaveAddress_ = 0;
    std::map<uint16_t, std::shared_ptr<I2cTargetModel>> targets_;
    std::map<uint16_t, ActiveFault> faults_;
    std::vector<I2cWireTransfer> transfers_;
    std::vector<unsigned long> timeouts_;
};
