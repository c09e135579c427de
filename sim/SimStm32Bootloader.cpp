/*
 * Simulates the STM32 bootloader on one SPI chip-select: while the board runs firmware, select,
 * exchange and deselect go to passThrough_; otherwise each byte goes through onByte. onByte
 * answers according to state_. WaitSync and Ack reply with fixed bytes, Command gathers the
 * three-byte header for startCommand, Collect fills frame_ up to expected_ for collected, and Send
 * drains sending_. startCommand and collected chain the protocol steps through collect() and
 * queueAck(). All state lives under mutex_. A go command clears active_ when its ACK is confirmed,
 * and exchange then runs onGo_ after the lock is released.
 */
#include "SimStm32Bootloader.hpp"

#include <cstring>

#include "SimStm32Flash.hpp"

namespace {

constexpr uint8_t frameStart = 0x5A;
constexpr uint8_t syncAnswer = 0xA5;
constexpr uint8_t ackByte = 0x79;
constexpr uint8_t nackByte = 0x1F;
// Filler returned while command and data bytes arrive, and the busy answer in an ACK read; it has
// the same value as syncAnswer.
constexpr uint8_t idle = 0xA5;

// Each command arrives as frameStart, the code, then the code's complement.
constexpr uint8_t cmdGetVersion = 0x01;
constexpr uint8_t cmdGetId = 0x02;
constexpr uint8_t cmdReadMemory = 0x11;
constexpr uint8_t cmdGo = 0x21;
constexpr uint8_t cmdWriteMemory = 0x31;
constexpr uint8_t cmdErase = 0x44;

} // namespace

SimStm32Bootloader::SimStm32Bootloader(std::shared_ptr<SimStm32Flash> flash,
                                       std::shared_ptr<SpiTargetModel> passThrough)
    : flash_(std::move(flash)), passThrough_(std::move(passThrough))
{
}

// Clears any half-received frame, pending reply and pending go, so a reset in the middle of a
// command starts clean; with held set, active_ stays false whatever bootMode is.
void SimStm32Bootloader::reset(bool held, bool bootMode)
{
    std::lock_guard hold(mutex_);
    held_ = held;
    active_ = !held && bootMode;
    state_ = active_ ? State::WaitSync : State::Off;
    frame_.clear();
    sending_.clear();
    goPending_ = false;
}

bool SimStm32Bootloader::isActive() const
{
    std::lock_guard hold(mutex_);
    return active_;
}

void SimStm32Bootloader::setOnGo(std::function<void()> onGo)
{
    std::lock_guard hold(mutex_);
    onGo_ = std::move(onGo);
}

void SimStm32Bootloader::nackCommand(uint8_t code, unsigned count)
{
    std::lock_guard hold(mutex_);
    nacks_[code] = count;
}

void SimStm32Bootloader::damageNextWrite()
{
    std::lock_guard hold(mutex_);
    damageWrite_ = true;
}

void SimStm32Bootloader::setSilent(bool silent)
{
    std::lock_guard hold(mutex_);
    silent_ = silent;
}

void SimStm32Bootloader::setBusyPolls(unsigned afterWrite, unsigned afterErase)
{
    std::lock_guard hold(mutex_);
    busyAfterWrite_ = afterWrite;
    busyAfterErase_ = afterErase;
}

SimStm32Bootloader::Counters SimStm32Bootloader::counters() const
{
    std::lock_guard hold(mutex_);
    return counters_;
}

// Fixes once per chip-select window whether the message goes to the firmware, so exchange and
// deselect in the same window agree even if reset changes active_ meanwhile.
void SimStm32Bootloader::select()
{
    bool forward = false;
    {
        std::lock_guard hold(mutex_);
        forwarding_ = !held_ && !active_;
        forward = forwarding_;
        // Every ACK read is a window of its own: a new window starts a new read.
        if (state_ == State::Ack) {
            ackStage_ = 0;
        }
    }
    if (forward && passThrough_) {
        passThrough_->select();
    }
}

