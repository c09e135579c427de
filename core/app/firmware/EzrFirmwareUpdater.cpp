/*
 * Exposes the firmware updater as the BOOTLOADER node: read-only status, progress, version and
 * per-port chip-state lists, two stored switches, and six protocol methods. Per-port lists put the
 * inputs first and the outputs after, indices 0 to total_-1, as requestPortReprogram computes, and
 * the boards' chip callbacks are registered under the same indices. loadVersionXml reads the
 * package description, records each component's version, and writes versions into the image store
 * and into the identity record's firmware slots. The protocol handlers check access codes before
 * taking mutex_, then, under it, mark ports or chips for reprogramming, force states, reset the
 * I/O ports, or write the NVRAM word, back up the settings and reboot.
 */
#include "app/firmware/EzrFirmwareUpdater.hpp"

#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "FileDescriptor/RegularFile.hpp"
#include "Lock/ScopedLock.hpp"
#include "Log/Log.hpp"
#include "Log/LogPool.hpp"
#include "MonotonicTimer/MonotonicTimer.hpp"
#include "System/RootPath.hpp"
#include "app/EzrNvram.hpp"
#include "app/firmware/FirmwarePackageReader.hpp"
#include "app/firmware/SettingsBackup.hpp"
#include "hardware/FirmwareImageStore.hpp"
#include "hardware/FrameDescriptor.hpp"
#include "hardware/UidRecord.hpp"
#include "nodes/PropertyBool.hpp"
#include "nodes/PropertyList.hpp"
#include "nodes/PropertyText.hpp"
#include "nodes/StoredSecret.hpp"

namespace {

// Numeric statuses paired with the texts the Status property shows; getStatus and setStatus work
// on the numbers.
constexpr PropertyEnum::Entry statusTexts[] = {
    {EzrFirmwareUpdater::waiting, "WAITING"},
    {EzrFirmwareUpdater::updateNeeded, "UPDATE NEEDED"},
    {EzrFirmwareUpdater::updating, "UPDATING"},
    {EzrFirmwareUpdater::upToDate, "UP-TO-DATE"},
    {EzrFirmwareUpdater::finished, "FINISHED"},
    {EzrFirmwareUpdater::failed, "FAILED"},
    {EzrFirmwareUpdater::missingFirmwareVersion, "MISSING FW VERISON"},
};

// Item count the chip-state and progress lists start with.
constexpr uint32_t initialListItems = 16;
constexpr const char* nodePath = "/MANAGEMENT/BOOTLOADER";

void versionText(const FirmwareVersion& version, char* text, size_t size)
{
    UidRecord::formatFirmwareVersion(text, size, version.bytes);
}

} // namespace

