/*
 * Tests SerialProtocolClient on its own, on a pty, without the SERIAL node. Each test starts with
 * the port opened but not enabled, a recording callback set and the reader thread running. They
 * check the line settings at open and that the client stays silent until enabled. They also cover
 * enable and disable, protocol switches and the room subscription they bring or take away, and
 * baud-rate changes as seen on the pty and through the callback.
 */
#include "protocols/clients/SerialProtocolClient.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "ClientTestSupport.hpp"
#include "nodes/StringList.hpp"
#include "protocols/dispatch/NotificationGenerator.hpp"

namespace {

// Records every call in order: baud-rate changes as (index, result) pairs and protocol changes by
// type.
class RecordingCallback : public SerialProtocolClient::ChangeCallback {
public:
    void onBaudRateChanged(int32_t index, int result) override { baudRates.push_back({index, result}); }
    void onProtocolChanged(ProtocolType type) override { protocols.push_back(type); }
    std::vector<std::pair<int32_t, int>> baudRates;
    std::vector<ProtocolType> protocols;
};

// A serial client on a pty, opened but not enabled, with the reader thread running.
class SerialClientTest : public ClientsTest {
protected:
    // The callback is set after open and before the thread starts, so every later change is
    // recorded.
    void SetUp() override
    {
        ClientsTest::SetUp();
        client_ = std::make_unique<SerialProtocolClient>(thread_.get(), "/dev/ttyLP0", ProtocolType::Qx3);
        ASSERT_EQ(client_->open(), 0);
        client_->setChangeCallback(&callback_);
        ASSERT_EQ(thread_->start(), 0);
    }
    void TearDown() override
    {
        thread_->stop();
        // The thread is stopped first, then the client waited for, before the base fixture removes
        // the pty.
        waitIdle(client_.get());
        ClientsTest::TearDown();
    }

    // Turns the client's subscription list into strings, in list order, so whole lists can be
    // compared.
    std::vector<std::string> subscriptions()
    {
        NameList paths;
        NotificationGenerator::getInstance()->listSubscriptions(client_.get(), paths);
        std::vector<std::string> texts;
        for (uint32_t i = 0; i < paths.count(); ++i) {
            texts.emplace_back(paths.at(i));
        }
        return texts;
    }

    PtyLine line_{root_, "/dev/ttyLP0"};
    RecordingCallback callback_;
    std::unique_ptr<SerialProtocolClient> client_;
};

// 8N1 here means CS8 in the size bits and neither PARENB nor CSTOPB set.
TEST_F(SerialClientTest, OpensAt115200EightNOneAndStaysSilentUntilEnabled)
{
    EXPECT_EQ(line_.speed(), static_cast<speed_t>(B115200));
    termios t{};
    ASSERT_EQ(tcgetattr(line_.terminal(), &t), 0);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB), 0u);

    EXPECT_FALSE(client_->isEnabled());
    EXPECT_FALSE(thread_->isServing(client_.get()));
    // Not registered: a notification queued to it is never written.
    NotificationGenerator::getInstance()->subscribe(client_.get(), "/MEDIA/XP/VIDEO");
    tree_.source().setValue(3);
    line_.send("ignored\n");
    EXPECT_EQ(line_.receiveFor(700), "");

    // Enabling flushes what waited meanwhile, then serves.
    ASSERT_EQ(client_->enable(), 0);
    EXPECT_TRUE(thread_->isServing(client_.get()));
    line_.send("hello\n");
    EXPECT_EQ(line_.receiveUntil("ECHO hello\r\n"), "ECHO hello\r\n");
}

TEST_F(SerialClientTest, DisableStopsReadsDropsSubscriptionsAndAnswers)
{
    ASSERT_EQ(client_->enable(), 0);
    line_.send("OPEN /MEDIA/XP/VIDEO\n");
    line_.receiveUntil("o /MEDIA/XP/VIDEO\r\n");
    ASSERT_EQ(subscriptions().size(), 1u);

    ASSERT_EQ(client_->disable(), 0);
    EXPECT_FALSE(client_->isEnabled());
    EXPECT_FALSE(thread_->isServing(client_.get()));
    EXPECT_TRUE(subscriptions().empty());
    tree_.source().setValue(9);
    line_.send("unread\n");
    EXPECT_EQ(line_.receiveFor(700), "");

    ASSERT_EQ(client_->enable(), 0);
    line_.send("again\n");
    EXPECT_EQ(line_.receiveUntil("ECHO again\r\n"), "ECHO again\r\n") << "the unread line was flushed";
}

