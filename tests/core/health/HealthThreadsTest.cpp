/*
 * Runs the health parts from several threads at once and checks that their shared state holds
 * together. One test covers the buzzer queue under several callers and a playing thread. The other
 * shares one EMC2300 monitor among a health node's refresh, property reads, a client's fan SETs
 * and the fan curve. Each test ends when its threads join. The bus test stops its loops through
 * one atomic flag, set when the refresher finishes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../hardwaredevices/SimI2cBus.hpp"
#include "Emc2300Model.hpp"
#include "Gpio/DummyGpio.hpp"
#include "ManualTimerService.hpp"
#include "RecordingLog.hpp"
#include "SettingsStore.hpp"
#include "hardware/Emc2300.hpp"
#include "hardware/health/EzrBuzzer.hpp"
#include "hardware/health/EzrHsmbFanControl.hpp"
#include "hardware/health/EzrHsmbHealthNode.hpp"

namespace {

class CountingLine : public DummyGpio {
public:
    ErrorCode setHigh() override { return count(); }
    ErrorCode setLow() override { return count(); }
    // The count is atomic because setHigh and setLow run on the player thread.
    std::atomic<int> writes{0};

private:
    ErrorCode count()
    {
        writes.fetch_add(1);
        return ErrorCode();
    }
};

// Callers beep and play on their threads while the timer thread plays the queue.
TEST(HealthThreads, BuzzerQueueUnderCallersAndTheTimer)
{
    ManualTimerService timers;
    CountingLine line;
    RecordingLog log;
    EzrBuzzer buzzer(&line, timers, &log);
    std::atomic<bool> stop{false};
    // onTimer is called in a tight loop rather than through the timer service, so the queue drains
    // as fast as the callers fill it.
    std::thread player([&] {
        while (!stop.load()) {
            buzzer.onTimer();
        }
    });
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t) {
        callers.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                if (t % 2 == 0) {
                    buzzer.playShortBeep();
                } else {
                    buzzer.play("SOS", true);
                }
                // Every seventh pass, the first included, disables the buzzer, so enabling and
                // disabling also race with playing.
                buzzer.setEnabled(i % 7 != 0);
                // Checked on every caller pass: the queue must stay within its limit however the
                // threads interleave.
                EXPECT_LE(buzzer.queuedUnits(), EzrBuzzer::maxQueuedUnits);
            }
        });
    }
    for (std::thread& caller : callers) {
        caller.join();
    }
    stop.store(true);
    player.join();
    EXPECT_LE(buzzer.queuedUnits(), EzrBuzzer::maxQueuedUnits);
}

class HealthThreadsOnTheBus : public SimI2cBusTest {
protected:
    void SetUp() override
    {
        SimI2cBusTest::SetUp();
        adapter->attach(Emc2300Model::Address7, chip);
        for (uint8_t sensor = 0; sensor < 3; ++sensor) {
            // All three sensors start at 40 so that the first readings are known.
            chip->setTemperature(sensor, 40);
        }
    }

    std::shared_ptr<Emc2300Model> chip = std::make_shared<Emc2300Model>();
    I2cDevice device{&bus, 0x58, &Emc2300::transferOptions};
    Emc2300 monitor{&device};
    ManualTimerService timers;
    RecordingLog log;
};

// The refresh (timer thread) against protocol reads and the run loop's maximum; the fan curve
// (main thread) against a client's SETs, all on one monitor.
TEST_F(HealthThreadsOnTheBus, RefreshReadsAndFansShareTheMonitor)
{
    SettingsStore store(root, log);
    auto hsmb = std::make_shared<Qx3Node>("HSMB");
    auto health = std::make_shared<EzrHsmbHealthNodeMultiU>(&monitor, timers, &log);
    auto fans = std::make_shared<EzrHsmbFanControl>(&monitor);
    hsmb->addChild(health);
    hsmb->addChild(fans);
    fans->loadSettings();

    std::atomic<bool> stop{false};
    std::thread refresher([&] {
        for (int i = 0; i < 200; ++i) {
            // On every tenth refresh, sensor 1 reports NoReadingByte; otherwise it cycles through
            // 30 to 69.
            chip->setTemperatureByte(1, i % 10 == 0 ? Emc2300::NoReadingByte
                                                    : static_cast<uint8_t>(30 + i % 40));
            health->refresh();
        }
        // The flag is set only after all 200 refreshes, and it ends the reader, the client and the
        // main loop.
        stop.store(true);
    });
    std::thread reader([&] {
        char text[Property::textBufferSize];
        while (!stop.load()) {
            for (const char* name : {"Temperature1", "Voltage1_12V0", "Temperature3"}) {
                health->findProperty(name)->toString(text, sizeof text);
                // A property read while a refresh is in progress must still produce a full field
                // list with its separators.
                EXPECT_NE(std::strchr(text, ';'), nullptr);
            }
        }
    });
    std::thread client([&] {
        int i = 0;
        while (!stop.load()) {
            char value[8];
            std::snprintf(value, sizeof value, "%d", i++ % 256);
            fans->setProperty("Fan2Pwm", value, static_cast<uint32_t>(std::strlen(value)), sizeof value);
            char flag[8];
            // i has already been incremented here, so automatic control is switched off on every
            // fiftieth pass and back on at the next.
            std::snprintf(flag, sizeof flag, "%s", i % 50 == 0 ? "true" : "false");
            fans->setProperty("AutoFanControlDisabled", flag, static_cast<uint32_t>(std::strlen(flag)),
                              sizeof flag);
        }
    });
    while (!stop.load()) {
        const float hottest = health->getMaxTemperature();
        // The main thread plays the run loop, feeding the current maximum to the curve with no IO
        // average.
        fans->update(hottest, hottest, NAN);
    }
    refresher.join();
    reader.join();
    client.join();
    // The nodes leave the tree only after every thread has joined.
    hsmb->removeChild(fans);
    hsmb->removeChild(health);
}

} // namespace
