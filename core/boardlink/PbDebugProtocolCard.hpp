#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Lock/Lock.hpp"
#include "boardlink/QxPbInterfaces.hpp"
#include "protocols/debug/DebugProtocolCard.hpp"

class DebugProtocolResponse;
class Event;
class QxPbFifoOutput;
class Timer;

// The debug protocol's register access to the chips of one board port: each operation is one
// request to the board (type 125) and a wait of the caller's thread for its answer (type 126).
//
// Answers carry nothing that names their request, and timing cannot tell a late answer to a
// timed-out request from the in-time answer to the next one. So the card never has two requests
// on the wire: a request that timed out stays outstanding until its answer comes (and is
// dropped) or until answerHorizonTimeouts of the event's time-out have passed since it was sent,
// and the next request is sent only after that, so that any answer during its own wait is its
// own. The horizon passes only once the thread that dispatches the port's frames has got past
// it too: an answer the link fetched in time may wait behind that thread's other work (a
// switch's delay, a settings commit on a slow disk), and is still its request's. Every operation
// ends within one time-out of its start, the wait for the earlier answer included: the request
// goes out when the earlier answer comes and waits the rest of the time-out. It goes out only
// while at least 1/sendLeftDivisor of the time-out is left; with less, a board in time may well
// answer after it, and a write it carried out would be answered NACK. So when the earlier answer
// comes later, or not within the time-out, the operation fails unsent, and the next one goes out
// at once with its whole time-out. An answer with no request waiting and none outstanding is
// dropped. Hence:
// - a late or silent board costs each operation at most one time-out, and every read fails;
// - a board back in time that answers within 1/sendLeftDivisor of a time-out is read exactly
//   from the operation after the one during which its last late answer comes (or a silent
//   request's horizon passes), and from that one already when it is still sent. A board that
//   answers later into its time-out can fail several reads more: each request after a late
//   answer goes out only as much earlier into its operation as the board answers within the
//   time-out, until its answer is in time.
// An answer that reaches the daemon later than the horizon is still taken for the request after
// it.
//
// The daemon's stop closes the card: a silent board would otherwise hold it for a time-out.
class PbDebugProtocolCard : public DebugProtocolCard, public QxPbMessageReceiveInterface {
public:
    static constexpr uint32_t ownTimeoutMs = 800;
    static constexpr uint32_t answerBit = 1;
    // How long after a timed-out request was sent its answer may still come, in time-outs of the
    // event: a board answers in order within a fraction of one, so an answer not in by then is
    // taken as lost (the request dropped on the link or by a reset board), and a board that
    // lost one is asked again at most one operation later.
    static constexpr uint32_t answerHorizonTimeouts = 2;
    // A request goes out only with at least this part (1/n) of its time-out left.
    static constexpr uint32_t sendLeftDivisor = 2;
    // Past the horizon on the clock, how often the card looks again whether the frames have been
    // dispatched that far: the I/O thread's round.
    static constexpr uint32_t dispatchPollMs = 20;

    // output not owned; event not owned, or null for one of the card's own (800 ms); clock
    // not owned, null for the monotonic one.
    PbDebugProtocolCard(uint8_t cardNumber, QxPbFifoOutput* output, Event* event,
                        const Timer* clock = nullptr);
    ~PbDebugProtocolCard() override;

    using DebugProtocolCard::getChipName;
    using DebugProtocolCard::readRegisters;
    using DebugProtocolCard::writeRegisters;
    // The name stays valid until the card's next request.
    const char* getChipName(uint8_t card, uint8_t chip) override;
    // At most length bytes are copied, whatever the board answers.
    uint8_t readRegisters(uint8_t card, uint8_t chip, uint8_t address, uint8_t reg, uint8_t length,
                          uint8_t* buffer) override;
    bool writeRegisters(uint8_t card, uint8_t chip, uint8_t address, uint8_t reg, uint8_t length,
                        const uint8_t* data) override;

    bool accept(uint32_t type, google::protobuf::MessageLite** message) override;
    void received(google::protobuf::MessageLite* message, bool parsedOk) override;

    // Where the port's received frames are dispatched (not owned; null: at once, as they come).
    // Any thread.
    void setDispatchProgress(const QxPbDispatchProgressInterface* progress);

    // Ends the request waiting for the board at once, as a failed one, and fails every later
    // request without sending it. Any thread; for good.
    void close();

    uint8_t cardNumber() const { return cardNumber_; }

private:
    struct Answer {
        bool received = false;
        bool ok = false;
        bool hasResult = false;
        std::string result;
    };

    // One request and its wait, run by one caller at a time.
    Answer transact(uint32_t command, uint8_t card, uint8_t chip, uint8_t address, uint8_t reg,
                    uint8_t length, const uint8_t* data);
    // Waits, unsent, until no earlier request is outstanding: true with what is left of the
    // time-out of the operation begun at startMs (0: no time-out), false when the card was closed
    // or the earlier answer left less than 1/sendLeftDivisor of the time-out.
    bool waitForOutstanding(uint32_t startMs, uint32_t& leftMs);
    // Every frame the link reported before ms has been dispatched. Under answerMutex_.
    bool dispatchedThrough(uint32_t ms) const;

    uint8_t cardNumber_;
    QxPbFifoOutput* output_;
    std::unique_ptr<Event> ownEvent_;
    Event* event_;
    const Timer* clock_;
    std::unique_ptr<DebugProtocolResponse> message_; // I/O thread only
    Mutex requestMutex_;                             // one request at a time
    Mutex answerMutex_;                              // the fields below
    bool closed_ = false;
    bool pending_ = false;     // a request waits for its answer
    bool outstanding_ = false; // a timed-out request's answer may still come
    uint32_t outstandingSentMs_ = 0;
    const QxPbDispatchProgressInterface* progress_ = nullptr;
    Answer answer_;
    std::string chipName_; // under requestMutex_
};
