/*
 * Builds a test fixture that assembles an EzrFirmwareUpdater from recording fakes: a clock the
 * test sets, boards whose ports and modules the test configures, a bootloader programmer and an
 * STM32 loader that log each call and return queued results, a standby flag, and an identity
 * record read from an in-memory image whose writes can be made to fail. SetUp lays out the sim
 * firmware package under a temporary root, builds the record from version fields and prepares a
 * node tree. create then attaches a fresh updater under MANAGEMENT. Tests drive it through call,
 * list and status, then compare the fakes' call and request logs, the printed text and the NVRAM
 * writes.
 */
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MonotonicTimer/Timer.hpp"
#include "RecordingLog.hpp"
#include "SettingsStore.hpp"
#include "SimFirmwarePackage.hpp"
#include "TempRoot.hpp"
#include "UidImageBuilder.hpp"
#include "app/BootClock.hpp"
#include "app/firmware/EzrFirmwareUpdater.hpp"
#include "hardware/FirmwareImageStore.hpp"
#include "hardware/FrameDescriptor.hpp"
#include "hardware/MemoryMappedRandomAccessStorage.hpp"
#include "hardware/UidRecord.hpp"
#include "hardware/health/StandbyRequestInterface.hpp"
#include "nodes/PropertyList.hpp"
#include "nodes/Qx3Node.hpp"

// A clock the test sets.
class ManualSeconds : public Timer {
public:
    int getClockId() const override { return 1; }
    uint32_t getSeconds() const override { return seconds; }
    // Milliseconds follow the seconds field, so the default 1000 seconds reads as 1,000,000 ms.
    uint32_t getMilliseconds() const override { return seconds * 1000; }
    // Sleeping returns at once and deadlines are a zeroed timespec, so time moves only when a test
    // assigns seconds.
    void sleep(uint32_t) const override {}
    timespec getDeadline(uint32_t) const override { return {}; }
    // Start value; tests advance time by assigning to it.
    uint32_t seconds = 1000;
};

// Boot waits that cost nothing.
class NoWaitBootClock : public BootClock {
protected:
    // Returns at once; SetUp installs this as the BootClock, so waits made through BootClock do
    // not block the test.
    void wait(uint64_t) override {}
};

// Boards of two kinds per direction, four ports each.
class FakeBoards : public FirmwareBoardsInterface {
public:
    // Per-port state that the getters report. The defaults describe a port that is present,
    // updatable, up to date, has its boot configuration and shows no mismatch. sii and dp hold the
    // pointers last passed to setChipCallbacks; they are stored, not owned.
    struct Port {
        bool exists = true;
        bool updatable = true;
        bool displayPort = false;
        bool bootConfig = true;
        bool mismatch = false;
        bool upToDate = true;
        EzrIoPort::Callback* sii = nullptr;
        EzrIoPort::Callback* dp = nullptr;
    };
    // version is what getModuleHardwareVersion reports; cleared records a
    // clearModuleFirmwareUpdateNeeded call.
    struct Module {
        uint32_t version = 20;
        bool cleared = false;
    };

    // Ports are grouped into modules of four, rounding up: 10 inputs give (10+3)/4 = 3 modules,
    // and the last one holds two ports.
    FakeBoards(uint32_t inputs, uint32_t outputs)
        : ports{std::vector<Port>(inputs), std::vector<Port>(outputs)},
          modules{std::vector<Module>((inputs + 3) / 4), std::vector<Module>((outputs + 3) / 4)}
    {
    }

    // Lets a test set one port's flags; isOutput picks the array (true for outputs) and index is
    // zero-based.
    Port& port(bool isOutput, uint32_t index) { return ports[isOutput][index]; }
    // Makes a whole board Kinetis (no updatable chip) or DisplayPort.
    void setBoard(bool isOutput, uint32_t board, uint32_t version, bool updatable, bool displayPort)
    {
        modules[isOutput][board].version = version;
        // Stops at the array end, so a partial last board only touches the ports it has.
        for (uint32_t p = board * 4; p < board * 4 + 4 && p < ports[isOutput].size(); ++p) {
            ports[isOutput][p].updatable = updatable;
            ports[isOutput][p].displayPort = displayPort;
        }
    }

