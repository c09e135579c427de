/*
 * Runs the autoselect decision. Receivers pass on each input's signal changes and the node
 * properties pass on written settings; every entry updates the tables under the engine's mutex and
 * runs evaluate again, which picks for each output the best input with a signal and hands the
 * whole result to the crosspoint as one switch list. buildNodeTree sizes every table from the
 * crosspoint's port counts, so it must follow setLogicalCrosspoint; before it runs, the counts are
 * 0 and the setters treat every number as out of range. removeNodeTree, which the destructor also
 * runs, takes the tree down again.
 */
#include "rooms/AutoselectEngine.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

#include "Lock/ScopedLock.hpp"
#include "crosspoint/LogicalCrosspoint.hpp"
#include "crosspoint/LogicalPort.hpp"
#include "crosspoint/PhysicalCrosspointManager.hpp"
#include "crosspoint/ScopedCrosspointLock.hpp"
#include "rooms/AutoselectNodes.hpp"
#include "rooms/CrosspointManagement.hpp"
#include "rooms/RelaxedSyncScope.hpp"

namespace EzrAutoselect {

namespace {

// Every priority starts at the highest, so until stored or written priorities arrive, ties are
// decided by the output's policy alone.
constexpr uint8_t kDefaultPriority = 1;

} // namespace

void AutoselectVideoStatusReceiver::update(VideoStatusInterface& status)
{
    if (status.hasSignalPresent()) {
        engine_.onSignalChanged(input_, status.getSignalPresent());
    }
}

AutoselectEngine::AutoselectEngine() = default;

AutoselectEngine::~AutoselectEngine()
{
    // Takes AUTOSELECT out of its parent, since its nodes hold references to this engine.
    removeNodeTree();
}

void AutoselectEngine::attachInputPort(VideoStatusUpdaterListInterface& receivers, uint32_t input)
{
    auto receiver = std::make_unique<AutoselectVideoStatusReceiver>(*this, input);
    // The listener list only gets a raw pointer; the engine keeps ownership in receivers_, so each
    // receiver lives as long as the engine.
    receivers.addUpdater(receiver.get());
    ScopedLock guard(mutex_);
    receivers_.push_back(std::move(receiver));
}

void AutoselectEngine::setLogicalCrosspoint(LogicalCrosspoint* crosspoint)
{
    ScopedLock guard(mutex_);
    crosspoint_ = crosspoint;
}

void AutoselectEngine::buildNodeTree(Qx3Node* parent)
{
    if (parent == nullptr) {
        return;
    }
    auto node = std::make_shared<Qx3Node>("AUTOSELECT");
    uint32_t inputs = 0;
    uint32_t outputs = 0;
    {
        ScopedLock guard(mutex_);
        // Without a crosspoint every table gets size 0.
        inputs = crosspoint_ != nullptr ? crosspoint_->getPortCount(PortDirection::Input) : 0;
        outputs = crosspoint_ != nullptr ? crosspoint_->getPortCount(PortDirection::Output) : 0;
        inputs_ = inputs;
        outputs_ = outputs;
        // Resizing drops all earlier state: no signals, detection -1 (never detected), policy Off,
        // and nothing Included.
        signal_.assign(inputs, 0);
        detection_.assign(inputs, -1);
        policy_.assign(outputs, Off);
        // Holds inputs × outputs cells, one row per output, indexed by cell.
        priority_.assign(static_cast<size_t>(inputs) * outputs, kDefaultPriority);
        included_.assign(static_cast<size_t>(inputs) * outputs, 0);
        node_ = node;
        parent_ = parent;
        // Empty when parent is not owned by a shared_ptr; then removeNodeTree falls back to the
        // raw parent_.
        sharedParent_ = parent->weak_from_this();
        parentShared_ = !sharedParent_.expired();
    }
    // The mutex is released before this because the loads below hand stored values to the setters,
    // which take the mutex again.
    parent->addChild(node);
    // Written without a sync per row: a first start adds a row for every node.
    RelaxedSyncScope relaxed(CrosspointManagement::getDatabase());
    for (uint32_t output = 1; output <= outputs; ++output) {
        char name[16];
        // The 1-based number follows a single letter, which nodeNumber skips when it reads the
        // number back: output 3 is O3.
        std::snprintf(name, sizeof name, "O%u", output);
        auto outputNode = std::make_shared<AutoselectOutputNode>(name, *this);
        node->addChild(outputNode);
        (void)outputNode->getPolicy().load();
        for (uint32_t input = 1; input <= inputs; ++input) {
            std::snprintf(name, sizeof name, "I%u", input);
            auto inputNode = std::make_shared<AutoselectInputNode>(name, *this);
            outputNode->addChild(inputNode);
            (void)inputNode->getIncluded().load();
            (void)inputNode->getPriority().load();
        }
    }
}

void AutoselectEngine::removeNodeTree()
{
    std::shared_ptr<Qx3Node> node;
    Qx3Node* parent = nullptr;
    std::shared_ptr<Qx3Node> sharedParent;
    bool watched = false;
    {
        ScopedLock guard(mutex_);
        // Everything is taken out under the mutex and the child is removed after it, so
        // removeChild never runs while the engine's mutex is held.
        node.swap(node_);
        parent = parent_;
        parent_ = nullptr;
        watched = parentShared_;
        parentShared_ = false;
        sharedParent = sharedParent_.lock();
        sharedParent_.reset();
    }
    // A shared parent is reached only through the weak pointer: if it has been destroyed, lock
    // gave null and nothing is removed.
    if (watched) {
        parent = sharedParent.get();
    }
    if (node && parent != nullptr) {
        parent->removeChild(node);
    }
}

void AutoselectEngine::onSignalChanged(uint32_t input, bool present)
{
    ScopedLock guard(mutex_);
    // A report equal to the stored state is ignored, so repeated reports neither renumber the
    // detection order nor trigger a switch.
    if (input == 0 || input > inputs_ || (signal_[input - 1] != 0) == present) {
        return;
    }
    signal_[input - 1] = present ? 1 : 0;
    if (present) {
        // Each new detection takes the next counter value, so a larger value means a later
        // detection; an input that loses its signal keeps its old value.
        detection_[input - 1] = counter_++;
    }
    evaluate();
}

void AutoselectEngine::setPolicy(uint32_t output, int policy)
{
    ScopedLock guard(mutex_);
    if (output == 0 || output > outputs_) {
        return;
    }
    // Any int is stored; chooseInput breaks ties for a value other than LastDetect or FirstDetect
    // by keeping the input found first.
    policy_[output - 1] = policy;
    evaluate();
}

void AutoselectEngine::setIncluded(uint32_t output, uint32_t input, bool included)
{
    ScopedLock guard(mutex_);
    if (output == 0 || output > outputs_ || input == 0 || input > inputs_) {
        return;
    }
    included_[cell(output, input)] = included ? 1 : 0;
    evaluate();
}

void AutoselectEngine::setPriority(uint32_t output, uint32_t input, uint8_t priority)
{
    ScopedLock guard(mutex_);
    if (output == 0 || output > outputs_ || input == 0 || input > inputs_) {
        return;
    }
    priority_[cell(output, input)] = priority;
    evaluate();
}

uint64_t AutoselectEngine::getSwitchItemCount() const
{
    ScopedLock guard(mutex_);
    return switchItems_;
}

uint32_t AutoselectEngine::getInputCount() const
{
    ScopedLock guard(mutex_);
    return inputs_;
}

uint32_t AutoselectEngine::getOutputCount() const
{
    ScopedLock guard(mutex_);
    return outputs_;
}

uint32_t AutoselectEngine::chooseInput(uint32_t output, uint32_t best, uint32_t candidate) const
{
    // best 0 means no candidate has been found yet.
    if (best == 0) {
        return candidate;
    }
    const uint8_t bestPriority = priority_[cell(output, best)];
    const uint8_t candidatePriority = priority_[cell(output, candidate)];
    if (bestPriority != candidatePriority) {
        // The lower number wins: priority 2 beats priority 5.
        return candidatePriority < bestPriority ? candidate : best;
    }
    // At equal priority, Last detect takes the larger detection number and First detect the
    // smaller: with detections 4 and 7, Last detect takes the input detected as 7.
    switch (policy_[output - 1]) {
    case LastDetect:
        return detection_[best - 1] < detection_[candidate - 1] ? candidate : best;
    case FirstDetect:
        return detection_[candidate - 1] < detection_[best - 1] ? candidate : best;
    default:
        // Keeps the input found earlier, which is the lower-numbered one because evaluate offers
        // inputs in ascending order.
        return best;
    }
}

void AutoselectEngine::evaluate()
{
    // Without a crosspoint the changed tables only take effect at a later evaluation.
    if (crosspoint_ == nullptr) {
        return;
    }
    // The lock order is the engine's mutex first, then the crosspoint lock.
    ScopedCrosspointLock hold(PhysicalCrosspointManager::crosspointLock);
    // Bounded by both the tables and the crosspoint's current port counts, so no index runs past
    // either.
    const uint32_t outputs = std::min<uint32_t>(outputs_, crosspoint_->getPortCount(PortDirection::Output));
    const uint32_t inputs = std::min<uint32_t>(inputs_, crosspoint_->getPortCount(PortDirection::Input));
    std::string list;
    uint64_t items = 0;
    for (uint32_t output = 1; output <= outputs; ++output) {
        uint32_t best = 0;
        if (policy_[output - 1] != Off) {
            for (uint32_t input = 1; input <= inputs; ++input) {
                if (included_[cell(output, input)] != 0 && signal_[input - 1] != 0) {
                    best = chooseInput(output, best, input);
                }
            }
        }
        // Example with three outputs: output 1 picks I3, output 2 finds nothing, output 3 picks
        // I1; the list is "I3;;I1;" with 2 items, and an output without a choice gets an empty
        // segment.
        if (best != 0) {
            char item[16];
            std::snprintf(item, sizeof item, "I%u", best);
            list += item;
            ++items;
        }
        list += ";";
    }
    // Counts every item handed over, including items that change nothing or that the crosspoint
    // refuses.
    switchItems_ += items;
    // The whole list, also for outputs already on their input. Refused items (a locked port)
    // are skipped; the result is not used.
    (void)crosspoint_->switchMulti(String(list.c_str()), true);
}

} // namespace EzrAutoselect
