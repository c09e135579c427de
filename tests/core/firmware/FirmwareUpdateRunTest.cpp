#include <string>
#include <vector>

#include "FirmwareUpdaterFixture.hpp"

namespace {

class FirmwareUpdateRun : public FirmwareUpdaterFixture {
protected:
    // Evaluated with the given boards; then '0' on the first input board by forceState.
    void evaluate() { create().evaluateBootConfigs(); }

    void forceFirstInputBoard()
    {
        char result[8] = {};
        ASSERT_EQ(updater->callMethod("forceState", "tebsat,vpp,0,0000", result, sizeof result), 0);
    }

    // The firmware step of the run loop's passes, 100 ms apart on the test's clock, as the
    // daemon takes it: a pending board update runs its phase and then asks for the chips;
    // otherwise the chip time-outs are checked. The number of board phases run.
    int runLoopPasses(int passes)
    {
        int phases = 0;
        for (int pass = 1; pass <= passes; ++pass) {
            if (updater->isBoardUpdatePending()) {
                updater->runBoardUpdate();
                updater->startChipUpdates();
                ++phases;
            } else if (updater->checkChipUpdateTimeouts()) {
                updater->startChipUpdates();
            }
            if (pass % 10 == 0) {
                clock.seconds += 1;
            }
        }
        return phases;
    }

    // Lines holding part among those logged since mark (an earlier lines().size()).
    int countSince(size_t mark, const std::string& part) const
    {
        const auto lines = log.lines();
        int count = 0;
        for (size_t i = mark; i < lines.size(); ++i) {
            count += lines[i].text.find(part) != std::string::npos ? 1 : 0;
        }
        return count;
    }
};

} // namespace

TEST_F(FirmwareUpdateRun, Stm32BoardAttemptsShareOneBudget)
{
    struct Case {
        std::vector<int> connect;
        std::vector<int> download;
        bool ok;
        std::vector<std::string> calls;
        int retryWarnings;
    };
    const Case cases[] = {
        {{}, {}, true, {"connect I1", "erase", "download 0 2"}, 0},
        {{5, 5}, {4}, false, {"connect I1", "connect I1", "connect I1", "erase", "download 0 2"}, 2},
        {{5, 5, 5}, {}, false, {"connect I1", "connect I1", "connect I1"}, 2},
        {{},
         {4, 4},
         true,
         {"connect I1", "erase", "download 0 2", "erase", "download 0 2", "erase", "download 0 2"},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.calls.size());
        stm32 = FakeStm32();
        stm32.connectResults = c.connect;
        stm32.downloadResults = c.download;
        boards.port(false, 0).upToDate = false;
        evaluate();
        const size_t mark = log.lines().size();
        forceFirstInputBoard();
        ASSERT_TRUE(updater->isBoardUpdatePending());
        EXPECT_EQ(updater->runBoardUpdate(), c.ok);
        EXPECT_EQ(stm32.calls, c.calls);
        EXPECT_EQ(countSince(mark, "Bootloader: Firmware update failed on ports I1-I4, trying again..."),
                  c.retryWarnings);
        EXPECT_EQ(list("VppUpToDate").substr(0, 8), c.ok ? "1;1;1;1;" : "E;E;E;E;");
        EXPECT_EQ(list("UpdatedPorts").substr(0, 12), c.ok ? "I1;I2;I3;I4;" : ";;;;;;;;;;;;");
        EXPECT_EQ(status(), c.ok ? "UPDATING" : "FAILED");
        EXPECT_EQ(list("Progress"), "- / -");
        EXPECT_EQ(programmer.calls.front(), "enter");
        EXPECT_EQ(programmer.calls.back(), "leave");
        programmer.calls.clear();
        EXPECT_EQ(countSince(mark, "Bootloader: Firmware update failed on ports I1-I4") -
                      countSince(mark, "trying again"),
                  c.ok ? 0 : 2); // the last attempt's warning and the board's error
    }
}

