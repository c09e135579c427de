// The start-up state of a new crosspoint and the state file that carries a layer's connections,
// mutes and locks across a restart.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CallJournal.hpp"
#include "CrosspointBoot.hpp"
#include "RecordingLog.hpp"
#include "RecordingPortMute.hpp"
#include "System/SystemCalls.hpp"
#include "TempRoot.hpp"
#include "crosspoint/CrosspointStateImage.hpp"

namespace {

using Op = PhysicalCrosspointOperation;
using Bytes = std::vector<uint8_t>;

constexpr const char* kVideoFile = "/root/ramfs/xp.0.dat";
const RecordingLog::Line kLoadFailed{3, "CPU-XP", 0, "Failed to load startup crosspoint state!"};
const RecordingLog::Line kSaveFailed{3, "CPU-XP", 0, "Failed to save crosspoint configuration!"};

// Every output to input 1: what mode 2 gives an 8x8 frame.
constexpr const char* kAllFromInput1 = "O1<-I1 O2<-I1 O3<-I1 O4<-I1 O5<-I1 O6<-I1 O7<-I1 O8<-I1";

class StateFile : public ::testing::Test {
protected:
    void SetUp() override { PhysicalCrosspointManager::instance().setLogger(&log); }
    void TearDown() override { PhysicalCrosspointManager::instance().setLogger(nullptr); }

