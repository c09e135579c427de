/*
 * Serves chip-name, register-read and register-write calls by turning each into one request sent
 * through the port's output and a blocking wait on the event's answer bit. The caller's thread
 * holds requestMutex_ through transact. transact first lets waitForOutstanding hold it back behind
 * an earlier timed-out request, then marks the request pending and sends it. On the I/O thread,
 * accept hands out the one reusable response message, and received copies its outcome into answer_
 * under answerMutex_ before setting the bit. close sets the same bit, so both wake the waiter,
 * which then decides from the shared flags alone.
 */
#include "boardlink/PbDebugProtocolCard.hpp"

#include <algorithm>
#include <cstring>

#include "Lock/Event.hpp"
#include "Lock/ScopedLock.hpp"
#include "MonotonicTimer/MonotonicTimer.hpp"
#include "PbDebugProtocol/DebugProtocolRequest.pb.h"
#include "PbDebugProtocol/DebugProtocolResponse.pb.h"
#include "boardlink/QxPbFifoOutput.hpp"
#include "boardlink/QxPbMessageType.hpp"

// With a null event the card builds its own Event with ownTimeoutMs. ownEvent_ is declared before
// event_, so it already exists when event_ takes its address.
PbDebugProtocolCard::PbDebugProtocolCard(uint8_t cardNumber, QxPbFifoOutput* output, Event* event,
                                         const Timer* clock)
    : cardNumber_(cardNumber), output_(output),
      ownEvent_(event == nullptr ? std::make_unique<Event>(ownTimeoutMs) : nullptr),
      event_(event != nullptr ? event : ownEvent_.get()),
      clock_(clock != nullptr ? clock : MonotonicTimer::getInstance()),
      message_(std::make_unique<DebugProtocolResponse>())
{
}

PbDebugProtocolCard::~PbDebugProtocolCard() = default;

void PbDebugProtocolCard::setDispatchProgress(const QxPbDispatchProgressInterface* progress)
{
    ScopedLock hold(answerMutex_);
    progress_ = progress;
}

bool PbDebugProtocolCard::dispatchedThrough(uint32_t ms) const
{
    // The signed difference keeps the comparison right across the millisecond counter's wrap.
    // Example: dispatchedAsOfMs 5 and ms 0xFFFFFFFE give 7, so true. With no progress set, frames
    // count as dispatched as soon as they come.
    return progress_ == nullptr || static_cast<int32_t>(progress_->dispatchedAsOfMs() - ms) >= 0;
}

bool PbDebugProtocolCard::waitForOutstanding(uint32_t startMs, uint32_t& leftMs)
{
    const uint32_t timeoutMs = event_->timeoutMs();
    // Example: an 800 ms time-out gives a 1600 ms horizon. A time-out of 0 gives horizon 0, which
    // clears any outstanding request at the first check, since every age is at least 0.
    const uint32_t horizonMs = answerHorizonTimeouts * timeoutMs;
    for (;;) {
        uint32_t waitMs = 0;
        {
            ScopedLock hold(answerMutex_);
            if (closed_) {
                return false;
            }
            const uint32_t nowMs = clock_->getMilliseconds();
            // Unsigned subtraction keeps ages and elapsed times right across the clock's wrap.
            const uint32_t ageMs = nowMs - outstandingSentMs_;
            // An answer fetched before the horizon may still wait to be dispatched.
            if (outstanding_ && ageMs >= horizonMs &&
                (horizonMs == 0 || dispatchedThrough(outstandingSentMs_ + horizonMs))) {
                outstanding_ = false;
            }
            const uint32_t elapsedMs = nowMs - startMs;
            if (timeoutMs != 0 && elapsedMs >= timeoutMs) {
                return false; // the earlier answer took the whole time-out: this one goes unsent
            }
            // Example: with an 800 ms time-out and 300 ms spent, leftMs is 500. That is at least
            // 800 / 2 = 400, so the request is sent. With 500 ms spent, leftMs is 300 and the
            // operation fails unsent.
            leftMs = timeoutMs != 0 ? timeoutMs - elapsedMs : 0;
            if (!outstanding_) {
                // With less left, a board in time may answer after it, though it carries the
                // request out.
                return leftMs >= timeoutMs / sendLeftDivisor;
            }
            // Sleeps until the horizon on the clock, or past it in dispatchPollMs steps until the
            // dispatcher catches up, never beyond the operation's time-out. With a time-out of 0
            // this line is not reached, because the zero horizon already cleared outstanding_.
            waitMs = std::min(ageMs < horizonMs ? horizonMs - ageMs : dispatchPollMs, leftMs);
        }
        // Woken by the outstanding answer and by the close; the state above decides.
        event_->waitAnyFor(answerBit, waitMs);
    }
}