    uint32_t getModuleCount(bool isOutput) const override
    {
        return static_cast<uint32_t>(modules[isOutput].size());
    }
    bool moduleHasUpdatableVideoChip(bool isOutput, uint32_t board) const override
    {
        // A module counts as updatable by its first port alone, so changing another port through
        // port() leaves this answer as it is.
        return ports[isOutput][board * 4].updatable;
    }
    uint32_t getModuleHardwareVersion(bool isOutput, uint32_t board) const override
    {
        return modules[isOutput][board].version;
    }
    uint32_t getModulePortCount(bool isOutput, uint32_t board) const override
    {
        const uint32_t count = static_cast<uint32_t>(ports[isOutput].size());
        // The last board gets the remainder: with 10 ports, board 2 has 10 - 8 = 2.
        return count - board * 4 < 4 ? count - board * 4 : 4;
    }
    void clearModuleFirmwareUpdateNeeded(bool isOutput, uint32_t board) override
    {
        modules[isOutput][board].cleared = true;
    }
    bool hasPort(bool isOutput, uint32_t p) const override { return ports[isOutput][p].exists; }
    bool portHasUpdatableVideoChip(bool isOutput, uint32_t p) const override
    {
        return ports[isOutput][p].updatable;
    }
    bool portIsDisplayPort(bool isOutput, uint32_t p) const override
    {
        return ports[isOutput][p].displayPort;
    }
    bool isBootConfigReceived(bool isOutput, uint32_t p) const override
    {
        return ports[isOutput][p].bootConfig;
    }
    bool isFirmwareUpdateNeeded(bool isOutput, uint32_t p) const override
    {
        return ports[isOutput][p].mismatch;
    }
    bool isFirmwareUpToDate(bool isOutput, uint32_t p) const override { return ports[isOutput][p].upToDate; }
    void setPortFirmwareUpdateNeeded(bool isOutput, uint32_t p, bool sii, bool dp) override
    {
        // Records one text per request, numbered from 1, with s and d suffixes: output index 2
        // needing both chips gives "O3sd".
        requests.push_back(std::string(isOutput ? "O" : "I") + std::to_string(p + 1) + (sii ? "s" : "") +
                           (dp ? "d" : ""));
    }
    void setSiiFirmwareUpdateNeeded(bool isOutput, uint32_t p) override
    {
        // Chip-level requests are logged apart from port requests, as "sii I1" or "dp O4".
        chipRequests.push_back(std::string("sii ") + (isOutput ? "O" : "I") + std::to_string(p + 1));
    }
    void setDpFirmwareUpdateNeeded(bool isOutput, uint32_t p) override
    {
        chipRequests.push_back(std::string("dp ") + (isOutput ? "O" : "I") + std::to_string(p + 1));
    }
    void setChipCallbacks(bool isOutput, uint32_t p, EzrIoPort::Callback* sii,
                          EzrIoPort::Callback* dp) override
    {
        ports[isOutput][p].sii = sii;
        ports[isOutput][p].dp = dp;
    }

    // Indexed by isOutput: [0] holds inputs and [1] holds outputs.
    std::vector<Port> ports[2];
    std::vector<Module> modules[2];
    // Logs that tests compare against: requests comes from setPortFirmwareUpdateNeeded,
    // chipRequests from the per-chip setters.
    std::vector<std::string> requests;
    std::vector<std::string> chipRequests;
};

class FakeProgrammer : public BoardProgrammerInterface {
public:
    void enterBootloaderMode() override
    {
        // Recorded before onEnter runs, so anything the hook triggers is logged after "enter".
        calls.push_back("enter");
        if (onEnter) {
            onEnter();
        }
    }
    void leaveBootloaderMode() override { calls.push_back("leave"); }
    void resetIoPorts() override { calls.push_back("reset"); }
    bool programPort(bool isOutput, uint32_t port, bool verify, bool writeKey) override
    {
        // Text such as "program I2 verify key" for input index 1 with both flags set.
        calls.push_back(std::string("program ") + (isOutput ? "O" : "I") + std::to_string(port + 1) +
                        (verify ? " verify" : "") + (writeKey ? " key" : ""));
        // Queued results are used first, one per call in order; once the queue is empty, every
        // call returns !failing.
        if (results.empty()) {
            return !failing;
        }
        const bool result = results.front();
        results.erase(results.begin());
        return result;
    }
    std::vector<std::string> calls;
    std::vector<bool> results; // consumed in order; then !failing
    bool failing = false;      // a board that can never be programmed
    // Optional hook run on each bootloader entry, so a test can change fake state at that moment.
    std::function<void()> onEnter;
};

