// The system part of the boot and of the main loop: the SD card and the settings saved before
// an update, the database that cannot be opened, the POWER and DATETIME nodes, standby
// switching, the requests of /SYS and the factory defaults.
#include <cstdio>

#include "ExternalProcess/ExternalProcess.hpp"
#include "Gpio/GpioBusPin.hpp"
#include "Log/Log.hpp"
#include "app/Application.hpp"
#include "app/BootClock.hpp"
#include "app/BootConsoleLog.hpp"
#include "app/DatabaseSetAside.hpp"
#include "app/DateTimeNode.hpp"
#include "app/EzrNvram.hpp"
#include "app/EzrStandbyNode.hpp"
#include "app/SystemFiles.hpp"
#include "crosspoint/adapters/EzrCrosspoint.hpp"
#include "hardware/health/EzrHsmbFanControl.hpp"
#include "hardware/health/EzrLcdNode.hpp"
#include "hardware/health/EzrLiveLedService.hpp"

using bootConsole::done;
using bootConsole::print;
using bootConsole::title;

namespace {

// Six polls with a 5000 ms sleep after each miss: up to 30 s when no card shows up.
constexpr int sdCardPolls = 6;
constexpr uint32_t sdCardPollMs = 5000;

} // namespace

bool Application::isSdCardMounted()
{
    // True when anything is mounted at /mnt or below it, according to /proc/mounts.
    return isMountedAtOrBelow("/proc/mounts", "/mnt");
}

int Application::waitForSdCard()
{
    log()->log(1, "SW", 0, "Waiting for SD card.");
    bool mounted = false;
    for (int poll = 0; poll < sdCardPolls && !mounted; ++poll) {
        mounted = isSdCardMounted();
        if (!mounted) {
            BootClock::get().sleepMs(sdCardPollMs);
        }
    }
    if (mounted) {
        log()->log(1, "SW", 0, "SD card ready.");
    } else {
        log()->log(
            3, "SW", 0,
            "SD card didn't come up. This may cause problem during config restoration and I/0 FW upgrade.");
    }
    // Always 0: a missing card is logged and boot continues.
    return 0;
}

int Application::restoreSettings()
{
    const uint32_t word = EzrNvram::read();
    // Widened to 64 bits so that a failed read (-1) stays distinct from every 32-bit state word.
    const int64_t state = word == EzrNvram::readFailed ? -1 : static_cast<int64_t>(word);
    // Cast back to 32 bits for the log, so a failed read shows as 4294967295.
    log()->log(1, "SW", static_cast<uint32_t>(state), "Nvram state is #.");
    switch (restoreSavedSettings(state)) {
    case RestoreResult::restored:
        log()->log(1, "SW", 0, "Previous setting restored.");
        break;
    case RestoreResult::missingBackup:
        log()->log(3, "SW", 0, "Could not restore settings due to missing backup file(s).");
        break;
    case RestoreResult::copyFailed:
        log()->log(3, "SW", 0, "Could not restore settings: copying a backup file failed.");
        break;
    // Nothing to restore and nothing logged.
    case RestoreResult::notAsked:
        break;
    }
    return 0;
}

int Application::failDatabaseOpen()
{
    print("Failed to open database!");
    log()->log(4, "SW", 0, "BOOT: Failed to open database");
    log()->log(4, "SW", 0, "BOOT: Backing up settings to /mnt/dbfault");
    log()->log(4, "SW", 0, "BOOT: Doing factory reset");
    // The database is closed before its files are moved.
    database_.reset();
    // Deleted only after a good copy; otherwise renamed beside themselves, so nothing is lost.
    if (setAsideDatabaseFiles("/root/zr2.db", "/mnt/dbfault") != 0 ||
        setAsideDatabaseFiles("/root/ramfs/xp.0.dat", "/mnt/dbfault") != 0) {
        log()->log(3, "SW", 0, "BOOT: Could not set the settings files aside");
    }
    // Always -1, so the caller stops the boot.
    return -1;
}