PbDebugProtocolCard::Answer PbDebugProtocolCard::transact(uint32_t command, uint8_t card, uint8_t chip,
                                                          uint8_t address, uint8_t reg, uint8_t length,
                                                          const uint8_t* data)
{
    // The one time-out is measured from here, so the wait for an earlier answer is taken out of
    // it.
    const uint32_t startMs = clock_->getMilliseconds();
    DebugProtocolRequest request;
    request.set_command(static_cast<DebugProtocolRequest::Command>(command));
    request.set_cardnumber(card);
    request.set_chipnumber(chip);
    // A chip-name request carries only the command, card and chip.
    if (command != DebugProtocolRequest::Command_ChipName) {
        request.set_address(address);
        request.set_registeraddress(reg);
        request.set_length(length);
    }
    if (command == DebugProtocolRequest::Command_Write) {
        // Null data sends empty content, whatever length says.
        request.set_content(data, data != nullptr ? length : 0);
    }
    uint32_t leftMs = 0;
    if (!waitForOutstanding(startMs, leftMs)) {
        return Answer();
    }
    // Cleared before closed_ is read: a close after the check sets the bit again.
    event_->clear(answerBit);
    uint32_t sentMs = 0;
    {
        ScopedLock hold(answerMutex_);
        if (closed_) {
            return Answer();
        }
        // Set with answer_ reset under the lock before the send. An answer the I/O thread takes in
        // right after the send then finds a waiter instead of being dropped as unasked.
        pending_ = true;
        answer_ = Answer();
        // Taken after the wait for an earlier answer, so a later horizon counts from when this
        // request actually left.
        sentMs = clock_->getMilliseconds();
    }
    if (output_ != nullptr) {
        // A send that fails leaves the request to wait out its time-out, after which it is treated
        // as outstanding like an unanswered one.
        output_->send(QxPbMessageType::DebugProtocolRequest, request);
    }
    // Only what is left of the one time-out: the wait for the earlier answer counts in it.
    if (event_->timeoutMs() == 0) {
        // A zero time-out waits without bound, until the answer or close sets the bit.
        event_->waitAny(answerBit);
    } else {
        event_->waitAnyFor(answerBit, leftMs);
    }
    ScopedLock hold(answerMutex_);
    pending_ = false;
    // Not received covers both a time-out and a close; after a close, outstanding_ no longer
    // matters because closed_ fails every later request.
    if (!answer_.received) {
        // Its answer may still come: the next request is not sent before it has.
        outstanding_ = true;
        outstandingSentMs_ = sentMs;
        return Answer();
    }
    return answer_;
}

void PbDebugProtocolCard::close()
{
    {
        ScopedLock hold(answerMutex_);
        closed_ = true;
    }
    event_->set(answerBit);
}

// Only response frames are claimed. The I/O thread parses them into the card's single message_,
// which received then reads.
bool PbDebugProtocolCard::accept(uint32_t type, google::protobuf::MessageLite** message)
{
    if (type != QxPbMessageType::DebugProtocolResponse) {
        return false;
    }
    *message = message_.get();
    return true;
}

void PbDebugProtocolCard::received(google::protobuf::MessageLite* message, bool parsedOk)
{
    // Ignores any message other than the one accept handed out.
    if (message != message_.get()) {
        return;
    }
    {
        ScopedLock hold(answerMutex_);
        if (pending_) {
            answer_.received = true;
            // A frame that failed to parse still counts as received and ends the wait, but the
            // operation reports failure.
            answer_.ok = parsedOk && message_->status() == DebugProtocolResponse::Status_Ok;
            answer_.hasResult = parsedOk && message_->has_result();
            answer_.result = answer_.hasResult ? message_->result() : std::string();
            pending_ = false;
        } else if (outstanding_) {
            // A timed-out request's late answer: dropped, it frees the next request.
            outstanding_ = false;
        } else {
            return; // nobody asked
        }
    }
    // Set after the lock is released; the waiter rereads the state under the lock, so the order is
    // harmless.
    event_->set(answerBit);
}

const char* PbDebugProtocolCard::getChipName(uint8_t card, uint8_t chip)
{
    ScopedLock hold(requestMutex_);
    const Answer answer = transact(DebugProtocolRequest::Command_ChipName, card, chip, 0, 0, 0, nullptr);
    if (!answer.ok || !answer.hasResult) {
        return nullptr;
    }
    // Copied into the card so the returned pointer outlives the local answer.
    chipName_ = answer.result.c_str(); // a name ends at its first NUL
    return chipName_.c_str();
}

uint8_t PbDebugProtocolCard::readRegisters(uint8_t card, uint8_t chip, uint8_t address, uint8_t reg,
                                           uint8_t length, uint8_t* buffer)
{
    ScopedLock hold(requestMutex_);
    const Answer answer =
        transact(DebugProtocolRequest::Command_Read, card, chip, address, reg, length, nullptr);
    if (!answer.ok || !answer.hasResult || buffer == nullptr) {
        return 0;
    }
    // Example: length 4 with a 6-byte result copies and returns 4; a 2-byte result returns 2.
    const size_t count = std::min<size_t>(answer.result.size(), length);
    std::memcpy(buffer, answer.result.data(), count);
    return static_cast<uint8_t>(count);
}

bool PbDebugProtocolCard::writeRegisters(uint8_t card, uint8_t chip, uint8_t address, uint8_t reg,
                                         uint8_t length, const uint8_t* data)
{
    ScopedLock hold(requestMutex_);
    // Only the status counts for a write; any result bytes are ignored.
    return transact(DebugProtocolRequest::Command_Write, card, chip, address, reg, length, data).ok;
}
