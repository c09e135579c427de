#pragma once

#include <pthread.h>

#include <cstdint>

// A 32-bit flag word one thread waits on until others set bits in it. set() wakes one
// waiter only: an Event serves exactly one waiting thread.
class Event {
public:
    // timeoutMs bounds each single wait (the quiet time between wake-ups); 0 waits for ever.
    explicit Event(uint32_t timeoutMs = 0);
    virtual ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    virtual void set(uint32_t mask);
    // Drops pending bits without waiting, so that a bit set for an earlier wait cannot end
    // the next one.
    virtual void clear(uint32_t mask);
    // Both return the whole pending word and clear it, or 0 on time-out (flags untouched).
    virtual uint32_t waitAll(uint32_t mask);
    virtual uint32_t waitAny(uint32_t mask);
    // As waitAny, but bounded by timeoutMs in all from the call, whatever the event's own
    // time-out and however often it wakes: for a caller that waits out a deadline of its own.
    virtual uint32_t waitAnyFor(uint32_t mask, uint32_t timeoutMs);

    uint32_t timeoutMs() const { return timeoutMs_; }

private:
    template <typename Satisfied> uint32_t waitFor(Satisfied satisfied);
    // One wait with the mutex held; false on time-out.
    bool waitSignal();

    pthread_cond_t condition_;
    pthread_mutex_t mutex_;
    uint32_t flags_ = 0;
    const uint32_t timeoutMs_;
};
