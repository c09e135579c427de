/*
 * Runs the firmware update of a frame's port boards and then watches the chip updates that follow.
 * runBoardUpdate holds the nodes disabled and the programmer in bootloader mode while updateBoards
 * walks the input modules and then the output modules. Kinetis modules are programmed one port at
 * a time; STM32 modules are flashed as one port range through updateStm32PortRange. After a
 * successful range, each port's VPP and DP states become requested, and startChipUpdates flags
 * them on the boards. The callbacks, checkChipUpdateTimeouts and updateStatusAfterChipUpdate then
 * drive those states to up-to-date or error under mutex_ and set the overall status.
 */
#include <cstdio>
#include <string>

#include "Lock/ScopedLock.hpp"
#include "Log/Log.hpp"
#include "MonotonicTimer/Timer.hpp"
#include "app/firmware/EzrFirmwareUpdater.hpp"
#include "hardware/FirmwareImageStore.hpp"
#include "hardware/FrameDescriptor.hpp"
#include "hardware/health/StandbyRequestInterface.hpp"
#include "nodes/PropertyList.hpp"
#include "nodes/PropertyText.hpp"

namespace {

// The flash region an image of that id is written to: it must not run into the next one.
uint32_t regionSize(unsigned id)
{
    switch (id) {
    case 0:
        return 0x100000; // 0x08000000 up to the video chip image
    case 1:
    case 2:
        return 0x40000; // 0x08100000 up to the DisplayPort image
    // Ids 3 and above, including any id outside the package, get the largest region. These sizes
    // are the same as the region table in EzrStm32Bootloader.
    default:
        return 0xBFF10; // 0x08140000 up to the image table
    }
}

} // namespace

std::vector<unsigned> EzrFirmwareUpdater::boardImages(bool isOutput, uint32_t firstPort)
{
    // Every board gets image 0 plus one per-side image: 1 for outputs, 2 for inputs.
    std::vector<unsigned> ids{0, isOutput ? 1u : 2u};
    if (setup_.frame != nullptr &&
        setup_.frame->videoPortKind(static_cast<uint8_t>(firstPort), isOutput) == 2) {
        // Only ports of kind 2 add a third image. For example, an output board whose component is
        // 6 gets {0, 1, 5}, and an input board gets {0, 2, 3}.
        if (!isOutput) {
            ids.push_back(3);
        } else {
            const unsigned component = selectDpAsicComponent(firstPort);
            if (component == 6) {
                ids.push_back(5);
            } else {
                // Any component other than 6 falls back to image 4. Only values other than 5 are
                // logged as unexpected.
                if (component != 5) {
                    log_->log(3, "SW", 0, "Bootloader: Unexpected firmware index %d for port %d", component,
                              firstPort + 1);
                }
                ids.push_back(4);
            }
        }
    }
    return ids;
}

bool EzrFirmwareUpdater::areBoardImagesUsable(bool isOutput, uint32_t first, uint32_t count,
                                              const std::vector<unsigned>& ids)
{
    const char letter = isOutput ? 'O' : 'I';
    for (unsigned id : ids) {
        FirmwareImage* image = FirmwareImageStore::getInstance().getImage(id);
        const char* path = FirmwarePackage::imagePath(id);
        if (image == nullptr) {
            log_->log(3, "SW", 0,
                      "Bootloader: Firmware image %s cannot be loaded; ports %c%d-%c%d not updated", path,
                      letter, first + 1, letter, first + count);
            return false;
        }
        // Checked against regionSize so an oversized image is refused before the bootloader erases
        // anything.
        if (image->getSize() > regionSize(id)) {
            log_->log(
                3, "SW", image->getSize(),
                "Bootloader: Firmware image %s does not fit its flash region; ports %c%d-%c%d not updated",
                path, letter, first + 1, letter, first + count);
            return false;
        }
    }
    return true;
}