int Application::initStandby()
{
    title("Init Standby..", false);
    // The PSU state pins are null unless the frame has PSU state lines (initGpioExpander); the
    // node is then given nulls.
    power_ = std::make_shared<EzrStandbyNode>(psuStatePins_[0].get(), psuStatePins_[1].get());
    management_->addChild(power_);
    if (liveLed_) {
        liveLed_->setStandbyNode(power_.get());
    }
    done();
    return 0;
}

int Application::initDateTime()
{
    title("Init DateTime Node..");
    dateTime_ = std::make_shared<DateTimeNode>(nullptr);
    management_->addChild(dateTime_);
    done();
    return 0;
}

void Application::shutdownDateTime()
{
    if (dateTime_) {
        management_->removeChild(dateTime_);
        dateTime_.reset();
    }
}

// Acts only on a change against the caller's lastStandby. It switches crosspoint, boards, fans and
// LCD, in that order, and reports the operation (1 standby, 0 normal) last.
void Application::switchStandby(bool& lastStandby)
{
    if (!power_) {
        return;
    }
    const bool standby = power_->isStandbyRequested();
    if (standby == lastStandby) {
        return;
    }
    lastStandby = standby;
    print(standby ? "\nSTANDBY" : "\nNORMAL");
    if (crosspointChips_) {
        if (standby) {
            crosspointChips_->enterStandby();
        } else {
            crosspointChips_->exitStandby();
        }
    }
    setBoardsStandby(standby);
    if (fanControl_) {
        if (standby) {
            fanControl_->enterStandby();
        } else {
            fanControl_->leaveStandby();
        }
    }
    if (lcdNode_) {
        if (standby) {
            lcdNode_->switchBacklightOff();
        } else {
            lcdNode_->restoreBacklight();
        }
    }
    printThreads();
    power_->setOperation(standby ? 1 : 0);
}

bool Application::isSystemResetRequested()
{
    if (!sys_) {
        return false;
    }
    // The factory reset wins when both are pending.
    if (sys_->isFactoryResetRequested()) {
        // Kept for shutdownNetwork, which then restores the default user password.
        factoryResetRequested_ = true;
        log()->log(1, "USER", 0, "Requested global factory reset");
        return true;
    }
    if (sys_->isSoftResetRequested()) {
        log()->log(1, "USER", 0, "Requested CORE reset");
        return true;
    }
    return false;
}

void Application::applyFactoryDefaults()
{
    print("Applying factory defaults...\n");
    // A file that could not be deleted is logged; the timer unit is still disabled.
    if (deleteSettingsFiles() != 0) {
        log()->log(3, "SW", 0, "Factory defaults: a settings file could not be deleted");
    }
    // Writable arrays, because the argument vector is char* const[], ending in nullptr.
    char program[] = "systemctl";
    char disable[] = "disable";
    char now[] = "--now";
    char unit[] = "qxr-timed-reboot.timer";
    char* const arguments[] = {program, disable, now, unit, nullptr};
    ExternalProcess process(log());
    // The log entry is written only for a non-zero exit code. Nothing is logged when the process
    // cannot be started or waited for.
    if (process.start("/usr/bin/systemctl", arguments) == 0 && process.wait() == 0 &&
        process.getExitCode() != 0) {
        log()->log(3, "SW", static_cast<uint32_t>(process.getExitCode()),
                   "Factory defaults: the timed reboot could not be disabled");
    }
}

void Application::shutdownSystemNodes()
{
    // The live LED reads the POWER node from the timer thread; the threads are stopped, but the
    // pointer goes before the node all the same.
    if (liveLed_) {
        // Cleared before the POWER node is released, so the LED is never left holding a pointer to
        // a freed node.
        liveLed_->setStandbyNode(nullptr);
    }
    if (power_) {
        management_->removeChild(power_);
        power_.reset();
    }
}
