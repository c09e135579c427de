/*
 * Merges the HDCP repeater reports of all output slots into one downstream view. updateOutput
 * stores a slot's KSVs and flags under the mutex and, when they changed, rebuilds the union of
 * distinct KSVs across all slots. fillRepeaterMessage turns the stored slots and that union into
 * the message sent upstream. The callback fires only after a change and only once the mutex is
 * released.
 */
#include "boardlink/HdcpRepeaterLogic.hpp"

#include <algorithm>

#include "Lock/ScopedLock.hpp"

void KsvList::add(const Ksv& ksv)
{
    if (count_ < capacity) {
        entries_[count_++] = ksv;
    }
}

bool KsvList::contains(const Ksv& ksv) const
{
    return std::find(entries_, entries_ + count_, ksv) != entries_ + count_;
}

bool KsvList::get(uint32_t index, Ksv& ksv) const
{
    if (index >= count_) {
        return false;
    }
    ksv = entries_[index];
    return true;
}

HdcpRepeaterLogic::HdcpRepeaterLogic(Callback* callback, uint32_t slotCount)
    : callback_(callback), slots_(slotCount)
{
}

void HdcpRepeaterLogic::updateOutput(uint32_t slot, const HdcpRepeaterInterface& report)
{
    if (slot >= slots_.size()) {
        return;
    }
    bool changed = false;
    {
        ScopedLock hold(mutex_);
        Slot& own = slots_[slot];
        const uint32_t count = report.receiverIdCount();
        const uint32_t kept = std::min(count, KsvList::capacity);
        // The full count against the stored one: a report of more than 31 never matches.
        changed = count != own.ksvs.count();
        for (uint32_t i = 0; i < count && !changed; ++i) {
            // This step checks membership only. The same KSVs in another order pass here and are
            // caught by the order check further down.
            changed = !own.ksvs.contains(report.receiverId(i));
        }
        // This return also skips the flag checks below, so such a report leaves the slot's flags
        // as they were.
        if (!changed && report.hasDepth() && report.depth() != own.depth) {
            // A new depth alone is no new view.
            return;
        }
        if (report.hasHdcp1DeviceDownstream() &&
            report.hdcp1DeviceDownstream() != own.hdcp1DeviceDownstream) {
            own.hdcp1DeviceDownstream = report.hdcp1DeviceDownstream();
            changed = true;
        }
        if (report.hasHdcp20RepeaterDownstream() &&
            report.hdcp20RepeaterDownstream() != own.hdcp20RepeaterDownstream) {
            own.hdcp20RepeaterDownstream = report.hdcp20RepeaterDownstream();
            changed = true;
        }
        // A new depth can only arrive here together with a changed KSV or flag, since the return
        // above took the other case.
        if (report.hasDepth() && report.depth() != own.depth) {
            own.depth = report.depth();
            changed = true;
        }
        if (report.hasMaxDevsExceeded() && report.maxDevsExceeded() != own.maxDevsExceeded) {
            own.maxDevsExceeded = report.maxDevsExceeded();
            changed = true;
        }
        // Only an unchanged report asks whether every KSV of it is held elsewhere too.
        int64_t unique = count;
        // unique starts at the report's count and loses one for each other slot holding one of its
        // KSVs. It is signed because several slots can hold the same KSV.
        for (uint32_t i = 0; i < count && !changed; ++i) {
            const Ksv ksv = report.receiverId(i);
            for (size_t other = 0; other < slots_.size(); ++other) {
                if (other != slot && slots_[other].ksvs.contains(ksv)) {
                    --unique;
                }
            }
        }
        // Example: for an unchanged report of A and B, both held by one other slot, unique ends at
        // 0, so the slot's depth is cleared and no callback fires. An empty unchanged report also
        // ends here.
        if (unique == 0 && !changed) {
            own.depth = 0;
            return;
        }
        for (uint32_t i = 0; i < count && !changed; ++i) {
            Ksv stored{};
            changed = !own.ksvs.get(i, stored) || stored != report.receiverId(i);
        }
        if (changed) {
            own.ksvs.clear();
            for (uint32_t i = 0; i < kept; ++i) {
                own.ksvs.add(report.receiverId(i));
            }
            rebuild();
        }
    }
    if (changed && callback_ != nullptr) {
        callback_->onRepeaterChanged();
    }
}

void HdcpRepeaterLogic::rebuild()
{
    union_.clear();
    overflow_ = false;
    for (const Slot& slot : slots_) {
        // A slot over its device limit marks the whole view as overflowed and leaves the union
        // empty.
        if (slot.maxDevsExceeded) {
            overflow_ = true;
            return;
        }
    }
    for (const Slot& slot : slots_) {
        for (uint32_t i = 0; i < slot.ksvs.count(); ++i) {
            Ksv ksv{};
            slot.ksvs.get(i, ksv);
            if (union_.contains(ksv)) {
                continue;
            }
            // A 32nd distinct KSV causes an overflow; the union keeps the first 31 found in slot
            // order.
            if (union_.count() == KsvList::capacity) {
                overflow_ = true;
                return;
            }
            union_.add(ksv);
        }
    }
}

void HdcpRepeaterLogic::fillRepeaterMessage(HdcpRepeaterInterface& message, bool hdcpVersionIs3)
{
    ScopedLock hold(mutex_);
    message.setMaxDevsExceeded(overflow_);
    uint32_t deepest = 0;
    bool hdcp1 = false;
    bool hdcp20 = false;
    for (const Slot& slot : slots_) {
        deepest = std::max(deepest, slot.depth);
        hdcp1 = hdcp1 || slot.hdcp1DeviceDownstream;
        hdcp20 = hdcp20 || slot.hdcp20RepeaterDownstream;
    }
    // The depth is one more than the deepest slot, or 0 when the union is empty. Example: a
    // deepest slot of 3 gives a depth of 4 and the KSVs are listed; a deepest slot of 4 gives 5
    // and the list stays empty.
    const uint32_t depth = 1 + deepest;
    message.setDepth(union_.count() != 0 ? depth : 0);
    message.clearReceiverIds();
    if (!overflow_ && depth <= 4) {
        for (uint32_t i = 0; i < union_.count(); ++i) {
            Ksv ksv{};
            union_.get(i, ksv);
            message.addReceiverId(ksv);
        }
    }
    message.setHdcp1DeviceDownstream(false);
    message.setHdcp20RepeaterDownstream(false);
    // The HDCP 1.x flag is suppressed when hdcpVersionIs3 is set, while the 2.0 repeater flag is
    // passed on either way.
    if (!hdcpVersionIs3 && hdcp1) {
        message.setHdcp1DeviceDownstream(true);
    }
    if (hdcp20) {
        message.setHdcp20RepeaterDownstream(true);
    }
}
