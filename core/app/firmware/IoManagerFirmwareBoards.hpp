/*
 * Adapts an EzrIoManager to the firmware updater's board interface, answering questions about
 * modules by board index and about ports by port index, and setting their update-needed flags and
 * chip callbacks. Every call takes isOutput to choose the output or the input side, so the same
 * index can name two different boards or ports. FirmwareImageStoreLookup answers, for the ports'
 * digest checks, whether a package image can be loaded and whether it matches a digest.
 */
#pragma once

#include "app/firmware/FirmwareUpdateTargets.hpp"
#include "io/FirmwareImageLookupInterface.hpp"

class EzrIoManager;
class EzrIoModule;

// The I/O manager's boards and ports for the firmware updater.
class IoManagerFirmwareBoards : public FirmwareBoardsInterface {
public:
    // Keeps the manager pointer as given; the implicit destructor does not delete it, so the
    // manager must outlive this object.
    explicit IoManagerFirmwareBoards(EzrIoManager* manager) : manager_(manager) {}

    uint32_t getModuleCount(bool isOutput) const override;
    bool moduleHasUpdatableVideoChip(bool isOutput, uint32_t board) const override;
    uint32_t getModuleHardwareVersion(bool isOutput, uint32_t board) const override;
    uint32_t getModulePortCount(bool isOutput, uint32_t board) const override;
    void clearModuleFirmwareUpdateNeeded(bool isOutput, uint32_t board) override;
    bool hasPort(bool isOutput, uint32_t port) const override;
    bool portHasUpdatableVideoChip(bool isOutput, uint32_t port) const override;
    bool portIsDisplayPort(bool isOutput, uint32_t port) const override;
    bool isBootConfigReceived(bool isOutput, uint32_t port) const override;
    bool isFirmwareUpdateNeeded(bool isOutput, uint32_t port) const override;
    bool isFirmwareUpToDate(bool isOutput, uint32_t port) const override;
    void setPortFirmwareUpdateNeeded(bool isOutput, uint32_t port, bool sii, bool dp) override;
    void setSiiFirmwareUpdateNeeded(bool isOutput, uint32_t port) override;
    void setDpFirmwareUpdateNeeded(bool isOutput, uint32_t port) override;
    void setChipCallbacks(bool isOutput, uint32_t port, EzrIoPort::Callback* sii,
                          EzrIoPort::Callback* dp) override;

private:
    // Private lookups that turn a side and an index into the manager's port or module object.
    EzrIoPort* port(bool isOutput, uint32_t index) const;
    EzrIoModule* module(bool isOutput, uint32_t board) const;

    EzrIoManager* manager_;
};

// The package images of the process-wide image store, as the ports' digest checks see them.
class FirmwareImageStoreLookup : public FirmwareImageLookupInterface {
public:
    bool isImageLoadable(unsigned image) const override;
    bool hasDigest(unsigned image, const PbDigest& digest) const override;
};
