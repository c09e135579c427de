#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "crosspoint/LayerType.hpp"
#include "crosspoint/PortId.hpp"

class PhysicalCrosspoint;
class PhysicalPort;
class PortConfigInterface;

// The signal-layer half of a PhysicalCrosspoint: the layer's fixed properties and the hardware
// switches that one crosspoint update queues. The crosspoint drives every update as
//   initPending, queueSwitch..., apply, clearPendingSwitches
// with its mutex held; nothing carries over from one update to the next.
class Layer {
public:
    struct PendingSwitch {
        PortId source;
        PortId destination;
        bool connect; // false: disconnect
    };

    static constexpr uint16_t kUnlimited = 0xFFFF;

    explicit Layer(LayerType type);
    virtual ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    virtual void queueSwitch(PhysicalPort* source, PhysicalPort* destination, bool connect) = 0;
    virtual void apply() = 0;
    virtual void initPending() = 0;
    // The I/O side that prepares switches and takes port configurations; null but on VIDEO.
    virtual PortConfigInterface* getSwitchPreparation() const { return nullptr; }
    void clearPendingSwitches();
    const std::vector<PendingSwitch>& getPendingSwitches() const { return pending_; }

    // The type whose existing layer bears that upper-case name (byte-wise), else LayerType_none.
    static LayerType typeFromName(const char* text);

    // Hands a source's current port configuration to every destination it feeds. Called by the
    // input ports on the I/O thread; takes the crosspoint's mutex, so it waits for a running
    // switch (including its switch delay).
    void propagatePortConfig(PortDirection direction, uint16_t number);

    // The crosspoint that owns this layer; set once by its constructor.
    void setCrosspoint(PhysicalCrosspoint* crosspoint) { crosspoint_ = crosspoint; }
    PhysicalCrosspoint* getCrosspoint() const { return crosspoint_; }

    LayerType getType() const { return type_; }
    const char* getName() const { return name_; }
    const char* getDisplayName() const { return displayName_; }
    bool isBidirectional() const { return bidirectional_; }
    bool isUnidirectional() const { return !bidirectional_; }
    bool isMuteAvailable() const { return muteAvailable_; }
    uint8_t getSubportCount() const { return subports_; }
    uint16_t getMaxDstToSrc() const { return maxDstToSrc_; }
    uint16_t getMaxSrcToDst() const { return maxSrcToDst_; }
    uint8_t getVcpPortCount() const { return vcpPorts_; }
    bool hasVcpPorts() const { return vcpPorts_ > 0; }
    bool outputsAreSources() const { return outputsAreSources_; }
    bool inputsAreSources() const { return inputsAreSources_; }
    bool outputsAreDestinations() const { return outputsAreDestinations_; }
    bool inputsAreDestinations() const { return inputsAreDestinations_; }
    bool hasFullLayout() const;
    bool isFullyBidirectional() const { return bidirectional_ && hasFullLayout(); }

protected:
    // Opens the pending storage for destination ids below idSpace.
    void beginPending(uint32_t idSpace);
    // At most one entry per destination: a connect takes over an entry already queued for the
    // destination, a disconnect never overrides one. New destinations are appended.
    void queuePendingSwitch(PortId source, PortId destination, bool connect);

    LayerType type_;
    const char* name_;
    const char* displayName_;
    bool bidirectional_ = false;
    bool muteAvailable_ = false;
    uint8_t subports_ = 0;
    uint16_t maxDstToSrc_ = 0;
    uint16_t maxSrcToDst_ = 0;
    bool outputsAreSources_ = false;
    bool inputsAreSources_ = false;
    bool outputsAreDestinations_ = false;
    bool inputsAreDestinations_ = false;
    uint8_t vcpPorts_ = 0;

private:
    std::vector<PendingSwitch> pending_;
    // Per destination id, the position + 1 of its pending entry (0: none), so that finding the
    // entry takes constant time; null outside an update. Points into flagStorage_, which is kept
    // (all zero) between updates so that an update allocates nothing.
    uint16_t* pendingFlags_ = nullptr;
    uint32_t pendingIdSpace_ = 0;
    std::unique_ptr<uint16_t[]> flagStorage_;
    uint32_t flagStorageSize_ = 0;
    PhysicalCrosspoint* crosspoint_ = nullptr;
};
