/*
 * Decides, once per start, which I/O ports need their board microcontroller or video chip
 * reprogrammed. evaluateBootConfigs reads the card hardware versions and the identity record's
 * stored firmware versions, loads the package description and waits for each board's BootConfig.
 * It then rebuilds the VppUpToDate and DpConverterUpToDate lists port by port through
 * evaluatePort. From those lists and the Kinetis version it decides which identity slots to zero,
 * fills the new-version list and sets Status. The other helpers scan the per-port state lists or
 * write one identity slot each.
 */
#include <unistd.h>

#include <cstring>

#include "Lock/ScopedLock.hpp"
#include "Log/Log.hpp"
#include "MonotonicTimer/Timer.hpp"
#include "System/RootPath.hpp"
#include "app/BootClock.hpp"
#include "app/firmware/EzrFirmwareUpdater.hpp"
#include "hardware/FrameDescriptor.hpp"
#include "hardware/UidRecord.hpp"
#include "nodes/PropertyBool.hpp"
#include "nodes/PropertyList.hpp"

namespace {

// Indexed by component number. The reset message uses componentNames and the store message uses
// storedNames; components 5 and 6 share one name in both tables.
const char* const componentNames[firmwareComponentCount] = {"Kinetis", "stm32",    "InputSii", "OutputSii",
                                                            "InputDp", "OutputDp", "OutputDp"};
const char* const storedNames[firmwareComponentCount] = {"Kinetis", "Stm32",    "InputSii", "OutputSii",
                                                         "InputDp", "OutputDp", "OutputDp"};

} // namespace

void EzrFirmwareUpdater::loadFwVersionsFromUid()
{
    // Fills both the cached UID versions and the old-version list, item for item in component
    // order. With no identity record every version stays default-constructed.
    for (unsigned component = 0; component < firmwareComponentCount; ++component) {
        const uint8_t slot = firmwareComponentSlot(component);
        FirmwareVersion version;
        if (setup_.identity != nullptr) {
            (void)setup_.identity->getAdditionalFirmwareVersion(version.bytes, slot);
        }
        uidVersions_[component] = version;
        char text[UidRecord::firmwareVersionTextSize];
        UidRecord::formatFirmwareVersion(text, sizeof text, version.bytes);
        (void)oldFirmwareVersion_->setItem(component, text);
        log_->log(1, "SW", 0, "loadFwVersionsFromUid(): uid[%d]=%s", slot, text);
    }
    FirmwareVersion core;
    if (setup_.identity != nullptr) {
        (void)setup_.identity->getAdditionalFirmwareVersion(core.bytes, FirmwareSlot::core);
    }
    // Major and minor fold into one number, so 1.5 gives 15 and counts as incompatible while 1.6
    // gives 16 does not; evaluatePort then treats every port as freshly evaluated.
    coreVersionIncompatible_ = 10u * core.major() + core.minor() <= 15u;
}

bool EzrFirmwareUpdater::isNewFirmware(unsigned component) const
{
    return !packageVersions_[component].sameRelease(uidVersions_[component]);
}

bool EzrFirmwareUpdater::isUidVersionZero(unsigned component) const
{
    return uidVersions_[component].isZero();
}

unsigned EzrFirmwareUpdater::selectDpAsicComponent(uint32_t outputPort)
{
    // Four output ports share a board, so output port 9 reads the word of board 2; the word's
    // bytes are passed low byte first.
    const uint32_t board = outputPort / 4;
    uint8_t major = 1;
    uint8_t minor = 0;
    if (board < outputCardVersions_.size()) {
        const uint32_t word = outputCardVersions_[board];
        const uint8_t bytes[4] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                                  static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24)};
        major = UidRecord::hwVersionMajor(bytes);
        minor = UidRecord::hwVersionMinor(bytes);
    } else {
        log_->log(3, "SW", 0,
                  "Bootloader: Unable to get board HW version for output port O%d. Index %d is out of range "
                  "(size=%d). Assuming old Telvara FW.",
                  outputPort + 1, board, static_cast<int>(outputCardVersions_.size()));
    }
    // Only hardware 1.3 and later of major 1 select component 6; 1.2, 2.0 and the default 1.0
    // select component 5.
    const unsigned component = major == 1 && minor > 2 ? 6 : 5;
    log_->log(1, "SW", 0, "DP-OB Telvara FW: %s (V%d%d) on O%d", component == 6 ? "new" : "old", major, minor,
              outputPort + 1);
    return component;
}

