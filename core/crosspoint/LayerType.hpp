#pragma once

#include <cstdint>

// The signal layers; the numbers name the state files and index the manager's tables.
enum LayerType : uint32_t {
    LayerType_video = 0,
    LayerType_fwdAudio = 1,
    LayerType_retAudio = 2,
    LayerType_serial = 3,
    LayerType_ir = 4,
    LayerType_usbKvm = 5,
    LayerType_none = 6, // no layer; has no names
};

inline constexpr uint32_t kLayerTypeCount = 6;

// Upper-case name ("VIDEO") and display name ("Video") of types 0-5; null for any other value.
const char* layerTypeName(LayerType type);
const char* layerTypeDisplayName(LayerType type);
