#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Eventually.hpp"
#include "SimControlClient.hpp"
#include "SimDaemon.hpp"
#include "SystemTestText.hpp"
#include "TempRoot.hpp"
#include "TestMain.hpp"

namespace {

// The daemon's fixed ports meet no other program in a namespace of our own.
[[maybe_unused]] const bool isolated = TestMain::useNetworkNamespace();

constexpr uint32_t flashBase = 0x08000000;
constexpr uint32_t siiAddress = 0x08100000;
constexpr uint32_t tableAddress = 0x081FFF10;
constexpr uint32_t entrySize = 40;
constexpr uint32_t flashSize = 2 * 1024 * 1024;

// Generous: the CI machine may have two cores and runs the tests side by side.
constexpr int bootMs = 120000;
constexpr int updateMs = 180000;

const std::string node = "/MANAGEMENT/BOOTLOADER";

uint32_t littleEndian(const std::string& bytes, size_t at)
{
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) {
        value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
    }
    return value;
}

// A property's value as GET answers it; "" when the answer is no "pr" line.
std::string property(const std::string& name)
{
    const std::string answer = askQx3("GET " + node + "." + name);
    const std::string prefix = "pr " + node + "." + name + "=";
    if (answer.rfind(prefix, 0) != 0 || answer.size() < prefix.size() + 2) {
        return "";
    }
    return answer.substr(prefix.size(), answer.size() - prefix.size() - 2);
}

// The list items, one character each, as a string: "0000----..." for "0;0;0;0;-;...".
std::string items(const std::string& name)
{
    std::string states;
    for (const char c : property(name)) {
        if (c != ';') {
            states += c;
        }
    }
    return states;
}

// Every value a property took in the notifications, in order.
std::vector<std::string> changes(const std::string& received, const std::string& name)
{
    std::vector<std::string> values;
    const std::string prefix = "CHG " + node + "." + name + "=";
    for (size_t at = received.find(prefix); at != std::string::npos; at = received.find(prefix, at + 1)) {
        const size_t start = at + prefix.size();
        values.push_back(received.substr(start, received.find("\r\n", start) - start));
    }
    return values;
}

class FirmwareStm32SystemTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!TestMain::networkError().empty()) {
            GTEST_SKIP() << "no network namespace of our own: " << TestMain::networkError();
        }
    }

    // The default 8x8 boards carry Kinetis microcontrollers; IB1 and OB2 run STM32s. world:
    // further control lines run before the daemon starts.
    void bootWith(const std::string& world)
    {
        root_.writeFile("/sim/world", "uid board in 0 2.0\nuid board out 1 2.0\n" + world);
        boot();
    }

    // A board whose images differ from the package at the start is reprogrammed by the start
    // itself; the boards take their digests once per run, so the daemon still sees the old ones.
    void bootWithOlderImagesOnIb1()
    {
        bootWith("stm32 in 0 older\n");
        ASSERT_TRUE(daemon_->waitFor("\nUpdating IO ports successfully finished.", updateMs))
            << daemon_->output;
        ASSERT_TRUE(statusBecomes("FINISHED")) << property("Status") << "\n" << daemon_->output;
    }

    void TearDown() override
    {
        if (daemon_ && daemon_->pid() > 0) {
            daemon_->press('q');
            EXPECT_EQ(daemon_->waitExit(60000), 0) << daemon_->output;
        }
    }

    void boot()
    {
        daemon_ = std::make_unique<SimDaemon>(ZR2S_CORE_SIM);
        ASSERT_TRUE(daemon_->start());
        ASSERT_TRUE(daemon_->waitFor("Ready to accept DEBUGPROTOCOL connections on port 6666!", bootMs))
            << daemon_->output;
    }

    // A new start of the daemon on the same root, the boards' flash as the last run left it.
    void restart()
    {
        ASSERT_TRUE(daemon_->press('q'));
        ASSERT_EQ(daemon_->waitExit(60000), 0) << daemon_->output;
        bootWith("");
    }

    std::string control(const std::string& line) const { return simControl(root_.path(), line); }

    // Forces the board update and waits for the end of its board phase; the console output
    // of the phase is then in the daemon's output alone.
    void forceUpdate()
    {
        daemon_->output.clear();
        ASSERT_EQ(askQx3("CALL " + node + ":forceIoBootload()"), "mO " + node + ":forceIoBootload=\r\n");
        waitForBoardPhase();
    }

    void waitForBoardPhase(bool ok = true)
    {
        ASSERT_TRUE(daemon_->waitFor("Leaving bootloader mode...", updateMs)) << daemon_->output;
        // The closing line tells the outcome.
        ASSERT_TRUE(daemon_->waitFor(
            ok ? "\nUpdating IO ports successfully finished." : "\nUpdating IO ports failed.", updateMs))
            << daemon_->output;
    }

    // IB1's flash holds the package's images where the board's firmware looks for them.
    void expectPackageOnIb1() const
    {
        const std::string bytes = flash("ib1");
        const std::string mcu = packageImage("stm32_fw.bin");
        const std::string sii = packageImage("Si9396Rx.bin");
        ASSERT_EQ(bytes.size(), flashSize);
        ASSERT_FALSE(mcu.empty());
        ASSERT_FALSE(sii.empty());
        EXPECT_TRUE(bytes.compare(0, mcu.size(), mcu) == 0);
        EXPECT_TRUE(bytes.compare(siiAddress - flashBase, sii.size(), sii) == 0);
        EXPECT_EQ(control("stm32 in 0"), "OK mode=firmware flash=file runs=yes");
    }

    bool statusBecomes(const std::string& status, int timeoutMs = 60000)
    {
        return eventually([&] { return property("Status") == status; }, timeoutMs);
    }

    std::string messages() const { return readWholeFile(root_.hostPath("/var/log/messages")); }

    std::string packageImage(const std::string& name) const
    {
        return readWholeFile(root_.hostPath("/usr/share/firmware/main/" + name));
    }

    std::string flash(const std::string& slot) const
    {
        return readWholeFile(root_.hostPath("/sim/boards/" + slot + ".flash"));
    }

    TempRoot root_;
    std::unique_ptr<SimDaemon> daemon_;
};

