#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "ClientTestSupport.hpp"
#include "DeviceCalls.hpp"
#include "SerialPort/UsbHidSetupInterface.hpp"
#include "protocols/clients/SerialProtocolClient.hpp"
#include "protocols/clients/UsbHidProtocolClient.hpp"
#include "protocols/dispatch/NotificationGenerator.hpp"
#include "protocols/dispatch/OutputBacklog.hpp"
#include "protocols/dispatch/Response.hpp"

namespace {

class FdClientsTest : public DeviceClientsTest {};

TEST_F(FdClientsTest, SerialLinesAreAnsweredOnTheLineInOrder)
{
    line_.send("first\r\nsec");
    line_.send("ond\n");
    const std::string received = line_.receiveUntil("ECHO second\r\n");
    EXPECT_EQ(received, "ECHO first\r\nECHO second\r\n");
    EXPECT_EQ(serial_->getConnectionType(), ClientConnectionType::Serial);
}

TEST_F(FdClientsTest, HidReportWithPaddingIsOneCommandAndLongAnswersSpanReports)
{
    EXPECT_EQ(setup_.setUps, 1);
    EXPECT_EQ(hid_->getConnectionType(), ClientConnectionType::UsbHid);

    // The answer echoes 100 characters: with "ECHO " and CR LF, 107 bytes in two reports.
    const std::string payload(100, 'x');
    host_.sendReport(payload.substr(0, 64));
    host_.sendReport(payload.substr(64) + "\n");
    const auto reports = host_.reportsUntil("\r\n");
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].size(), 64u);
    EXPECT_EQ(reports[1].size(), 64u);
    const std::string answer = reports[0] + reports[1];
    EXPECT_EQ(answer.substr(0, 107), "ECHO " + payload + "\r\n");
    EXPECT_EQ(answer.substr(107), std::string(128 - 107, '\0')) << "zero padding";

    // The padding of a short report ends its text: one command, one answer.
    host_.sendReport("GET /MEDIA/XP/VIDEO.Source\n");
    const auto single = host_.reportsUntil("\r\n");
    ASSERT_EQ(single.size(), 1u);
    EXPECT_STREQ(single[0].c_str(), "/MEDIA/XP/VIDEO.Source=0\r\n");
}

TEST_F(FdClientsTest, NotificationsReachBothClients)
{
    line_.send("OPEN /MEDIA/XP/VIDEO\n");
    host_.sendReport("OPEN /MEDIA/XP/VIDEO\n");
    line_.receiveUntil("o /MEDIA/XP/VIDEO\r\n");
    host_.reportsUntil("o /MEDIA/XP/VIDEO\r\n");

    tree_.source().setValue(7);
    EXPECT_EQ(line_.receiveUntil("\r\n"), "CHG /MEDIA/XP/VIDEO.Source=7\r\n");
    const auto reports = host_.reportsUntil("\r\n");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_STREQ(reports[0].c_str(), "CHG /MEDIA/XP/VIDEO.Source=7\r\n");
}

TEST_F(FdClientsTest, ReadErrorIsLoggedAndTheNextInputIsServed)
{
    DeviceCalls::failNextRead(serial_->getDevice()->getFd());
    line_.send("lost\n");
    ASSERT_TRUE(eventually([&] { return hasLogLine(log_, 3, "Serial", "Read error"); }));
    line_.send("next\n");
    // The injected failure took nothing from the line: "lost" may still come first.
    EXPECT_NE(line_.receiveUntil("ECHO next\r\n").find("ECHO next\r\n"), std::string::npos);
}

TEST_F(FdClientsTest, WriteErrorIsLoggedUnderTheTransportsTagAndTheAnswerIsLost)
{
    struct Case {
        const char* source;
        bool serial;
    };
    for (const Case& c : {Case{"Serial", true}, Case{"USB", false}}) {
        SCOPED_TRACE(c.source);
        FdProtocolClient& client = c.serial ? static_cast<FdProtocolClient&>(*serial_) : *hid_;
        DeviceCalls::failNextWrite(client.getDevice()->getFd());
        if (c.serial) {
            line_.send("dropped\n");
        } else {
            host_.sendReport("dropped\n");
        }
        ASSERT_TRUE(eventually([&] { return hasLogLine(log_, 3, c.source, "Write error"); }));
        if (c.serial) {
            line_.send("kept\n");
            EXPECT_EQ(line_.receiveUntil("ECHO kept\r\n"), "ECHO kept\r\n");
        } else {
            host_.sendReport("kept\n");
            const auto reports = host_.reportsUntil("ECHO kept\r\n");
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_STREQ(reports[0].c_str(), "ECHO kept\r\n");
        }
    }
}