bool EzrFirmwareUpdater::waitForBootConfigs()
{
    if (setup_.boards == nullptr) {
        return true;
    }
    // 300 passes with a 100 ms sleep between them bound the wait at roughly 30 seconds; no sleep
    // follows the last pass.
    constexpr int passes = 300;
    for (int pass = 1; pass <= passes; ++pass) {
        bool complete = true;
        for (int direction = 0; direction < 2; ++direction) {
            const bool isOutput = direction == 1;
            const uint32_t count = isOutput ? outputs_ : inputs_;
            // Ports step by four because one BootConfig covers a whole board.
            for (uint32_t port = 0; port < count; port += 4) {
                if (setup_.boards->isBootConfigReceived(isOutput, port)) {
                    continue;
                }
                complete = false;
                if (pass == passes) {
                    log_->log(2, "SW", 0,
                              isOutput ? "Bootloader: BootConfig message was not received for board OB%d"
                                       : "Bootloader: BootConfig message was not received for board IB%d",
                              port / 4 + 1);
                }
                // The first missing board ends this direction's scan, so the last pass logs at
                // most one board per direction; the other direction is still checked.
                break;
            }
        }
        if (complete) {
            return true;
        }
        if (pass < passes) {
            BootClock::get().sleepMs(100);
        }
    }
    return false;
}

bool EzrFirmwareUpdater::isBoardUpdatePendingLocked()
{
    // Without a whole package description there is nothing to program: the versions it lacks
    // read zero, and the phase's end would write them into the identity record.
    if (missingFirmwareVersion_) {
        return false;
    }
    // A '0' in either list starts the phase even after a failed phase, so a client or evaluation
    // that marks a port still gets it programmed.
    for (uint32_t index = 0; index < total_; ++index) {
        if (getVppState(index) == stateReprogram || getDpState(index) == stateReprogram) {
            return true;
        }
    }
    if (boardPhaseFailed_ || setup_.boards == nullptr ||
        !isNewFirmware(static_cast<unsigned>(FirmwareComponent::Kinetis))) {
        return false;
    }
    // With a new Kinetis version, any existing port without an updatable video chip needs the
    // board phase: such a port has no chip list item that could carry a '0'.
    for (uint32_t index = 0; index < total_; ++index) {
        const bool isOutput = portIsOutput(index);
        const uint32_t port = portNumber(index);
        if (setup_.boards->hasPort(isOutput, port) &&
            !setup_.boards->portHasUpdatableVideoChip(isOutput, port)) {
            return true;
        }
    }
    return false;
}

bool EzrFirmwareUpdater::isBoardUpdatePending()
{
    ScopedLock hold(mutex_);
    return isBoardUpdatePendingLocked();
}

bool EzrFirmwareUpdater::isVppUpdateNeeded()
{
    for (uint32_t index = 0; index < total_; ++index) {
        const int state = getVppState(index);
        if (state == stateReprogram || state == stateRequested) {
            return true;
        }
    }
    return false;
}

bool EzrFirmwareUpdater::isDpUpdateNeeded()
{
    for (uint32_t index = 0; index < total_; ++index) {
        const int state = getDpState(index);
        if (state == stateReprogram || state == stateRequested) {
            return true;
        }
    }
    return false;
}

bool EzrFirmwareUpdater::hasChipUpdateError()
{
    for (uint32_t index = 0; index < total_; ++index) {
        if (getVppState(index) == stateError || getDpState(index) == stateError) {
            return true;
        }
    }
    return false;
}

bool EzrFirmwareUpdater::areAllChipsUpToDate()
{
    for (uint32_t index = 0; index < total_; ++index) {
        // '2' and '-' both count as done; any of '0', '1' or 'E' keeps the result false.
        for (int state : {getVppState(index), getDpState(index)}) {
            if (state != stateUpToDate && state != stateNone) {
                return false;
            }
        }
    }
    return true;
}

void EzrFirmwareUpdater::resetUidVersion(unsigned component)
{
    // The slot's eight bytes sit at offset 512 + 8 × slot in the identity record, so slot 2 starts
    // at 528.
    static const uint8_t zero[8] = {};
    const uint8_t slot = firmwareComponentSlot(component);
    // A missing record counts as a failed write: the cached version and the old-version list keep
    // what the record is believed to hold.
    if (setup_.identity == nullptr ||
        setup_.identity->write(static_cast<uint16_t>(512 + 8 * slot), zero, 8).failed()) {
        log_->log(3, "SW", 0, "Bootloader: Couldn't reset %s UID before updating ioports",
                  componentNames[component]);
        return;
    }
    // From here on the cached version is zero, so later comparisons weigh the package against zero
    // rather than against the old release.
    uidVersions_[component] = FirmwareVersion();
    char text[UidRecord::firmwareVersionTextSize];
    UidRecord::formatFirmwareVersion(text, sizeof text, uidVersions_[component].bytes);
    (void)oldFirmwareVersion_->setItem(component, text);
}

