#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>

#include "FirmwareUpdaterFixture.hpp"

namespace {

class FirmwareEvaluation : public FirmwareUpdaterFixture {
protected:
    // Stores both lists as a previous run would have left them.
    void storeLists(const std::string& vpp, const std::string& dp)
    {
        create();
        ASSERT_EQ(updater->findProperty("VppUpToDate")->setFromString(vpp.c_str(), vpp.size()), 0);
        ASSERT_EQ(updater->findProperty("DpConverterUpToDate")->setFromString(dp.c_str(), dp.size()), 0);
        destroy();
    }

    std::string repeat(const char* item, uint32_t count)
    {
        std::string text;
        for (uint32_t i = 0; i < count; ++i) {
            text += std::string(item) + ";";
        }
        return text;
    }

    void replaceInPackage(const std::string& from, const std::string& to)
    {
        std::string text = SimFirmwarePackage::fuConfigText();
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        root.writeFile("/usr/share/firmware/main/fu_config.xml", text);
    }
};

} // namespace

// One port's decision from the stored state, the version comparisons N (package differs from
// the identity record) and Z (record slot zero), the port's digest mismatch and the core
// version the previous start recorded.
TEST_F(FirmwareEvaluation, PortDecisionTable)
{
    struct Case {
        const char* stored; // null: nothing stored
        bool newStm32;
        bool zeroStm32;
        bool mismatch;
        bool oldCore;
        char expected;
        const char* status;
    };
    const Case cases[] = {
        {nullptr, false, false, false, false, '2', "UP-TO-DATE"},
        {nullptr, false, false, false, true, '0', "UPDATE NEEDED"}, // core 1.5: every chip port again
        {nullptr, true, false, false, false, '0', "UPDATE NEEDED"},
        {nullptr, false, false, true, false, '0', "UPDATE NEEDED"},
        {"2", false, false, false, false, '2', "UP-TO-DATE"},
        {"2", true, true, false, false, '2', "UP-TO-DATE"},    // interrupted update: the stored state holds
        {"0", true, true, false, false, '0', "UPDATE NEEDED"}, // ... and a pending one is resumed
        {"2", true, false, false, false, '0', "UPDATE NEEDED"},
        {"2", false, false, true, false, '0', "UPDATE NEEDED"},
        {"2", false, false, false, true, '0', "UPDATE NEEDED"}, // an old core decides afresh
        {"-", true, false, true, false, '-', "UP-TO-DATE"},     // only a fresh decision sets '-'
        {"E", false, false, false, false, 'E', "FAILED"},
        {"x", false, false, false, false, '2', "UP-TO-DATE"}, // an invalid item: decided afresh
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stored != nullptr ? c.stored : "none") +
                     " N=" + std::to_string(c.newStm32) + " Z=" + std::to_string(c.zeroStm32) +
                     " mismatch=" + std::to_string(c.mismatch) + " oldCore=" + std::to_string(c.oldCore));
        settings->rows("DELETE FROM props");
        fields = UidImageFields();
        fields.productPartNumber = "60132508";
        SimFirmwarePackage::applyVersions(fields);
        if (c.newStm32 || c.zeroStm32) {
            fields.firmwareVersions[8] = c.zeroStm32 ? UidFirmwareEntry{} : firmwareEntry(3, 3, 0, 0);
        }
        fields.firmwareVersions[1] = c.oldCore ? firmwareEntry(1, 5, 9, 9) : firmwareEntry(1, 6, 0, 0);
        loadRecord();
        if (c.stored != nullptr) {
            storeLists(repeat(c.stored, total()), repeat("-", total()));
        }
        for (auto& direction : boards.ports) {
            for (auto& port : direction) {
                port.mismatch = c.mismatch;
            }
        }
        create().evaluateBootConfigs();
        EXPECT_EQ(list("VppUpToDate").substr(0, 2), std::string(1, c.expected) + ";");
        EXPECT_EQ(list("DpConverterUpToDate"), repeat("-", total()));
        EXPECT_EQ(status(), c.status);
        // A pending update zeroes the slots of its family; nothing else touches them.
        uint8_t slot[8];
        ASSERT_FALSE(record.getAdditionalFirmwareVersion(slot, 9).failed());
        EXPECT_EQ(slot[3] == 0 && slot[2] == 0, std::string(c.status) == "UPDATE NEEDED");
    }
}

