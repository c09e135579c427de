#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Lock/Lock.hpp"
#include "app/firmware/FirmwareUpdateTargets.hpp"
#include "hardware/FirmwareVersion.hpp"
#include "nodes/Method.hpp"
#include "nodes/PropertyDatabaseContainer.hpp"
#include "nodes/Qx3Node.hpp"

struct FrameDescriptor;
class Log;
class PropertyBool;
class PropertyEnum;
class PropertyList;
class PropertyText;
class StandbyRequestInterface;
class StoredSecret;
class Timer;
class UidRecord;
struct FirmwarePackageDescription;

// /MANAGEMENT/BOOTLOADER: the firmware state of every I/O port against the package in
// /usr/share/firmware/main. Evaluates the boards once per start, runs the board phase (board
// microcontrollers reprogrammed with the run loop's board traffic stopped) and follows the
// chip phase (the boards update their video chips and report through the port callbacks).
// Usable in standby and while a board update runs.
//
// Per-port lists share one index space: input i is i, output j is inputs + j. The updater's
// own lock guards the evaluation, the run loop's operations, the chip reports and the
// protocol methods; it is not recursive and none of them calls another. The board phase runs
// without it: the run loop has stopped the threads that report.
class EzrFirmwareUpdater : public Qx3Node {
public:
    enum Status : int32_t {
        waiting = 0,
        updateNeeded = 1,
        updating = 2,
        upToDate = 3,
        finished = 4,
        failed = 5,
        missingFirmwareVersion = 6,
    };

    // Per-port state codes; the lists show the characters '2', 'E', '1', '0', '-'.
    enum PortState : int {
        stateUpToDate = 0,
        stateError = 1,
        stateRequested = 2,
        stateReprogram = 3,
        stateNone = 4,
        stateInvalid = 5,
    };

    struct Setup {
        UidRecord* identity = nullptr;                  // not owned
        BoardProgrammerInterface* programmer = nullptr; // not owned
        Stm32LoaderInterface* stm32 = nullptr;          // not owned
        FirmwareBoardsInterface* boards = nullptr;      // not owned
        // The POWER node: the node lock that the board phase ends with follows its request.
        StandbyRequestInterface* standby = nullptr; // not owned
        const FrameDescriptor* frame = nullptr;
        bool imx6 = false;
        const Timer* clock = nullptr; // the monotonic clock by default
        Log* log = nullptr;           // the core log by default
        // Writes the NVRAM word; 0 on success. EzrNvram::write by default.
        std::function<int(uint32_t)> writeNvram;
        // Where the chip-update time-out and retry messages and the board phase print.
        std::function<void(const char*)> print;
    };

    // Reports of one port's chip family (kind 0: Sii9396, list VppUpToDate; kind 1: DisplayPort
    // converter, list DpConverterUpToDate), called on the I/O thread.
    class OnIoChipUpdatedCallback : public EzrIoPort::Callback {
    public:
        OnIoChipUpdatedCallback(int kind, EzrFirmwareUpdater* updater, uint32_t index)
            : kind_(kind), updater_(updater), index_(index)
        {
        }
        void onChipUpdated(bool success) override;
        void onChipUpdateProgress(uint32_t percent) override;

    private:
        int kind_;
        EzrFirmwareUpdater* updater_;
        uint32_t index_;
    };

    explicit EzrFirmwareUpdater(const Setup& setup);
    ~EzrFirmwareUpdater() override;

    // The start's evaluation; 0.
    int evaluateBootConfigs();
    bool isBoardUpdatePending();
    // The board phase; false when a board failed (Status "FAILED").
    bool runBoardUpdate();
    void startChipUpdates();
    bool checkChipUpdateTimeouts();

    bool isPackageVersionChanged() const { return packageVersionChanged_; }
    bool isChipUpdateRunning();
    int32_t getStatus();

    bool isLocked() override { return false; }
    void handlePropertyChange(Property* property) override;

    // Reads the package description (logging as the package reader does) and records its
    // versions; true when the six required component versions were found.
    bool loadVersionXml();
    // True when the slot now holds the version and held another before; false when it already
    // held it or the write failed (logged).
    bool updateUidFirmwareVersion(const FirmwareVersion& version, uint8_t slot);

    static int parsePortState(const char* text);
    static const char* portStateText(int state);

    // For the tests and the evaluation's helpers; index in the common index space.
    int getVppState(uint32_t index);
    int getDpState(uint32_t index);
    int getChipProgress(uint32_t index);
    FirmwareVersion getPackageVersion(unsigned component) const { return packageVersions_[component]; }
    FirmwareVersion getUidVersion(unsigned component) const { return uidVersions_[component]; }
    uint32_t getChipUpdateRetries() const { return chipUpdateRetries_; }
    bool isFullReprogram() const { return fullReprogram_; }
    bool isNightlyBuild() const { return nightlyBuild_; }
    bool isCoreVersionIncompatible() const { return coreVersionIncompatible_; }
    uint32_t getTotal() const { return total_; }
    // The slow part of the evaluation, without the lock: true when every board reported.
    bool waitForBootConfigs();

private:
    friend class OnIoChipUpdatedCallback;

    // 10.121 helpers.
    void setStatus(int32_t status);
    void setVppState(uint32_t index, int state);
    void setDpState(uint32_t index, int state);
    void setChipProgress(uint32_t index, int64_t percent);
    void touchActivity(uint32_t index);
    void touchAllActivity();
    void forceAllPorts(uint32_t retries);
    void requestPortReprogram(const char* list, bool full);
    bool isAccessCode(const char* argument, StoredSecret& code);
    int parseStateList(const char* text, uint32_t start, std::vector<int>& states);