void SimStm32Bootloader::deselect()
{
    bool forward = false;
    {
        std::lock_guard hold(mutex_);
        forward = forwarding_;
    }
    if (forward && passThrough_) {
        passThrough_->deselect();
    }
}

void SimStm32Bootloader::exchange(const uint8_t* tx, uint8_t* rx, size_t length,
                                  const SpiWireSegment& segment)
{
    std::function<void()> after;
    bool forward = false;
    {
        std::lock_guard hold(mutex_);
        forward = forwarding_;
        if (!forward) {
            if (held_ || silent_ || !active_) {
                std::memset(rx, 0x00, length);
                return;
            }
            // Only a one-byte transfer of 0x5A with nothing collected counts as a resync; a 0x5A
            // that opens a longer command transfer goes on to onByte as the header's first byte.
            if (state_ == State::Command && frame_.empty() && length == 1 && tx != nullptr &&
                tx[0] == frameStart) {
                // A host that connects again: sync once more.
                rx[0] = syncAnswer;
                counters_.syncs += 1;
                queueAck(true, State::Command);
                return;
            }
            // A null tx is treated as the host clocking out zeros.
            for (size_t i = 0; i < length; ++i) {
                rx[i] = onByte(tx != nullptr ? tx[i] : 0x00);
            }
            if (goPending_ && !active_) {
                goPending_ = false;
                after = onGo_;
            }
        }
    }
    // Runs outside the lock, so the callback may call back into this object, for example reset(),
    // without deadlocking on the non-recursive mutex.
    if (after) {
        after();
        return;
    }
    if (forward && passThrough_) {
        passThrough_->exchange(tx, rx, length, segment);
    } else if (forward) {
        std::memset(rx, 0x00, length);
    }
}

// Arms the three-byte ACK read: busyPolls reads answer idle before the real value, and next is the
// state entered once the host confirms.
void SimStm32Bootloader::queueAck(bool ack, State next, unsigned busyPolls)
{
    if (!ack) {
        counters_.nacks += 1;
    }
    state_ = State::Ack;
    ackValue_ = ack;
    ackStage_ = 0;
    busyLeft_ = busyPolls;
    afterAck_ = next;
}

void SimStm32Bootloader::nack()
{
    frame_.clear();
    queueAck(false, State::Command);
}

// A count that reaches zero stays in the map but no longer fires.
bool SimStm32Bootloader::consumeNack(uint8_t code)
{
    const auto found = nacks_.find(code);
    if (found == nacks_.end() || found->second == 0) {
        return false;
    }
    found->second -= 1;
    return true;
}

// Four big-endian address bytes followed by their XOR, for example 08 00 10 00 18 gives
// 0x08001000; testing the offset against size avoids overflowing base + size.
bool SimStm32Bootloader::addressOk(const std::vector<uint8_t>& frame, uint32_t& address)
{
    if (frame.size() != 5 || (frame[0] ^ frame[1] ^ frame[2] ^ frame[3]) != frame[4]) {
        return false;
    }
    address = static_cast<uint32_t>(frame[0]) << 24 | static_cast<uint32_t>(frame[1]) << 16 |
              static_cast<uint32_t>(frame[2]) << 8 | frame[3];
    return address >= SimStm32Flash::base && address - SimStm32Flash::base < SimStm32Flash::size;
}

// WriteData is called with length 0 because onByte learns the real length from the first byte.
void SimStm32Bootloader::collect(Step step, size_t length)
{
    step_ = step;
    expected_ = length;
    frame_.clear();
}