// A notification as the coordinator writes it: once, to the one client it is queued for.
class Notice : public Response {
public:
    explicit Notice(const std::string& text) { setText(text.c_str()); }
    bool isDone() override { return written_.load(); }
    bool isBusy(ProtocolClient*) override { return !written_.load(); }
    void setBusy() override {}
    void setDone(ProtocolClient*) override { written_.store(true); }

private:
    std::atomic<bool> written_{false};
};

// A batch whose answers pass the backlog's limit gets every answer at the pace the host reads:
// while the backlog is long the line is not read and the batch waits in the terminal. Only
// output nobody asked for, piling up unread, is still dropped. Before, the backlog was dropped
// at its limit, answers and all.
TEST_F(FdClientsTest, ABatchPastTheLimitGetsEveryAnswerMendsSerialAnswersDropped)
{
    constexpr int kRequests = 400;
    constexpr size_t kAnswer = 4000; // 1.6 MB in all
    std::string batch;
    for (int i = 0; i < kRequests; ++i) {
        batch += "SIZE " + std::to_string(kAnswer) + "\n";
    }
    line_.send(batch);
    // The host reads nothing yet: once the backlog is long, what the coordinator had is written
    // and the rest of the batch waits in the client, which is not read.
    ASSERT_TRUE(eventually([&] {
        return coordinator_->queuedRequestCount() == 0 && coordinator_->pendingResponseCount() == 0 &&
               serial_->hasUnsentOutput() && !serial_->wantsInput();
    }));
    const std::string received = line_.receiveBytes(kRequests * (kAnswer + 2), 30000);
    EXPECT_EQ(received.size(), kRequests * (kAnswer + 2));
    EXPECT_EQ(log_.countContaining("Output not taken"), 0);
    EXPECT_TRUE(eventually([&] { return serial_->wantsInput(); })) << "read again once all is out";

    // Nobody reads what it did not ask for: past the limit that is dropped, and logged, but for
    // the rest of the notification the line has begun to take.
    constexpr size_t kNotification = 64 * 1024;
    constexpr int kNotifications = 20; // 1.3 MB: one drop
    for (int i = 0; i < kNotifications; ++i) {
        coordinator_->queueResponse(serial_.get(), new Notice(std::string(kNotification, 'n')));
    }
    ASSERT_TRUE(eventually([&] { return coordinator_->pendingResponseCount() == 0; }));
    ASSERT_EQ(log_.countContaining("Output not taken"), 1);
    const uint32_t dropped = log_.lines().back().code;
    EXPECT_EQ(dropped % kNotification, 0u);
    EXPECT_GT(dropped, 0u);
    const std::string rest = line_.receiveBytes(kNotifications * kNotification - dropped);
    EXPECT_EQ(rest.size(), kNotifications * kNotification - dropped);
    EXPECT_EQ(rest.find_first_not_of('n'), std::string::npos);
    EXPECT_TRUE(eventually([&] { return !serial_->hasUnsentOutput(); }));
}

// Answers of this size, written to a host that does not read: a few pass the pushback bound.
constexpr size_t kAnswerBytes = 4000;

std::string sizeRequests(int count)
{
    std::string batch;
    for (int i = 0; i < count; ++i) {
        batch += "SIZE " + std::to_string(kAnswerBytes) + "\n";
    }
    return batch;
}

// Until what the coordinator had for the client is written, some of it not taken by the host,
// and the client reads no more.
bool heldBack(MessageCoordinator& coordinator, FdProtocolClient& client)
{
    return eventually([&] {
        return coordinator.queuedRequestCount() == 0 && coordinator.pendingResponseCount() == 0 &&
               client.hasUnsentOutput() && !client.wantsInput();
    });
}

// How the SERIAL node ends a conversation of the serial client.
struct ConversationEnd {
    const char* name;
    void (*end)(SerialProtocolClient& client);
};
const ConversationEnd kConversationEnds[] = {
    {"EnabledOffAndOn",
     [](SerialProtocolClient& client) {
         EXPECT_EQ(client.disable(), 0);
         EXPECT_EQ(client.enable(), 0);
     }},
    {"ProtocolQx2AndBack",
     [](SerialProtocolClient& client) {
         EXPECT_EQ(client.setProtocol(ProtocolType::Qx2), 0);
         EXPECT_EQ(client.setProtocol(ProtocolType::Qx3), 0);
     }},
};

