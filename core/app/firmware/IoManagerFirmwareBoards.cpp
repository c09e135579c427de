/*
 * Adapts the I/O manager to FirmwareBoardsInterface. Each call looks up the module or port by
 * direction and index through manager_ and forwards to it; a null lookup gives a neutral answer
 * (false or zero) or does nothing. The SII and DP update setters go to the manager itself instead.
 * FirmwareImageStoreLookup answers image questions from the process's FirmwareImageStore instance.
 */
#include "app/firmware/IoManagerFirmwareBoards.hpp"

#include "hardware/FirmwareImageStore.hpp"
#include "io/EzrIoManager.hpp"
#include "io/EzrIoModule.hpp"
#include "io/EzrIoPort.hpp"

// One lookup for every port method; an index without a port gives null, which each caller turns
// into its neutral answer.
EzrIoPort* IoManagerFirmwareBoards::port(bool isOutput, uint32_t index) const
{
    return isOutput ? manager_->getOutputPort(index) : manager_->getInputPort(index);
}

// The board counterpart of port, used the same way by the module methods.
EzrIoModule* IoManagerFirmwareBoards::module(bool isOutput, uint32_t board) const
{
    return isOutput ? manager_->getOutputModule(board) : manager_->getInputModule(board);
}

uint32_t IoManagerFirmwareBoards::getModuleCount(bool isOutput) const
{
    return isOutput ? manager_->getOutputModuleCount() : manager_->getInputModuleCount();
}

bool IoManagerFirmwareBoards::moduleHasUpdatableVideoChip(bool isOutput, uint32_t board) const
{
    EzrIoModule* found = module(isOutput, board);
    return found != nullptr && found->hasUpdatableVideoChip();
}

uint32_t IoManagerFirmwareBoards::getModuleHardwareVersion(bool isOutput, uint32_t board) const
{
    EzrIoModule* found = module(isOutput, board);
    // Zero stands for a missing board; under major * 10 + minor a real version 0.0 would read the
    // same.
    return found != nullptr ? found->getAddonHardwareVersion() : 0;
}

uint32_t IoManagerFirmwareBoards::getModulePortCount(bool isOutput, uint32_t board) const
{
    EzrIoModule* found = module(isOutput, board);
    return found != nullptr ? found->getPortCount() : 0;
}

void IoManagerFirmwareBoards::clearModuleFirmwareUpdateNeeded(bool isOutput, uint32_t board)
{
    // A missing board means nothing is cleared and nothing is reported.
    if (EzrIoModule* found = module(isOutput, board)) {
        found->clearFirmwareUpdateNeeded();
    }
}

bool IoManagerFirmwareBoards::hasPort(bool isOutput, uint32_t index) const
{
    return port(isOutput, index) != nullptr;
}

bool IoManagerFirmwareBoards::portHasUpdatableVideoChip(bool isOutput, uint32_t index) const
{
    EzrIoPort* found = port(isOutput, index);
    return found != nullptr && found->hasUpdatableVideoChip();
}

bool IoManagerFirmwareBoards::portIsDisplayPort(bool isOutput, uint32_t index) const
{
    EzrIoPort* found = port(isOutput, index);
    return found != nullptr && found->isDisplayPort();
}

bool IoManagerFirmwareBoards::isBootConfigReceived(bool isOutput, uint32_t index) const
{
    EzrIoPort* found = port(isOutput, index);
    // A slot without a module has nothing to wait for.
    return found == nullptr || found->isBootConfigReceived();
}

bool IoManagerFirmwareBoards::isFirmwareUpdateNeeded(bool isOutput, uint32_t index) const
{
    EzrIoPort* found = port(isOutput, index);
    // A missing port counts as not needing an update, and the next method counts it as not up to
    // date either.
    return found != nullptr && found->isFirmwareUpdateNeeded();
}

bool IoManagerFirmwareBoards::isFirmwareUpToDate(bool isOutput, uint32_t index) const
{
    EzrIoPort* found = port(isOutput, index);
    return found != nullptr && found->isFirmwareUpToDate();
}

void IoManagerFirmwareBoards::setPortFirmwareUpdateNeeded(bool isOutput, uint32_t index, bool sii, bool dp)
{
    if (EzrIoPort* found = port(isOutput, index)) {
        found->setFirmwareUpdateNeeded(sii, dp);
    }
}

void IoManagerFirmwareBoards::setSiiFirmwareUpdateNeeded(bool isOutput, uint32_t index)
{
    // Goes to the manager with the index as given, so unlike setPortFirmwareUpdateNeeded there is
    // no port lookup here.
    manager_->setSiiFirmwareUpdateNeeded(isOutput, index);
}

void IoManagerFirmwareBoards::setDpFirmwareUpdateNeeded(bool isOutput, uint32_t index)
{
    manager_->setDpFirmwareUpdateNeeded(isOutput, index);
}

void IoManagerFirmwareBoards::setChipCallbacks(bool isOutput, uint32_t index, EzrIoPort::Callback* sii,
                                               EzrIoPort::Callback* dp)
{
    // Both callbacks are set together, nulls included.
    if (EzrIoPort* found = port(isOutput, index)) {
        found->setSiiUpdatedCallback(sii);
        found->setDpConverterUpdatedCallback(dp);
    }
}

bool FirmwareImageStoreLookup::isImageLoadable(unsigned image) const
{
    // An id is loadable exactly when the store returns an image for it.
    return FirmwareImageStore::getInstance().getImage(image) != nullptr;
}

bool FirmwareImageStoreLookup::hasDigest(unsigned image, const PbDigest& digest) const
{
    const FirmwareImage* found = FirmwareImageStore::getInstance().getImage(image);
    // A missing image answers false; otherwise the image compares the digest's raw bytes.
    return found != nullptr && found->hasDigest(digest.data());
}
