/*
 * Simulates a spidev character device. ioctl decodes spidev requests under one mutex and keeps the
 * mode, word size and clock the way spidev holds them. SPI_IOC_MESSAGE arrays go to message.
 * message copies each transfer's transmit bytes into a recorded SpiWireMessage, then drives the
 * attached SpiTargetModel with select, one exchange per segment in order, and deselect. It copies
 * the answers back into the caller's receive buffers. The fail setters make later setting writes
 * or messages return -1 with errno set, and every accessor reads state under the same mutex.
 */
#include "FakeSpiAdapter.hpp"

#include <linux/spi/spidev.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>

#include "BoundedHistory.hpp"

void FakeSpiAdapter::attach(std::shared_ptr<SpiTargetModel> target)
{
    // A message in progress holds this lock, so replacing the target takes effect only between
    // messages. With an empty pointer, messages are still recorded and their receive buffers read
    // 0xFF.
    std::lock_guard lock(mutex_);
    target_ = std::move(target);
}

void FakeSpiAdapter::failModeWrite(int error)
{
    std::lock_guard lock(mutex_);
    // The error applies to both mode write requests and to the LSB_FIRST write, until this is
    // called again with 0.
    modeError_ = error;
}

void FakeSpiAdapter::failBitsPerWordWrite(int error)
{
    std::lock_guard lock(mutex_);
    bitsError_ = error;
}

void FakeSpiAdapter::failSpeedWrite(int error)
{
    std::lock_guard lock(mutex_);
    speedError_ = error;
}

void FakeSpiAdapter::failMessages(int error, unsigned count)
{
    std::lock_guard lock(mutex_);
    // A count of 0 turns the failure off whatever error is. Each failing message uses up one count
    // in message.
    messageError_ = error;
    failingMessages_ = count;
}

uint32_t FakeSpiAdapter::mode() const
{
    std::lock_guard lock(mutex_);
    return mode_;
}

uint8_t FakeSpiAdapter::bitsPerWord() const
{
    std::lock_guard lock(mutex_);
    return bitsPerWord_;
}

uint32_t FakeSpiAdapter::maxSpeedHz() const
{
    std::lock_guard lock(mutex_);
    return maxSpeedHz_;
}

unsigned FakeSpiAdapter::ioctlCount() const
{
    std::lock_guard lock(mutex_);
    return ioctlCount_;
}

std::vector<SpiWireMessage> FakeSpiAdapter::messages() const
{
    std::lock_guard lock(mutex_);
    return messages_;
}

void FakeSpiAdapter::clearRecords()
{
    std::lock_guard lock(mutex_);
    // Only the records are reset; settings, the target and pending failures stay.
    messages_.clear();
    ioctlCount_ = 0;
}

int FakeSpiAdapter::fail(int error)
{
    // Returns -1 with errno set, the convention callers of the real ioctl system call test for.
    errno = error;
    return -1;
}

int FakeSpiAdapter::ioctl(unsigned long request, void* argument)
{
    std::lock_guard lock(mutex_);
    // Counted before any decoding, so rejected and forwarded requests count too.
    ++ioctlCount_;
    if (_IOC_TYPE(request) != SPI_IOC_MAGIC) {
        return DeviceModel::ioctl(request, argument);
    }
    // SPI_IOC_MESSAGE(n) encodes n in its size field, so no single request value can match it in
    // the switch. Only its number and direction are tested here; for example, n = 2 carries a size
    // of twice sizeof(spi_ioc_transfer).
    if (_IOC_NR(request) == 0 && _IOC_DIR(request) == _IOC_WRITE) {
        return message(request, argument);
    }
    if (argument == nullptr) {
        return fail(EFAULT);
    }
    switch (request) {
    case SPI_IOC_RD_MODE:
        *static_cast<uint8_t*>(argument) = static_cast<uint8_t>(mode_);
        return 0;
    case SPI_IOC_RD_MODE32:
        *static_cast<uint32_t*>(argument) = mode_;
        return 0;
    case SPI_IOC_WR_MODE:
    case SPI_IOC_WR_MODE32:
        if (modeError_ != 0) {
            return fail(modeError_);
        }
        // The 8-bit write replaces all 32 mode bits, so it clears any flag above bit 7 that an
        // earlier MODE32 write had set.
        mode_ = request == SPI_IOC_WR_MODE ? *static_cast<const uint8_t*>(argument)
                                           : *static_cast<const uint32_t*>(argument);
        return 0;
    case SPI_IOC_RD_LSB_FIRST:
        *static_cast<uint8_t*>(argument) = (mode_ & SPI_LSB_FIRST) != 0 ? 1 : 0;
        return 0;
    case SPI_IOC_WR_LSB_FIRST:
        if (modeError_ != 0) {
            return fail(modeError_);
        }
        // Only the LSB_FIRST bit changes, and any nonzero byte sets it.
        mode_ =
            *static_cast<const uint8_t*>(argument) != 0 ? (mode_ | SPI_LSB_FIRST) : (mode_ & ~SPI_LSB_FIRST);
        return 0;
    case SPI_IOC_RD_BITS_PER_WORD:
        *static_cast<uint8_t*>(argument) = bitsPerWord_;
        return 0;
    case SPI_IOC_WR_BITS_PER_WORD:
        if (bitsError_ != 0) {
            return fail(bitsError_);
        }
        // spidev takes 0 as 8.
        bitsPerWord_ =
            *static_cast<const uint8_t*>(argument) == 0 ? 8 : *static_cast<const uint8_t*>(argument);
        return 0;
    case SPI_IOC_RD_MAX_SPEED_HZ:
        *static_cast<uint32_t*>(argument) = maxSpeedHz_;
        return 0;
    case SPI_IOC_WR_MAX_SPEED_HZ:
        if (speedError_ != 0) {
            return fail(speedError_);
        }
        // Zero is stored as given, and message then uses it as the fallback speed for segments
        // that carry none.
        maxSpeedHz_ = *static_cast<const uint32_t*>(argument);
        return 0;
    default:
        return DeviceModel::ioctl(request, argument);
    }
}

