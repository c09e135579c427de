/*
 * Builds the firmware-update chain and runs it from the main loop. Two loaders feed the updater:
 * an STM32 loader on the first SPI bus and a board programmer on the I2C bus. An adapter over the
 * I/O manager lets the updater reach the boards. runFirmwareUpdates starts chip updates while no
 * board update is pending. When one is pending, it first stops the I/O threads and the timer
 * service, runs the update, then restarts both. shutdownFirmware drops the updater before the
 * objects it was given pointers to.
 */
#include <cstdio>

#include "Bus/LinuxSpiBus.hpp"
#include "Gpio/GpioBusPin.hpp"
#include "Log/Log.hpp"
#include "TimerService/TimerService.hpp"
#include "app/Application.hpp"
#include "app/BootConsoleLog.hpp"
#include "app/EzrStandbyNode.hpp"
#include "app/SpiMultiplexerDevice.hpp"
#include "app/firmware/EzrFirmwareUpdater.hpp"
#include "app/firmware/IoManagerFirmwareBoards.hpp"
#include "app/firmware/ProgrammerAdapters.hpp"
#include "hardware/EzrUidNode.hpp"
#include "hardware/FrameDescriptor.hpp"
#include "io/EzrIoManager.hpp"

int Application::initBootloader()
{
    bootConsole::title("Init Bootloader..", false);
    // Both loaders share the boards' reset line (GPIO line 0) and the boot-mode pin.
    stm32Loader_ = std::make_unique<Stm32BoardLoader>(std::make_unique<EzrStm32Bootloader>(
        spi0_.get(), spiMultiplexer_.get(), boardReset_.get(), bootPin_.get()));
    boardProgrammer_ = std::make_unique<BlhostBoardProgrammer>(std::make_unique<EzrBootloader>(
        &i2cBus_, spiMultiplexer_.get(), boardReset_.get(), bootPin_.get(), log()));
    // Without an I/O manager the updater is given no boards adapter (setup.boards is null).
    firmwareBoards_ = ioManager_ ? std::make_unique<IoManagerFirmwareBoards>(ioManager_.get()) : nullptr;
    EzrFirmwareUpdater::Setup setup;
    // Without a UID node the updater gets no identity record.
    setup.identity = uidNode_ ? uidNode_->getUidRecord() : nullptr;
    setup.programmer = boardProgrammer_.get();
    setup.stm32 = stm32Loader_.get();
    setup.boards = firmwareBoards_.get();
    setup.standby = power_.get();
    setup.frame = currentFrameDescriptor();
    setup.imx6 = imx6_;
    setup.log = log();
    // Shared, because the management node keeps its own reference as a child.
    firmwareUpdater_ = std::make_shared<EzrFirmwareUpdater>(setup);
    management_->addChild(firmwareUpdater_);
    // A failed boot-config evaluation ends init with -1, with the updater already attached to
    // management and no "done" printed.
    if (firmwareUpdater_->evaluateBootConfigs() != 0) {
        return -1;
    }
    bootConsole::done();
    return 0;
}

bool Application::isPackageVersionChanged() const
{
    // False when there is no updater.
    return firmwareUpdater_ && firmwareUpdater_->isPackageVersionChanged();
}

void Application::startWaitingChipUpdates()
{
    // With a board update pending, chip updates wait: runFirmwareUpdates starts them right after
    // the board update.
    if (firmwareUpdater_ && !firmwareUpdater_->isBoardUpdatePending()) {
        firmwareUpdater_->startChipUpdates();
    }
}

void Application::runFirmwareUpdates()
{
    if (!firmwareUpdater_) {
        return;
    }
    if (!firmwareUpdater_->isBoardUpdatePending()) {
        // Chip updates are started again only when checkChipUpdateTimeouts reports true.
        if (firmwareUpdater_->checkChipUpdateTimeouts()) {
            firmwareUpdater_->startChipUpdates();
        }
        return;
    }
    // No board traffic and no timer callback while the boards sit in their bootloaders.
    bootConsole::print("\nStopping threads..\n");
    bootConsole::print("\tIoManager\n");
    stopIoBoards();
    bootConsole::print("\tTimerService\n");
    TimerService::getInstance()->stop();
    const bool updated = firmwareUpdater_->runBoardUpdate();
    // Started whatever the board update returned.
    firmwareUpdater_->startChipUpdates();
    std::printf("\n%-30s", "Restarting threads...");
    std::fflush(stdout);
    // A timer service that fails to restart is only logged; the I/O threads are restarted anyway.
    if (TimerService::getInstance()->start() != 0) {
        log()->log(3, "SW", 0, "The timer service did not restart after the board update");
    }
    startIoBoards();
    bootConsole::print("Done!");
    // A failed phase must not read as a success on the console.
    bootConsole::print(updated ? "\nUpdating IO ports successfully finished."
                               : "\nUpdating IO ports failed.");
}

void Application::shutdownFirmware()
{
    // Before the I/O manager: the updater takes its callbacks off the ports.
    if (firmwareUpdater_) {
        // Taken off the tree first so the tree holds no reference. Then the rest goes in the
        // reverse order of initBootloader, each before what it was built on.
        management_->removeChild(firmwareUpdater_);
        firmwareUpdater_.reset();
    }
    firmwareBoards_.reset();
    boardProgrammer_.reset();
    stm32Loader_.reset();
}
