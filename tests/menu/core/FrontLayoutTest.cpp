/*
 * Tests findFrontLayout, which reads the identity record from the UID EEPROM at I2C address 0x57
 * through a simulated adapter and maps it to a front-layout id. A known frame yields its
 * descriptor's layout on the first read, with no waits and the EEPROM left open. An unknown,
 * erased, unreadable or missing EEPROM is tried three times with a 300 ms wait before each try. It
 * then falls back to layout 0 with warnings and the EEPROM closed. install must run before each
 * search, because it writes or deletes the image that the simulated devices serve.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <linux/i2c.h>
#include <string>
#include <vector>

#include "DeviceRouter.hpp"
#include "FakeI2cAdapter.hpp"
#include "MenuTestSupport.hpp"
#include "QtEventLoop.hpp"
#include "SimIdentity.hpp"
#include "SimMenuDevices.hpp"
#include "TempRoot.hpp"
#include "core/UidEepromAccess.hpp"
#include "hardware/FrameDescriptor.hpp"

namespace {

struct FrontLayout : testing::Test {
    void SetUp() override
    {
        ensureQtApplication();
        // Creates the directory of the image file, so install can write into it.
        root.makeParent("/sim/eeprom-i2c0-57.bin");
        DeviceRouter::instance().install();
        // Replaces the search's wait with a recorder, so retries cost no real time and their
        // requested delays can be checked.
        search.wait = [this](int ms) { waits.push_back(ms); };
    }
    // An empty image deletes the file, which simulates a board with no EEPROM. The simulated
    // devices are installed afresh on each call, and installation errors fail the test through the
    // error text.
    std::shared_ptr<FakeI2cAdapter> install(const std::vector<uint8_t>& image)
    {
        if (image.empty()) {
            ::unlink(root.hostPath("/sim/eeprom-i2c0-57.bin").c_str());
        } else {
            root.writeFile("/sim/eeprom-i2c0-57.bin", std::string(image.begin(), image.end()));
        }
        std::string error;
        std::shared_ptr<FakeI2cAdapter> adapter = installSimMenuDevices(root.path(), error);
        EXPECT_EQ(error, "");
        return adapter;
    }

    TempRoot root;
    // Shared by all cases of a test. The success test closes it after each row, so the next row
    // reads the record again.
    UidEepromAccess access;
    FrontLayoutSearch search;
    std::vector<int> waits;
};

TEST_F(FrontLayout, AKnownFrameGivesItsLayoutAtTheFirstAttempt)
{
    for (unsigned row : {1u, 2u, 17u, 20u, 21u}) {
        MessageLog log;
        waits.clear();
        const std::shared_ptr<FakeI2cAdapter> adapter = install(identityImageOfRow(row));
        ASSERT_TRUE(adapter);
        const int expected = frameDescriptorOfRow(row)->frontLayoutId();
        EXPECT_EQ(findFrontLayout(access, search), expected) << "row " << row;
        EXPECT_EQ(log.lines, QStringList{QStringLiteral("D Front layout initialized. (%1)").arg(expected)});
        EXPECT_TRUE(waits.empty());
        EXPECT_TRUE(access.isOpen()) << "stays open";
        // The record is read once, each chunk one combined transfer: the address, then the read.
        const std::vector<I2cWireTransfer> transfers = adapter->transfers();
        // The record is fetched in 128-byte chunks, so the transfer count equals recordSize
        // divided by 128.
        EXPECT_EQ(transfers.size(), UidEepromAccess::recordSize / 128) << "row " << row;
        for (const I2cWireTransfer& transfer : transfers) {
            ASSERT_EQ(transfer.messages.size(), 2u);
            // The first message writes the two-byte memory address without the read flag. The
            // second message reads the data.
            EXPECT_EQ(transfer.messages[0].address, 0x57);
            EXPECT_EQ(transfer.messages[0].flags & I2C_M_RD, 0);
            EXPECT_EQ(transfer.messages[0].bytes.size(), 2u);
            EXPECT_NE(transfer.messages[1].flags & I2C_M_RD, 0);
        }
        access.close();
    }
}

TEST_F(FrontLayout, ThreeFailedAttemptsFallBackToTheFirstLayout)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> image;
        QStringList warnings;
        // The EEPROM does not acknowledge its address: the bus opens, the record reads as 0.
        bool nack = false;
    };
    // Fills 1024 bytes with (i * 7 + 13) truncated to a byte. A non-identity pattern like this
    // reads as part number 00000000, just as an erased chip does.
    std::vector<uint8_t> garbage(1024);
    for (size_t i = 0; i < garbage.size(); ++i) {
        garbage[i] = static_cast<uint8_t>(i * 7 + 13);
    }
    const QString weird = QStringLiteral("Some weird variant was detected. (%1)");
    const std::vector<Case> cases{
        {"unknown part number",
         identityImageOfPartNumber(12345678),
         {weird.arg("12345678"), weird.arg("12345678"), weird.arg("12345678"),
          "Failed to init front layout."}},
        {"short part number",
         identityImageOfPartNumber(42),
         {weird.arg("00000042"), weird.arg("00000042"), weird.arg("00000042"),
          "Failed to init front layout."}},
        {"erased EEPROM",
         std::vector<uint8_t>(1024, 0xFF),
         {weird.arg("00000000"), weird.arg("00000000"), weird.arg("00000000"),
          "Failed to init front layout."}},
        {"garbage bytes",
         garbage,
         {weird.arg("00000000"), weird.arg("00000000"), weird.arg("00000000"),
          "Failed to init front layout."}},
        {"EEPROM not acknowledging",
         identityImageOfRow(1),
         {weird.arg("00000000"), weird.arg("00000000"), weird.arg("00000000"),
          "Failed to init front layout."},
         true},
        {"no EEPROM file", {}, {"Failed to init front layout."}},
    };
    for (const Case& testCase : cases) {
        MessageLog log;
        waits.clear();
        const std::shared_ptr<FakeI2cAdapter> adapter = install(testCase.image);
        if (testCase.nack) {
            ASSERT_TRUE(adapter);
            // The adapter refuses the address from now on, while the image file stays in place.
            adapter->setFault(0x57, I2cFault::nack);
        }
        EXPECT_EQ(findFrontLayout(access, search), 0) << testCase.what;
        EXPECT_EQ(log.of('W'), testCase.warnings) << testCase.what;
        // Three waits of 300 ms occur in every case. The missing-file case logs only the final
        // warning, so it warns for no individual attempt.
        EXPECT_EQ(waits, (std::vector<int>{300, 300, 300})) << testCase.what;
        // A failed search leaves the access closed, in contrast to the success path.
        EXPECT_FALSE(access.isOpen()) << testCase.what;
    }
}

} // namespace