// Every byte clocked in gets exactly one reply byte.
uint8_t SimStm32Bootloader::onByte(uint8_t in)
{
    switch (state_) {
    case State::Off:
        return 0x00;
    // Every byte is answered with 0xA5, but only 0x5A moves on to the ACK.
    case State::WaitSync:
        if (in == frameStart) {
            counters_.syncs += 1;
            queueAck(true, State::Command);
        }
        return syncAnswer;
    // Stage 0 gives the dummy byte, stage 1 gives ACK, NACK or busy, and the next byte is the
    // host's confirmation. With busyPolls 2, two reads return 0xA5 as their second byte and the
    // third read returns 0x79.
    case State::Ack:
        if (ackStage_ == 0) {
            ackStage_ = 1;
            return 0x00;
        }
        if (ackStage_ == 1) {
            ackStage_ = 2;
            if (busyLeft_ > 0) {
                busyLeft_ -= 1;
                counters_.busyAnswers += 1;
                ackStage_ = 3; // busy: the host reads again
                return idle;
            }
            return ackValue_ ? ackByte : nackByte;
        }
        // After a busy answer the stage returns to 0, so the host's next read starts again with a
        // dummy byte.
        if (ackStage_ == 3) {
            ackStage_ = 0;
            return 0x00;
        }
        // The host's confirmation: the answer was delivered.
        ackStage_ = 0;
        state_ = afterAck_;
        frame_.clear();
        if (state_ == State::Send) {
            sent_ = 0;
        }
        // The go command's ACK has been delivered: the bootloader stops answering, and exchange
        // now fires onGo_.
        if (goPending_) {
            active_ = false;
            state_ = State::Off;
        }
        return 0x00;
    case State::Command:
        frame_.push_back(in);
        if (frame_.size() == 3) {
            startCommand();
        }
        return idle;
    case State::Collect:
        frame_.push_back(in);
        // A first byte N announces N+1 data bytes, so the frame is N, the data and a checksum,
        // which is N+3 bytes; N = 0xFF gives 258 bytes.
        if (step_ == Step::WriteData && frame_.size() == 1) {
            expected_ = static_cast<size_t>(in) + 3;
        }
        if (frame_.size() == expected_) {
            collected();
        }
        return idle;
    // sending_ starts with a dummy 0x00. Get version and get ID end with a further ACK, while a
    // read returns straight to Command.
    case State::Send: {
        const uint8_t out = sent_ < sending_.size() ? sending_[sent_] : 0x00;
        if (++sent_ >= sending_.size()) {
            frame_.clear();
            if (command_ == cmdGetVersion || command_ == cmdGetId) {
                queueAck(true, State::Command);
            } else {
                state_ = State::Command;
            }
        }
        return out;
    }
    }
    return 0x00;
}

void SimStm32Bootloader::startCommand()
{
    // Copied and cleared first, because nack() and collect() also reset frame_.
    const std::vector<uint8_t> frame = frame_;
    frame_.clear();
    // The complement check needs code XOR complement to equal 0xFF, for example 11 EE.
    if (frame[0] != frameStart || (frame[1] ^ frame[2]) != 0xFF) {
        nack();
        return;
    }
    command_ = frame[1];
    counters_.commands += 1;
    switch (command_) {
    case cmdGetVersion:
    case cmdGetId:
        if (consumeNack(command_)) {
            nack();
            return;
        }
        // For get ID the byte after the dummy is 1, one less than the two product-ID bytes that
        // follow.
        sending_ = command_ == cmdGetVersion
                       ? std::vector<uint8_t>{0x00, version}
                       : std::vector<uint8_t>{0x00, 0x01, static_cast<uint8_t>(productId >> 8),
                                              static_cast<uint8_t>(productId)};
        queueAck(true, State::Send);
        return;
    case cmdReadMemory:
        collect(Step::ReadAddress, 5);
        queueAck(true, State::Collect);
        return;
    case cmdWriteMemory:
        collect(Step::WriteAddress, 5);
        queueAck(true, State::Collect);
        return;
    case cmdErase:
        collect(Step::EraseCount, 3);
        queueAck(true, State::Collect);
        return;
    case cmdGo:
        collect(Step::GoAddress, 5);
        queueAck(true, State::Collect);
        return;
    default:
        nack();
        return;
    }
}

