#pragma once

#include <atomic>
#include <cstdint>

#include "String/String.hpp"
#include "protocols/dispatch/Command.hpp"
#include "protocols/dispatch/Response.hpp"

// One request of a client and, once executed, its answer. The coordinator owns it from its
// creation to its deletion; the command processor borrows it while it executes.
//
// Life: 0 new (queued) -> 1 answer ready (setBusy, processor) -> 2 answer written (setDone,
// coordinator). Independently the processor releases it when it is finished with it; the
// coordinator frees it only when it is both written and released, whichever came last. The
// two flags are written by the processor's and the coordinator's threads, hence atomic.
//
// Both halves have a getText: name the half, Command::getText (request) or Response::getText
// (answer).
class ProtocolMessage : public Command, public Response {
public:
    enum State : uint32_t { stateNew = 0, stateAnswerReady = 1, stateAnswerWritten = 2 };

    ProtocolMessage(const char* text, ProtocolClient* client);

    bool isDone() override;
    // The client is not consulted: a message has exactly one.
    bool isBusy(ProtocolClient* client) override;
    void setBusy() override;
    void setDone(ProtocolClient* client) override;
    // Runs the request; the protocols fill the answer half.
    virtual uint32_t execute() = 0;

    // The processor is finished: the message may be freed from now on (once written).
    void release();
    bool isReleased() const { return released_.load(std::memory_order_acquire); }
    uint32_t getState() const { return state_.load(std::memory_order_acquire); }
    // The SET key of the request text (qx3RequestKey), computed on the first call that finds
    // one; only the processor thread asks.
    const String& getRequestKey();
    // Which registration of its client posted it, as the coordinator numbers them (0: not
    // numbered): an answer to an earlier one belongs to a conversation that has ended. Set
    // before the message is queued, read when its answer is.
    void setRegistration(uint64_t registration) { registration_ = registration; }
    uint64_t getRegistration() const { return registration_; }
    // Its protocol has a path of its own: handed straight to its processor, which writes the
    // answer. Set before the processor gets it.
    void setOwnPath() { ownPath_ = true; }
    bool hasOwnPath() const { return ownPath_; }

private:
    std::atomic<uint32_t> state_{stateNew};
    std::atomic<bool> released_{false};
    String requestKey_;
    uint64_t registration_ = 0;
    bool ownPath_ = false;
};
