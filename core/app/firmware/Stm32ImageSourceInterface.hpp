#pragma once

#include <cstdint>

struct FirmwareImageEntry;

// The package images the STM32 download writes, by image id (0 microcontroller, 1 and 2 the
// video chips of outputs and inputs, 3 the DisplayPort converter, 4 and 5 the DisplayPort
// ASICs). Implemented over the firmware image store.
class Stm32ImageSourceInterface {
public:
    struct Image {
        const uint8_t* data = nullptr;
        uint32_t length = 0;
        // The image's table entry; the download fills in its start address.
        FirmwareImageEntry* entry = nullptr;
    };

    virtual ~Stm32ImageSourceInterface() = default;
    // False when the id has no loaded image (a file that is missing, empty or unreadable).
    // The image stays valid until the next call.
    virtual bool getImage(unsigned id, Image& image) = 0;
};