    Bytes readFile(const char* daemonPath = kVideoFile) const
    {
        std::ifstream in(root.hostPath(daemonPath), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void writeFile(const Bytes& bytes, const char* daemonPath = kVideoFile) const
    {
        root.writeFile(daemonPath, std::string(bytes.begin(), bytes.end()));
    }

    // The boot sequence: the file, else every output to input 1.
    static bool startUp(CrosspointBoot& boot)
    {
        const bool loaded = boot.crosspoint->loadStartupState(PhysicalCrosspoint::StartupStateFile);
        if (!loaded) {
            boot.crosspoint->loadStartupState(PhysicalCrosspoint::StartupFirstSource);
        }
        return loaded;
    }

    // I3 -> O1 with O1 muted and I3 locked as source, I5 -> O2 with I5 muted as source, and I7
    // muted as source feeding nothing.
    static void buildSample(CrosspointBoot& boot)
    {
        ASSERT_EQ(0u, boot.run({{Op::Connect, boot.in(3), boot.out(1)},
                                {Op::Connect, boot.in(5), boot.out(2)},
                                {Op::DestinationMute, boot.out(1)},
                                {Op::SourceLock, boot.in(3)},
                                {Op::SourceMute, boot.in(5)},
                                {Op::SourceMute, boot.in(7)}}));
    }

    TempRoot root;
    RecordingLog log;
};

TEST_F(StateFile, SavedVideoFileHasTheDocumentedBytes)
{
    CrosspointBoot boot;
    ASSERT_EQ(0u, boot.run({{Op::Connect, boot.in(3), boot.out(1)},
                            {Op::DestinationMute, boot.out(1)},
                            {Op::SourceLock, boot.in(3)}}));
    boot.crosspoint->saveState();
    EXPECT_FALSE(boot.crosspoint->isDirty());

    Bytes expected(1552, 0);
    std::memcpy(expected.data(), "XP_1.0", 7);
    expected[8] = 1;     // one source slot per id
    expected[10] = 0x02; // 512 ids
    const auto slot = [&expected](uint32_t id, uint16_t value) {
        expected[16 + 2 * id] = static_cast<uint8_t>(value & 0xFF);
        expected[16 + 2 * id + 1] = static_cast<uint8_t>(value >> 8);
    };
    slot(0x000, 0x0100); // filler of the ids without a port; 0x100 holds 0x0000
    slot(0x001, 0x0103);
    expected[16 + 2 * 512 + 0x001] = 0x06; // source locked, destination muted
    // Read back while the crosspoint still holds the file open: nothing is left in a buffer.
    EXPECT_EQ(expected, readFile());
}

TEST_F(StateFile, RestartComesBackWithConnectionsMutesAndLocks)
{
    CallJournal journal;
    RecordingPortMute portMute(journal);
    std::string routes;
    {
        CrosspointBoot first;
        buildSample(first);
        routes = first.routes();
        ASSERT_EQ("O1<-I3 O2<-I5", routes);
        ASSERT_EQ("O1:dm I3:sl I5:sm I7:sm", first.flags());
        first.crosspoint->saveState();
    }

    CrosspointBoot second;
    second.crosspoint->setPortMuteInterface(&portMute);
    ASSERT_TRUE(startUp(second));
    EXPECT_EQ(routes, second.routes());
    // I7 fed nothing: its source mute lived in memory only.
    EXPECT_EQ("O1:dm I3:sl I5:sm", second.flags());
    EXPECT_EQ((std::vector<std::string>{"mute destination O1 on", "mute source I5 on"}), journal.entries());
    EXPECT_FALSE(second.crosspoint->isDirty()); // the file holds this state already
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(StateFile, MissingFileFallsBackToTheFirstSource)
{
    CrosspointBoot boot;
    EXPECT_FALSE(startUp(boot));
    EXPECT_EQ(kAllFromInput1, boot.routes());
    EXPECT_EQ(std::vector<RecordingLog::Line>{kLoadFailed}, log.lines());
    // The first open created the file (empty); the fallback state is written by the first save.
    EXPECT_TRUE(std::filesystem::exists(root.hostPath(kVideoFile)));
    EXPECT_TRUE(boot.crosspoint->isDirty());
    boot.crosspoint->saveState();
    EXPECT_EQ(1552u, readFile().size());

    CrosspointBoot again;
    EXPECT_TRUE(startUp(again));
    EXPECT_EQ(kAllFromInput1, again.routes());
}

TEST_F(StateFile, StartupModesOnAFrameWithMoreOutputsThanInputs)
{
    CrosspointBoot sameNumbered(LayerType_video, 2, 4);
    EXPECT_TRUE(sameNumbered.crosspoint->loadStartupState(PhysicalCrosspoint::StartupSameNumbered));
    EXPECT_EQ("O1<-I1 O2<-I2", sameNumbered.routes());
    EXPECT_TRUE(sameNumbered.crosspoint->isDirty());

    CrosspointBoot firstSource(LayerType_video, 2, 4);
    EXPECT_TRUE(firstSource.crosspoint->loadStartupState(PhysicalCrosspoint::StartupFirstSource));
    EXPECT_EQ("O1<-I1 O2<-I1 O3<-I1 O4<-I1", firstSource.routes());

    CrosspointBoot unknown(LayerType_video, 2, 4);
    EXPECT_TRUE(unknown.crosspoint->loadStartupState(7));
    EXPECT_EQ("", unknown.routes());

    // One destination per source on USB-KVM: only the first output gets input 1.
    CrosspointBoot kvm(LayerType_usbKvm, 2, 2);
    EXPECT_TRUE(kvm.crosspoint->loadStartupState(PhysicalCrosspoint::StartupFirstSource));
    EXPECT_EQ("O1<-I1", kvm.routes());
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(StateFile, UnchangedStateIsNotWrittenAgain)
{
    CrosspointBoot boot;
    buildSample(boot);
    boot.crosspoint->saveState();
    const Bytes saved = readFile();
    // Anything written by someone else stays until the state changes.
    const Bytes foreign(1552, 0xEE);
    writeFile(foreign);
    boot.crosspoint->saveState();
    EXPECT_EQ(foreign, readFile());

    ASSERT_EQ(0u, boot.run({{Op::DisconnectAllSrc, boot.out(2)}, {Op::Connect, boot.in(5), boot.out(2)}}));
    boot.crosspoint->saveState();
    Bytes expected = saved;
    expected[7] = 0xEE; // the bytes a save never writes keep what the file had
    std::fill(expected.begin() + 11, expected.begin() + 16, 0xEE);
    EXPECT_EQ(expected, readFile());
}

TEST_F(StateFile, StateDirectoryIsCreatedWithItsParents)
{
    ASSERT_FALSE(std::filesystem::exists(root.hostPath("/root")));
    CrosspointBoot boot;
    boot.crosspoint->saveState();
    EXPECT_EQ(1552u, readFile().size());
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(StateFile, FileThatCannotBeOpenedKeepsTheStateDirty)
{
    // A directory where the file should be: every open fails.
    std::filesystem::create_directories(root.hostPath(kVideoFile));
    CrosspointBoot boot;
    boot.crosspoint->saveState();
    boot.crosspoint->saveState();
    EXPECT_TRUE(boot.crosspoint->isDirty());
    EXPECT_EQ((std::vector<RecordingLog::Line>{kSaveFailed, kSaveFailed}), log.lines());
    EXPECT_FALSE(startUp(boot));
}

// Lets the writes of a test fail from a chosen call on, as a full or failing medium does.
class FailingWrites {
public:
    FailingWrites()
    {
        table_ = libcSystemCalls();
        table_.write = &FailingWrites::write;
        installSystemCalls(&table_);
    }
    ~FailingWrites() { installSystemCalls(nullptr); }

    // Calls before this many succeed; -1: none fails.
    static inline std::atomic<int> failFrom{-1};
    static inline std::atomic<int> calls{0};

private:
    static ssize_t write(int fd, const void* buffer, size_t length)
    {
        const int call = calls++;
        if (failFrom >= 0 && call >= failFrom) {
            errno = ENOSPC;
            return -1;
        }
        return libcSystemCalls().write(fd, buffer, length);
    }

    SystemCalls table_{};
};

TEST_F(StateFile, FailedWriteKeepsTheStateDirtyUntilASaveSucceeds)
{
    CrosspointBoot boot;
    buildSample(boot);
    const FailingWrites seam;
    for (const int failFrom : {0, 1, 2}) { // header, sizes or body refused
        FailingWrites::calls = 0;
        FailingWrites::failFrom = failFrom;
        boot.crosspoint->saveState();
        EXPECT_TRUE(boot.crosspoint->isDirty()) << "fail from write " << failFrom;
    }
    EXPECT_EQ((std::vector<RecordingLog::Line>{kSaveFailed, kSaveFailed, kSaveFailed}), log.lines());
    // The last try left the header without its body: a restart now would fall back.
    EXPECT_LT(readFile().size(), 1552u);

    FailingWrites::failFrom = -1;
    boot.crosspoint->saveState();
    EXPECT_FALSE(boot.crosspoint->isDirty());
    CrosspointBoot restarted;
    EXPECT_TRUE(startUp(restarted));
    EXPECT_EQ("O1<-I3 O2<-I5", restarted.routes());
}

// A saved sample file changed as a power cut or another layer kind can leave it.
struct Damage {
    const char* label;
    void (*apply)(Bytes& file);
    bool loads;
};

Bytes zeroFilled(size_t size)
{
    return Bytes(size, 0);
}

class DamagedFile : public StateFile, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedFile, StartUpLoadsItOrFallsBack)
{
    {
        CrosspointBoot first;
        buildSample(first);
        first.crosspoint->saveState();
    }
    Bytes file = readFile();
    ASSERT_EQ(1552u, file.size());
    GetParam().apply(file);
    writeFile(file);

    CrosspointBoot boot;
    EXPECT_EQ(GetParam().loads, startUp(boot));
    if (GetParam().loads) {
        EXPECT_EQ("O1<-I3 O2<-I5", boot.routes());
        EXPECT_TRUE(log.lines().empty());
    } else {
        EXPECT_EQ(kAllFromInput1, boot.routes());
        EXPECT_EQ("", boot.flags()); // nothing of the refused file was taken
        EXPECT_EQ(std::vector<RecordingLog::Line>{kLoadFailed}, log.lines());
    }
}

INSTANTIATE_TEST_SUITE_P(
    PowerCuts, DamagedFile,
    ::testing::Values(Damage{"Empty", [](Bytes& file) { file.clear(); }, false},
                      Damage{"CutBeforeTheSlotCount", [](Bytes& file) { file.resize(8); }, false},
                      Damage{"CutInsideTheIdSpace", [](Bytes& file) { file.resize(10); }, false},
                      Damage{"HeaderOnly", [](Bytes& file) { file.resize(16); }, false},
                      Damage{"SlotsWithoutFlags", [](Bytes& file) { file.resize(16 + 2 * 512); }, false},
                      Damage{"LastByteMissing", [](Bytes& file) { file.resize(1551); }, false},
                      Damage{"ZeroFilled", [](Bytes& file) { file = zeroFilled(1552); }, false},
                      Damage{"TwoSlotsPerId", [](Bytes& file) { file[8] = 2; }, false},
                      Damage{"IdSpaceOfSubportLayers", [](Bytes& file) { file[10] = 0x20; }, false},
                      Damage{"WholeFileOfASubportLayer",
                             [](Bytes& file) { file = CrosspointStateImage(1, 8192).encode(); }, false},
                      // The reader looks at the two sizes only.
                      Damage{"OtherHeaderText", [](Bytes& file) { std::memcpy(file.data(), "ZZ_9.9", 7); },
                             true},
                      Damage{"TrailingBytes", [](Bytes& file) { file.resize(4096, 0x5A); }, true}),
    [](const ::testing::TestParamInfo<Damage>& testInfo) { return std::string(testInfo.param.label); });

// Slots of a damaged file that no operation could have made are left out, each with its flags;
// the rest of the file loads.
TEST_F(StateFile, SlotsThatCannotFeedTheirDestinationAreIgnored)
{
    CrosspointStateImage image(1, 512);
    image.setSlot(0x001, 0, 0x0002); // output 2 feeding output 1: outputs are no sources on VIDEO
    image.setFlags(0x001, CrosspointStateImage::SourceLocked | CrosspointStateImage::DestinationMuted);
    image.setSlot(0x003, 0, 0x0104); // I4 -> O3
    image.setSlot(0x102, 0, 0x0101); // I1 -> I2: inputs are no destinations on VIDEO
    image.setFlags(0x102, CrosspointStateImage::SourceMuted);
    image.setSlot(0x004, 0, 0x00C0); // a VCP, which VIDEO does not have
    image.setSlot(0x005, 0, 0x0109); // input 9 of an 8x8 frame
    writeFile(image.encode());

    CrosspointBoot boot;
    ASSERT_TRUE(startUp(boot));
    EXPECT_EQ("O3<-I4", boot.routes());
    EXPECT_EQ("O1:dm", boot.flags());
}

TEST_F(StateFile, FileOfAnotherLayerKindIsRefusedAndOverwritten)
{
    CrosspointBoot video;
    buildSample(video);
    video.crosspoint->saveState();
    const Bytes videoFile = readFile();
    writeFile(videoFile, "/root/ramfs/xp.4.dat");

    CrosspointBoot ir(LayerType_ir);
    EXPECT_FALSE(ir.crosspoint->loadStartupState(PhysicalCrosspoint::StartupStateFile));
    EXPECT_EQ((std::vector<RecordingLog::Line>{{3, "CPU-XP", 4, "Failed to load startup crosspoint state!"}}),
              log.lines());
    ir.crosspoint->saveState();
    EXPECT_EQ(24592u, readFile("/root/ramfs/xp.4.dat").size());
    EXPECT_EQ("/root/ramfs/xp.4.dat", ir.crosspoint->getStateFilePath());
}

TEST_F(StateFile, SubportLayerRoundTrip)
{
    std::string routes;
    std::string flags;
    {
        CrosspointBoot first(LayerType_ir);
        PhysicalCrosspoint* ir = first.crosspoint;
        ASSERT_EQ(0u, first.run({{Op::Connect, ir->getPort(PortDirection::Input, 2, 1),
                                  ir->getPort(PortDirection::Output, 3, 1)},
                                 {Op::Connect, ir->getPort(PortDirection::Vcp, 4, 0), first.out(1)},
                                 {Op::DestinationLock, first.out(1)}}));
        routes = first.routes();
        flags = first.flags();
        first.crosspoint->saveState();
    }
    // Fully bidirectional: every connection is kept in both directions.
    ASSERT_EQ("O1<-V4 V4<-O1 O3.2<-I2.2 I2.2<-O3.2", routes);
    ASSERT_EQ("O1:dlsl", flags);
    CrosspointBoot second(LayerType_ir);
    ASSERT_TRUE(startUp(second));
    EXPECT_EQ(routes, second.routes());
    EXPECT_EQ(flags, second.flags());
}

// The timer thread saves while protocol workers switch: every file it writes holds whole
// batches, never half of one.
TEST_F(StateFile, SavesSeeWholeBatches)
{
    CrosspointBoot boot;
    std::atomic<bool> done{false};
    std::thread worker([&boot, &done] {
        for (int batch = 0; batch < 300; ++batch) {
            PhysicalCrosspointOperationList operations;
            const uint16_t input = static_cast<uint16_t>(batch % 8 + 1);
            for (uint16_t output = 1; output <= 8; ++output) {
                operations.emplace_back(Op::DisconnectAllSrc, boot.out(output));
                operations.emplace_back(Op::Connect, boot.in(input), boot.out(output));
            }
            boot.crosspoint->execute(operations);
        }
        done = true;
    });
    int checked = 0;
    while (!done || boot.crosspoint->isDirty()) {
        boot.crosspoint->saveState();
        CrosspointStateImage image(1, 512);
        if (!image.decode(readFile())) {
            continue; // nothing saved yet
        }
        const PortId first = image.getSlot(1, 0);
        for (uint32_t output = 2; output <= 8; ++output) {
            ASSERT_EQ(first, image.getSlot(output, 0)) << "output " << output;
        }
        ++checked;
    }
    worker.join();
    EXPECT_GT(checked, 0);
    CrosspointStateImage last(1, 512);
    ASSERT_TRUE(last.decode(readFile()));
    EXPECT_EQ(0x0104, last.getSlot(1, 0)); // the last batch gave every output input 4
}

TEST(StateImage, DecodeChecksBothSizesBeforeTheBody)
{
    CrosspointStateImage source(1, 512);
    source.setSlot(7, 0, 0x0102);
    source.setFlags(7, 0x0F);
    const Bytes file = source.encode();
    ASSERT_EQ(1552u, file.size());

    CrosspointStateImage copy(1, 512);
    ASSERT_TRUE(copy.decode(file));
    EXPECT_EQ(0x0102, copy.getSlot(7, 0));
    EXPECT_EQ(0x0F, copy.getFlags(7));
    EXPECT_EQ(0, copy.getSlot(512, 0)); // out of range reads 0

    CrosspointStateImage other(2, 512);
    EXPECT_FALSE(other.decode(file));
    EXPECT_EQ(2576u, other.fileSize());
    EXPECT_EQ(24592u, CrosspointStateImage::fileSize(1, 8192));
}

} // namespace
