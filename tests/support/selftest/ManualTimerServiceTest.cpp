/*
 * Checks the order in which ManualTimerService runs due callbacks, and that a callback can remove
 * itself. Each Recorder appends "name@now" to a shared journal when it fires, and can unregister
 * its own timer.
 */
#include "ManualTimerService.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class Recorder : public TimerService::CallbackInterface {
public:
    Recorder(std::vector<std::string>& journal, ManualTimerService& timers, std::string name)
        : journal_(journal), timers_(timers), name_(std::move(name))
    {
    }
    void onTimer() override
    {
        // now() is read during the call, so each journal entry shows the deadline that run stood
        // for.
        journal_.push_back(name_ + "@" + std::to_string(timers_.now()));
        if (removeSelf) {
            timers_.removeTimer(this);
        }
    }
    bool removeSelf = false;

private:
    std::vector<std::string>& journal_;
    ManualTimerService& timers_;
    std::string name_;
};

TEST(ManualTimerServiceTest, DueCallbacksRunInDeadlineThenRegistrationOrder)
{
    ManualTimerService timers;
    std::vector<std::string> journal;
    Recorder slow(journal, timers, "slow");
    Recorder fast(journal, timers, "fast");
    ASSERT_EQ(timers.addTimer(&slow, 250), 0);
    ASSERT_EQ(timers.addTimer(&fast, 100), 0);
    // A second addTimer for a callback already registered is refused with -1, whatever the period.
    EXPECT_EQ(timers.addTimer(&fast, 5), -1) << "already registered";
    timers.tick(0);
    EXPECT_EQ(journal, (std::vector<std::string>{"slow@0", "fast@0"})) << "due at registration";
    journal.clear();
    timers.tick(260); // one long tick: every period it covers, each from the last deadline
    EXPECT_EQ(journal, (std::vector<std::string>{"fast@100", "fast@200", "slow@250"}));
    journal.clear();
    // 260 + 40 = 300 is fast's next deadline, so only fast runs, and now() stands at 300.
    timers.tick(40);
    EXPECT_EQ(journal, (std::vector<std::string>{"fast@300"}));
    EXPECT_EQ(timers.now(), 300u);
}

TEST(ManualTimerServiceTest, ACallbackMayRemoveItself)
{
    ManualTimerService timers;
    std::vector<std::string> journal;
    Recorder once(journal, timers, "once");
    once.removeSelf = true;
    ASSERT_EQ(timers.addTimer(&once, 10), 0);
    // Although 100 ms covers ten periods, only the first run happens, because the callback
    // unregistered itself during it.
    timers.tick(100);
    EXPECT_EQ(journal, (std::vector<std::string>{"once@0"}));
    EXPECT_FALSE(timers.isRegistered(&once));
}

} // namespace
