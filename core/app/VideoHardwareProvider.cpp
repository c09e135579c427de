#include "app/VideoHardwareProvider.hpp"

#include <atomic>

#include "crosspoint/CrosspointHardwareInterface.hpp"

namespace {

// One process-wide factory function in an atomic: setVideoHardwareProvider replaces it (null
// removes it), and makeVideoHardware loads it once per call and calls it if set.
std::atomic<VideoHardwareProvider> installedProvider{nullptr};

} // namespace

void setVideoHardwareProvider(VideoHardwareProvider provider)
{
    installedProvider.store(provider);
}

std::unique_ptr<CrosspointHardwareInterface> makeVideoHardware(uint32_t inputs, uint32_t outputs)
{
    const VideoHardwareProvider provider = installedProvider.load();
    return provider != nullptr ? provider(inputs, outputs) : nullptr;
}