class FakeStandby : public StandbyRequestInterface {
public:
    bool isStandbyRequested() override { return requested; }
    bool requested = false;
};

class FakeStm32 : public Stm32LoaderInterface {
public:
    ErrorCode connect(bool isOutput, uint32_t first) override
    {
        calls.push_back(std::string("connect ") + (isOutput ? "O" : "I") + std::to_string(first + 1));
        return next(connectResults);
    }
    ErrorCode eraseFlash() override
    {
        calls.push_back("erase");
        return next(eraseResults);
    }
    ErrorCode downloadImages(const std::vector<unsigned>& ids) override
    {
        // Logged as "download" followed by each id, for example "download 3 7".
        std::string text = "download";
        for (unsigned id : ids) {
            text += ' ';
            text += std::to_string(id);
        }
        calls.push_back(text);
        return next(downloadResults);
    }
    // Pops the front code of a result queue. An empty queue yields a default-constructed
    // ErrorCode, so calls with nothing queued all get that same answer.
    static ErrorCode next(std::vector<int>& results)
    {
        if (results.empty()) {
            return ErrorCode();
        }
        const int code = results.front();
        results.erase(results.begin());
        return ErrorCode(static_cast<uint32_t>(code));
    }
    std::vector<std::string> calls;
    std::vector<int> connectResults, eraseResults, downloadResults;
};

// The record's storage, whose writes can be made to fail.
class SwitchableStorage : public RandomAccessStorageInterface {
public:
    // Holds a reference, so when loadRecord replaces the wrapped storage by assignment, the change
    // is seen at once.
    explicit SwitchableStorage(RandomAccessStorageInterface& inner) : inner_(inner) {}
    uint32_t size() override { return inner_.size(); }
    ErrorCode read(uint32_t offset, uint8_t* buffer, uint32_t length) override
    {
        return inner_.read(offset, buffer, length);
    }
    ErrorCode write(uint32_t offset, const uint8_t* data, uint32_t length) override
    {
        // While failWrites is set, writes and fills return ErrorCode(5) and never reach the inner
        // storage; reads always pass through, so the record can still be read.
        return failWrites ? ErrorCode(5) : inner_.write(offset, data, length);
    }
    ErrorCode fill(uint32_t offset, uint8_t byte, uint32_t length) override
    {
        return failWrites ? ErrorCode(5) : inner_.fill(offset, byte, length);
    }
    bool failWrites = false;

private:
    RandomAccessStorageInterface& inner_;
};

// An updater on an 8x8 frame under /MANAGEMENT, with the settings store, the identity record
// in memory (the sim's default record with the package versions) and the sim's package.
class FirmwareUpdaterFixture : public ::testing::Test {
protected:
    // Members are built in declaration order. frame comes before boards, which sizes its ports
    // from it. storage comes before switchable, which wraps it, and before record, which reads
    // through switchable.
    FirmwareUpdaterFixture()
        : frame(frameDescriptorOfRow(1)), boards(frame->inputCount(), frame->outputCount()),
          switchable(storage), record(&switchable)
    {
    }

