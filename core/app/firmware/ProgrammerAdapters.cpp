/*
 * Fills an STM32 image view from the process-wide firmware image store; false when the store has
 * no image for the id.
 */
#include "app/firmware/ProgrammerAdapters.hpp"

#include "hardware/FirmwareImageStore.hpp"

bool FirmwareStoreImageSource::getImage(unsigned id, Image& image)
{
    FirmwareImage* found = FirmwareImageStore::getInstance().getImage(id);
    if (found == nullptr) {
        return false;
    }
    image.data = found->getData();
    image.length = found->getSize();
    image.entry = &found->getEntry();
    return true;
}
