/*
 * Tests the device's root, system and standby nodes and the boot clock against fakes: a timer
 * service ticked by hand, a log that records its lines, and supply lines whose level or read
 * failure the test sets. Two helpers read a property as text or call a method with no argument.
 * The standby node's state shows in `Qx3Node::nodesDisabled`, a static shared by all nodes, so
 * tests that change it hold a guard that sets it back to 0 when the test ends.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Gpio/Gpio.hpp"
#include "ManualTimerService.hpp"
#include "RecordingLog.hpp"
#include "app/BootClock.hpp"
#include "app/EzrRootNode.hpp"
#include "app/EzrStandbyNode.hpp"
#include "app/EzrSystemNode.hpp"
#include "nodes/PropertyText.hpp"

namespace {

std::string get(Qx3Node& node, const char* name)
{
    char text[128] = {};
    Property* property = node.findProperty(name);
    if (property == nullptr || property->toString(text, sizeof text) != Qx3Error::success) {
        return "<none>";
    }
    return text;
}

// Passes an empty argument and drops the result text; only the returned error code is checked.
Qx3ErrorCode call(Qx3Node& node, const char* method)
{
    char result[64] = {};
    return node.callMethod(method, "", result, sizeof result);
}

// A power-supply state line whose level (or read failure) the test sets.
class FakeLine : public Gpio {
public:
    bool level = false;
    bool failing = false;
    ErrorCode setInput() override { return {}; }
    ErrorCode setOutput(bool) override { return {}; }
    ErrorCode getDirection(uint32_t& direction) override
    {
        direction = 0;
        return {};
    }
    ErrorCode readInput(bool& value) override
    {
        // A failing read returns an error and leaves `value` unset, so the node must keep its last
        // state.
        if (failing) {
            return ErrorCode(5);
        }
        value = level;
        return {};
    }
    // Reading the output goes through the same path, so either read sees the level or failure the
    // test set.
    ErrorCode readOutput(bool& value) override { return readInput(value); }
    ErrorCode setHigh() override { return {}; }
    ErrorCode setLow() override { return {}; }
};

class DisabledNodesGuard {
public:
    // Runs even when an assertion ends the test early, so a disabled flag cannot leak into later
    // tests.
    ~DisabledNodesGuard() { Qx3Node::nodesDisabled.store(0); }
};

TEST(EzrRootNode, ShowsTheMakerAndFollowsTheIdentityReadOnly)
{
    EzrRootNode root;
    EXPECT_EQ(get(root, "ManufacturerName"), "Corvantis Visual Engineering");
    EXPECT_EQ(get(root, "SerialNumber"), "<none>");

    Qx3Node uid("UID");
    auto name = std::make_shared<PropertyText>("ProductName", "ZR2 8x8", 64);
    auto part = std::make_shared<PropertyText>("ProductPartNumber", "60123456", 16);
    auto serial = std::make_shared<PropertyText>("ProductSerialNumber", "A1", 32);
    uid.addProperty(name);
    uid.addProperty(part);
    uid.addProperty(serial);
    ASSERT_EQ(root.addIdentityProperties(&uid), 0);
    // A second binding is refused with -1, and the first binding stays in place.
    EXPECT_EQ(root.addIdentityProperties(&uid), -1) << "once only";
    EXPECT_EQ(get(root, "ProductName"), "ZR2 8x8");
    EXPECT_EQ(get(root, "PartNumber"), "60123456");
    // The root reads the source property on each get, so a change at the source shows through the
    // root.
    ASSERT_EQ(serial->setValue("B2"), Qx3Error::success);
    EXPECT_EQ(get(root, "SerialNumber"), "B2");

    // Writable at the source, never through the root.
    char value[] = "Other";
    EXPECT_EQ(root.setProperty("ProductName", value, 5, sizeof value), Qx3Error::accessDenied);
    EXPECT_EQ(root.setProperty("ManufacturerName", value, 5, sizeof value), Qx3Error::accessDenied);
    EXPECT_EQ(get(uid, "ProductName"), "ZR2 8x8");
}

TEST(EzrSystemNode, RecordsRequestsAlsoWhileNodesAreDisabled)
{
    DisabledNodesGuard guard;
    EzrSystemNode sys("Jun 26 2026 11:27:08");
    EXPECT_EQ(get(sys, "CoreCompileTime"), "Jun 26 2026 11:27:08");
    char value[] = "x";
    EXPECT_EQ(sys.setProperty("CoreCompileTime", value, 1, sizeof value), Qx3Error::accessDenied);
    EXPECT_FALSE(sys.isFactoryResetRequested());
    EXPECT_FALSE(sys.isSoftResetRequested());

    // Requests are recorded even with nodes disabled.
    Qx3Node::nodesDisabled.store(1);
    EXPECT_EQ(call(sys, "softReset"), Qx3Error::success);
    EXPECT_TRUE(sys.isSoftResetRequested());
    EXPECT_FALSE(sys.isFactoryResetRequested());
    EXPECT_EQ(call(sys, "factoryDefaults"), Qx3Error::success);
    EXPECT_TRUE(sys.isFactoryResetRequested());
    // Neither flag is reset by the node, so a later factory reset leaves the soft reset request
    // still set.
    EXPECT_TRUE(sys.isSoftResetRequested()) << "never cleared";
}

TEST(EzrStandbyNode, RequestsFollowOperationNotTheRequest)
{
    DisabledNodesGuard guard;
    ManualTimerService timers;
    // With null supply lines, no poll timer is registered and no Psu properties exist.
    EzrStandbyNode power(nullptr, nullptr, timers);
    EXPECT_EQ(timers.count(), 0u) << "no supply lines: no poll";
    EXPECT_EQ(power.findProperty("Psu1"), nullptr);
    EXPECT_EQ(get(power, "Operation"), "NORMAL");

    EXPECT_EQ(call(power, "wakeUp"), Qx3Error::illegalOperation);
    EXPECT_EQ(call(power, "standby"), Qx3Error::success);
    EXPECT_TRUE(power.isStandbyRequested());
    // A standby request disables every node through the shared static.
    EXPECT_EQ(Qx3Node::nodesDisabled.load(), 1);
    // Until the main loop has switched, Operation shows NORMAL: wake-up is refused.
    EXPECT_EQ(call(power, "wakeUp"), Qx3Error::illegalOperation);
    EXPECT_TRUE(power.isStandbyRequested());
    // Stands in for the main loop having switched; the value 1 reads back as STANDBY.
    power.setOperation(1);
    EXPECT_EQ(get(power, "Operation"), "STANDBY");
    EXPECT_EQ(call(power, "standby"), Qx3Error::illegalOperation);
    char value[] = "NORMAL";
    EXPECT_EQ(power.setProperty("Operation", value, 6, sizeof value), Qx3Error::accessDenied);
    EXPECT_EQ(call(power, "wakeUp"), Qx3Error::success);
    EXPECT_FALSE(power.isStandbyRequested());
    EXPECT_EQ(Qx3Node::nodesDisabled.load(), 0);
}

TEST(EzrStandbyNode, SupplyStatesChangeOncePerEdgeAndAnUnreadableLineKeepsItsState)
{
    ManualTimerService timers;
    RecordingLog log;
    FakeLine psu1;
    FakeLine psu2;
    {
        EzrStandbyNode power(&psu1, &psu2, timers, &log);
        ASSERT_TRUE(timers.isRegistered(&power));
        timers.tick(0);
        EXPECT_EQ(get(power, "Psu1"), "running");

        psu1.level = true;
        timers.tick(1000);
        // A second tick at the same level adds no transition, so the log gets one line per edge.
        timers.tick(1000);
        EXPECT_EQ(get(power, "Psu1"), "failed");
        EXPECT_EQ(get(power, "Psu2"), "running");
        // A line that cannot be read: no false alarm, and the poll reports nothing.
        psu1.failing = true;
        psu2.failing = true;
        // With both reads failing, each line keeps its last state and nothing is logged.
        timers.tick(3000);
        EXPECT_EQ(get(power, "Psu1"), "failed");
        EXPECT_EQ(get(power, "Psu2"), "running");
        psu1.failing = false;
        psu2.failing = false;
        psu1.level = false;
        timers.tick(1000);
        EXPECT_EQ(get(power, "Psu1"), "running");
    }
    // Destroying the node unregistered it from the timer service.
    EXPECT_EQ(timers.count(), 0u);
    // Only two transitions appear: the failed reads and the repeated tick logged nothing.
    const std::vector<RecordingLog::Line> expected = {
        {3, "HW", 1, "Psu_1: running -> failed"},
        {2, "HW", 0, "Psu_1: failed -> running"},
    };
    EXPECT_EQ(log.lines(), expected);
}

class CountingClock : public BootClock {
protected:
    // Adds up the requested time instead of sleeping, so the test runs without delay.
    void wait(uint64_t us) override { waited += us; }

public:
    uint64_t waited = 0;
};

TEST(BootClock, SumsWhatItSleptAndCanBeReplaced)
{
    CountingClock fake;
    BootClock::install(&fake);
    BootClock::get().sleepMs(200);
    BootClock::get().sleepUs(5);
    BootClock::install(nullptr);
    // 200 ms counts as 200000 us, plus 5 us, giving 200005.
    EXPECT_EQ(fake.waited, 200005u);
    EXPECT_EQ(fake.sleptUs(), 200005u);
    // Installing null puts back a default clock that is not the fake.
    EXPECT_NE(&BootClock::get(), &fake);
}

} // namespace
