#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "PresetStorm.hpp"
#include "SimDaemon.hpp"
#include "TempRoot.hpp"
#include "TestMain.hpp"

namespace {

// Four clients, two of them over WebSocket, recall presets on the 48x48 frame as fast as they
// are answered, so that the boards' frames come faster than the link clocks them out. 'q' in
// the middle of it ends the daemon within the time any shutdown is given. Before, the link
// thread served one exchange per frame and looked at its stop only with its queue empty, and
// the shutdown waited for a queue the storm kept filling.
TEST(PresetStormSystemTest, QuitDuringARecallStormEndsTheDaemonMendsAHangingShutdown)
{
    if (!TestMain::networkError().empty()) {
        GTEST_SKIP() << "no network namespace of our own: " << TestMain::networkError();
    }
    TempRoot root;
    SimDaemon daemon(ZR2S_CORE_SIM);
    ASSERT_TRUE(daemon.start({{"ZR2S_SIM_FRAME", "17"}}));
    ASSERT_TRUE(daemon.waitFor("Ready to accept DEBUGPROTOCOL connections on port 6666!")) << daemon.output;
    ASSERT_EQ(PresetStorm::prepare(4), "");

    PresetStorm storm;
    ASSERT_TRUE(storm.start(4, 4));
    std::this_thread::sleep_for(std::chrono::seconds(4));
    const uint64_t recalls = storm.recalls();
    const uint64_t failures = storm.failures();
    const std::string failure = storm.firstFailure();
    ASSERT_TRUE(daemon.press('q'));
    const int status = daemon.waitExit(30000);
    storm.stop(); // its clients see their connections closed
    EXPECT_EQ(status, 0) << "still running 30 s after 'q':\n"
                         << daemon.output.substr(daemon.output.size() > 2000 ? daemon.output.size() - 2000
                                                                             : 0);
    EXPECT_GT(recalls, 20u) << "the storm ran (a sanitizer build runs it slowly)";
    EXPECT_EQ(failures, 0u) << failure;
}

} // namespace
