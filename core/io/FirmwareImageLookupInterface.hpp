#pragma once

#include "EzrPbCommon/Controller/Linux/PbBootConfig.hpp"

// The firmware package's images by number (0 microcontroller, 1 video chip of an output,
// 2 of an input, 3 DisplayPort converter, 4 older and 5 newer DisplayPort ASIC), as the
// boards' digest checks need them. Implemented by the firmware update side.
class FirmwareImageLookupInterface {
public:
    virtual ~FirmwareImageLookupInterface() = default;
    // False when the image cannot be loaded: it then takes no part in a comparison.
    virtual bool isImageLoadable(unsigned image) const = 0;
    // True when the loaded image's SHA-1 digest equals digest.
    virtual bool hasDigest(unsigned image, const PbDigest& digest) const = 0;
};