EzrFirmwareUpdater::EzrFirmwareUpdater(const Setup& setup)
    : Qx3Node("BOOTLOADER"), setup_(setup), log_(setup.log != nullptr ? setup.log : getCoreLog()),
      clock_(setup.clock != nullptr ? setup.clock : MonotonicTimer::getInstance()),
      factoryCode_(std::make_unique<StoredSecret>(nodePath, "FactoryAccessCode", "rokuvedo")),
      selectiveCode_(std::make_unique<StoredSecret>(nodePath, "SelectiveAccessCode", "tebsat")),
      status_(std::make_shared<PropertyEnum>("Status", statusTexts, std::size(statusTexts))),
      progress_(std::make_shared<PropertyText>("Progress", "- / -", 64)),
      oldFirmwareVersion_(std::make_shared<PropertyList>("OldFirmwareVersion", firmwareComponentCount, 32)),
      newFirmwareVersion_(std::make_shared<PropertyList>("NewFirmwareVersion", firmwareComponentCount, 32)),
      updatedPorts_(std::make_shared<PropertyList>("UpdatedPorts", 0, 4)),
      vppUpToDate_(
          std::make_shared<PropertyDatabaseContainer<PropertyList>>("VppUpToDate", initialListItems, 1)),
      dpConverterUpToDate_(std::make_shared<PropertyDatabaseContainer<PropertyList>>("DpConverterUpToDate",
                                                                                     initialListItems, 1)),
      chipUpgradeProgress_(std::make_shared<PropertyList>("ChipUpgradeProgress", initialListItems, 4)),
      disableIoCardUpdate_(std::make_shared<PropertyDatabaseContainer<PropertyBool>>("DisableIoCardUpdate")),
      disableIoChipUpdate_(std::make_shared<PropertyDatabaseContainer<PropertyBool>>("DisableIoChipUpdate"))
{
    if (setup_.frame != nullptr) {
        inputs_ = static_cast<uint8_t>(setup_.frame->inputCount());
        outputs_ = static_cast<uint8_t>(setup_.frame->outputCount());
    }
    // Ports counted once: with 8 inputs and 8 outputs, total_ is 16 and the outputs occupy indices
    // 8 to 15.
    total_ = static_cast<uint32_t>(inputs_) + outputs_;

    status_->setDescription(
        "[\"WAITING\" | \"UPDATE NEEDED\" | \"UPDATING\" | \"UP-TO-DATE\" | \"FINISHED\" | "
        "\"FAILED\" | \"MISSING FW VERISON\"] Current state of the FW updater");
    progress_->setDescription("[<number_of_updated_ports>\" / \"<total_number_of_ports_to_be_updated>] "
                              "Progress of the update process");
    oldFirmwareVersion_->setDescription(
        "[<v10_io_port>;<v20_io_port>;<vpp_rx>;<vpp_tx>] firmware version before update");
    newFirmwareVersion_->setDescription(
        "[<v10_io_port>;<v20_io_port>;<vpp_rx>;<vpp_tx>] firmware version after update");
    updatedPorts_->setDescription("[N*<port_name>;] List of successfully upgraded ports");
    vppUpToDate_->setDescription(
        "[N*[-|0|1|2|E];] Indicates whether the video chip firmwares are up-to-date on the IO ports");
    dpConverterUpToDate_->setDescription(
        "[N*[-|0|1|2|E];] Indicates whether the DP converter chip firmwares are up-to-date on the IO ports");
    chipUpgradeProgress_->setDescription(
        "[N*<0-100>;] Indicates the progress of video chip firmware upgrade in percent");
    disableIoCardUpdate_->setDescription("Disables the automatic IO port update during initialization.");
    disableIoChipUpdate_->setDescription(
        "Disables the video chip firmware update. MCUs on the IO cards can still be updated.");

    // Everything except the two Disable switches is read-only over the protocol; the code changes
    // them through the setters below.
    for (Property* property :
         std::initializer_list<Property*>{status_.get(), progress_.get(), oldFirmwareVersion_.get(),
                                          newFirmwareVersion_.get(), updatedPorts_.get(), vppUpToDate_.get(),
                                          dpConverterUpToDate_.get(), chipUpgradeProgress_.get()}) {
        property->setReadOnly(true);
    }
    addProperty(status_);
    addProperty(progress_);
    addProperty(oldFirmwareVersion_);
    addProperty(newFirmwareVersion_);
    addProperty(updatedPorts_);
    addProperty(vppUpToDate_);
    addProperty(dpConverterUpToDate_);
    addProperty(chipUpgradeProgress_);
    addProperty(disableIoCardUpdate_);
    addProperty(disableIoChipUpdate_);

    struct MethodRow {
        const char* name;
        Qx3ErrorCode (EzrFirmwareUpdater::*function)(ArgumentList&, char*, uint32_t);
        uint32_t parameters;
        const char* description;
    };
    // Each row becomes an ObjectMethod bound to this object with its parameter count; methods_
    // keeps them so the destructor can remove exactly these.
    static constexpr MethodRow rows[] = {
        {"forceIoBootload", &EzrFirmwareUpdater::forceIoBootload, 0, "Reprograms every IO port"},
        {"factoryIoBootload", &EzrFirmwareUpdater::factoryIoBootload, 2, "Factory use only"},
        {"factorySelectiveIoBootload", &EzrFirmwareUpdater::factorySelectiveIoBootload, 2,
         "[<password>,<port>] See internal documentation for usage."},
        {"startSystemUpdate", &EzrFirmwareUpdater::startSystemUpdate, 1,
         "[hex_num] Start firmware update with the given parameter"},
        {"resetIoPorts", &EzrFirmwareUpdater::resetIoPorts, 0, "Resets every IO port"},
        {"forceState", &EzrFirmwareUpdater::forceState, 4,
         "[<password>,[vpp|dp|both],<startIdx>,N*[-|0|1|2|E]] See internal documentation for usage"},
    };
    for (const MethodRow& row : rows) {
        auto method =
            std::make_shared<ObjectMethod<EzrFirmwareUpdater>>(row.name, this, row.function, row.parameters);
        method->setDescription(row.description);
        methods_.push_back(method);
        addMethod(method);
    }

    updatedPorts_->setItemCount(total_);
    // Written directly for all 16 items, because setChipProgress ignores indices at or beyond
    // total_.
    for (uint32_t i = 0; i < initialListItems; ++i) {
        (void)chipUpgradeProgress_->setItem(i, "0");
    }

    callbacks_.reserve(2 * total_);
    // All kind-0 callbacks come first, then all kind-1, so callbacks_[index] and callbacks_[total_
    // + index] belong to the same port.
    for (int kind = 0; kind < 2; ++kind) {
        for (uint32_t index = 0; index < total_; ++index) {
            callbacks_.push_back(std::make_unique<OnIoChipUpdatedCallback>(kind, this, index));
        }
    }
    if (setup_.boards != nullptr) {
        for (uint32_t index = 0; index < total_; ++index) {
            setup_.boards->setChipCallbacks(portIsOutput(index), portNumber(index), callbacks_[index].get(),
                                            callbacks_[total_ + index].get());
        }
    }
    // Used as the boot loader's file name in applyPackageDescription's system rows.
    bootLoaderImageName_ = setup_.imx6 ? "u-boot-imx6.imx" : "u-boot-nand.imx";
    (void)factoryCode_->load();
    (void)selectiveCode_->load();
    // Writes an NVRAM word of 0 at each construction, so a value startSystemUpdate wrote lasts
    // only until the next updater is built.
    if (setup_.writeNvram) {
        (void)setup_.writeNvram(0);
    } else {
        (void)EzrNvram::write(0);
    }
}

