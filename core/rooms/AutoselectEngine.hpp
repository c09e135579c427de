#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Lock/Lock.hpp"
#include "rooms/VideoStatusInterface.hpp"

class LogicalCrosspoint;
class Qx3Node;

namespace EzrAutoselect {

class AutoselectVideoStatusReceiver;

// Switches the router room's video outputs to an input with a signal. Per output a policy
// (Off, Last detect, First detect); per output and input an Included flag and a priority (1 the
// highest). Every signal change and every written setting re-evaluates all following outputs.
// Autoselect never disconnects: an output whose candidates all lost their signal keeps its
// source.
//
// Locks: every entry takes the engine's mutex and evaluates and switches while holding it; the
// switch then takes the crosspoint lock. Nothing in the crosspoint code calls into the engine.
// A signal change therefore switches, with the video layer's delay, on the reporting thread.
class AutoselectEngine {
public:
    enum Policy : int { Off = 0, LastDetect = 1, FirstDetect = 2 };

    AutoselectEngine();
    ~AutoselectEngine();
    AutoselectEngine(const AutoselectEngine&) = delete;
    AutoselectEngine& operator=(const AutoselectEngine&) = delete;

    // Makes a receiver for the 1-based input, owned by the engine, and appends it to the
    // port's listener list.
    void attachInputPort(VideoStatusUpdaterListInterface& receivers, uint32_t input);
    // Not owned; the router room's video crosspoint.
    void setLogicalCrosspoint(LogicalCrosspoint* crosspoint);
    // Sizes the tables from the crosspoint's ports and builds AUTOSELECT under parent, loading
    // the stored settings; each stored value evaluates as it arrives.
    void buildNodeTree(Qx3Node* parent);
    // Takes AUTOSELECT out of the tree again.
    void removeNodeTree();

    // 1-based numbers; out-of-range numbers change nothing.
    void onSignalChanged(uint32_t input, bool present);
    void setPolicy(uint32_t output, int policy);
    void setIncluded(uint32_t output, uint32_t input, bool included);
    void setPriority(uint32_t output, uint32_t input, uint8_t priority);

    // Items handed to the crosspoint so far (each a switch of one output).
    uint64_t getSwitchItemCount() const;
    uint32_t getInputCount() const;
    uint32_t getOutputCount() const;

private:
    // Under mutex_.
    void evaluate();
    uint32_t chooseInput(uint32_t output, uint32_t best, uint32_t candidate) const;
    size_t cell(uint32_t output, uint32_t input) const { return (output - 1) * inputs_ + (input - 1); }

    mutable Mutex mutex_;
    LogicalCrosspoint* crosspoint_ = nullptr;
    uint32_t inputs_ = 0;
    uint32_t outputs_ = 0;
    std::vector<uint8_t> signal_;
    std::vector<int32_t> detection_;
    std::vector<int> policy_;
    std::vector<uint8_t> priority_;
    std::vector<uint8_t> included_;
    int32_t counter_ = 0;
    uint64_t switchItems_ = 0;
    std::vector<std::unique_ptr<AutoselectVideoStatusReceiver>> receivers_;
    std::shared_ptr<Qx3Node> node_;
    // The parent AUTOSELECT hangs under; a parent shared elsewhere is watched, so that a tree
    // taken down first is not touched again.
    Qx3Node* parent_ = nullptr;
    std::weak_ptr<Qx3Node> sharedParent_;
    bool parentShared_ = false;
};

// Passes one input's signal presence to the engine.
class AutoselectVideoStatusReceiver : public VideoStatusUpdateInterface {
public:
    AutoselectVideoStatusReceiver(AutoselectEngine& engine, uint32_t input) : engine_(engine), input_(input)
    {
    }
    // A status without the signalPresent field is ignored.
    void update(VideoStatusInterface& status) override;

private:
    AutoselectEngine& engine_;
    uint32_t input_;
};

} // namespace EzrAutoselect