    // 10.122 helpers.
    void loadFwVersionsFromUid();
    bool isNewFirmware(unsigned component) const;
    bool isUidVersionZero(unsigned component) const;
    unsigned selectDpAsicComponent(uint32_t outputPort);
    bool isBoardUpdatePendingLocked();
    bool isVppUpdateNeeded();
    bool isDpUpdateNeeded();
    bool hasChipUpdateError();
    bool areAllChipsUpToDate();
    void resetUidVersion(unsigned component);
    bool storeUidVersion(unsigned component);
    void evaluatePort(bool dpFamily, bool isOutput, uint32_t port, bool loaded);
    void applyPackageDescription(const FirmwarePackageDescription& description, bool fuConfig);

    // 10.123 helpers.
    bool updateStm32PortRange(bool isOutput, uint32_t first, uint32_t count, int attempts);
    std::vector<unsigned> boardImages(bool isOutput, uint32_t firstPort);
    bool areBoardImagesUsable(bool isOutput, uint32_t first, uint32_t count,
                              const std::vector<unsigned>& ids);
    bool isBoardUpdateNeededInRange(uint32_t first, uint32_t count);
    void markRangeAfterBoardUpdate(uint32_t first, uint32_t count, bool ok);
    void updateBoards(bool isOutput, bool& success);
    void onChipUpdated(int kind, uint32_t index, bool success);
    void onChipUpdateProgress(int kind, uint32_t index, uint32_t percent);
    void updateStatusAfterChipUpdate();
    bool portIsOutput(uint32_t index) const { return index >= inputs_; }
    uint32_t portNumber(uint32_t index) const { return index >= inputs_ ? index - inputs_ : index; }

    // The protocol methods.
    Qx3ErrorCode forceIoBootload(ArgumentList& arguments, char* result, uint32_t resultSize);
    Qx3ErrorCode factoryIoBootload(ArgumentList& arguments, char* result, uint32_t resultSize);
    Qx3ErrorCode factorySelectiveIoBootload(ArgumentList& arguments, char* result, uint32_t resultSize);
    Qx3ErrorCode startSystemUpdate(ArgumentList& arguments, char* result, uint32_t resultSize);
    Qx3ErrorCode resetIoPorts(ArgumentList& arguments, char* result, uint32_t resultSize);
    Qx3ErrorCode forceState(ArgumentList& arguments, char* result, uint32_t resultSize);

    void print(const char* text);

    Setup setup_;
    Log* log_;
    const Timer* clock_;
    Mutex mutex_;
    uint8_t inputs_ = 0;
    uint8_t outputs_ = 0;
    uint32_t total_ = 0;
    FirmwareVersion uidVersions_[firmwareComponentCount];
    FirmwareVersion packageVersions_[firmwareComponentCount];
    bool fullReprogram_ = false;
    bool packageVersionChanged_ = false;
    bool coreVersionIncompatible_ = false;
    bool nightlyBuild_ = false;
    // The start found the package description missing or incomplete: no board or chip is
    // programmed until a start reads a whole one.
    bool missingFirmwareVersion_ = false;
    // A Kinetis port failed in the last board phase. Such ports keep no list item to show
    // 'E', so the status that follows the phase must not settle on success.
    bool kinetisFailed_ = false;
    // The last board phase failed. Its Kinetis slot stays zero, so the Kinetis version alone
    // would start the phase again on every pass and keep the nodes locked for good with a
    // board that cannot be programmed. After a failure the version alone starts no phase until
    // a client forces the reprogram or the next start; ports marked '0' still start one.
    bool boardPhaseFailed_ = false;
    uint32_t reprogramRequests_ = 0; // forced reprograms so far: one during a phase counts
    std::atomic<bool> ioCardUpdateDisabled_{false};
    std::atomic<bool> ioChipUpdateDisabled_{false};
    std::vector<uint32_t> activityTimestamps_; // created by the first evaluation
    uint32_t chipUpdateRetries_ = 0;
    std::vector<uint32_t> inputCardVersions_;
    std::vector<uint32_t> outputCardVersions_;
    std::string bootLoaderImageName_;
    std::vector<std::unique_ptr<OnIoChipUpdatedCallback>> callbacks_;
    std::unique_ptr<StoredSecret> factoryCode_;
    std::unique_ptr<StoredSecret> selectiveCode_;

    std::shared_ptr<PropertyEnum> status_;
    std::shared_ptr<PropertyText> progress_;
    std::shared_ptr<PropertyList> oldFirmwareVersion_;
    std::shared_ptr<PropertyList> newFirmwareVersion_;
    std::shared_ptr<PropertyList> updatedPorts_;
    std::shared_ptr<PropertyDatabaseContainer<PropertyList>> vppUpToDate_;
    std::shared_ptr<PropertyDatabaseContainer<PropertyList>> dpConverterUpToDate_;
    std::shared_ptr<PropertyList> chipUpgradeProgress_;
    std::shared_ptr<PropertyDatabaseContainer<PropertyBool>> disableIoCardUpdate_;
    std::shared_ptr<PropertyDatabaseContainer<PropertyBool>> disableIoChipUpdate_;
    std::vector<std::shared_ptr<ObjectMethod<EzrFirmwareUpdater>>> methods_;
};