bool EzrFirmwareUpdater::updateStm32PortRange(bool isOutput, uint32_t first, uint32_t count, int attempts)
{
    const char letter = isOutput ? 'O' : 'I';
    // `again` adds the "trying again" tail only when attempts remain. The same text goes to the
    // log and to print.
    const auto failure = [&](bool again) {
        const char* tail = again ? ", trying again..." : "";
        log_->log(2, "SW", 0, "Bootloader: Firmware update failed on ports %c%d-%c%d%s", letter, first + 1,
                  letter, first + count, tail);
        char text[128];
        std::snprintf(text, sizeof text, "Bootloader: Firmware update failed on ports %c%d-%c%d%s\n", letter,
                      first + 1, letter, first + count, tail);
        print(text);
    };
    // A package that cannot serve the board leaves its flash alone: refused before any erase.
    const std::vector<unsigned> images = boardImages(isOutput, first);
    if (!areBoardImagesUsable(isOutput, first, count, images)) {
        return false;
    }
    if (setup_.stm32 == nullptr) {
        return false;
    }
    bool connected = false;
    // attempts is shared between connecting and flashing. A failed connect uses one attempt, and a
    // successful one gives back the attempt it took. With 3 attempts, one failed connect leaves 2
    // tries for erase and download.
    while (attempts > 0 && !connected) {
        --attempts;
        if (!setup_.stm32->connect(isOutput, first).failed()) {
            ++attempts;
            connected = true;
        } else {
            failure(attempts > 0);
        }
    }
    if (!connected) {
        return false;
    }
    while (attempts > 0) {
        --attempts;
        // Checked on every try, so a board whose firmware hash already matches is never erased.
        // Without setup_.boards the check is skipped and the board is always flashed.
        if (setup_.boards != nullptr && setup_.boards->isFirmwareUpToDate(isOutput, first)) {
            log_->log(1, "SW", 0, "Bootloader: Firmware update skipped on ports %c%d-%c%d due to hash match",
                      letter, first + 1, letter, first + count);
            return true;
        }
        // Erase runs first and download only after it succeeds. Either failure costs one attempt,
        // and the next try erases again.
        if (!setup_.stm32->eraseFlash().failed() && !setup_.stm32->downloadImages(images).failed()) {
            return true;
        }
        failure(attempts > 0);
    }
    return false;
}

bool EzrFirmwareUpdater::isBoardUpdateNeededInRange(uint32_t first, uint32_t count)
{
    // first and count are absolute indices: inputs from 0, outputs after inputs_. The loop stops
    // at total_, so a range past the end is cut short.
    for (uint32_t index = first; index < first + count && index < total_; ++index) {
        if (getVppState(index) == stateReprogram || getDpState(index) == stateReprogram) {
            return true;
        }
    }
    return false;
}

void EzrFirmwareUpdater::markRangeAfterBoardUpdate(uint32_t first, uint32_t count, bool ok)
{
    // Any port with a state other than stateNone is overwritten, including one that was already up
    // to date. A failed range therefore reports every tracked chip on it as an error.
    const int state = ok ? stateRequested : stateError;
    // All state changes are made between beginUpdate and endUpdate on both lists.
    vppUpToDate_->beginUpdate();
    dpConverterUpToDate_->beginUpdate();
    for (uint32_t index = first; index < first + count && index < total_; ++index) {
        if (getVppState(index) != stateNone) {
            setVppState(index, state);
        }
        if (getDpState(index) != stateNone) {
            setDpState(index, state);
        }
    }
    vppUpToDate_->endUpdate();
    dpConverterUpToDate_->endUpdate();
}