    void SetUp() override
    {
        // Installs the no-wait clock before anything else, so boot waits in the updater return at
        // once.
        BootClock::install(&bootClock);
        // The image store is a singleton; clearing it here and in TearDown keeps one test's images
        // out of the next.
        FirmwareImageStore::getInstance().clear();
        ASSERT_EQ(SimFirmwarePackage::layOut(root.path()), "");
        fields.productPartNumber = "60132508";
        // The part number is set before the package versions are applied and the image is built,
        // so the record carries both.
        SimFirmwarePackage::applyVersions(fields);
        loadRecord();
        settings = std::make_unique<SettingsStore>(root);
        tree = std::make_shared<Qx3Node>("");
        management = std::make_shared<Qx3Node>("MANAGEMENT");
        tree->addChild(management);
        // Static counter shared by all nodes; it is reset here and in TearDown so each test starts
        // from zero.
        Qx3Node::nodesDisabled = 0;
    }

    void TearDown() override
    {
        // The updater is detached and released before the boot clock is uninstalled and the image
        // store cleared.
        destroy();
        BootClock::install(nullptr);
        FirmwareImageStore::getInstance().clear();
        Qx3Node::nodesDisabled = 0;
    }

    void loadRecord()
    {
        // The image is rebuilt first and storage is reassigned afterwards, so storage maps the new
        // buffer; record sees it through switchable without being rebuilt.
        image = buildUidImage(fields);
        storage = MemoryMappedRandomAccessStorage(image.data(), static_cast<uint32_t>(image.size()));
    }

    EzrFirmwareUpdater& create()
    {
        // Any earlier updater is detached first, so at most one sits under MANAGEMENT.
        destroy();
        EzrFirmwareUpdater::Setup setup;
        setup.identity = &record;
        setup.programmer = &programmer;
        setup.stm32 = &stm32;
        setup.boards = &boards;
        setup.standby = &standby;
        setup.frame = frame;
        setup.clock = &clock;
        setup.log = &log;
        // Each NVRAM write is recorded; it returns -1 while nvramFails is set and 0 otherwise.
        setup.writeNvram = [this](uint32_t value) {
            nvramWrites.push_back(value);
            return nvramFails ? -1 : 0;
        };
        setup.print = [this](const char* text) { printed += text; };
        updater = std::make_shared<EzrFirmwareUpdater>(setup);
        management->addChild(updater);
        // The fixture keeps the updater; the next create or a destroy detaches and releases it,
        // ending this reference's use.
        return *updater;
    }

    void destroy()
    {
        if (updater) {
            management->removeChild(updater);
            updater.reset();
        }
    }

    // Package component version n, or a changed one.
    void setUidSlot(uint8_t slot, const UidFirmwareEntry& entry)
    {
        fields.firmwareVersions[slot] = entry;
        // Rebuilds the image so record reads the changed slot.
        loadRecord();
    }

    std::string list(const char* name)
    {
        // The property text is limited by the 2048-byte buffer passed to toString.
        char text[2048] = {};
        updater->findProperty(name)->toString(text, sizeof text);
        return text;
    }

    std::string status()
    {
        char text[64] = {};
        updater->findProperty("Status")->toString(text, sizeof text);
        return text;
    }

    Qx3ErrorCode call(const char* method, const char* arguments)
    {
        char result[256] = {};
        // Only the error code is returned; the method's result text goes into a local buffer and
        // is dropped.
        return updater->callMethod(method, arguments, result, sizeof result);
    }

    uint32_t inputs() const { return frame->inputCount(); }
    uint32_t total() const { return frame->inputCount() + frame->outputCount(); }

    TempRoot root;
    NoWaitBootClock bootClock;
    FakeStandby standby;
    RecordingLog log;
    ManualSeconds clock;
    const FrameDescriptor* frame;
    FakeBoards boards;
    FakeProgrammer programmer;
    FakeStm32 stm32;
    UidImageFields fields;
    std::vector<uint8_t> image;
    // Starts empty; loadRecord in SetUp replaces it.
    MemoryMappedRandomAccessStorage storage{nullptr, 0};
    SwitchableStorage switchable;
    UidRecord record;
    std::unique_ptr<SettingsStore> settings;
    std::shared_ptr<Qx3Node> tree;
    std::shared_ptr<Qx3Node> management;
    std::shared_ptr<EzrFirmwareUpdater> updater;
    std::vector<uint32_t> nvramWrites;
    // A test sets this to make writeNvram report failure.
    bool nvramFails = false;
    // Everything the updater prints through Setup::print, joined in order.
    std::string printed;
};