bool EzrFirmwareUpdater::storeUidVersion(unsigned component)
{
    const uint8_t slot = firmwareComponentSlot(component);
    // Same slot layout as resetUidVersion; on failure the cache keeps its old value and false
    // tells the caller the record was not updated.
    if (setup_.identity == nullptr ||
        setup_.identity->write(static_cast<uint16_t>(512 + 8 * slot), packageVersions_[component].bytes, 8)
            .failed()) {
        log_->log(3, "SW", 0, "Bootloader: Couldn't update %s UID after updating ioports",
                  storedNames[component]);
        return false;
    }
    uidVersions_[component] = packageVersions_[component];
    char text[UidRecord::firmwareVersionTextSize];
    UidRecord::formatFirmwareVersion(text, sizeof text, uidVersions_[component].bytes);
    (void)oldFirmwareVersion_->setItem(component, text);
    return true;
}

void EzrFirmwareUpdater::evaluatePort(bool dpFamily, bool isOutput, uint32_t port, bool loaded)
{
    // Outputs follow the inputs in the common index space, so with 8 inputs output port 3 is index
    // 11.
    const uint32_t index = isOutput ? inputs_ + port : port;
    const bool exists = setup_.boards != nullptr && setup_.boards->hasPort(isOutput, port);
    const bool updatable = exists && setup_.boards->portHasUpdatableVideoChip(isOutput, port);
    const bool displayPort = exists && setup_.boards->portIsDisplayPort(isOutput, port);
    unsigned chip = 0;
    bool noChip = false;
    // A DisplayPort chip counts only on a DisplayPort port whose chip is updatable. The Sii family
    // skips ports without an updatable chip and DisplayPort outputs.
    if (dpFamily) {
        chip = isOutput ? selectDpAsicComponent(port) : static_cast<unsigned>(FirmwareComponent::InputDp);
        noChip = !(displayPort && updatable);
    } else {
        chip = static_cast<unsigned>(isOutput ? FirmwareComponent::OutputSii : FirmwareComponent::InputSii);
        noChip = !updatable || (isOutput && displayPort);
    }
    const unsigned mcu = static_cast<unsigned>(FirmwareComponent::Stm32);
    const char* list = dpFamily ? "DpConverterUpToDate" : "VppUpToDate";
    if (dpFamily) {
        log_->log(
            1, "SW", 0,
            isOutput
                ? "Bootloader: processing DpConverterUpToDate[%d] using values "
                  "(dpConverterFwUpToDateLoaded=%d,coreVersionIncompatible=%d,stm32NewFw=%d,asicNewFw=%d,"
                  "zeroUidStm32=%d,zeroUidAsic=%d)"
                : "Bootloader: processing DpConverterUpToDate[%d] using values "
                  "(dpConverterFwUpToDateLoaded=%d,coreVersionIncompatible=%d,stm32NewFw=%d,mcdpNewFw=%d,"
                  "zeroUidStm32=%d,zeroUidMcdp=%d)",
            index, loaded, coreVersionIncompatible_, isNewFirmware(mcu), isNewFirmware(chip),
            isUidVersionZero(mcu), isUidVersionZero(chip));
    } else {
        log_->log(1, "SW", 0,
                  isOutput ? "Bootloader: processing VppUpToDate[%d] using values "
                             "(siiFwUpToDateLoaded=%d,coreVersionIncompatible=%d,stm32NewFw=%d,siiTxNewFw=%d,"
                             "zeroUidStm32=%d,zeroUidSiiTx=%d)"
                           : "Bootloader: processing VppUpToDate[%d] using values "
                             "(siiFwUpToDateLoaded=%d,coreVersionIncompatible=%d,stm32NewFw=%d,siiRxNewFw=%d,"
                             "zeroUidStm32=%d,zeroUidSiiRx=%d)",
                  index, loaded, coreVersionIncompatible_, isNewFirmware(mcu), isNewFirmware(chip),
                  isUidVersionZero(mcu), isUidVersionZero(chip));
    }
    // A hash mismatch reported by the board forces '0' in both branches below unless the port
    // carries '-'.
    const bool mismatch = exists && setup_.boards->isFirmwareUpdateNeeded(isOutput, port);
    if (mismatch) {
        log_->log(2, "SW", 0,
                  isOutput ? "Bootloader: firmware hash mismatch on port O%d."
                           : "Bootloader: firmware hash mismatch on port I%d.",
                  port + 1);
    }
    const auto set = [&](int state) {
        if (dpFamily) {
            setDpState(index, state);
        } else {
            setVppState(index, state);
        }
    };
    // Fresh evaluation, used when the stored list did not load or was found invalid, or the core
    // version is incompatible: every port is set from scratch to '-', '0' or '2'.
    if (!loaded || coreVersionIncompatible_) {
        if (noChip) {
            set(stateNone);
            log_->log(1, "SW", 0, "Bootloader: setting %s[%d] to '-'.", list, index);
        } else if (isNewFirmware(mcu) || isNewFirmware(chip) || coreVersionIncompatible_ || mismatch) {
            set(stateReprogram);
            log_->log(1, "SW", 0, "Bootloader: setting %s[%d] to 0.", list, index);
        } else {
            set(stateUpToDate);
            log_->log(1, "SW", 0, "Bootloader: setting %s[%d] to 2.", list, index);
        }
        return;
    }
    // With a loaded list a stored '-' is final for this start, mismatch included.
    const int stored = dpFamily ? getDpState(index) : getVppState(index);
    if (stored == stateNone) {
        return;
    }
    // A new version whose UID slot is zero does not by itself re-mark the port, since
    // evaluateBootConfigs zeroes slots when it finds an update needed; the stored state then
    // stands.
    if ((isNewFirmware(mcu) && !isUidVersionZero(mcu)) || (isNewFirmware(chip) && !isUidVersionZero(chip)) ||
        mismatch) {
        set(stateReprogram);
        log_->log(1, "SW", 0, "Bootloader: setting %s[%d] to 0.", list, index);
    } else {
        log_->log(1, "SW", 0, "Bootloader: leaving %s[%d] unchanged.", list, index);
    }
}