TEST_F(FirmwareEvaluation, DisplayPortBoardsAndAsicByHardwareVersion)
{
    // Input board 0 and output boards 0 (V1.3, newer ASIC) and 1 (V1.2) carry DisplayPort ports.
    boards.setBoard(false, 0, 20, true, true);
    boards.setBoard(true, 0, 13, true, true);
    boards.setBoard(true, 1, 12, true, true);
    const int first = frame->cardVersionIndex(0, true);
    const int second = frame->cardVersionIndex(1, true);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    fields.addonHwVersions[FrameDescriptor::firstCardVersionEntry + first] = shortHwVersion(1, 3);
    fields.addonHwVersions[FrameDescriptor::firstCardVersionEntry + second] = shortHwVersion(1, 2);
    fields.firmwareVersions[13] = firmwareEntry(5, 0, 0, 0); // the newer ASIC differs
    loadRecord();
    create().evaluateBootConfigs();
    // Inputs 1-4: both families; outputs 1-4: DisplayPort only, and new ASIC firmware due.
    EXPECT_EQ(list("VppUpToDate"), "2;2;2;2;2;2;2;2;-;-;-;-;-;-;-;-;");
    EXPECT_EQ(list("DpConverterUpToDate"), "2;2;2;2;-;-;-;-;0;0;0;0;2;2;2;2;");
    EXPECT_EQ(status(), "UPDATE NEEDED");
    EXPECT_EQ(log.countContaining("DP-OB Telvara FW: new (V13) on O1"), 1);
    EXPECT_EQ(log.countContaining("DP-OB Telvara FW: old (V12) on O5"), 1);
}

TEST_F(FirmwareEvaluation, PackageVersionsReachTheRecordOnce)
{
    replaceInPackage("'value'; '1.0.0b0'; ''; ''", "'value'; '1.17.0b2'; ''; ''");
    EXPECT_EQ(create().evaluateBootConfigs(), 0);
    EXPECT_TRUE(updater->isPackageVersionChanged());
    uint8_t slot[8];
    ASSERT_FALSE(record.getAdditionalFirmwareVersion(slot, 0).failed());
    EXPECT_EQ(slot[3], 1);
    EXPECT_EQ(slot[2], 17);
    // The image entries carry the versions of fu_config.xml.
    FirmwareImage* stm32Image = FirmwareImageStore::getInstance().getImage(FirmwareImageId::Stm32);
    ASSERT_NE(stm32Image, nullptr);
    EXPECT_EQ(stm32Image->getEntry().version[3], 3);
    EXPECT_EQ(stm32Image->getEntry().version[0], 7);
    EXPECT_EQ(list("NewFirmwareVersion"), "2.1.0b3;3.4.1b7;1.8.2b0;1.8.2b1;7.2.0b1;4.0.3b2;5.1.0b4;");
    // The next start with the same package: no change.
    create().evaluateBootConfigs();
    EXPECT_FALSE(updater->isPackageVersionChanged());
    // A new package whose slot cannot be written is no change either.
    replaceInPackage("'value'; '1.0.0b0'; ''; ''", "'value'; '1.18.0b0'; ''; ''");
    switchable.failWrites = true;
    create().evaluateBootConfigs();
    EXPECT_FALSE(updater->isPackageVersionChanged());
    EXPECT_EQ(log.countContaining("Bootloader: Couldn't update UID for firmware num 0"), 1);
}

TEST_F(FirmwareEvaluation, IncompleteOrMissingPackage)
{
    struct Case {
        const char* from;
        const char* to;
        const char* status;
    };
    const Case cases[] = {
        {"dp_new_asic_fw.bin", "other.bin", "UP-TO-DATE"}, // the newer ASIC is optional
        {"mcdp2900.bin", "other.bin", "MISSING FW VERISON"},
        {"<PACKAGE", "<PACKAGE <", "MISSING FW VERISON"}, // malformed, and no version.xml
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        replaceInPackage(c.from, c.to);
        create().evaluateBootConfigs();
        EXPECT_EQ(status(), c.status);
    }
    EXPECT_EQ(list("VppUpToDate"), std::string(16, ';')); // 16 empty items
    updater->startChipUpdates();
    EXPECT_EQ(status(), "MISSING FW VERISON");
}

TEST_F(FirmwareEvaluation, MissingPackageEndsBeforeTheBoardsAreWaitedFor)
{
    boards.port(true, 0).bootConfig = false;
    replaceInPackage("mcdp2900.bin", "other.bin");
    create().evaluateBootConfigs();
    EXPECT_EQ(status(), "MISSING FW VERISON");
    EXPECT_EQ(log.countContaining("loadFwVersionsFromUid(): uid["), 7);
    EXPECT_EQ(log.countContaining("BootConfig message was not received"), 0);
    EXPECT_EQ(log.countContaining("Bootloader: Some bootConfig messages are missing."), 0);
    EXPECT_EQ(bootClock.sleptUs(), 0u);
}