// Answers wait unread past the pushback bound, so the serial client reads no more and holds the
// command it framed; switching it off and on, or to another protocol and back, ends that
// conversation whole: its unsent answers and its held command go, and the next request is read
// and answered at once. Before, the old backlog kept the client held back for good with nothing
// left to drain it: the port never answered again.
TEST_F(FdClientsTest, ASwitchWhileHeldBackStartsTheConversationAfreshMendsADeadSerialPort)
{
    for (const ConversationEnd& row : kConversationEnds) {
        SCOPED_TRACE(row.name);
        // Fewer than may be in flight, some 240 kB: more than the line takes by far.
        line_.send(sizeRequests(60));
        ASSERT_TRUE(heldBack(*coordinator_, *serial_));
        // Not read now: a command framed meanwhile waits in the client (as the rest of a read
        // may have).
        serial_->handleCommand(String("held"));
        EXPECT_GT(serial_->getPendingCount(), 0u);

        row.end(*serial_);
        EXPECT_FALSE(serial_->hasUnsentOutput());
        EXPECT_TRUE(serial_->wantsInput());
        EXPECT_EQ(serial_->getPendingCount(), 0u);
        line_.send("fresh\n");
        const std::string received = line_.receiveUntil("ECHO fresh\r\n");
        EXPECT_TRUE(received.ends_with("ECHO fresh\r\n")) << received.size() << " bytes came";
        EXPECT_EQ(received.find("ECHO held"), std::string::npos);
        // At most what the line took before the switch (a pseudo-terminal, up to some 68 kB).
        EXPECT_LT(received.size(), 2 * OutputBacklog::pushbackBound) << "the old conversation went on";
    }
}

// A request of the old conversation still runs when the port is switched off and on, or to
// another protocol and back: its answer never reaches the new conversation, nor counts against
// its requests. Before, an answer that came after the switch was written to the new
// conversation, ahead of the answers it asked for.
TEST_F(FdClientsTest, AnAnswerStillRunningAtTheSwitchStaysWithTheOldConversationMendsAStaleAnswer)
{
    for (const ConversationEnd& row : kConversationEnds) {
        SCOPED_TRACE(row.name);
        line_.send("WAIT 300\n");
        ASSERT_TRUE(eventually(
            [&] { return coordinator_->queuedRequestCount() == 0 && serial_->getPendingCount() == 1; }));
        row.end(*serial_);
        line_.send("fresh\n");
        // Behind the old request on the one worker.
        EXPECT_EQ(line_.receiveUntil("ECHO fresh\r\n"), "ECHO fresh\r\n");
        EXPECT_TRUE(eventually([&] { return serial_->getPendingCount() == 0; }));
    }
}

// A device client of the fixture.
struct DeviceRow {
    const char* name;
    bool serial;
    size_t unit; // the device takes each response in units of this many bytes
};