void EzrFirmwareUpdater::updateBoards(bool isOutput, bool& success)
{
    const char letter = isOutput ? 'O' : 'I';
    const char* module = isOutput ? "OUT" : "IN";
    // p counts ports within one side, and offset + p is the absolute index. For example, with 8
    // inputs, output port p = 2 is index 10 and its progress reads "11 / total".
    const uint32_t offset = isOutput ? inputs_ : 0;
    const uint32_t limit = isOutput ? outputs_ : inputs_;
    char text[160];
    uint32_t p = 0;
    // success is only ever cleared here, never set, so the caller must start it at true.
    const uint32_t boards = setup_.boards->getModuleCount(isOutput);
    for (uint32_t b = 0; b < boards; ++b) {
        const uint32_t version = setup_.boards->getModuleHardwareVersion(isOutput, b);
        const uint32_t count = setup_.boards->getModulePortCount(isOutput, b);
        if (!setup_.boards->moduleHasUpdatableVideoChip(isOutput, b)) {
            std::snprintf(text, sizeof text, "Updating module %s%d (V%d Kinetis)...\n", module, b + 1,
                          version);
            print(text);
            // p advances for every port of the module, even skipped ones, so later modules keep
            // the right port numbers.
            for (uint32_t i = 0; i < count; ++i, ++p) {
                // Ports at or beyond limit, and all ports when no new Kinetis firmware is
                // packaged, are skipped without counting as failures.
                if (!isNewFirmware(static_cast<unsigned>(FirmwareComponent::Kinetis)) || p >= limit) {
                    continue;
                }
                std::snprintf(text, sizeof text, "%d / %d", offset + p + 1, total_);
                (void)progress_->setValue(text);
                log_->log(1, "SW", 0, "Bootloader: Updating port %c%d", letter, p + 1);
                std::snprintf(text, sizeof text, "Updating port %c%d...\n", letter, p + 1);
                print(text);
                bool done = false;
                // Two tries at most. Only the first failure logs "trying again"; the second falls
                // through to the final failure log.
                for (int attempt = 0; attempt < 2 && !done; ++attempt) {
                    done = setup_.programmer != nullptr &&
                           setup_.programmer->programPort(isOutput, p, !fullReprogram_, !fullReprogram_);
                    if (!done && attempt == 0) {
                        log_->log(2, "SW", 0,
                                  "Bootloader: Firmware update failed on port %c%d, trying again...", letter,
                                  p + 1);
                    }
                }
                if (done) {
                    std::snprintf(text, sizeof text, "%c%u", letter, p + 1);
                    (void)updatedPorts_->setItem(offset + p, text);
                } else {
                    log_->log(3, "SW", 0, "Bootloader: Firmware update failed on port %c%d", letter, p + 1);
                    success = false;
                    // Recorded separately because a Kinetis failure leaves no chip state in error.
                    // startChipUpdates and updateStatusAfterChipUpdate check this flag to report
                    // failed.
                    kinetisFailed_ = true;
                }
            }
            continue;
        }
        // Cleared before any update is attempted, so it is cleared whether or not the range is
        // flashed.
        setup_.boards->clearModuleFirmwareUpdateNeeded(isOutput, b);
        std::snprintf(text, sizeof text, "Updating module %s%d (V%d STM32)...\n", module, b + 1, version);
        print(text);
        // A module is flashed only when at least one of its ports has a chip in stateReprogram.
        // Otherwise it is passed over silently, apart from the module line.
        if (count > 0 && isBoardUpdateNeededInRange(offset + p, count)) {
            std::snprintf(text, sizeof text, "%d / %d", offset + p + 1, total_);
            (void)progress_->setValue(text);
            log_->log(1, "SW", 0, "Bootloader: Updating ports %c%d-%c%d", letter, p + 1, letter, p + count);
            std::snprintf(text, sizeof text, "Updating ports %c%d-%c%d...\n", letter, p + 1, letter,
                          p + count);
            print(text);
            // updateStm32PortRange takes the side-relative port p, while the state helpers take
            // the absolute index offset + p.
            const bool ok = updateStm32PortRange(isOutput, p, count, 3);
            markRangeAfterBoardUpdate(offset + p, count, ok);
            if (!ok) {
                log_->log(3, "SW", 0, "Bootloader: Firmware update failed on ports %c%d-%c%d", letter, p + 1,
                          letter, p + count);
                success = false;
            } else {
                // Only on success are the ports listed as updated and their chip progress reset to
                // 0.
                for (uint32_t q = p; q < p + count; ++q) {
                    std::snprintf(text, sizeof text, "%c%u", letter, q + 1);
                    (void)updatedPorts_->setItem(offset + q, text);
                    setChipProgress(offset + q, 0);
                }
            }
        }
        p += count;
    }
}