TEST_F(FirmwareUpdateRun, HashMatchSkipsTheEraseAndStillAsksForTheChips)
{
    evaluate();
    forceFirstInputBoard();
    EXPECT_TRUE(updater->runBoardUpdate());
    EXPECT_EQ(stm32.calls, std::vector<std::string>{"connect I1"});
    EXPECT_EQ(log.countContaining("Bootloader: Firmware update skipped on ports I1-I4 due to hash match"), 1);
    EXPECT_EQ(list("VppUpToDate").substr(0, 8), "1;1;1;1;");
    EXPECT_TRUE(boards.modules[0][0].cleared);
    updater->startChipUpdates();
    EXPECT_EQ(boards.chipRequests, (std::vector<std::string>{"sii I1", "sii I2", "sii I3", "sii I4"}));
    EXPECT_EQ(status(), "UPDATING");
}

TEST_F(FirmwareUpdateRun, ImagesAreCheckedBeforeAnyErase)
{
    struct Case {
        const char* file;
        size_t size; // 0: removed
    };
    const Case cases[] = {{"stm32_fw.bin", 0x100001}, {"Si9396Rx.bin", 0x40001}, {"Si9396Rx.bin", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        FirmwareImageStore::getInstance().clear();
        ASSERT_EQ(SimFirmwarePackage::layOut(root.path()), "");
        const std::string path = std::string("/usr/share/firmware/main/") + c.file;
        if (c.size == 0) {
            ::unlink(root.hostPath(path).c_str());
        } else {
            root.writeFile(path, std::string(c.size, 'x'));
        }
        stm32 = FakeStm32();
        boards.port(false, 0).upToDate = false;
        evaluate();
        forceFirstInputBoard();
        EXPECT_FALSE(updater->runBoardUpdate());
        EXPECT_TRUE(stm32.calls.empty());
        EXPECT_EQ(list("VppUpToDate").substr(0, 8), "E;E;E;E;");
        root.writeFile("/usr/share/firmware/main/fu_config.xml", SimFirmwarePackage::fuConfigText());
        ::unlink(root.hostPath("/usr/share/firmware/main/fu_config.xml").c_str());
    }
}

TEST_F(FirmwareUpdateRun, DisplayPortBoardsGetTheirConverterImage)
{
    boards.setBoard(true, 0, 20, true, true);
    boards.port(true, 0).upToDate = false;
    const int index = frame->cardVersionIndex(0, true);
    fields.addonHwVersions[FrameDescriptor::firstCardVersionEntry + index] = shortHwVersion(1, 3);
    loadRecord();
    evaluate();
    char result[8] = {};
    ASSERT_EQ(updater->callMethod("forceState", "tebsat,dp,8,0", result, sizeof result), 0);
    EXPECT_TRUE(updater->runBoardUpdate());
    if (frame->videoPortKind(0, true) == 2) {
        EXPECT_EQ(stm32.calls.back(), "download 0 1 5");
    } else {
        EXPECT_EQ(stm32.calls.back(), "download 0 1");
    }
}

TEST_F(FirmwareUpdateRun, KinetisPortsGetTwoAttemptsEach)
{
    boards.setBoard(false, 0, 11, false, false);
    setUidSlot(3, firmwareEntry(2, 0, 0, 0));
    programmer.results = {false, true, false, false};
    evaluate();
    ASSERT_TRUE(updater->isBoardUpdatePending());
    EXPECT_FALSE(updater->runBoardUpdate());
    const std::vector<std::string> expected = {"enter",
                                               "program I1 verify key",
                                               "program I1 verify key",
                                               "program I2 verify key",
                                               "program I2 verify key",
                                               "program I3 verify key",
                                               "program I4 verify key",
                                               "leave"};
    EXPECT_EQ(programmer.calls, expected);
    EXPECT_EQ(log.countContaining("Bootloader: Firmware update failed on port I1, trying again..."), 1);
    EXPECT_EQ(log.countContaining("Bootloader: Firmware update failed on port I2, trying again..."), 1);
    EXPECT_EQ(log.countContaining("Bootloader: Firmware update failed on port I1"), 1);
    EXPECT_EQ(log.countContaining("Bootloader: Firmware update failed on port I2"), 2);
    EXPECT_EQ(list("UpdatedPorts").substr(0, 10), "I1;;I3;I4;");
    EXPECT_EQ(status(), "FAILED");
    // The run loop looks for chip work next; the Kinetis failure has no 'E' item to keep the
    // status, yet it must not turn into success.
    updater->startChipUpdates();
    EXPECT_EQ(status(), "FAILED");
    // A failed phase leaves the Kinetis slot zero, yet the differing Kinetis version alone does
    // not start the phase again (mends a phase repeated on every pass).
    EXPECT_TRUE(updater->getUidVersion(0).isZero());
    EXPECT_FALSE(updater->isBoardUpdatePending());
    // The factory's full reprogram neither verifies nor restores the keys.
    programmer.calls.clear();
    EXPECT_EQ(call("factoryIoBootload", "rokuvedo,I5;"), 0);
    ASSERT_TRUE(updater->isBoardUpdatePending());
    updater->runBoardUpdate();
    EXPECT_EQ(programmer.calls[1], "program I1");
}

// Mends a chassis locked for ever by a Kinetis board that can never be programmed: the failed
// phase left the Kinetis slot zero, so the version alone started the phase again on every pass.
// Now the device stays in service with Status FAILED until the next start or a forced reprogram.
TEST_F(FirmwareUpdateRun, AFailedPhaseIsNotRepeatedForTheKinetisVersionAlone)
{
    for (const bool isOutput : {false, true}) {
        for (uint32_t board = 0; board < boards.getModuleCount(isOutput); ++board) {
            boards.setBoard(isOutput, board, 11, false, false);
        }
    }
    setUidSlot(3, firmwareEntry(2, 0, 0, 0));
    programmer.failing = true;
    const auto force = [&] { EXPECT_EQ(call("forceIoBootload", ""), 0); };
    struct Case {
        const char* name;
        std::function<void()> before; // what brings the phase back
        int phases;                   // in a minute of passes
    };
    const Case cases[] = {
        {"the start", [&] { evaluate(); }, 1},
        {"the next start", [&] { evaluate(); }, 1},
        {"a forced reprogram", force, 1},
        {"a forced reprogram asked for again during the phase",
         [&] {
             force();
             programmer.onEnter = [&] {
                 programmer.onEnter = nullptr;
                 force();
             };
         },
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        ASSERT_TRUE(updater->isBoardUpdatePending());
        EXPECT_EQ(runLoopPasses(600), c.phases);
        EXPECT_EQ(status(), "FAILED");
        EXPECT_EQ(Qx3Node::nodesDisabled.load(), 0);
        EXPECT_TRUE(updater->getUidVersion(0).isZero());
        EXPECT_EQ(list("UpdatedPorts"), std::string(total(), ';'));
    }
    // The boards program now: one phase, the slot written, nothing pending after it.
    programmer.failing = false;
    force();
    EXPECT_EQ(runLoopPasses(600), 1);
    EXPECT_EQ(updater->getUidVersion(0), updater->getPackageVersion(0));
    EXPECT_EQ(status(), "UP-TO-DATE");
}

// The chip time-outs still drive new phases after a failed one: their ports are marked '0'.
TEST_F(FirmwareUpdateRun, ChipRetriesStillReprogramAfterAFailedPhase)
{
    boards.setBoard(false, 0, 11, false, false);
    setUidSlot(3, firmwareEntry(2, 0, 0, 0));
    programmer.failing = true;
    evaluate();
    char result[8] = {};
    ASSERT_EQ(updater->callMethod("forceState", "tebsat,vpp,4,0000", result, sizeof result), 0);
    // Ten minutes of passes without a chip report: the first phase, then one per retry.
    EXPECT_EQ(runLoopPasses(6000), 4);
    EXPECT_EQ(stm32.calls.size(), 4u);
    EXPECT_EQ(list("VppUpToDate").substr(0, 16), "-;-;-;-;E;E;E;E;");
    EXPECT_EQ(status(), "FAILED");
    EXPECT_FALSE(updater->isBoardUpdatePending());
}

TEST_F(FirmwareUpdateRun, TheNodeLockEndsAsTheStandbyRequestStandsThen)
{
    evaluate();
    struct Case {
        const char* name;
        uint8_t lockBefore;
        bool requestedAtEnd;
        uint8_t lockAfter;
    };
    const Case cases[] = {
        {"woken during the update", 1, false, 0},
        {"standby from start to end", 1, true, 1},
        {"standby asked for during the update", 0, true, 1},
        {"no standby", 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        forceFirstInputBoard();
        Qx3Node::nodesDisabled = c.lockBefore;
        standby.requested = !c.requestedAtEnd;
        // The request changes while the boards sit in their bootloaders.
        programmer.onEnter = [&] {
            EXPECT_EQ(Qx3Node::nodesDisabled.load(), 1);
            standby.requested = c.requestedAtEnd;
        };
        updater->runBoardUpdate();
        EXPECT_EQ(Qx3Node::nodesDisabled.load(), c.lockAfter);
    }
}

TEST_F(FirmwareUpdateRun, ChipReportsSettleTheStatusAndTheRecord)
{
    // The inputs' Sii9396 version is new: both input boards are reprogrammed.
    setUidSlot(9, firmwareEntry(1, 8, 1, 0));
    evaluate();
    EXPECT_EQ(list("VppUpToDate"), "0;0;0;0;0;0;0;0;2;2;2;2;2;2;2;2;");
    ASSERT_TRUE(updater->runBoardUpdate());
    updater->startChipUpdates();
    EXPECT_EQ(boards.chipRequests.size(), 8u);
    FakeBoards::Port& first = boards.port(false, 0);
    first.dp->onChipUpdateProgress(45);
    EXPECT_EQ(updater->getChipProgress(0), 45);
    first.dp->onChipUpdateProgress(1234);
    EXPECT_EQ(list("ChipUpgradeProgress").substr(0, 4), "123;");
    first.sii->onChipUpdateProgress(77); // only the converter's callback records progress
    EXPECT_EQ(updater->getChipProgress(0), 123);
    // A report for a port that was not asked is logged and ignored.
    boards.port(true, 0).sii->onChipUpdated(true);
    EXPECT_EQ(log.countContaining("OnIoChipUpdatedCallback: vpp index 8 is not in state '1'"), 1);
    for (uint32_t p = 0; p < 8; ++p) {
        EXPECT_EQ(status(), "UPDATING");
        boards.port(false, p).sii->onChipUpdated(p != 3);
    }
    EXPECT_EQ(list("VppUpToDate").substr(0, 16), "2;2;2;E;2;2;2;2;");
    EXPECT_EQ(status(), "FAILED");
    EXPECT_EQ(updater->getChipProgress(1), 100);
    // The outputs were all fine: their Sii version is recorded again; the inputs' stays zero.
    EXPECT_EQ(updater->getUidVersion(3), updater->getPackageVersion(3));
    EXPECT_TRUE(updater->getUidVersion(2).isZero());
}

TEST_F(FirmwareUpdateRun, SilentBoardsAreRetriedThenFailed)
{
    evaluate();
    forceFirstInputBoard();
    ASSERT_TRUE(updater->runBoardUpdate());
    updater->startChipUpdates();
    EXPECT_EQ(updater->getChipUpdateRetries(), 3u);
    for (int expiry = 1; expiry <= 4; ++expiry) {
        SCOPED_TRACE(expiry);
        clock.seconds += 120;
        EXPECT_FALSE(updater->checkChipUpdateTimeouts()); // 120 s exactly is not yet a time-out
        clock.seconds += 1;
        const bool final = updater->checkChipUpdateTimeouts();
        EXPECT_EQ(final, expiry == 4);
        if (!final) {
            EXPECT_EQ(list("VppUpToDate").substr(0, 8), "0;0;0;0;");
            ASSERT_TRUE(updater->isBoardUpdatePending());
            ASSERT_TRUE(updater->runBoardUpdate());
            updater->startChipUpdates();
        }
    }
    EXPECT_EQ(list("VppUpToDate").substr(0, 8), "E;E;E;E;");
    updater->startChipUpdates();
    EXPECT_EQ(status(), "FAILED");
}

TEST_F(FirmwareUpdateRun, DisabledChipUpdatesRequestNothing)
{
    evaluate();
    char text[] = "true";
    ASSERT_EQ(updater->setProperty("DisableIoChipUpdate", text, 4, 0), 0);
    forceFirstInputBoard();
    ASSERT_TRUE(updater->runBoardUpdate());
    EXPECT_EQ(status(), "UPDATING");
    updater->startChipUpdates();
    EXPECT_TRUE(boards.chipRequests.empty());
    EXPECT_EQ(status(), "UP-TO-DATE");
}

TEST_F(FirmwareUpdateRun, BoardPhaseWithoutChipWorkFinishes)
{
    // Only the Kinetis version is new: the phase reprograms the Kinetis board, nothing else.
    boards.setBoard(false, 1, 11, false, false);
    setUidSlot(3, firmwareEntry(2, 0, 0, 0));
    evaluate();
    ASSERT_TRUE(updater->runBoardUpdate());
    EXPECT_EQ(status(), "FINISHED");
    updater->startChipUpdates();
    EXPECT_EQ(status(), "UP-TO-DATE");
    EXPECT_FALSE(updater->isBoardUpdatePending());
}

// A forced update of a frame of Kinetis boards only: no chip family has a port to update, so
// the chip slots keep their versions (a reset slot would never be written back).
TEST_F(FirmwareUpdateRun, ForcedKinetisOnlyUpdateKeepsTheChipVersions)
{
    for (const bool isOutput : {false, true}) {
        for (uint32_t board = 0; board < boards.getModuleCount(isOutput); ++board) {
            boards.setBoard(isOutput, board, 11, false, false);
        }
    }
    evaluate();
    std::string none;
    for (uint32_t index = 0; index < total(); ++index) {
        none += "-;";
    }
    ASSERT_EQ(list("VppUpToDate"), none);
    ASSERT_EQ(list("DpConverterUpToDate"), none);
    const std::string before = list("OldFirmwareVersion");
    EXPECT_EQ(call("forceIoBootload", ""), 0);
    EXPECT_TRUE(updater->getUidVersion(0).isZero());
    EXPECT_TRUE(updater->getUidVersion(1).isZero());
    for (unsigned component = 2; component < 7; ++component) {
        EXPECT_FALSE(updater->getUidVersion(component).isZero()) << component;
    }
    ASSERT_TRUE(updater->isBoardUpdatePending());
    EXPECT_TRUE(updater->runBoardUpdate());
    updater->startChipUpdates();
    EXPECT_EQ(status(), "UP-TO-DATE");
    EXPECT_EQ(list("OldFirmwareVersion"), before);
    // A restart reads the same versions back from the record.
    evaluate();
    EXPECT_EQ(list("OldFirmwareVersion"), before);
    EXPECT_FALSE(updater->isBoardUpdatePending());
}

// Mends a damaged package description that reprogrammed every board and erased the recorded
// versions: the versions it lacks read zero, the Kinetis version alone then started a board
// phase, and its end wrote those zeros into the identity record. Without a complete description
// nothing is programmed, also on request, and the record's slots keep their versions.
TEST_F(FirmwareUpdateRun, ADamagedPackageDescriptionProgramsNothingMendsErasedVersions)
{
    boards.setBoard(false, 0, 11, false, false); // a Kinetis board, the others STM32 boards
    const std::vector<uint8_t> noiseBytes = SimFirmwarePackage::noiseBytes(2463534242u, 2000);
    const std::string noise(noiseBytes.begin(), noiseBytes.end());
    const std::string whole = SimFirmwarePackage::fuConfigText();
    std::string newKinetisWithoutMcdp = whole;
    newKinetisWithoutMcdp.replace(newKinetisWithoutMcdp.find("'2.1.0b3'"), 9, "'2.2.0b0'");
    newKinetisWithoutMcdp.replace(newKinetisWithoutMcdp.find("mcdp2900.bin"), 12, "other.bin");
    struct Case {
        const char* name;
        std::string description;
    };
    const Case cases[] = {
        {"2,000 random bytes", noise},
        {"its first half", whole.substr(0, whole.size() / 2)},
        {"no files", "<?xml version=\"1.0\"?><PACKAGE version=\"1.6.0b0\"><FILES></FILES></PACKAGE>"},
        {"a new Kinetis version, no mcdp2900.bin", newKinetisWithoutMcdp},
    };
    const auto slots = [&] {
        std::string bytes;
        for (unsigned component = 0; component < 7; ++component) {
            uint8_t entry[8] = {};
            EXPECT_FALSE(
                record.getAdditionalFirmwareVersion(entry, firmwareComponentSlot(component)).failed());
            bytes.append(reinterpret_cast<const char*>(entry), sizeof entry);
        }
        return bytes;
    };
    const std::string recorded = slots();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        root.writeFile("/usr/share/firmware/main/fu_config.xml", c.description);
        programmer.calls.clear();
        stm32.calls.clear();
        boards.requests.clear();
        boards.chipRequests.clear();
        evaluate();
        EXPECT_EQ(status(), "MISSING FW VERISON");
        const std::string lists = list("VppUpToDate") + list("DpConverterUpToDate");
        // The run loop's passes of a minute, the start's chip request among them.
        updater->startChipUpdates();
        EXPECT_EQ(runLoopPasses(600), 0);
        // A forced reprogram has nothing to program the boards with either.
        EXPECT_EQ(call("forceIoBootload", ""), 0);
        EXPECT_EQ(call("factoryIoBootload", "rokuvedo,I5;O1;"), 0);
        EXPECT_EQ(call("factorySelectiveIoBootload", "tebsat,I5;"), 0);
        EXPECT_EQ(runLoopPasses(600), 0);
        EXPECT_EQ(list("VppUpToDate") + list("DpConverterUpToDate"), lists);
        // States set by hand ask for no chip update.
        EXPECT_EQ(call("forceState", "tebsat,both,0,1111111111111111"), 0);
        updater->startChipUpdates();
        EXPECT_EQ(runLoopPasses(600), 0);
        EXPECT_TRUE(programmer.calls.empty());
        EXPECT_TRUE(stm32.calls.empty());
        EXPECT_TRUE(boards.requests.empty());
        EXPECT_TRUE(boards.chipRequests.empty());
        EXPECT_EQ(slots(), recorded);
        EXPECT_EQ(status(), "MISSING FW VERISON");
    }
    // The next start with a whole description programs again.
    root.writeFile("/usr/share/firmware/main/fu_config.xml", whole);
    evaluate();
    EXPECT_EQ(call("forceIoBootload", ""), 0);
    EXPECT_EQ(runLoopPasses(1), 1);
    EXPECT_EQ(programmer.calls.front(), "enter");
}
