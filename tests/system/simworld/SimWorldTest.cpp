#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "SimControlClient.hpp"
#include "SimDaemon.hpp"
#include "TempRoot.hpp"
#include "TestMain.hpp"

namespace {

// The daemon's fixed ports meet no other program in a namespace of our own.
[[maybe_unused]] const bool isolated = TestMain::useNetworkNamespace();

class SimWorldTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!TestMain::networkError().empty()) {
            GTEST_SKIP() << "no network namespace of our own: " << TestMain::networkError();
        }
    }

    void boot(const std::vector<std::pair<std::string, std::string>>& environment = {})
    {
        ASSERT_TRUE(daemon_.start(environment));
        ASSERT_TRUE(daemon_.waitFor("Ready to accept QX3 connections on port 6107!")) << daemon_.output;
    }
    void quit()
    {
        ASSERT_TRUE(daemon_.press('q'));
        // Boards the boot found out of date are updated by the run loop before it reads the key.
        EXPECT_EQ(daemon_.waitExit(60000), 0) << daemon_.output;
    }

    TempRoot root_; // before the daemon: it takes ZR2S_ROOT from the environment
    SimDaemon daemon_{ZR2S_CORE_SIM};
};

TEST_F(SimWorldTest, WorldFileIsInPlaceAtTheBootAndTheSocketChangesItLater)
{
    root_.writeFile("/sim/world", "# a chassis whose identity EEPROM does not answer\n"
                                  "i2c fault 0 57 nack\n"
                                  "\n"
                                  "eeprom busy 5\n"
                                  "i2c fault 0 99 eio\n"
                                  "i2c poke 0 57 0x10 c0ffee\n");
    boot();
    const std::string world = root_.hostPath("/sim/world");
    EXPECT_NE(daemon_.output.find("sim world " + world + ":5: i2c fault 0 99 eio: ERR bad address"),
              std::string::npos)
        << daemon_.output;

    // The lines before and after the failing one all ran.
    EXPECT_EQ(simControl(root_.path(), "i2c fault 0 57"), "OK nack");
    EXPECT_EQ(simControl(root_.path(), "eeprom busy"), "OK 5");
    EXPECT_EQ(simControl(root_.path(), "i2c peek 0 57 0x10 3"), "OK c0ffee");

    EXPECT_EQ(simControl(root_.path(), "i2c fault 0 57 none"), "OK");
    EXPECT_EQ(simControl(root_.path(), "i2c fault 0 57"), "OK none");
    EXPECT_EQ(simControl(root_.path(), "bogus"), "ERR unknown command");
    const std::string help = simControl(root_.path(), "help");
    EXPECT_NE(help.find("; i2c peek"), std::string::npos) << help;

    quit();
    // The simulation takes its socket away with it.
    EXPECT_NE(::access(root_.hostPath("/sim/control").c_str(), F_OK), 0);
    EXPECT_EQ(simControl(root_.path(), "help").rfind("ERR connect: ", 0), 0u);
}

TEST_F(SimWorldTest, TheFramesChipsAndTheirWorldAreInPlaceBeforeTheBoot)
{
    root_.writeFile("/sim/world", "slot in 1 empty\n"
                                  "psu 2 fail\n"
                                  "i2c fault 0 50 nack\n"
                                  "emc temp 1 70\n"
                                  "mux refuse 1\n");
    boot({{"ZR2S_SIM_FRAME", "17"}});
    EXPECT_EQ(daemon_.output.find("sim world"), std::string::npos) << daemon_.output;

    EXPECT_EQ(simControl(root_.path(), "slot in 1"), "OK empty");
    EXPECT_EQ(simControl(root_.path(), "slot in 0"), "OK fitted");
    EXPECT_EQ(simControl(root_.path(), "psu 2"), "OK fail");
    EXPECT_EQ(simControl(root_.path(), "psu 1"), "OK ok");
    EXPECT_EQ(simControl(root_.path(), "i2c fault 0 50"), "OK nack");
    // The 48x48 frame's expanders and fan controller: expander 5 at 0x27, pins 4 (input board
    // 1) and 14 (supply 2) as set; the fan controller at 0x2E.
    EXPECT_EQ(simControl(root_.path(), "i2c peek 0 27 0 2"), "OK ef7f");
    EXPECT_EQ(simControl(root_.path(), "i2c peek 0 2e 0x25 1"), "OK 46");
    EXPECT_EQ(simControl(root_.path(), "gpio 0").rfind("OK ", 0), 0u);
    quit();
}

} // namespace