TEST_F(FirmwareStm32SystemTest, AForcedUpdateReprogramsTheBoardWithOlderImagesOnly)
{
    bootWithOlderImagesOnIb1();
    DaemonClient client(6107);
    ASSERT_TRUE(client.connected());
    ASSERT_EQ(client.ask("OPEN " + node + "\n", "\r\n"), "o- " + node + "\r\n");
    client.received.clear();

    forceUpdate();
    const std::string out = daemon_->output;
    EXPECT_NE(out.find("Updating module IN1 (V20 STM32)...\nUpdating ports I1-I4...\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("Updating module OUT2 (V20 STM32)...\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Updating IO ports successfully finished."), std::string::npos) << out;
    EXPECT_EQ(out.find("retry"), std::string::npos) << out;
    EXPECT_EQ(property("Progress"), "- / -");
    EXPECT_EQ(property("UpdatedPorts"), "I1;I2;I3;I4;I5;I6;I7;I8;O1;O2;O3;O4;O5;O6;O7;O8;");

    // Only the board whose images differ is erased: the other one matches the package.
    EXPECT_NE(control("stm32 in 0 counters").find(" masserases=2 "), std::string::npos)
        << control("stm32 in 0 counters");
    EXPECT_NE(control("stm32 out 1 counters").find(" masserases=0 "), std::string::npos)
        << control("stm32 out 1 counters");

    expectPackageOnIb1();
    const std::string bytes = flash("ib1");
    const size_t mcuSize = packageImage("stm32_fw.bin").size();
    const size_t siiSize = packageImage("Si9396Rx.bin").size();
    ASSERT_EQ(bytes.size(), flashSize);
    // The table: image k's entry at position 5 - k, the entries of images not written zero.
    const size_t table = tableAddress - flashBase;
    struct Entry {
        unsigned image;
        uint32_t address;
        size_t length;
        std::string version; // rc, hotfix, minor, major, then the revision
    };
    for (const Entry& entry : {Entry{0, flashBase, mcuSize, std::string("\x07\x01\x04\x03\0\0\0\0", 8)},
                               Entry{2, siiAddress, siiSize, std::string("\x00\x02\x08\x01\0\0\0\0", 8)}}) {
        const size_t at = table + (5 - entry.image) * entrySize;
        SCOPED_TRACE("image " + std::to_string(entry.image));
        EXPECT_EQ(bytes.substr(at, 8), entry.version);
        EXPECT_NE(bytes.substr(at + 8, 20), std::string(20, '\0'));
        EXPECT_EQ(littleEndian(bytes, at + 28), entry.address);
        EXPECT_EQ(littleEndian(bytes, at + 32), entry.length);
        EXPECT_EQ(bytes.substr(at + 36, 4), std::string("\x01\0\0\0", 4));
    }
    for (const unsigned image : {1u, 3u, 4u, 5u}) {
        EXPECT_EQ(bytes.substr(table + (5 - image) * entrySize, entrySize), std::string(entrySize, '\0'))
            << "image " << image;
    }
    // Erased flash between the images and up to the table.
    EXPECT_EQ(bytes.find_first_not_of('\xFF', mcuSize), siiAddress - flashBase);
    EXPECT_EQ(bytes.find_first_not_of('\xFF', siiAddress - flashBase + siiSize), table);

    // The boards update their video chips from the new images, then the record takes the versions.
    ASSERT_TRUE(statusBecomes("FINISHED")) << property("Status") << "\n" << client.received;
    EXPECT_EQ(items("VppUpToDate"), "2222--------2222");
    EXPECT_EQ(property("OldFirmwareVersion"), property("NewFirmwareVersion"));
    EXPECT_TRUE(client.reads("CHG " + node + ".Status=FINISHED")) << client.received;
    const std::string received = client.received;
    ASSERT_FALSE(changes(received, "Status").empty()) << received;
    EXPECT_EQ(changes(received, "Status").front(), "UPDATING") << received;
    const std::vector<std::string> expected = {"1 / 16",  "5 / 16",  "6 / 16",  "7 / 16",  "8 / 16", "9 / 16",
                                               "10 / 16", "11 / 16", "12 / 16", "13 / 16", "- / -"};
    EXPECT_EQ(changes(received, "Progress"), expected) << received;
    const std::vector<std::string> progress = changes(received, "ChipUpgradeProgress");
    EXPECT_GT(progress.size(), 1u) << received;
    EXPECT_LT(received.find("ChipUpgradeProgress="), received.find("Status=FINISHED")) << received;

    restart();
    EXPECT_EQ(property("Status"), "UP-TO-DATE") << daemon_->output;
    // The boards report the kind their hardware version in the record gives them.
    EXPECT_EQ(messages().find("Wrong HW version in UID"), std::string::npos) << messages();
    EXPECT_EQ(control("stm32 in 0"), "OK mode=firmware flash=file runs=yes");
}

// Faults of IB1's bootloader during the update the start makes: what the console and the node
// show, and where the board is left.
struct FaultCase {
    const char* name;
    const char* world;  // control lines before the start
    size_t retries;     // "\nretry": a block written again
    size_t tryingAgain; // ", trying again...": a connect or download attempt failed
    bool ok;
    const char* log;      // in the system log, or null
    const char* recovery; // a failure: the control line that mends the board, then forced again
};

class FirmwareStm32FaultTest : public FirmwareStm32SystemTest,
                               public testing::WithParamInterface<FaultCase> {};

TEST_P(FirmwareStm32FaultTest, EndsAsTheAttemptsAllow)
{
    const FaultCase& c = GetParam();
    bootWith(c.world);
    waitForBoardPhase(c.ok);
    const std::string out = daemon_->output;
    EXPECT_EQ(countOf(out, "\nretry"), c.retries) << out;
    EXPECT_EQ(countOf(out, "Bootloader: Firmware update failed on ports I1-I4, trying again...\n"),
              c.tryingAgain)
        << out;
    if (c.log != nullptr) {
        EXPECT_TRUE(eventuallyLogged([&] { return messages().find(c.log) != std::string::npos; }))
            << messages();
    }
    if (c.ok) {
        EXPECT_NE(out.find("\nUpdating IO ports successfully finished."), std::string::npos) << out;
        EXPECT_TRUE(statusBecomes("FINISHED")) << property("Status");
        expectPackageOnIb1();
        return;
    }
    EXPECT_NE(out.find("Bootloader: Firmware update failed on ports I1-I4\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Updating IO ports successfully finished."), std::string::npos) << out;
    // The failed phase left the Kinetis slot zero, yet it is not run again for the Kinetis boards
    // (IB2, OB1) alone: the device is back in service (mends a phase repeated on every pass).
    EXPECT_EQ(property("Status"), "FAILED");
    EXPECT_EQ(askQx3("CALL /MEDIA/XP/VIDEO:switch(I2:O1)"), "mO /MEDIA/XP/VIDEO:switch=OK\r\n");
    daemon_->output.clear();
    EXPECT_FALSE(daemon_->waitFor("Entering bootloader mode...", 3000)) << daemon_->output;
    EXPECT_EQ(items("VppUpToDate").substr(0, 4), "EEEE");
    EXPECT_EQ(property("UpdatedPorts").find("I1;"), std::string::npos) << property("UpdatedPorts");
    // Erased, a board stays silent; a bootloader that never answered left the older images.
    EXPECT_EQ(control("stm32 in 0").find("runs=no") != std::string::npos, c.retries > 0)
        << control("stm32 in 0");

    ASSERT_EQ(control(c.recovery), "OK");
    forceUpdate();
    EXPECT_NE(daemon_->output.find("\nUpdating IO ports successfully finished."), std::string::npos)
        << daemon_->output;
    EXPECT_TRUE(statusBecomes("FINISHED")) << property("Status");
    expectPackageOnIb1();
}

INSTANTIATE_TEST_SUITE_P(
    Bootloader, FirmwareStm32FaultTest,
    testing::Values(FaultCase{"ThreeNackedWrites", "stm32 in 0 older\nstm32 in 0 nack 0x31 3\n", 3, 0, true,
                              nullptr, nullptr},
                    FaultCase{"ADamagedFrame", "stm32 in 0 older\nstm32 in 0 damage\n", 1, 0, true, nullptr,
                              nullptr},
                    // The start sees the board's digest of its video chip image differ from the package.
                    FaultCase{"AFlippedBitInTheSiiImage", "stm32 in 0 flip 0x08100010 3\n", 0, 0, true,
                              "Bootloader: firmware hash mismatch on port I1.", nullptr},
                    // Every attempt fails at its first block: five writes each; the board is left erased.
                    FaultCase{"AllWritesNacked", "stm32 in 0 older\nstm32 in 0 nack 0x31 100000\n", 15, 2,
                              false, nullptr, "stm32 in 0 nack 0x31 0"},
                    FaultCase{"ASilentBootloader", "stm32 in 0 older\nstm32 in 0 silent on\n", 0, 2, false,
                              nullptr, "stm32 in 0 silent off"}),
    [](const testing::TestParamInfo<FaultCase>& param) { return std::string(param.param.name); });

} // namespace