int FakeSpiAdapter::message(unsigned long request, const void* argument)
{
    const size_t size = _IOC_SIZE(request);
    // A size that is not a whole multiple of the transfer struct cannot be an array of them.
    if (size % sizeof(spi_ioc_transfer) != 0) {
        return fail(EINVAL);
    }
    const size_t count = size / sizeof(spi_ioc_transfer);
    // As spidev: a size field of 0 (the macro's answer for 512 or more entries) moves
    // nothing and reports success.
    if (count == 0) {
        return 0;
    }
    if (argument == nullptr) {
        return fail(EFAULT);
    }
    const auto* entries = static_cast<const spi_ioc_transfer*>(argument);

    // All segments are captured before the target runs, so a message that fails still records what
    // it would have sent.
    SpiWireMessage record;
    record.mode = mode_;
    size_t total = 0;
    for (size_t i = 0; i < count; ++i) {
        const spi_ioc_transfer& entry = entries[i];
        SpiWireSegment segment;
        segment.length = entry.len;
        segment.txNull = entry.tx_buf == 0;
        segment.rxNull = entry.rx_buf == 0;
        // For example, speed_hz 0 on a device at 500000 records 500000. The record holds effective
        // values, and the target checks those.
        segment.speedHz = entry.speed_hz != 0 ? entry.speed_hz : maxSpeedHz_;
        segment.bitsPerWord = entry.bits_per_word != 0 ? entry.bits_per_word : bitsPerWord_;
        segment.csChange = entry.cs_change;
        segment.delayUsecs = entry.delay_usecs;
        segment.mode = mode_;
        if (segment.txNull) {
            segment.tx.assign(entry.len, 0);
        } else {
            // tx_buf carries an address in the caller's own process as a 64-bit integer, and len
            // bytes are read from it directly.
            const auto* tx = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(entry.tx_buf));
            segment.tx.assign(tx, tx + entry.len);
        }
        total += entry.len;
        record.segments.push_back(std::move(segment));
    }

    // Injected failures come after capture and before select, so the target sees nothing of the
    // message and the record carries the errno.
    if (failingMessages_ > 0) {
        --failingMessages_;
        record.error = messageError_;
        appendBounded(messages_, std::move(record));
        return fail(messageError_);
    }

    if (target_) {
        target_->select();
    }
    std::vector<uint8_t> rx;
    for (size_t i = 0; i < count; ++i) {
        const SpiWireSegment& segment = record.segments[i];
        // Each segment starts at 0xFF, so without a target the receive buffer shows an idle-high
        // line.
        rx.assign(segment.length, 0xFF);
        if (target_) {
            // The recorded tx copy is passed, not the caller's buffer. A null tx tells the target
            // that zeros were sent.
            target_->exchange(segment.txNull ? nullptr : segment.tx.data(), rx.data(), rx.size(), segment);
        }
        // Segments without a receive buffer still go through exchange, but their answer is
        // dropped.
        if (!segment.rxNull) {
            std::memcpy(reinterpret_cast<void*>(static_cast<uintptr_t>(entries[i].rx_buf)), rx.data(),
                        rx.size());
        }
    }
    if (target_) {
        target_->deselect();
    }
    appendBounded(messages_, std::move(record));
    // As with spidev, success returns the total number of bytes moved; for example, segments of 3
    // and 5 bytes return 8.
    return static_cast<int>(total);
}
