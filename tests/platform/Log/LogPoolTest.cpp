/*
 * Checks LogPool, which hands out one registered Log per name. It covers lookups, removal, the
 * switch between system and standard-output logs, and null names. Each fixture builds its pool on
 * a datagram socket in a temporary root and reads what a log sends. The last test uses the
 * process-wide pool and its core log, which sends to /dev/log under the temporary root.
 */
#include "Log/LogPool.hpp"

#include <gtest/gtest.h>
#include <syslog.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "Log/StdoutLog.hpp"
#include "Log/SystemLog.hpp"
#include "LogTestSupport.hpp"
#include "System/RootPath.hpp"
#include "TempRoot.hpp"

namespace {

struct PoolFixture : testing::Test {
    TempRoot root;
    std::unique_ptr<DatagramReceiver> receiver;
    std::unique_ptr<LogPool> pool;

    void SetUp() override
    {
        // The receiver is bound and checked first, so a failed bind stops the test before any log
        // is sent.
        receiver = std::make_unique<DatagramReceiver>(root.hostPath("/log"));
        ASSERT_TRUE(receiver->isBound());
        pool = std::make_unique<LogPool>(root.hostPath("/log").c_str());
    }
    // Logs through log and returns what follows the time stamp.
    std::string identOf(Log* log)
    {
        log->log(1, "T", 0, "x");
        const auto datagram = receiver->next();
        // Skips a five-character priority tag and a sixteen-character time stamp; anything shorter
        // counts as no message.
        if (!datagram || datagram->size() < 5 + 16) {
            return "<nothing>";
        }
        const std::string afterStamp = datagram->substr(5 + 16);
        // The ident is whatever comes before the first colon: the name with the process id in
        // brackets.
        return afterStamp.substr(0, afterStamp.find(':'));
    }
};

TEST_F(PoolFixture, OneLogPerNameWhateverThePointer)
{
    // Two separate arrays with the same text show that the pool matches names by content, not by
    // address.
    char first[] = "QXPB";
    char second[] = "QXPB";
    Log* a = pool->getLog(first, LOG_LOCAL0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(pool->getLog(second, LOG_LOCAL0), a);
    EXPECT_EQ(pool->findLog("QXPB"), a);
    Log* other = pool->getLog("HEALTH", LOG_LOCAL0);
    EXPECT_NE(other, a);
    EXPECT_EQ(pool->findLog("qxpb"), nullptr) << "names compare byte-wise";
    EXPECT_EQ(pool->findLog("QXP"), nullptr);
}

TEST_F(PoolFixture, ALogOutlivesTheTextItWasAskedWith)
{
    // A port's log node asks with its own heap copy of the label and frees it at shutdown.
    char* label = strdup("IN3");
    Log* log = pool->getLog(label, LOG_LOCAL0);
    std::memset(label, 'X', 3);
    free(label);
    EXPECT_EQ(pool->findLog("IN3"), log);
    EXPECT_EQ(pool->findLog("XXX"), nullptr);
    // The sent ident still reads IN3, so the log kept its own copy of the name.
    EXPECT_EQ(identOf(log), "IN3[" + std::to_string(getpid()) + "]");
}

TEST_F(PoolFixture, RemovedLogsBelongToTheCallerAndStillWork)
{
    Log* byPointer = pool->getLog("A", LOG_LOCAL0);
    Log* byName = pool->getLog("B", LOG_LOCAL0);
    // Removal by pointer or by name succeeds once. A second removal, or a null name, returns
    // false.
    EXPECT_TRUE(pool->removeLog(byPointer));
    EXPECT_FALSE(pool->removeLog(byPointer));
    EXPECT_TRUE(pool->removeLog("B"));
    EXPECT_FALSE(pool->removeLog("B"));
    EXPECT_FALSE(pool->removeLog(static_cast<const char*>(nullptr)));
    EXPECT_EQ(pool->findLog("A"), nullptr);
    EXPECT_EQ(pool->findLog("B"), nullptr);

    // A removed log still sends, and from then on the test owns it and deletes it.
    EXPECT_EQ(identOf(byPointer), "A[" + std::to_string(getpid()) + "]");
    Log* fresh = pool->getLog("B", LOG_LOCAL0);
    EXPECT_NE(fresh, nullptr);
    EXPECT_NE(fresh, byName) << "a name asked for again after removal gets a new log";
    delete byPointer;
    delete byName;
}

TEST_F(PoolFixture, TheStandardOutputSwitchChoosesTheKindOfNewLogs)
{
    Log* system = pool->getLog("before", LOG_LOCAL0);
    EXPECT_NE(dynamic_cast<SystemLog*>(system), nullptr);
    pool->setStandardOutput(true);
    EXPECT_NE(dynamic_cast<StdoutLog*>(pool->getLog("after", LOG_LOCAL0)), nullptr);
    EXPECT_EQ(pool->getLog("before", LOG_LOCAL0), system) << "existing logs stay as they are";
    // createLog builds a log of the current kind without registering it, so the caller owns it.
    std::unique_ptr<Log> unregistered(pool->createLog("loose", LOG_LOCAL0));
    EXPECT_NE(dynamic_cast<StdoutLog*>(unregistered.get()), nullptr);
    EXPECT_EQ(pool->findLog("loose"), nullptr);
}

TEST_F(PoolFixture, NullNamesGetNoLog)
{
    EXPECT_EQ(pool->getLog(nullptr, LOG_LOCAL0), nullptr);
    EXPECT_EQ(pool->findLog(nullptr), nullptr);
    EXPECT_EQ(pool->createLog(nullptr, LOG_LOCAL0), nullptr);
}

// The only test that touches the process-wide pool: it must be created under the temporary
// root, never on the host's /dev/log.
TEST(ProcessWidePool, TheCoreLogWritesToDevLogUnderTheRoot)
{
    TempRoot root;
    root.makeParent("/dev/log");
    DatagramReceiver devLog(root.hostPath("/dev/log"));
    ASSERT_TRUE(devLog.isBound());
    ASSERT_FALSE(rootDirectory().empty());

    Log* core = getCoreLog();
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(getCoreLog(), core);
    // The core log is registered under "ezr-core" in the pool returned by getInstance.
    EXPECT_EQ(LogPool::getInstance().findLog("ezr-core"), core);

    const time_t before = time(nullptr);
    core->log(3, "TCP", 5, "%s", "short message");
    const auto datagram = devLog.next();
    ASSERT_TRUE(datagram.has_value());
    // The tag 131 equals LOG_LOCAL0 (128) plus the level 3 passed to log. After the ident come the
    // level, "TCP", the 5 as eight hex digits and the formatted text, joined by semicolons.
    EXPECT_TRUE(isSyslogLine(*datagram, before, time(nullptr), "<131>",
                             identPrefix("ezr-core") + "3;TCP;0x00000005;short message"));
}

} // namespace