TEST_F(SerialClientTest, ProtocolSwitchWhileEnabled)
{
    ASSERT_EQ(client_->enable(), 0);
    ASSERT_EQ(client_->setProtocol(ProtocolType::Qx2), 0);
    EXPECT_TRUE(client_->isEnabled());
    EXPECT_TRUE(thread_->isServing(client_.get()));
    EXPECT_EQ(client_->getProtocolType(), ProtocolType::Qx2);
    // A switch to QX2 while enabled brings the room subscription at once, and the callback hears
    // of it once.
    EXPECT_EQ(subscriptions(), std::vector<std::string>{"/MEDIA/XP/VIDEO"});
    EXPECT_EQ(callback_.protocols, std::vector<ProtocolType>{ProtocolType::Qx2});

    line_.send("{ping}");
    EXPECT_EQ(line_.receiveUntil("(QX2 ping)\r\n"), "(QX2 ping)\r\n");
    tree_.source().setValue(4);
    EXPECT_EQ(line_.receiveUntil("\r\n"), "(QX2 /MEDIA/XP/VIDEO)\r\n");
}

TEST_F(SerialClientTest, ProtocolSwitchWhileDisabledWaitsForEnable)
{
    ASSERT_EQ(client_->setProtocol(ProtocolType::Qx2), 0);
    EXPECT_FALSE(client_->isEnabled());
    EXPECT_FALSE(thread_->isServing(client_.get()));
    // The switch while disabled is still reported through the callback, but its subscription waits
    // for enable.
    EXPECT_TRUE(subscriptions().empty()) << "a disabled client keeps no room subscription";
    tree_.source().setValue(5);
    EXPECT_EQ(line_.receiveFor(700), "");
    EXPECT_EQ(callback_.protocols, std::vector<ProtocolType>{ProtocolType::Qx2});

    ASSERT_EQ(client_->enable(), 0);
    EXPECT_EQ(subscriptions(), std::vector<std::string>{"/MEDIA/XP/VIDEO"});
    line_.send("{x}");
    EXPECT_EQ(line_.receiveUntil("(QX2 x)\r\n"), "(QX2 x)\r\n");
}

TEST_F(SerialClientTest, ReEnabledRoomClientIsSubscribedOnce)
{
    ASSERT_EQ(client_->setProtocol(ProtocolType::Qx2), 0);
    // Two rounds, each enabling twice, show that neither a repeated enable nor a re-enable after
    // disable adds a second subscription.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(client_->enable(), 0);
        ASSERT_EQ(client_->enable(), 0);
        EXPECT_EQ(subscriptions(), std::vector<std::string>{"/MEDIA/XP/VIDEO"});
        ASSERT_EQ(client_->disable(), 0);
        EXPECT_TRUE(subscriptions().empty());
    }
}

TEST_F(SerialClientTest, ConstructedAsRoomClientIsNotSubscribedUntilEnabled)
{
    // Never opened or enabled: construction alone gives no subscription.
    SerialProtocolClient qx2(thread_.get(), "/dev/ttyLP0", ProtocolType::Qx2);
    NameList paths;
    NotificationGenerator::getInstance()->listSubscriptions(&qx2, paths);
    EXPECT_EQ(paths.count(), 0u);
}

TEST_F(SerialClientTest, BaudRateChangesReachThePortAndTheCallback)
{
    struct Case {
        int32_t index;
        speed_t speed;
    };
    // Indices map to speeds as shown: 8 to 9600, 1 to 200, 12 to 115200, 11 to 57600; each change
    // calls back once with result 0.
    for (const Case& c : {Case{8, B9600}, Case{1, B200}, Case{12, B115200}, Case{11, B57600}}) {
        EXPECT_EQ(client_->setBaudRate(c.index), 0);
        EXPECT_EQ(line_.speed(), c.speed);
        EXPECT_EQ(client_->getSettings().baudRate, c.index);
    }
    EXPECT_EQ(callback_.baudRates.size(), 4u);
    EXPECT_EQ(callback_.baudRates.back(), (std::pair<int32_t, int>{11, 0}));
}

TEST_F(SerialClientTest, RefusedBaudRateKeepsTheOldOneAndStaysSilent)
{
    ASSERT_EQ(client_->setBaudRate(8), 0);
    // The call above was recorded, so the list is cleared before the refusals.
    callback_.baudRates.clear();
    // Indices 13 and -1 are refused with a negative result, and the rate stays at index 8 and
    // B9600.
    for (int32_t index : {13, -1}) {
        EXPECT_LT(client_->setBaudRate(index), 0);
        EXPECT_EQ(client_->getSettings().baudRate, 8);
        EXPECT_EQ(line_.speed(), static_cast<speed_t>(B9600));
    }
    // A port that is not a terminal any more refuses every rate.
    const int file = ::open(root_.hostPath("/notatty").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    const int fd = client_->getDevice()->getFd();
    const int saved = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    // A regular file now has the port's descriptor number, so setting the rate fails as it would
    // on a port that is no longer a terminal.
    ASSERT_EQ(dup3(file, fd, O_CLOEXEC), fd);
    EXPECT_LT(client_->setBaudRate(10), 0);
    EXPECT_EQ(client_->getSettings().baudRate, 8);
    ASSERT_EQ(dup3(saved, fd, O_CLOEXEC), fd);
    ::close(saved);
    ::close(file);
    // No refusal reached the callback.
    EXPECT_TRUE(callback_.baudRates.empty());
}

} // namespace