int EzrFirmwareUpdater::evaluateBootConfigs()
{
    // Chip reports from the I/O thread wait for the whole evaluation, the boards' wait
    // included; the boards' first requests carry no chip report.
    ScopedLock hold(mutex_);
    // Card versions are read before any port is evaluated because selectDpAsicComponent looks up
    // the output boards' words.
    inputCardVersions_.clear();
    outputCardVersions_.clear();
    if (setup_.frame != nullptr && setup_.identity != nullptr) {
        (void)setup_.frame->readCardTypes(*setup_.identity, inputCardVersions_, outputCardVersions_);
    }
    loadFwVersionsFromUid();
    // Without a whole package description the lists, slots and new-version list stay untouched and
    // the flag blocks every board and chip phase.
    if (!loadVersionXml()) {
        setStatus(missingFirmwareVersion);
        missingFirmwareVersion_ = true;
        return 0;
    }
    if (!waitForBootConfigs()) {
        log_->log(1, "SW", 0, "Bootloader: Some bootConfig messages are missing.");
    }
    // Timestamps and the three chip-update retries are set only on the first evaluation, so a
    // later evaluation keeps the retries left.
    if (activityTimestamps_.empty()) {
        activityTimestamps_.assign(total_, 0);
        chipUpdateRetries_ = 3;
    }
    // A setting missing from the database reads as not disabled.
    ioCardUpdateDisabled_ =
        disableIoCardUpdate_->load() == Qx3Error::success && disableIoCardUpdate_->value();
    ioChipUpdateDisabled_ =
        disableIoChipUpdate_->load() == Qx3Error::success && disableIoChipUpdate_->value();

    // Lists are sized to the current port count before loading so that every index below reads a
    // valid item.
    vppUpToDate_->setItemCount(total_);
    dpConverterUpToDate_->setItemCount(total_);
    chipUpgradeProgress_->setItemCount(total_);
    bool vppLoaded = vppUpToDate_->load() == Qx3Error::success;
    if (!vppLoaded) {
        log_->log(1, "SW", 0, "Bootloader: property VppUpToDate was not found in database.");
    }
    bool dpLoaded = dpConverterUpToDate_->load() == Qx3Error::success;
    if (!dpLoaded) {
        log_->log(1, "SW", 0, "Bootloader: property DpConverterUpToDate was not found in database.");
    }
    // A single unreadable item in either list discards both, so both families are then evaluated
    // afresh.
    if (vppLoaded || dpLoaded) {
        bool valid = true;
        for (uint32_t index = 0; index < total_ && valid; ++index) {
            char vpp[4] = {};
            char dp[4] = {};
            (void)vppUpToDate_->getItem(index, vpp, sizeof vpp);
            (void)dpConverterUpToDate_->getItem(index, dp, sizeof dp);
            valid = parsePortState(vpp) != stateInvalid && parsePortState(dp) != stateInvalid;
        }
        if (!valid) {
            log_->log(1, "SW", 0,
                      "Bootloader: Found invalid field in property database, reinitializing VppUpToDate & "
                      "DpConverterUpToDate.");
            vppLoaded = false;
            dpLoaded = false;
        }
    }
    for (uint32_t index = 0; index < total_; ++index) {
        setChipProgress(index, 0);
    }
    // When skipped, the lists keep whatever was loaded, and the checks below work on those states.
    if (nightlyBuild_ || ioCardUpdateDisabled_) {
        if (nightlyBuild_) {
            log_->log(1, "SW", 0, "Bootloader: IO card update skipped because package is a nightly build.");
        }
        if (ioCardUpdateDisabled_) {
            log_->log(1, "SW", 0,
                      "Bootloader: IO card update skipped because it is disabled in BOOTLOADER node.");
        }
    } else {
        // Inputs go before outputs so items are written in index order; begin and end bracket each
        // list's writes.
        vppUpToDate_->beginUpdate();
        for (uint32_t port = 0; port < inputs_; ++port) {
            evaluatePort(false, false, port, vppLoaded);
        }
        for (uint32_t port = 0; port < outputs_; ++port) {
            evaluatePort(false, true, port, vppLoaded);
        }
        vppUpToDate_->endUpdate();
        dpConverterUpToDate_->beginUpdate();
        for (uint32_t port = 0; port < inputs_; ++port) {
            evaluatePort(true, false, port, dpLoaded);
        }
        for (uint32_t port = 0; port < outputs_; ++port) {
            evaluatePort(true, true, port, dpLoaded);
        }
        dpConverterUpToDate_->endUpdate();
    }

    bool needed = false;
    // Checked after the port evaluation so that the '0' items just written count.
    if (isBoardUpdatePendingLocked()) {
        resetUidVersion(0);
        resetUidVersion(1);
        needed = true;
        log_->log(1, "SW", 0, "Bootloader: port update needed.");
    }
    if (isVppUpdateNeeded()) {
        resetUidVersion(2);
        resetUidVersion(3);
        needed = true;
        log_->log(1, "SW", 0, "Bootloader: Sii fw update needed.");
    }
    // All three DisplayPort components are zeroed, both output variants included, because any one
    // may be on a board.
    if (isDpUpdateNeeded()) {
        resetUidVersion(5);
        resetUidVersion(6);
        resetUidVersion(4);
        needed = true;
        log_->log(1, "SW", 0, "Bootloader: Dp Converter fw update needed.");
    }
    for (unsigned component = 0; component < firmwareComponentCount; ++component) {
        char text[UidRecord::firmwareVersionTextSize];
        UidRecord::formatFirmwareVersion(text, sizeof text, packageVersions_[component].bytes);
        (void)newFirmwareVersion_->setItem(component, text);
    }
    log_->log(1, "SW", 0,
              needed ? "Bootloader: firmware version in the UID is different than the version in the "
                       "fu_config.xml. Firmware update needed."
                     : "Bootloader: No IO port firmware update needed.");
    // The marker forces every port once: it is removed after the force so the next start does not
    // repeat it.
    const std::string marker = resolvePath("/root/force_io_update");
    if (::access(marker.c_str(), F_OK) == 0) {
        log_->log(1, "SW", 0,
                  "Bootloader: Io port bootload forced by the presence of /root/force_io_update file.");
        forceAllPorts(0);
        (void)::unlink(marker.c_str());
    }
    // Without a needed update Status still shows 'FAILED' when an 'E' survived from a stored list.
    if (needed) {
        setStatus(updateNeeded);
        touchAllActivity();
    } else {
        setStatus(hasChipUpdateError() ? failed : upToDate);
    }
    // The result is 0 on every path, the missing-description path included.
    return 0;
}
