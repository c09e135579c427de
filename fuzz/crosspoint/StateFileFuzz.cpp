// The state file is read back at every start, whatever a power cut or a copy from elsewhere left
// in it. Input: layer type, input count, output count, then the file. Loading never crashes,
// connects only what the layer can carry, and a loaded state saved again loads the same.
#include <stdlib.h>
#include <sys/stat.h>

#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "System/RootPath.hpp"
#include "crosspoint/Layer.hpp"
#include "crosspoint/PhysicalCrosspoint.hpp"
#include "crosspoint/PhysicalCrosspointManager.hpp"

namespace {

// A throw-away root for the daemon's paths, one per process, removed when it ends.
char fuzzRoot[] = "/tmp/zr2s-fuzz-xp-XXXXXX";

void removeFuzzRoot()
{
    std::error_code ignored;
    std::filesystem::remove_all(fuzzRoot, ignored);
}

void useFuzzRoot()
{
    static const bool made = [] {
        if (mkdtemp(fuzzRoot) == nullptr) {
            return false;
        }
        std::atexit(removeFuzzRoot);
        setenv("ZR2S_ROOT", fuzzRoot, 1);
        return ::mkdir(resolvePath("/root").c_str(), 0755) == 0 &&
               ::mkdir(resolvePath("/root/ramfs").c_str(), 0755) == 0;
    }();
    assert(made);
}

bool isSourceDirection(const Layer& layer, PortDirection direction)
{
    switch (direction) {
    case PortDirection::Output:
        return layer.outputsAreSources();
    case PortDirection::Input:
        return layer.inputsAreSources();
    case PortDirection::Vcp:
        return layer.hasVcpPorts();
    }
    return false;
}

// Every connection and flag of the crosspoint, checking what the layer allows on the way.
std::string snapshot(const PhysicalCrosspoint& crosspoint)
{
    const Layer& layer = *crosspoint.getLayer();
    std::string text;
    for (uint32_t id = 0; id < kPortIdSpace; ++id) {
        const PhysicalPort* port = crosspoint.getPortById(static_cast<PortId>(id));
        if (port == nullptr) {
            continue;
        }
        text += port->getName();
        for (const PortRole role : {PortRole::Destination, PortRole::Source}) {
            text += port->isMuted(role) ? 'm' : '-';
            text += port->isLocked(role) ? 'l' : '-';
        }
        const PhysicalCrosspoint::PortList sources = crosspoint.getSourcesOf(port);
        assert(sources.size() <= layer.getMaxSrcToDst());
        for (const PhysicalPort* source : sources) {
            assert(source->getCrosspoint() == &crosspoint);
            assert(isSourceDirection(layer, source->getDirection()));
            text += '<';
            text += source->getName();
        }
        text += ' ';
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3) {
        return 0;
    }
    useFuzzRoot();
    const auto type = static_cast<LayerType>(data[0] % kLayerTypeCount);
    const auto inputs = static_cast<uint16_t>(data[1] % (kMaxPortNumber + 1));
    const auto outputs = static_cast<uint16_t>(data[2] % (kMaxPortNumber + 1));

    PhysicalCrosspointManager first;
    first.setPortCounts(inputs, outputs);
    first.createLayer(type);
    PhysicalCrosspoint* crosspoint = first.getPhysicalCrosspoint(type);
    const std::string path = crosspoint->getStateFilePath();
    {
        std::ofstream file(resolvePath(path.c_str()), std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data + 3), static_cast<std::streamsize>(size - 3));
        assert(file.good());
    }
    if (!crosspoint->loadStartupState(PhysicalCrosspoint::StartupStateFile)) {
        assert(crosspoint->getConnectionCount() == 0);
        return 0;
    }
    const std::string loaded = snapshot(*crosspoint);

    // An empty update marks the state changed, so that it is written again.
    crosspoint->beginUpdate();
    crosspoint->endUpdate();
    crosspoint->saveState();
    assert(!crosspoint->isDirty());

    PhysicalCrosspointManager second;
    second.setPortCounts(inputs, outputs);
    second.createLayer(type);
    PhysicalCrosspoint* again = second.getPhysicalCrosspoint(type);
    const bool reloaded = again->loadStartupState(PhysicalCrosspoint::StartupStateFile);
    assert(reloaded);
    assert(snapshot(*again) == loaded);
    return 0;
}