TEST_F(FirmwareEvaluation, NightlyPackageAndDisabledCardUpdateKeepTheLists)
{
    replaceInPackage("'value'; '1.0.0b0'; ''; ''", "'value'; '0.0.255b255'; ''; ''");
    storeLists(repeat("0", total()), repeat("-", total()));
    create().evaluateBootConfigs();
    EXPECT_TRUE(updater->isNightlyBuild());
    EXPECT_EQ(log.countContaining("Bootloader: Detected nightly build package."), 1);
    EXPECT_EQ(log.countContaining("package is a nightly build"), 1);
    EXPECT_EQ(list("VppUpToDate"), repeat("0", total()));
    EXPECT_EQ(status(), "UPDATE NEEDED");

    // Never stored, card updates disabled: empty items are neither '0' nor 'E'.
    TearDown();
    SetUp();
    create();
    char text[] = "true";
    ASSERT_EQ(updater->setProperty("DisableIoCardUpdate", text, 4, 0), 0);
    create().evaluateBootConfigs();
    EXPECT_EQ(list("VppUpToDate"), std::string(total(), ';'));
    EXPECT_FALSE(updater->isBoardUpdatePending());
    EXPECT_EQ(status(), "UP-TO-DATE");
    // Kinetis boards still follow the package's Kinetis version.
    boards.setBoard(false, 1, 11, false, false);
    setUidSlot(3, firmwareEntry(2, 0, 0, 0));
    create().evaluateBootConfigs();
    EXPECT_TRUE(updater->isBoardUpdatePending());
}

TEST_F(FirmwareEvaluation, MarkerFileForcesEveryPort)
{
    boards.setBoard(true, 1, 20, true, true);
    root.writeFile("/root/force_io_update", "");
    create().evaluateBootConfigs();
    EXPECT_EQ(list("VppUpToDate"), "0;0;0;0;0;0;0;0;0;0;0;0;-;-;-;-;");
    EXPECT_EQ(list("DpConverterUpToDate"), "-;-;-;-;-;-;-;-;-;-;-;-;0;0;0;0;");
    EXPECT_EQ(updater->getChipUpdateRetries(), 0u);
    EXPECT_NE(::access(root.hostPath("/root/force_io_update").c_str(), F_OK), 0);
    for (uint8_t slot : {3, 8, 9, 10, 11, 12, 13}) {
        uint8_t entry[8];
        ASSERT_FALSE(record.getAdditionalFirmwareVersion(entry, slot).failed());
        EXPECT_EQ(std::string(entry, entry + 8), std::string(8, '\0')) << int(slot);
    }
    // The status follows the version comparison alone, which found nothing to do; the forced
    // ports still make the board update pending for the run loop.
    EXPECT_EQ(status(), "UP-TO-DATE");
    EXPECT_TRUE(updater->isBoardUpdatePending());
}

// A boot clock that, during its first wait, lets another thread deliver a chip report and
// looks whether it got through.
class ReportingBootClock : public BootClock {
public:
    std::function<void()> duringWait;
    std::future<void> report;
    bool reportedDuringWait = false;

protected:
    void wait(uint64_t) override
    {
        if (duringWait) {
            report = std::async(std::launch::async, duringWait);
            reportedDuringWait = report.wait_for(std::chrono::milliseconds(300)) == std::future_status::ready;
            duringWait = nullptr;
        }
    }
};

TEST_F(FirmwareEvaluation, MissingBoardsAreWaitedForUnderTheLock)
{
    boards.port(false, 4).bootConfig = false;
    boards.port(true, 0).bootConfig = false;
    ReportingBootClock reporting;
    BootClock::install(&reporting);
    create();
    reporting.duringWait = [this] { boards.port(false, 0).sii->onChipUpdated(true); };
    updater->evaluateBootConfigs();
    // The report waits for the whole evaluation, the boards' wait included, and then goes on.
    EXPECT_FALSE(reporting.reportedDuringWait);
    ASSERT_TRUE(reporting.report.valid());
    EXPECT_EQ(reporting.report.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(log.countContaining("Bootloader: BootConfig message was not received for board IB2"), 1);
    EXPECT_EQ(log.countContaining("Bootloader: BootConfig message was not received for board OB1"), 1);
    EXPECT_EQ(log.countContaining("Bootloader: Some bootConfig messages are missing."), 1);
    EXPECT_EQ(reporting.sleptUs(), 299u * 100000u);
    // Taken after the evaluation: the port it names was decided '2', not '1'.
    EXPECT_EQ(log.countContaining("OnIoChipUpdatedCallback: vpp index 0 is not in state '1'"), 1);
}