bool EzrFirmwareUpdater::runBoardUpdate()
{
    uint32_t requestsBefore = 0;
    {
        ScopedLock hold(mutex_);
        // Snapshot of the reprogram request counter. It is compared at the end to see whether a
        // new request came in during the phase.
        requestsBefore = reprogramRequests_;
    }
    print("Entering bootloader mode...\n");
    // Nodes stay disabled for the whole phase, whatever the standby request says.
    Qx3Node::nodesDisabled.store(1);
    if (setup_.programmer != nullptr) {
        setup_.programmer->enterBootloaderMode();
    }
    setStatus(updating);
    bool success = true;
    // Reset per phase, so a Kinetis failure from an earlier run does not fail this one.
    kinetisFailed_ = false;
    print("Updating ports...\n");
    if (setup_.boards != nullptr) {
        // Inputs are updated before outputs. Both calls share one success flag, so a failure on
        // either side fails the phase.
        updateBoards(false, success);
        updateBoards(true, success);
    }
    print("Leaving bootloader mode...\n");
    if (setup_.programmer != nullptr) {
        setup_.programmer->leaveBootloaderMode();
    }
    // A wakeUp during the phase has cleared the lock already, a standby set it: the lock
    // follows the request as it stands now, not as it stood when the phase began.
    const bool standby = setup_.standby != nullptr && setup_.standby->isStandbyRequested();
    Qx3Node::nodesDisabled.store(standby ? 1 : 0);
    if (!success) {
        setStatus(failed);
    } else {
        (void)storeUidVersion(0);
        (void)storeUidVersion(1);
        // The status stays "updating" while any chip update is still pending, and becomes finished
        // only when none is.
        setStatus(isVppUpdateNeeded() || isDpUpdateNeeded() ? updating : finished);
    }
    touchAllActivity();
    (void)progress_->setValue("- / -");
    {
        // A forced reprogram asked for while this phase ran still gets its phase.
        ScopedLock hold(mutex_);
        // Marked failed only when no new reprogram request arrived since the snapshot. A request
        // made during the phase leaves the flag clear, so that request still gets its own phase.
        boardPhaseFailed_ = !success && reprogramRequests_ == requestsBefore;
    }
    return success;
}

void EzrFirmwareUpdater::startChipUpdates()
{
    ScopedLock hold(mutex_);
    // No chip is updated against a package description that is missing or incomplete: the
    // reports would record its zero versions.
    const bool request = !ioChipUpdateDisabled_ && !missingFirmwareVersion_ && setup_.boards != nullptr;
    // Ports in stateRequested are flagged on the boards only when request holds. Otherwise the
    // status falls through to failed, missing version or up to date.
    bool requested = false;
    for (uint32_t index = 0; index < total_; ++index) {
        if (getVppState(index) == stateRequested && request) {
            setup_.boards->setSiiFirmwareUpdateNeeded(portIsOutput(index), portNumber(index));
            requested = true;
        }
    }
    for (uint32_t index = 0; index < total_; ++index) {
        if (getDpState(index) == stateRequested && request) {
            setup_.boards->setDpFirmwareUpdateNeeded(portIsOutput(index), portNumber(index));
            requested = true;
        }
    }
    // Status precedence: any request made, then any chip error or Kinetis failure, then a missing
    // firmware version, then up to date.
    if (requested) {
        setStatus(updating);
    } else if (hasChipUpdateError() || kinetisFailed_) {
        setStatus(failed);
    } else if (missingFirmwareVersion_) {
        setStatus(missingFirmwareVersion);
    } else {
        setStatus(upToDate);
    }
}

bool EzrFirmwareUpdater::checkChipUpdateTimeouts()
{
    ScopedLock hold(mutex_);
    if (!isChipUpdateRunning()) {
        return false;
    }
    uint32_t last = 0;
    // Only the most recent activity on any port counts, so one active chip keeps every pending
    // chip from timing out.
    for (uint32_t stamp : activityTimestamps_) {
        last = stamp > last ? stamp : last;
    }
    const uint32_t now = clock_->getSeconds();
    // Widened to 64 bits so that last + 120 cannot wrap near the 32-bit limit. For example, last =
    // 1000 and now = 1120 still waits, while now = 1121 times out.
    if (static_cast<uint64_t>(last) + 120 >= now) {
        return false;
    }
    bool final = false;
    for (uint32_t index = 0; index < total_; ++index) {
        if (getVppState(index) == stateRequested) {
            // With no retries left, each pending chip becomes an error and the call returns true.
            // Otherwise each goes back to stateReprogram.
            if (chipUpdateRetries_ == 0) {
                setVppState(index, stateError);
                log_->log(3, "SW", 0,
                          "Bootloader: Sii chip update timeout in slot %d lastActivity=%u, now=%u", index + 1,
                          last, now);
                final = true;
            } else {
                setVppState(index, stateReprogram);
                log_->log(3, "SW", 0, "Bootloader: Sii chip update retry in slot %d lastActivity=%u, now=%u",
                          index + 1, last, now);
                // Touching the activity time starts a fresh 120 s window for the retry.
                touchActivity(index);
            }
        }
        if (getDpState(index) == stateRequested) {
            if (chipUpdateRetries_ == 0) {
                setDpState(index, stateError);
                log_->log(3, "SW", 0, "Bootloader: Dp chip update timeout in slot %d lastActivity=%u, now=%u",
                          index + 1, last, now);
                final = true;
            } else {
                setDpState(index, stateReprogram);
                log_->log(3, "SW", 0, "Bootloader: Dp chip update retry in slot %d lastActivity=%u, now=%u",
                          index + 1, last, now);
                touchActivity(index);
            }
        }
    }
    // One retry is used per timeout event, not per port. So every chip pending at that moment
    // shares the same count.
    if (chipUpdateRetries_ > 0) {
        --chipUpdateRetries_;
    }
    return final;
}

