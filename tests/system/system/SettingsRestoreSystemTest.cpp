#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "SimDaemon.hpp"
#include "SystemTestText.hpp"
#include "TempRoot.hpp"
#include "TestMain.hpp"

namespace {

class SettingsRestoreSystemTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!TestMain::networkError().empty()) {
            GTEST_SKIP() << "no network namespace of our own: " << TestMain::networkError();
        }
    }

    // The reboot-surviving word of the simulated i.MX8 (its register page, word at 0x68).
    void setNvram(uint32_t word)
    {
        std::string page(4096, '\0');
        for (int i = 0; i < 4; ++i) {
            page[0x68 + i] = static_cast<char>((word >> (8 * i)) & 0xFF);
        }
        root_.writeFile("/sim/mem-400a7000", page);
    }

    // Boots, names input 1 (unless empty), quits; the console.
    std::string run(const std::string& name)
    {
        SimDaemon daemon(ZR2S_CORE_SIM);
        EXPECT_TRUE(daemon.start());
        EXPECT_TRUE(daemon.waitFor(daemonReady)) << daemon.output;
        names_ = askQx3("GET /MEDIA/NAMES/VIDEO.I1");
        if (!name.empty()) {
            EXPECT_EQ(askQx3("SET /MEDIA/NAMES/VIDEO.I1=1;" + name),
                      "pw /MEDIA/NAMES/VIDEO.I1=1;" + name + "\r\n");
        }
        EXPECT_TRUE(daemon.press('q'));
        EXPECT_EQ(daemon.waitExit(20000), 0) << daemon.output;
        return daemon.output;
    }

    std::string logged() const { return readWholeFile(root_.hostPath("/var/log/messages")); }

    TempRoot root_;
    std::string names_; // input 1's name as the last run found it
};

// The settings saved before an update come back only when the word asks for them and both
// files are there; otherwise the live settings stay.
TEST_F(SettingsRestoreSystemTest, TheWordDecidesAndMissingBackupsAreLogged)
{
    run("Saved");
    root_.writeFile("/mnt/backup/zr2.db", readWholeFile(root_.hostPath("/root/zr2.db")));
    root_.writeFile("/mnt/backup/ramfs/xp.0.dat", readWholeFile(root_.hostPath("/root/ramfs/xp.0.dat")));
    run("Live");

    // No word to read (-1): nothing restored either.
    setNvram(2);
    root_.writeFile("/sim/world", "device /dev/mem absent\n");
    run("");
    ASSERT_EQ(std::remove(root_.hostPath("/sim/world").c_str()), 0);
    EXPECT_EQ(names_, "pw /MEDIA/NAMES/VIDEO.I1=1;Live\r\n");
    EXPECT_NE(logged().find("1;SW;0xFFFFFFFF;Nvram state is #."), std::string::npos) << logged();

    // 6: bit 2 says the request is not for this start.
    setNvram(6);
    run("");
    EXPECT_EQ(names_, "pw /MEDIA/NAMES/VIDEO.I1=1;Live\r\n");
    EXPECT_NE(logged().find("1;SW;0x00000006;Nvram state is #."), std::string::npos) << logged();

    setNvram(2);
    run("");
    EXPECT_EQ(names_, "pw /MEDIA/NAMES/VIDEO.I1=1;Saved\r\n");
    EXPECT_NE(logged().find("1;SW;0x00000000;Previous setting restored."), std::string::npos) << logged();

    setNvram(2);
    ASSERT_EQ(std::remove(root_.hostPath("/mnt/backup/ramfs/xp.0.dat").c_str()), 0);
    run("Newer");
    run("");
    EXPECT_EQ(names_, "pw /MEDIA/NAMES/VIDEO.I1=1;Newer\r\n");
    EXPECT_NE(logged().find("3;SW;0x00000000;Could not restore settings due to missing backup file(s)."),
              std::string::npos)
        << logged();
}

} // namespace
