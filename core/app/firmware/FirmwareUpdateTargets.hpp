#pragma once

#include <cstdint>
#include <vector>

#include "ErrorCode/ErrorCode.hpp"
#include "io/EzrIoPort.hpp"

// The I/O boards and ports as the firmware updater sees them; ports are 0-based within their
// direction, four per board. The I/O manager's adapter is IoManagerFirmwareBoards.
class FirmwareBoardsInterface {
public:
    virtual ~FirmwareBoardsInterface() = default;

    virtual uint32_t getModuleCount(bool isOutput) const = 0;
    virtual bool moduleHasUpdatableVideoChip(bool isOutput, uint32_t board) const = 0;
    // major * 10 + minor of the board's hardware version.
    virtual uint32_t getModuleHardwareVersion(bool isOutput, uint32_t board) const = 0;
    virtual uint32_t getModulePortCount(bool isOutput, uint32_t board) const = 0;
    virtual void clearModuleFirmwareUpdateNeeded(bool isOutput, uint32_t board) = 0;

    // False for a port the frame has but no board module created.
    virtual bool hasPort(bool isOutput, uint32_t port) const = 0;
    virtual bool portHasUpdatableVideoChip(bool isOutput, uint32_t port) const = 0;
    virtual bool portIsDisplayPort(bool isOutput, uint32_t port) const = 0;
    virtual bool isBootConfigReceived(bool isOutput, uint32_t port) const = 0;
    virtual bool isFirmwareUpdateNeeded(bool isOutput, uint32_t port) const = 0;
    virtual bool isFirmwareUpToDate(bool isOutput, uint32_t port) const = 0;
    virtual void setPortFirmwareUpdateNeeded(bool isOutput, uint32_t port, bool sii, bool dp) = 0;
    virtual void setSiiFirmwareUpdateNeeded(bool isOutput, uint32_t port) = 0;
    virtual void setDpFirmwareUpdateNeeded(bool isOutput, uint32_t port) = 0;
    virtual void setChipCallbacks(bool isOutput, uint32_t port, EzrIoPort::Callback* sii,
                                  EzrIoPort::Callback* dp) = 0;
};

// The Kinetis side and the boards' shared reset and boot-mode lines (the blhost programmer).
class BoardProgrammerInterface {
public:
    virtual ~BoardProgrammerInterface() = default;
    virtual void enterBootloaderMode() = 0;
    virtual void leaveBootloaderMode() = 0;
    virtual void resetIoPorts() = 0;
    virtual bool programPort(bool isOutput, uint32_t port, bool verify, bool writeKey) = 0;
};

// The STM32 boards' block-wise download through their system bootloader.
class Stm32LoaderInterface {
public:
    virtual ~Stm32LoaderInterface() = default;
    virtual ErrorCode connect(bool isOutput, uint32_t firstPort) = 0;
    virtual ErrorCode eraseFlash() = 0;
    virtual ErrorCode downloadImages(const std::vector<unsigned>& imageIds) = 0;
};