EzrFirmwareUpdater::~EzrFirmwareUpdater()
{
    // Callbacks are unregistered before callbacks_ is destroyed, so the boards keep no pointer
    // into it.
    if (setup_.boards != nullptr) {
        for (uint32_t index = 0; index < total_; ++index) {
            setup_.boards->setChipCallbacks(portIsOutput(index), portNumber(index), nullptr, nullptr);
        }
    }
    for (const auto& method : methods_) {
        removeMethod(method);
    }
}

void EzrFirmwareUpdater::print(const char* text)
{
    if (setup_.print) {
        setup_.print(text);
        return;
    }
    std::fputs(text, stdout);
    std::fflush(stdout);
}

int32_t EzrFirmwareUpdater::getStatus()
{
    return status_->getNumericValue();
}

void EzrFirmwareUpdater::setStatus(int32_t status)
{
    (void)status_->setNumericValue(status);
}

bool EzrFirmwareUpdater::isChipUpdateRunning()
{
    const int32_t status = getStatus();
    // Both the pending and the running states count as a chip update in progress.
    return status == updateNeeded || status == updating;
}

void EzrFirmwareUpdater::handlePropertyChange(Property* property)
{
    // The switches are copied into plain members when changed, and the update code reads those
    // members.
    if (property == disableIoCardUpdate_.get()) {
        ioCardUpdateDisabled_ = disableIoCardUpdate_->value();
    } else if (property == disableIoChipUpdate_.get()) {
        ioChipUpdateDisabled_ = disableIoChipUpdate_->value();
    }
}

int EzrFirmwareUpdater::parsePortState(const char* text)
{
    // Exactly one character is accepted: "" and "22" are invalid.
    if (text == nullptr || text[0] == '\0' || text[1] != '\0') {
        return stateInvalid;
    }
    switch (text[0]) {
    case '2':
        return stateUpToDate;
    case 'E':
        return stateError;
    case '1':
        return stateRequested;
    case '0':
        return stateReprogram;
    case '-':
        return stateNone;
    default:
        return stateInvalid;
    }
}