// Answers wait unread behind a batch, then more than 1 MiB of notifications piles up behind
// them: only the notifications are dropped, logged once with the bytes dropped, and every answer
// reaches the host whole and in order once it reads (on the gadget, in whole reports). Before,
// the drop took the answers waiting between the notifications, the one being written cut short.
TEST_F(FdClientsTest, AnOverflowOfNotificationsTakesNoAnswerMendsAnswersDroppedWithNotifications)
{
    constexpr int kRequests = 100;
    constexpr size_t kNotificationBytes = 4000;
    constexpr int kNotifications = 300; // 1.2 MB: one overflow
    const std::string answer = std::string(kAnswerBytes, 'x') + "\r\n";
    const std::string notification = std::string(kNotificationBytes - 2, 'n') + "\r\n";
    for (const DeviceRow& row : {DeviceRow{"Serial", true, 1}, DeviceRow{"UsbHid", false, 64}}) {
        SCOPED_TRACE(row.name);
        FdProtocolClient& client = row.serial ? static_cast<FdProtocolClient&>(*serial_) : *hid_;
        if (row.serial) {
            line_.send(sizeRequests(kRequests));
        } else {
            for (int i = 0; i < kRequests; ++i) {
                host_.sendReport(sizeRequests(1));
            }
        }
        ASSERT_TRUE(heldBack(*coordinator_, client));
        const int logged = log_.countContaining("Output not taken");
        for (int i = 0; i < kNotifications; ++i) {
            coordinator_->queueResponse(&client, new Notice(notification));
        }
        ASSERT_TRUE(eventually([&] { return coordinator_->pendingResponseCount() == 0; }));
        ASSERT_EQ(log_.countContaining("Output not taken"), logged + 1);
        size_t dropped = 0;
        for (const RecordingLog::Line& line : log_.lines()) {
            dropped = line.text.find("Output not taken") != std::string::npos ? line.code : dropped;
        }
        const size_t written = (kNotificationBytes + row.unit - 1) / row.unit * row.unit;
        EXPECT_EQ(dropped % written, 0u) << dropped << " bytes dropped, not whole notifications";

        std::string text;
        if (row.serial) {
            line_.send("done\n");
            text = line_.receiveUntil("ECHO done\r\n", 30000);
        } else {
            host_.sendReport("done\n");
            for (const std::string& report : host_.reportsUntil("ECHO done\r\n", 30000)) {
                text.append(report.c_str()); // each response ends in a padded report of its own
            }
        }
        int answers = 0;
        int notifications = 0;
        int others = 0;
        for (size_t at = 0; at < text.size();) {
            const size_t end = std::min(text.find("\r\n", at), text.size() - 2) + 2;
            const std::string line = text.substr(at, end - at);
            at = end;
            answers += line == answer ? 1 : 0;
            notifications += line == notification ? 1 : 0;
            others += line != answer && line != notification && line != "ECHO done\r\n" ? 1 : 0;
        }
        EXPECT_EQ(answers, kRequests);
        EXPECT_EQ(others, 0) << "a response cut short";
        EXPECT_EQ(static_cast<size_t>(notifications), kNotifications - dropped / written);
        EXPECT_TRUE(text.ends_with("ECHO done\r\n"));
    }
}

TEST_F(FdClientsTest, HidProtocolSwitchKeepsItServed)
{
    ASSERT_EQ(hid_->setProtocol(ProtocolType::Qx2), 0);
    EXPECT_TRUE(thread_->isServing(hid_.get()));
    host_.sendReport("{status}");
    const auto reports = host_.reportsUntil("\r\n");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_STREQ(reports[0].c_str(), "(QX2 status)\r\n");
}

TEST_F(FdClientsTest, FailedGadgetSetUpFailsTheOpen)
{
    CountingSetup refusing;
    refusing.setUpResult = 1;
    UsbHidProtocolClient client(thread_.get(), "/dev/hidg0", &refusing, ProtocolType::Qx3);
    EXPECT_EQ(client.open(), -1);
    EXPECT_FALSE(client.getDevice()->isOpen());
}

// The table: a device enters once and leaves on removal. The thread waits a minute per pass
// here, so a change or a stop that sat out the select under way would not end in time.
class ServerThreadTest : public ClientsTest {
protected:
    ~ServerThreadTest() override { patient_.stop(); }

    static constexpr uint32_t kLongWaitMs = 60000;
    FdProtocolClientServerThread patient_{"FdClientHandler", kLongWaitMs};
};

TEST_F(ServerThreadTest, ChangesWhileRunningEndTheWaitUnderWay)
{
    PtyLine line(root_, "/dev/ttyLP0");
    SerialProtocolClient client(&patient_, "/dev/ttyLP0", ProtocolType::Qx3);
    ASSERT_EQ(client.open(), 0);
    ASSERT_EQ(patient_.start(), 0);

    // Many changes in a row: none may wait for a time-out, and none may starve.
    EXPECT_TRUE(endsPromptly([&] {
        for (int i = 0; i < 5; ++i) {
            patient_.addClient(&client);
            patient_.addClient(&client);
            EXPECT_TRUE(patient_.isServing(&client));
            patient_.removeClient(&client);
            EXPECT_FALSE(patient_.isServing(&client));
            patient_.removeClient(&client);
        }
    }));
    patient_.stop();
}

TEST_F(ServerThreadTest, StopEndsTheWaitUnderWay)
{
    ASSERT_EQ(patient_.start(), 0);
    int stopped = -2;
    EXPECT_TRUE(endsPromptly([&] { stopped = patient_.stop(); }));
    EXPECT_EQ(stopped, 0);
}

} // namespace
