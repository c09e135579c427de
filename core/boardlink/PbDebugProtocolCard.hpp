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

// The debug protocol's register access to the chips of one board port: each operation is one
// request to the board (type 125) and a wait of the caller's thread for its answer (type 126).
//
// Requests carry no number, so the card pairs answers with requests itself: the event is
// cleared before each request; an answer with no request waiting is dropped; after a request
// timed out, the next answer is taken as that request's late one and dropped. When such a
// dropped answer was in fact the board's answer to the new request, that request times out
// but marks nothing stale, so the following request is served normally again.
//
// The daemon's stop closes the card: a silent board would otherwise hold it for a time-out.
class PbDebugProtocolCard : public DebugProtocolCard, public QxPbMessageReceiveInterface {
public:
    static constexpr uint32_t ownTimeoutMs = 800;
    static constexpr uint32_t answerBit = 1;

    // output not owned; event not owned, or null for one of the card's own (800 ms).
    PbDebugProtocolCard(uint8_t cardNumber, QxPbFifoOutput* output, Event* event);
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

    uint8_t cardNumber_;
    QxPbFifoOutput* output_;
    std::unique_ptr<Event> ownEvent_;
    Event* event_;
    std::unique_ptr<DebugProtocolResponse> message_; // I/O thread only
    Mutex requestMutex_;                             // one request at a time
    Mutex answerMutex_;                              // the fields below
    bool closed_ = false;
    bool pending_ = false;
    bool stale_ = false;
    bool droppedDuringRequest_ = false;
    Answer answer_;
    std::string chipName_; // under requestMutex_
};