const char* EzrFirmwareUpdater::portStateText(int state)
{
    switch (state) {
    case stateUpToDate:
        return "2";
    case stateError:
        return "E";
    case stateRequested:
        return "1";
    case stateReprogram:
        return "0";
    default:
        return "-";
    }
}

int EzrFirmwareUpdater::getVppState(uint32_t index)
{
    char item[4] = {};
    // A VPP item that cannot be read is invalid, whereas an unreadable DP item below counts as no
    // DP chip, so ports without one are skipped when marking for reprogram.
    if (vppUpToDate_->getItem(index, item, sizeof item) != 0) {
        return stateInvalid;
    }
    return parsePortState(item);
}

int EzrFirmwareUpdater::getDpState(uint32_t index)
{
    char item[4] = {};
    if (dpConverterUpToDate_->getItem(index, item, sizeof item) != 0) {
        return stateNone;
    }
    return parsePortState(item);
}

void EzrFirmwareUpdater::setVppState(uint32_t index, int state)
{
    (void)vppUpToDate_->setItem(index, portStateText(state));
    // With a DP chip at the index, 100 percent waits until the DP state is also up to date.
    if (state == stateUpToDate && getDpState(index) == stateNone) {
        setChipProgress(index, 100);
    }
}

void EzrFirmwareUpdater::setDpState(uint32_t index, int state)
{
    (void)dpConverterUpToDate_->setItem(index, portStateText(state));
    if (state == stateUpToDate) {
        setChipProgress(index, 100);
    }
}

void EzrFirmwareUpdater::setChipProgress(uint32_t index, int64_t percent)
{
    if (index >= total_) {
        return;
    }
    char text[24];
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(percent));
    // Cuts the text to three characters: 100 stays "100", 55 stays "55", -1 stays "-1", but 1234
    // becomes "123".
    text[3] = '\0';
    (void)chipUpgradeProgress_->setItem(index, text);
}

int EzrFirmwareUpdater::getChipProgress(uint32_t index)
{
    char item[8] = {};
    // -1 for an index beyond total_, an unreadable or empty item, or text with trailing
    // non-digits; "45" gives 45.
    if (index >= total_ || chipUpgradeProgress_->getItem(index, item, sizeof item) != 0 || item[0] == '\0') {
        return -1;
    }
    char* end = nullptr;
    const long value = std::strtol(item, &end, 10);
    return *end == '\0' ? static_cast<int>(value) : -1;
}

void EzrFirmwareUpdater::touchActivity(uint32_t index)
{
    // Both the port count and the size of the timestamp array bound the index.
    if (index >= total_ || index >= activityTimestamps_.size()) {
        return;
    }
    activityTimestamps_[index] = clock_->getSeconds();
    log_->log(0, "SW", 0, "Activity timestamp [%u] = %u", index, activityTimestamps_[index]);
}

void EzrFirmwareUpdater::touchAllActivity()
{
    for (uint32_t index = 0; index < total_; ++index) {
        touchActivity(index);
    }
}

bool EzrFirmwareUpdater::updateUidFirmwareVersion(const FirmwareVersion& version, uint8_t slot)
{
    uint8_t stored[8] = {};
    // When the stored value cannot be read, the new version is written without comparing.
    const bool read =
        setup_.identity != nullptr && !setup_.identity->getAdditionalFirmwareVersion(stored, slot).failed();
    // Nightly builds are detected only on the package and core slots and logged once, when the
    // flag first turns on.
    if (version.isNightly() && (slot == FirmwareSlot::package || slot == FirmwareSlot::core)) {
        if (!nightlyBuild_) {
            log_->log(1, "SW", slot, "Bootloader: Detected nightly build package.");
        }
        nightlyBuild_ = true;
    }
    // An unchanged version is not written again, and false tells the caller nothing changed.
    if (read && std::memcmp(stored, version.bytes, sizeof stored) == 0) {
        return false;
    }
    // Slot versions are 8 bytes each from offset 512: slot 3 is written at 536.
    if (setup_.identity == nullptr ||
        setup_.identity->write(static_cast<uint16_t>(512 + 8 * slot), version.bytes, 8).failed()) {
        // Nothing changed: a package change is not reported for a slot that kept its value.
        log_->log(3, "SW", slot, "Bootloader: Couldn't update UID for firmware num %u", slot);
        return false;
    }
    log_->log(1, "SW", 0, "Bootloader: Updated UID for firmware num %u", slot);
    return true;
}

