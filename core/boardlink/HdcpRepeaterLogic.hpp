#pragma once

#include <cstdint>
#include <vector>

#include "Lock/Lock.hpp"
#include "PbHdcpRepeater/Controller/Linux/PbHdcpRepeater.hpp"

// Up to 31 KSVs in order; an add beyond the 31st is dropped.
class KsvList {
public:
    static constexpr uint32_t capacity = 31;

    void clear() { count_ = 0; }
    void add(const Ksv& ksv);
    bool contains(const Ksv& ksv) const;
    // False when index is not below the count.
    bool get(uint32_t index, Ksv& ksv) const;
    uint32_t count() const { return count_; }

private:
    uint32_t count_ = 0;
    Ksv entries_[capacity] = {};
};

// The merged downstream view of every output's HDCP report, sent upstream to the inputs.
// One per process; updateOutput and fillRepeaterMessage run on the I/O thread.
class HdcpRepeaterLogic {
public:
    class Callback {
    public:
        virtual ~Callback() = default;
        // After a report changed the merged view; outside the logic's mutex.
        virtual void onRepeaterChanged() = 0;
    };

    // callback may be null; slotCount: 4 x the output boards.
    HdcpRepeaterLogic(Callback* callback, uint32_t slotCount);

    // slot: the 0-based output port; a slot out of range is ignored. A report of more than
    // 31 KSVs is compared by the 31 it can keep, so that repeating it changes nothing.
    void updateOutput(uint32_t slot, const HdcpRepeaterInterface& report);
    void fillRepeaterMessage(HdcpRepeaterInterface& message, bool hdcpVersionIs3);

    uint32_t slotCount() const { return static_cast<uint32_t>(slots_.size()); }

private:
    struct Slot {
        uint32_t depth = 0;
        bool hdcp20RepeaterDownstream = false;
        bool hdcp1DeviceDownstream = false;
        bool maxDevsExceeded = false;
        KsvList ksvs;
    };

    // Under mutex_.
    void rebuild();

    Callback* callback_;
    Mutex mutex_;
    std::vector<Slot> slots_;
    KsvList union_;
    bool overflow_ = false;
};