void SimStm32Bootloader::collected()
{
    std::vector<uint8_t> frame = frame_;
    frame_.clear();
    switch (step_) {
    case Step::ReadAddress:
    case Step::WriteAddress:
    case Step::GoAddress:
        if (!addressOk(frame, address_)) {
            nack();
            return;
        }
        if (step_ == Step::GoAddress) {
            if (consumeNack(cmdGo)) {
                nack();
                return;
            }
            counters_.gos += 1;
            goPending_ = true;
            queueAck(true, State::Command);
            return;
        }
        // After a read address, two bytes follow (N and its complement); after a write address,
        // the length comes from the first data byte.
        collect(step_ == Step::ReadAddress ? Step::ReadCount : Step::WriteData,
                step_ == Step::ReadAddress ? 2 : 0);
        queueAck(true, State::Collect);
        return;
    case Step::ReadCount: {
        // N and ~N request N+1 bytes, so FF 00 reads 256; an injected NACK or a failed flash read
        // answers NACK.
        const size_t count = static_cast<size_t>(frame[0]) + 1;
        std::vector<uint8_t> data(count);
        if ((frame[0] ^ frame[1]) != 0xFF || consumeNack(cmdReadMemory) ||
            !flash_->read(address_, data.data(), static_cast<uint32_t>(count))) {
            nack();
            return;
        }
        counters_.reads += 1;
        sending_.assign(1, 0x00);
        sending_.insert(sending_.end(), data.begin(), data.end());
        queueAck(true, State::Send);
        return;
    }
    case Step::WriteData: {
        const size_t count = static_cast<size_t>(frame[0]) + 1;
        // Flipping one bit of the first data byte guarantees the XOR checksum below no longer
        // matches.
        if (damageWrite_) {
            // What a disturbed line delivers: the checksum no longer fits.
            damageWrite_ = false;
            frame[1] ^= 0x01;
        }
        uint8_t checksum = 0;
        // The XOR covers the length byte and the data, everything except the final checksum byte.
        for (size_t i = 0; i + 1 < frame.size(); ++i) {
            checksum ^= frame[i];
        }
        if (checksum != frame.back() || consumeNack(cmdWriteMemory) ||
            !flash_->program(address_, frame.data() + 1, static_cast<uint32_t>(count))) {
            nack();
            return;
        }
        counters_.blocksWritten += 1;
        counters_.bytesWritten += count;
        queueAck(true, State::Command, busyAfterWrite_);
        return;
    }
    case Step::EraseCount: {
        // A two-byte big-endian code plus its XOR. 0xFFFF mass-erases, 0xFFF0 to 0xFFFE are
        // refused, and any other code means code+1 pages. Code 0x0001 therefore expects 2×2+1 = 5
        // more bytes.
        const uint16_t code = static_cast<uint16_t>(frame[0] << 8 | frame[1]);
        if ((frame[0] ^ frame[1]) != frame[2]) {
            nack();
            return;
        }
        if (code == 0xFFFF) {
            if (consumeNack(cmdErase)) {
                nack();
                return;
            }
            flash_->eraseAll();
            counters_.massErases += 1;
            queueAck(true, State::Command, busyAfterErase_);
            return;
        }
        if (code >= 0xFFF0) {
            nack(); // bank erases: not on this part
            return;
        }
        eraseCount_ = static_cast<uint16_t>(code + 1);
        collect(Step::EraseList, static_cast<size_t>(eraseCount_) * 2 + 1);
        queueAck(true, State::Collect);
        return;
    }
    case Step::EraseList: {
        uint8_t checksum = 0;
        for (size_t i = 0; i + 1 < frame.size(); ++i) {
            checksum ^= frame[i];
        }
        if (checksum != frame.back() || consumeNack(cmdErase)) {
            nack();
            return;
        }
        // Pages are erased in list order; a page that fails answers NACK, but earlier pages stay
        // erased and counted.
        for (size_t i = 0; i < eraseCount_; ++i) {
            if (!flash_->erasePage(static_cast<uint32_t>(frame[2 * i] << 8 | frame[2 * i + 1]))) {
                nack();
                return;
            }
            counters_.pageErases += 1;
        }
        queueAck(true, State::Command, busyAfterErase_);
        return;
    }
    // A frame completed with no step set falls through to the NACK below.
    case Step::None:
        break;
    }
    nack();
}