void EzrFirmwareUpdater::applyPackageDescription(const FirmwarePackageDescription& description, bool fuConfig)
{
    if (description.hasPackageVersion &&
        updateUidFirmwareVersion(description.packageVersion, FirmwareSlot::package)) {
        packageVersionChanged_ = true;
    }
    struct ComponentRow {
        const char* name;
        int image; // -1: none
        const char* missing;
        const char* logged;
    };
    static constexpr ComponentRow components[firmwareComponentCount] = {
        {"kinetis_fw.bin", -1, nullptr, "loadVersionXml(): Kinetis=%s"},
        {"stm32_fw.bin", 0, "loadVersionXml(): Stm32 firmware was not found!", "loadVersionXml(): Stm32=%s"},
        {"Si9396Rx.bin", 2, "loadVersionXml(): Sii9396Rx firmware was not found!",
         "loadVersionXml(): sii_rx=%s"},
        {"Si9396Tx.bin", 1, "loadVersionXml(): Sii9396Tx firmware was not found!",
         "loadVersionXml(): sii_tx=%s"},
        {"mcdp2900.bin", 3, "loadVersionXml(): Mcdp firmware was not found!",
         "loadVersionXml(): mcdp2900=%s"},
        {"dp_asic_fw.bin", 4, "loadVersionXml(): Telvara firmware was not found!",
         "loadVersionXml(): dp asic=%s"},
        {"dp_new_asic_fw.bin", 5, "loadVersionXml(): Telvara V05 firmware was not found!",
         "loadVersionXml(): dp asic=%s"},
    };
    struct SystemRow {
        const char* name;
        uint8_t slot;
    };
    const SystemRow systems[] = {
        {"ZR2S-core", FirmwareSlot::core},
        {"ZR2S-menu", FirmwareSlot::menu},
        {"ZR-CP.hex", FirmwareSlot::panelController},
        {"embedded-web-ZR2S", FirmwareSlot::web},
        {"ZR2S-fs-misc-libs", FirmwareSlot::libraries},
        {bootLoaderImageName_.c_str(), FirmwareSlot::bootLoader},
    };
    bool found[firmwareComponentCount] = {};
    // Each file is tried against the components in table order, and the first name contained in
    // the file name wins; only a file that matched no component is tried against the system rows.
    for (const FirmwarePackageDescription::File& file : description.files) {
        if (fuConfig) {
            log_->log(2, "SW", 0, "loadVersionXml(): current file = %s", file.name.c_str());
        }
        bool matched = false;
        for (unsigned component = 0; component < firmwareComponentCount && !matched; ++component) {
            const ComponentRow& row = components[component];
            if (file.name.find(row.name) == std::string::npos) {
                continue;
            }
            matched = true;
            if (fuConfig) {
                // Image versions are set only for the FuConfig format, and the Kinetis row has no
                // image (-1), so its version is only logged.
                if (row.image >= 0) {
                    FirmwareImage* image =
                        FirmwareImageStore::getInstance().getImage(static_cast<unsigned>(row.image));
                    if (image == nullptr) {
                        log_->log(1, "SW", 0, "%s", row.missing);
                    } else {
                        std::memcpy(image->getEntry().version, file.version.bytes, 8);
                    }
                }
                char text[UidRecord::firmwareVersionTextSize];
                versionText(file.version, text, sizeof text);
                log_->log(1, "SW", 0, row.logged, text);
            }
            // Component versions are kept in any format.
            packageVersions_[component] = file.version;
            found[component] = true;
        }
        for (const SystemRow& row : systems) {
            if (!matched && file.name.find(row.name) != std::string::npos) {
                matched = true;
                (void)updateUidFirmwareVersion(file.version, row.slot);
            }
        }
    }
    // The newer DisplayPort ASIC is optional.
    bool complete = true;
    // Only the first six components must be present, since index 6, the newer ASIC, is left out.
    for (unsigned component = 0; component < 6; ++component) {
        complete = complete && found[component];
    }
    if (!complete) {
        log_->log(3, "SW", 0, "Bootloader: couldn't find ioport firmware version in fu_config.xml");
        log_->log(3, "SW", 0, "kinetis: %d, stm32: %d, siiRx: %d, siiTx: %d, mcdp: %d, telvara: %d", found[0],
                  found[1], found[2], found[3], found[4], found[5]);
        missingFirmwareVersion_ = true;
    }
}