void EzrFirmwareUpdater::OnIoChipUpdatedCallback::onChipUpdated(bool success)
{
    updater_->onChipUpdated(kind_, index_, success);
}

void EzrFirmwareUpdater::OnIoChipUpdatedCallback::onChipUpdateProgress(uint32_t percent)
{
    updater_->onChipUpdateProgress(kind_, index_, percent);
}

void EzrFirmwareUpdater::onChipUpdated(int kind, uint32_t index, bool success)
{
    ScopedLock hold(mutex_);
    const char* list = kind == 0 ? "vpp" : "dp";
    const int state = kind == 0 ? getVppState(index) : getDpState(index);
    // Only a chip in stateRequested changes state. A late or duplicate report is logged and
    // ignored, but the status is still recomputed.
    if (state == stateRequested) {
        touchActivity(index);
        const int next = success ? stateUpToDate : stateError;
        log_->log(success ? 1 : 3, "SW", 0, "OnIoChipUpdatedCallback: %s index %d is set to '%s'", list,
                  index, portStateText(next));
        if (kind == 0) {
            setVppState(index, next);
        } else {
            setDpState(index, next);
        }
    } else {
        log_->log(3, "SW", 0, "OnIoChipUpdatedCallback: %s index %d is not in state '1'", list, index);
    }
    // Runs with mutex_ held from this call, since updateStatusAfterChipUpdate takes no lock
    // itself.
    updateStatusAfterChipUpdate();
}

void EzrFirmwareUpdater::onChipUpdateProgress(int kind, uint32_t index, uint32_t percent)
{
    // Progress is taken only for kind 1, the list labelled "dp". VPP progress neither touches
    // activity nor sets progress.
    if (kind != 1) {
        return;
    }
    ScopedLock hold(mutex_);
    touchActivity(index);
    setChipProgress(index, percent);
}

void EzrFirmwareUpdater::updateStatusAfterChipUpdate()
{
    const auto settled = [this](bool dp) {
        for (uint32_t index = 0; index < total_; ++index) {
            const int state = dp ? getDpState(index) : getVppState(index);
            // A list is settled when every port is up to date, in error or not tracked. Any port
            // still pending keeps it unsettled.
            if (state != stateUpToDate && state != stateNone && state != stateError) {
                return false;
            }
        }
        return true;
    };
    const auto hasError = [this](bool dp, bool outputs) {
        // outputs selects indices inputs_ up to total_. Otherwise indices 0 up to inputs_ are
        // used.
        for (uint32_t index = outputs ? inputs_ : 0; index < (outputs ? total_ : inputs_); ++index) {
            if ((dp ? getDpState(index) : getVppState(index)) == stateError) {
                return true;
            }
        }
        return false;
    };
    const bool vppSettled = settled(false);
    const bool dpSettled = settled(true);
    // Each side's versions are stored once its list is settled and that side has no error. This
    // happens even if the other side failed.
    if (vppSettled) {
        if (!hasError(false, false)) {
            (void)storeUidVersion(2);
        }
        if (!hasError(false, true)) {
            (void)storeUidVersion(3);
        }
    }
    if (dpSettled) {
        if (!hasError(true, false)) {
            (void)storeUidVersion(4);
        }
        if (!hasError(true, true)) {
            (void)storeUidVersion(5);
            (void)storeUidVersion(6);
        }
    }
    // Reports keep "UPDATING" until every item is final.
    if (!vppSettled || !dpSettled) {
        return;
    }
    // Once both lists are settled, a single chip error or a Kinetis failure makes the whole update
    // fail.
    setStatus(areAllChipsUpToDate() && !kinetisFailed_ ? finished : failed);
}
