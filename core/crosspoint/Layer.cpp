/*
 * Maps layer types to their names, finds a type by the name of a layer that exists, and keeps the
 * pending switch list of one update, whose flag array lets each destination hold at most one
 * entry. A subclass's initPending opens the list with beginPending and its queueSwitch fills it
 * through queuePendingSwitch. The crosspoint ends the update with clearPendingSwitches, which
 * zeroes only the flags it set, so the same storage serves the next update. propagatePortConfig
 * works outside that cycle: under the crosspoint's mutex it hands a source's configuration to the
 * destinations it feeds.
 */
#include "crosspoint/Layer.hpp"

#include <cstring>

#include "crosspoint/PhysicalCrosspoint.hpp"
#include "crosspoint/PhysicalCrosspointManager.hpp"
#include "crosspoint/PortConfigInterface.hpp"
#include "crosspoint/ScopedCrosspointLock.hpp"

namespace {

// 16-byte text fields, indexed by type.
constexpr char kNames[kLayerTypeCount][16] = {"VIDEO", "FWDAUDIO", "RETAUDIO", "SERIAL", "IR", "USBKVM"};
constexpr char kDisplayNames[kLayerTypeCount][16] = {"Video",  "FwdAudio", "RetAudio",
                                                     "Serial", "Ir",       "UsbKvm"};

} // namespace

const char* layerTypeName(LayerType type)
{
    // Any value from kLayerTypeCount up, LayerType_none included, has no name; the arrays hold
    // kLayerTypeCount rows, so the test keeps the index in range.
    return type < kLayerTypeCount ? kNames[type] : nullptr;
}

const char* layerTypeDisplayName(LayerType type)
{
    return type < kLayerTypeCount ? kDisplayNames[type] : nullptr;
}

Layer::Layer(LayerType type)
    : type_(type), name_(layerTypeName(type)), displayName_(layerTypeDisplayName(type))
{
}

Layer::~Layer() = default;

bool Layer::hasFullLayout() const
{
    return outputsAreSources_ && inputsAreSources_ && outputsAreDestinations_ && inputsAreDestinations_;
}

LayerType Layer::typeFromName(const char* text)
{
    if (text == nullptr) {
        return LayerType_none;
    }
    // Only layers the manager holds are searched, so the name of a type without a layer gives
    // LayerType_none; strcmp makes "video" no match for "VIDEO".
    PhysicalCrosspointManager& manager = PhysicalCrosspointManager::instance();
    for (uint32_t i = 0; i < kLayerTypeCount; ++i) {
        const LayerType type = static_cast<LayerType>(i);
        const Layer* layer = manager.getLayer(type);
        if (layer != nullptr && std::strcmp(layer->getName(), text) == 0) {
            return type;
        }
    }
    return LayerType_none;
}

void Layer::beginPending(uint32_t idSpace)
{
    if (pendingFlags_ != nullptr) {
        // An update that was not closed: start from a clean state all the same.
        clearPendingSwitches();
    }
    // The array only grows: make_unique of an array value-initialises it, so new storage starts
    // all zero, and a smaller idSpace reuses the larger array.
    if (flagStorageSize_ < idSpace) {
        flagStorage_ = std::make_unique<uint16_t[]>(idSpace);
        flagStorageSize_ = idSpace;
    }
    pending_.clear();
    pendingFlags_ = flagStorage_.get();
    pendingIdSpace_ = idSpace;
}

void Layer::queuePendingSwitch(PortId source, PortId destination, bool connect)
{
    const bool tracked = pendingFlags_ != nullptr && destination < pendingIdSpace_;
    if (tracked && pendingFlags_[destination] != 0) {
        // Flags hold position + 1: the third entry queued stores 3 and is found at pending_[2].
        PendingSwitch& entry = pending_[pendingFlags_[destination] - 1];
        if (connect) {
            entry.source = source;
            entry.connect = true;
        }
        return;
    }
    pending_.push_back({source, destination, connect});
    // Every destination id is below 8192, so the position fits.
    if (tracked) {
        pendingFlags_[destination] = static_cast<uint16_t>(pending_.size());
    }
}

void Layer::clearPendingSwitches()
{
    if (pendingFlags_ != nullptr) {
        // Only destinations below the id space ever set a flag, so only those are reset;
        // afterwards every flag is zero again for the next beginPending.
        for (const PendingSwitch& entry : pending_) {
            if (entry.destination < pendingIdSpace_) {
                pendingFlags_[entry.destination] = 0;
            }
        }
    }
    pending_.clear();
    pendingFlags_ = nullptr;
    pendingIdSpace_ = 0;
}

void Layer::propagatePortConfig(PortDirection direction, uint16_t number)
{
    PortConfigInterface* preparation = getSwitchPreparation();
    if (preparation == nullptr || crosspoint_ == nullptr) {
        return;
    }
    // Updates run on the protocol threads and change the connections read below.
    ScopedCrosspointLock hold(crosspoint_->getMutex());
    const PhysicalPort* port = crosspoint_->getPort(direction, number, 0);
    if (port == nullptr) {
        return;
    }
    for (const PhysicalPort* destination : crosspoint_->getDestinationsOf(port)) {
        preparation->setPortConfig(destination->getDirection(), destination->getNumber(),
                                   &preparation->getPortConfig(port->getDirection(), port->getNumber()));
    }
}