bool EzrFirmwareUpdater::loadVersionXml()
{
    FirmwarePackageDescription description;
    const FirmwarePackageReader::Format format = FirmwarePackageReader::read(description, *log_);
    // Cleared first so a failed or partial read keeps no versions from an earlier load.
    for (auto& version : packageVersions_) {
        version = FirmwareVersion();
    }
    if (format == FirmwarePackageReader::Format::None) {
        setStatus(missingFirmwareVersion);
        return false;
    }
    // Cleared before the description is applied, so the flag reflects this description alone.
    missingFirmwareVersion_ = false;
    applyPackageDescription(description, format == FirmwarePackageReader::Format::FuConfig);
    if (missingFirmwareVersion_) {
        setStatus(missingFirmwareVersion);
        return false;
    }
    return true;
}

// ---- Protocol methods ----

bool EzrFirmwareUpdater::isAccessCode(const char* argument, StoredSecret& code)
{
    if (argument == nullptr) {
        return false;
    }
    const std::string expected = code.value();
    // An empty stored code never matches as text; only the key file path below can then pass.
    if (!expected.empty() && expected == argument) {
        return true;
    }
    // A key file brought on the SD card: a regular file whose real path lies under /mnt.
    const std::string mount = resolvePath("/mnt");
    char mountReal[PATH_MAX];
    char real[PATH_MAX];
    // Both /mnt and the argument go through realpath, so symbolic links are followed before the
    // comparison, and a relative argument is refused.
    if (argument[0] != '/' || ::realpath(mount.c_str(), mountReal) == nullptr ||
        ::realpath(resolvePath(argument).c_str(), real) == nullptr) {
        return false;
    }
    const size_t length = std::strlen(mountReal);
    // The real path must continue with '/' after the mount's real path: "/mnt/sd/key" passes, and
    // "/mntx/key" and "/mnt" itself do not. The file's contents are never read.
    if (std::strncmp(real, mountReal, length) != 0 || real[length] != '/') {
        return false;
    }
    // The path checked is the one opened, as every file is read: a FIFO put there never holds
    // the command up.
    const int fd = openRegularHostFile(real, SIZE_MAX);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

void EzrFirmwareUpdater::forceAllPorts(uint32_t retries)
{
    // Each list's item writes are bracketed by beginUpdate and endUpdate.
    vppUpToDate_->beginUpdate();
    dpConverterUpToDate_->beginUpdate();
    for (uint32_t index = 0; index < total_; ++index) {
        // Ports recorded as having no chip of that kind keep that state.
        if (getVppState(index) != stateNone) {
            setVppState(index, stateReprogram);
        }
        if (getDpState(index) != stateNone) {
            setDpState(index, stateReprogram);
        }
        setChipProgress(index, 0);
    }
    vppUpToDate_->endUpdate();
    dpConverterUpToDate_->endUpdate();
    // A chip family none of whose ports is reprogrammed keeps its recorded version: no chip
    // report would ever write it back (a frame of Kinetis boards only).
    resetUidVersion(0);
    resetUidVersion(1);
    if (isVppUpdateNeeded()) {
        resetUidVersion(2);
        resetUidVersion(3);
    }
    if (isDpUpdateNeeded()) {
        resetUidVersion(5);
        resetUidVersion(6);
        resetUidVersion(4);
    }
    // fullReprogram_ is cleared, the retry budget is reset to retries, the board-phase failure is
    // cleared, and each forced request adds one to reprogramRequests_.
    fullReprogram_ = false;
    chipUpdateRetries_ = retries;
    boardPhaseFailed_ = false;
    ++reprogramRequests_;
}

Qx3ErrorCode EzrFirmwareUpdater::forceIoBootload(ArgumentList&, char*, uint32_t)
{
    log_->log(1, "USER", 0, "BOOTLOADER: User requested IO reprogram.");
    // The NVRAM word is not touched here; only the port lists and counters change, under mutex_.
    ScopedLock hold(mutex_);
    // Without a whole package description no phase would follow to write back the versions
    // this resets: the request changes nothing, as Status "MISSING FW VERISON" tells.
    if (!missingFirmwareVersion_) {
        forceAllPorts(3);
    }
    return Qx3Error::success;
}

void EzrFirmwareUpdater::requestPortReprogram(const char* list, bool full)
{
    // As a forced reprogram: nothing to program the boards or their chips with.
    if (missingFirmwareVersion_) {
        return;
    }
    vppUpToDate_->beginUpdate();
    dpConverterUpToDate_->beginUpdate();
    const char* cursor = list;
    // The list is read as entries like "I3;O5;": a letter, a one-based port number and ';'.
    while (cursor != nullptr && *cursor != '\0') {
        char letter = 0;
        unsigned number = 0;
        // Parsing stops at the first entry that does not start with a character and a number; any
        // entries before it stay applied.
        if (std::sscanf(cursor, "%c%u;", &letter, &number) != 2) {
            break;
        }
        const bool isOutput = letter == 'O';
        const uint32_t limit = isOutput ? outputs_ : inputs_;
        // A well-formed entry with another letter, a port out of range, or a port without an
        // updatable video chip is skipped, and parsing goes on.
        if ((letter == 'I' || letter == 'O') && number >= 1 && number <= limit && setup_.boards != nullptr &&
            setup_.boards->portHasUpdatableVideoChip(isOutput, number - 1)) {
            // The whole board of four ports is marked: "I3" covers input ports 0 to 3, and "O5"
            // covers output ports 4 to 7, capped at the last port.
            const uint32_t first = (number - 1) / 4 * 4;
            for (uint32_t q = first; q < first + 4 && q < limit; ++q) {
                const uint32_t index = isOutput ? inputs_ + q : q;
                const bool displayPort = setup_.boards->portIsDisplayPort(isOutput, q);
                if (getVppState(index) != stateNone) {
                    setVppState(index, stateReprogram);
                }
                if (displayPort && getDpState(index) != stateNone) {
                    setDpState(index, stateReprogram);
                }
                setChipProgress(index, 0);
                // With chip updates disabled, the states and progress still change, but the boards
                // are not told.
                if (!ioChipUpdateDisabled_) {
                    setup_.boards->setPortFirmwareUpdateNeeded(isOutput, q, true, displayPort);
                }
            }
        }
        cursor = std::strchr(cursor, ';');
        if (cursor != nullptr) {
            ++cursor;
        }
    }
    vppUpToDate_->endUpdate();
    dpConverterUpToDate_->endUpdate();
    // Set even when the list marked nothing.
    fullReprogram_ = full;
}

Qx3ErrorCode EzrFirmwareUpdater::factoryIoBootload(ArgumentList& arguments, char*, uint32_t)
{
    log_->log(1, "USER", 0, "BOOTLOADER: Factory IO reprogram requested.");
    // The code is checked before the lock is taken, so a wrong code never waits on the mutex.
    if (!isAccessCode(arguments.at(0), *factoryCode_)) {
        return Qx3Error::invalidValue;
    }
    ScopedLock hold(mutex_);
    requestPortReprogram(arguments.at(1), true);
    return Qx3Error::success;
}

Qx3ErrorCode EzrFirmwareUpdater::factorySelectiveIoBootload(ArgumentList& arguments, char*, uint32_t)
{
    log_->log(1, "USER", 0, "BOOTLOADER: Selective IO reprogram requested.");
    if (!isAccessCode(arguments.at(0), *selectiveCode_)) {
        return Qx3Error::invalidValue;
    }
    ScopedLock hold(mutex_);
    requestPortReprogram(arguments.at(1), false);
    return Qx3Error::success;
}

Qx3ErrorCode EzrFirmwareUpdater::startSystemUpdate(ArgumentList& arguments, char*, uint32_t)
{
    const char* text = arguments.at(0) != nullptr ? arguments.at(0) : "";
    log_->log(1, "USER", 0, "BOOTLOADER: User requested start system upgrade with param %s", text);
    unsigned value = 0;
    // The parameter is read as hexadecimal: "2" gives 2, and "1F" gives 31.
    if (std::sscanf(text, "%X", &value) != 1) {
        return Qx3Error::invalidValue;
    }
    ScopedLock hold(mutex_);
    // The NVRAM word is written first; if that fails, no backup or reboot follows.
    const int written = setup_.writeNvram ? setup_.writeNvram(value) : EzrNvram::write(value);
    if (written != 0) {
        // Without the word the next start would not know to restore: nothing is copied.
        log_->log(3, "SW", 0, "BOOTLOADER: System upgrade not started: the NVRAM word could not be written");
        return Qx3Error::internalError;
    }
    // An incomplete backup is only logged, and the reboot still follows.
    if (backupSettings(*log_) != 0) {
        log_->log(3, "SW", 0, "BOOTLOADER: Settings backup to /mnt/backup incomplete");
    }
    runSync(*log_);
    startReboot(*log_);
    return Qx3Error::success;
}

Qx3ErrorCode EzrFirmwareUpdater::resetIoPorts(ArgumentList&, char*, uint32_t)
{
    log_->log(1, "USER", 0, "BOOTLOADER: User requested IO reset.");
    ScopedLock hold(mutex_);
    if (setup_.programmer != nullptr) {
        setup_.programmer->resetIoPorts();
    }
    return Qx3Error::success;
}

int EzrFirmwareUpdater::parseStateList(const char* text, uint32_t start, std::vector<int>& states)
{
    states.clear();
    uint32_t index = start;
    // One character per port from start on: with start 14 and 16 ports, "22" sets 14 and 15, while
    // "222" fails at index 16.
    for (const char* c = text; *c != '\0'; ++c, ++index) {
        const char item[2] = {*c, '\0'};
        const int state = parsePortState(item);
        if (state == stateInvalid || index >= total_) {
            return -1;
        }
        states.push_back(state);
    }
    // Fails only for an empty list at start 0; an empty list at a later start succeeds with no
    // states.
    return index < 1 ? -1 : 0;
}

Qx3ErrorCode EzrFirmwareUpdater::forceState(ArgumentList& arguments, char*, uint32_t)
{
    log_->log(1, "USER", 0, "BOOTLOADER: Force state requested.");
    const std::string code = selectiveCode_->value();
    // Only the selective code as text is accepted here; no key file path is tried.
    if (arguments.at(0) == nullptr || code.empty() || code != arguments.at(0)) {
        return Qx3Error::invalidValue;
    }
    unsigned start = 0;
    char tail = 0;
    // start is the leading unsigned number of the argument and must name an existing port.
    if (std::sscanf(arguments.at(2), "%u%c", &start, &tail) < 1 || start >= total_) {
        return Qx3Error::invalidValue;
    }
    std::vector<int> states;
    if (parseStateList(arguments.at(3), start, states) != 0) {
        return Qx3Error::invalidValue;
    }
    const std::string which = arguments.at(1);
    const bool vpp = which == "vpp" || which == "both";
    const bool dp = which == "dp" || which == "both";
    if (!vpp && !dp) {
        return Qx3Error::invalidValue;
    }
    // Every argument is checked before the lock is taken, so a bad request changes nothing.
    ScopedLock hold(mutex_);
    if (vpp) {
        vppUpToDate_->beginUpdate();
        for (size_t i = 0; i < states.size(); ++i) {
            setVppState(start + static_cast<uint32_t>(i), states[i]);
        }
        vppUpToDate_->endUpdate();
    }
    if (dp) {
        dpConverterUpToDate_->beginUpdate();
        for (size_t i = 0; i < states.size(); ++i) {
            setDpState(start + static_cast<uint32_t>(i), states[i]);
        }
        dpConverterUpToDate_->endUpdate();
    }
    // Activity timestamps are refreshed for all ports and the status becomes UPDATE NEEDED, even
    // when only some states were forced.
    touchAllActivity();
    setStatus(updateNeeded);
    return Qx3Error::success;
}
