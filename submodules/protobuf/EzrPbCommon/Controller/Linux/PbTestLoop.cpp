/*
 * Implements the board link's echo test over test-loop messages. PbTestLoop is a non-owning view
 * that sets and checks the sequence number, the receive-error flag and a counting byte pattern.
 * PbTestLoopHandler sends one message per tick and then waits until an echo carrying the awaited
 * number arrives or the timeout passes. received gets the board's echo through a message the
 * handler owns, and reports number gaps and pattern breaks on standard output.
 */
#include "EzrPbCommon/Controller/Linux/PbTestLoop.hpp"

#include <cstdio>

#include "EzrPbCommon/TestLoopMessage.pb.h"
#include "MonotonicTimer/MonotonicTimer.hpp"
#include "boardlink/QxPbFifoOutput.hpp"
#include "boardlink/QxPbMessageType.hpp"

void PbTestLoop::clear()
{
    message_->Clear();
}

void PbTestLoop::setSequenceNumber(uint32_t number)
{
    message_->set_sequencenumber(number);
}

uint32_t PbTestLoop::getSequenceNumber() const
{
    return message_->sequencenumber();
}

bool PbTestLoop::getHadErrorOnReceive() const
{
    return message_->haderroronreceive();
}

void PbTestLoop::setHadErrorOnReceive()
{
    message_->set_haderroronreceive(true);
}

void PbTestLoop::clearHadErrorOnReceive()
{
    message_->set_haderroronreceive(false);
}

void PbTestLoop::fillData(uint8_t first, uint32_t length)
{
    // Resizing to exactly length drops any longer earlier data, so the field holds only the new
    // pattern.
    std::string* data = message_->mutable_data();
    data->resize(length);
    // The counter wraps modulo 256: first 0xFE with length 4 gives FE FF 00 01.
    for (uint32_t i = 0; i < length; ++i) {
        (*data)[i] = static_cast<char>(static_cast<uint8_t>(first + i));
    }
}

bool PbTestLoop::checkData() const
{
    const std::string& data = message_->data();
    // Starting at index 1 means empty or one-byte data always passes.
    for (size_t i = 1; i < data.size(); ++i) {
        // Both sides are cast to uint8_t so the step from FF to 00 counts as unbroken.
        if (static_cast<uint8_t>(data[i]) != static_cast<uint8_t>(data[i - 1] + 1)) {
            return false;
        }
    }
    return true;
}

void PbTestLoop::printBreaks() const
{
    const std::string& data = message_->data();
    for (size_t i = 1; i < data.size(); ++i) {
        const auto before = static_cast<uint8_t>(data[i - 1]);
        const auto byte = static_cast<uint8_t>(data[i]);
        if (byte != static_cast<uint8_t>(before + 1)) {
            // Every break is printed on the same line; printBreaks ends that line only once, after
            // the loop.
            std::printf("error at 0x%04X: ...%02X, %02X...", static_cast<unsigned>(i), before, byte);
        }
    }
    std::printf("\n");
    std::fflush(stdout);
}

// A null label becomes an empty string, and a null clock falls back to the monotonic timer
// singleton.
PbTestLoopHandler::PbTestLoopHandler(QxPbFifoOutput* output, const char* label, uint32_t dataLength,
                                     const Timer* clock)
    : output_(output), label_(label != nullptr ? label : ""), dataLength_(dataLength),
      message_(std::make_unique<TestLoopMessage>()),
      clock_(clock != nullptr ? clock : MonotonicTimer::getInstance())
{
}

PbTestLoopHandler::~PbTestLoopHandler() = default;

void PbTestLoopHandler::tick()
{
    if (waiting_) {
        // While the elapsed time is within timeoutMs, the tick sends nothing; one message stays in
        // flight at a time.
        if (clock_->getMilliseconds() - sentAtMs_ <= timeoutMs) {
            return;
        }
        std::printf("\033[33mTestLoop timeout %s/#%08X\033[0m\n", label_.c_str(), awaited_);
        std::fflush(stdout);
        // After a timeout the tick goes on to send the next number; the lost number is not resent.
        waiting_ = false;
    }
    // Each send builds a fresh local message, so the receive buffer message_ is never used for
    // sending.
    TestLoopMessage outgoing;
    PbTestLoop view(&outgoing);
    // awaited_ takes the number before next_ advances, so it matches the sequence number being
    // sent.
    awaited_ = next_;
    view.setSequenceNumber(next_);
    ++next_;
    view.clearHadErrorOnReceive();
    // next_ has already moved on, so the data starts at the low byte of the following number:
    // number 5 carries bytes starting at 6. checkData only tests the steps between bytes, so the
    // start value itself is not checked.
    view.fillData(static_cast<uint8_t>(next_), dataLength_);
    if (output_ != nullptr) {
        output_->send(QxPbMessageType::TestLoop, outgoing);
    }
    // The send time is recorded even without an output, so the timeout still counts down.
    sentAtMs_ = clock_->getMilliseconds();
    waiting_ = true;
}

bool PbTestLoopHandler::accept(uint32_t type, google::protobuf::MessageLite** message)
{
    if (type != QxPbMessageType::TestLoop) {
        return false;
    }
    *message = message_.get();
    return true;
}

void PbTestLoopHandler::received(google::protobuf::MessageLite* message, bool parsedOk)
{
    // Ignores a failed parse and any message other than the one handed out by accept.
    if (message != message_.get() || !parsedOk) {
        return;
    }
    const PbTestLoop echo(message_.get());
    const uint32_t number = echo.getSequenceNumber();
    if (number != awaited_) {
        // One line per number the echo skipped, up to a few; an echo below the awaited number
        // prints none.
        const uint32_t skipped = number > awaited_ ? number - awaited_ : 0;
        for (uint32_t line = 0; line < skipped && line < maxSkippedNumberLines; ++line) {
            std::printf("\033[31mTestLoop unexpected sequence number %s/#%08X\033[0m\n", label_.c_str(),
                        number);
        }
        if (skipped > maxSkippedNumberLines) {
            std::printf("\033[31mTestLoop %u sequence numbers skipped %s/#%08X\033[0m\n",
                        static_cast<unsigned>(skipped), label_.c_str(), number);
        }
        std::fflush(stdout);
    } else {
        // Only the awaited number ends the wait; after a mismatched echo, tick keeps waiting until
        // the timeout.
        waiting_ = false;
    }
    // The data is checked whatever the sequence number was.
    if (echo.checkData()) {
        // Good data with the board's error flag set is still reported, together with any breaks,
        // which will be none here.
        if (echo.getHadErrorOnReceive()) {
            std::printf("\033[31mTestLoop had error on receive %s/#%08X:\033[0m ", label_.c_str(), number);
            echo.printBreaks();
        }
        return;
    }
    std::printf("\033[31mTestLoop error %s/#%08X:\033[0m ", label_.c_str(), number);
    std::fflush(stdout);
    echo.printBreaks();
}
