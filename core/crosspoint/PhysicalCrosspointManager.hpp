#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "Lock/Lock.hpp"
#include "crosspoint/HDCPManagerInterface.hpp"
#include "crosspoint/LayerType.hpp"

class CpuRedundancyHandlerInterface;
class Layer;
class Log;
class PhysicalCrosspoint;

// The registry of the six signal layers: creates and deletes each layer's crosspoint (which owns
// its Layer), keeps the frame's port counts and the collaborators the layers are built with.
// The entries change only during the boot, before other threads run; lookups take no lock.
class PhysicalCrosspointManager {
public:
    // Serialises every room-level crosspoint command against the others and against
    // reconfiguration. Taken before any crosspoint's own mutex.
    static RecursiveMutex crosspointLock;

    // The process-wide manager, created on first use and never deleted.
    static PhysicalCrosspointManager& instance();

    PhysicalCrosspointManager() = default;
    // Deletes the layers that exist.
    virtual ~PhysicalCrosspointManager();
    PhysicalCrosspointManager(const PhysicalCrosspointManager&) = delete;
    PhysicalCrosspointManager& operator=(const PhysicalCrosspointManager&) = delete;

    // Plain stores, made before the layers are created: the layers keep what they were built
    // with.
    virtual void setPortCounts(uint16_t inputs, uint16_t outputs);
    // Owned; replacing it deletes the previous one.
    virtual void setHdcpManager(std::unique_ptr<HDCPManagerInterface> manager);
    // Not owned.
    virtual void setCpuRedundancyHandler(CpuRedundancyHandlerInterface* handler);
    // Not owned; the log of the crosspoint engine and the room tree. Lines are dropped while
    // none is set.
    void setLogger(Log* logger) { logger_ = logger; }
    Log* getLogger() const { return logger_; }

    // All six, in type order.
    virtual void createAllLayers();
    // Overwrites the entry: create a layer only while getLayer answers null.
    virtual void createLayer(LayerType type);
    virtual void destroyLayer(LayerType type);

    PhysicalCrosspoint* getPhysicalCrosspoint(LayerType type) const;
    PhysicalCrosspoint* getPhysicalCrosspoint(const Layer* layer) const;
    Layer* getLayer(LayerType type) const;

    uint16_t getInputCount() const { return inputCount_; }
    uint16_t getOutputCount() const { return outputCount_; }

    static bool isLayerEnabled(LayerType type);
    static void setLayerEnabled(LayerType type, bool on);

private:
    std::array<std::unique_ptr<PhysicalCrosspoint>, kLayerTypeCount> crosspoints_;
    uint16_t inputCount_ = 0;
    uint16_t outputCount_ = 0;
    std::unique_ptr<HDCPManagerInterface> hdcpManager_;
    CpuRedundancyHandlerInterface* cpuRedundancyHandler_ = nullptr;
    Log* logger_ = nullptr;

    static std::array<bool, kLayerTypeCount> layerEnabled_;
};
