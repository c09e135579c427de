#pragma once

#include <memory>
#include <vector>

#include "app/firmware/EzrBootloader.hpp"
#include "app/firmware/EzrStm32Bootloader.hpp"
#include "app/firmware/FirmwareUpdateTargets.hpp"
#include "app/firmware/Stm32ImageSourceInterface.hpp"

// The package images of the process-wide image store, for the STM32 download.
class FirmwareStoreImageSource : public Stm32ImageSourceInterface {
public:
    bool getImage(unsigned id, Image& image) override;
};

// The blhost programmer and its lines as the updater's board programmer (owned).
class BlhostBoardProgrammer : public BoardProgrammerInterface {
public:
    explicit BlhostBoardProgrammer(std::unique_ptr<EzrBootloader> loader) : loader_(std::move(loader)) {}
    void enterBootloaderMode() override { loader_->enterBootloaderMode(); }
    void leaveBootloaderMode() override { loader_->leaveBootloaderMode(); }
    void resetIoPorts() override { loader_->resetIoPorts(); }
    bool programPort(bool isOutput, uint32_t port, bool verify, bool writeKey) override
    {
        return loader_->programPort(isOutput, port, verify, writeKey);
    }

private:
    std::unique_ptr<EzrBootloader> loader_;
};

// The STM32 block loader as the updater's STM32 loader (owned).
class Stm32BoardLoader : public Stm32LoaderInterface {
public:
    explicit Stm32BoardLoader(std::unique_ptr<EzrStm32Bootloader> loader) : loader_(std::move(loader))
    {
        loader_->setImageSource(&images_);
    }
    ErrorCode connect(bool isOutput, uint32_t firstPort) override
    {
        return loader_->connect(isOutput, firstPort);
    }
    ErrorCode eraseFlash() override { return loader_->eraseFlash(); }
    ErrorCode downloadImages(const std::vector<unsigned>& imageIds) override
    {
        return loader_->downloadImages(imageIds);
    }

private:
    FirmwareStoreImageSource images_;
    std::unique_ptr<EzrStm32Bootloader> loader_;
};
