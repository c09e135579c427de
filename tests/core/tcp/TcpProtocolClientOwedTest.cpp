// Answers a client is owed: what waits in the client's backlog when its peer half-closes or
// its close is asked for, and what a slow reader has asked for.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "TcpProtocolClientFixture.hpp"

namespace {

// Far more than sockets of 4 KiB buffers hold, below the bound at which a client's requests
// are held back, and small enough for one WebSocket frame.
constexpr size_t kOwedAnswerBytes = 40000;

constexpr int kSmallBuffer = 4096;

// A small send buffer on the client's side (the test end's receive buffer is made small
// before it connects), so most of an answer waits in the client's backlog.
void shrinkSendBuffer(int fd)
{
    ASSERT_EQ(setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kSmallBuffer, sizeof(kSmallBuffer)), 0);
}

std::string answerText(size_t bytes)
{
    std::string text;
    text.reserve(bytes);
    for (size_t i = 0; text.size() < bytes; ++i) {
        text += "line " + std::to_string(i) + "\r\n";
    }
    text.resize(bytes);
    return text;
}

enum class OwedEnd {
    HalfClose,      // the peer shuts its sending side and reads on
    CloseFrame,     // a WebSocket close frame: the close reply comes last
    CloseRequested, // the client asked to be closed
};

struct OwedRow {
    const char* name;
    OwedEnd end;
    bool notifiedOnTheWayOut = false; // a subscription's change comes once the end has begun
};

void PrintTo(const OwedRow& row, std::ostream* out)
{
    *out << row.name;
}

class TcpProtocolClientOwed : public TcpProtocolClientTest, public testing::WithParamInterface<OwedRow> {
protected:
    bool holdsRequests() const override { return true; }
    int peerReceiveBuffer() const override { return kSmallBuffer; }
};

} // namespace

// The last answer was handed over while the socket took only part of it: the rest waits in
// the backlog. A client that is to end goes only once that rest has gone to the kernel, and
// for a WebSocket close the close reply follows it; before, the backlog went with the client.
TEST_P(TcpProtocolClientOwed, GoesOnlyOnceItsBacklogIsSentMendsLostAnswers)
{
    const OwedRow row = GetParam();
    shrinkSendBuffer(client_->getStream()->getFd());
    const bool framed = row.end == OwedEnd::CloseFrame;
    if (framed) {
        upgrade();
        deliver(clientFrame("GET /A\n"));
    } else {
        deliver("GET /A\n");
    }
    ASSERT_EQ(holding_.posted().size(), 1u);
    const std::string text = answerText(kOwedAnswerBytes);
    answer(text, true);
    finishAnswer();
    ASSERT_TRUE(client_->hasUnsentOutput());
    client_->updatePendingCount(true); // the coordinator released the request

    TcpStream* stream = client_->getStream();
    switch (row.end) {
    case OwedEnd::HalfClose:
        ASSERT_EQ(shutdown(pair_.peer, SHUT_WR), 0);
        ASSERT_TRUE(eventually([&] { return stream->isDisconnected(); }));
        break;
    case OwedEnd::CloseFrame:
        deliver(clientFrame("", 0x8));
        break;
    case OwedEnd::CloseRequested:
        client_->setCloseRequested(true);
        break;
    }
    EXPECT_FALSE(client_->isDisconnected()) << "answers wait in the backlog";
    if (row.notifiedOnTheWayOut) {
        // Owed nothing: it would follow the close reply, or the last answer of one that asked
        // to be closed.
        answer("CHG /A.B=1\r\n");
        finishAnswer();
    }
    if (row.end == OwedEnd::HalfClose) {
        EXPECT_FALSE(client_->wantsInput()) << "read to its end, the stream would wake every pass";
    }

    // The peer reads while the coordinator continues the output, as it does once the socket
    // is writable; the client ends once all is out.
    std::string plain;
    ServerFrame frame;
    ServerFrame closeReply;
    std::thread reader([&] {
        if (framed) {
            frame = readServerFrame(pair_.peer, 10000);
            closeReply = readServerFrame(pair_.peer, 10000);
        } else {
            plain = readFor(pair_.peer, text.size(), 10000);
        }
    });
    bool ended = false;
    for (int i = 0; i < 10000 && !ended; ++i) {
        client_->continueOutput();
        ended = client_->isDisconnected();
        if (!ended) {
            EXPECT_TRUE(client_->hasUnsentOutput()) << "kept although nothing is owed";
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    reader.join();
    EXPECT_TRUE(ended);
    if (framed) {
        EXPECT_EQ(frame.opcode, 1);
        EXPECT_EQ(frame.payload, text);
        EXPECT_EQ(closeReply.opcode, 0x8) << "the close reply comes last";
    } else {
        EXPECT_EQ(plain, text);
    }
    client_.reset(); // the server deletes the client: the connection ends after all of it
    EXPECT_TRUE(closedByPeerWithoutData(pair_.peer));
}

INSTANTIATE_TEST_SUITE_P(
    HowTheClientEnds, TcpProtocolClientOwed,
    testing::Values(OwedRow{"HalfClose", OwedEnd::HalfClose}, OwedRow{"CloseFrame", OwedEnd::CloseFrame},
                    OwedRow{"CloseRequested", OwedEnd::CloseRequested},
                    OwedRow{"CloseFrameThenANotificationMendsFramesAfterTheCloseReply", OwedEnd::CloseFrame,
                            true},
                    OwedRow{"CloseRequestedThenANotification", OwedEnd::CloseRequested, true}),
    [](const testing::TestParamInfo<OwedRow>& row) { return std::string(row.param.name); });

namespace {

class TcpProtocolClientSlowReader : public TcpProtocolClientTest {
protected:
    bool holdsRequests() const override { return true; }
    int peerReceiveBuffer() const override { return kSmallBuffer; }
};

} // namespace

// A reader slower than its answers lets the backlog grow: while it holds more than the bound,
// the client's requests wait (it is not read and what it sent is not run), so its answers are
// made at the pace it reads them instead of piling up until it is cut off as one that does
// not read.
TEST_F(TcpProtocolClientSlowReader, IsNotReadWhileItsBacklogIsLongMendsCuttingOffAReader)
{
    shrinkSendBuffer(client_->getStream()->getFd());
    deliver("GET /1\nGET /2\n");
    ASSERT_EQ(holding_.posted().size(), 2u);
    const std::string text = answerText(TcpProtocolClient::readBacklogBound + 40000);
    answer(text, true);
    finishAnswer();
    client_->updatePendingCount(true);
    client_->postHeldRequests();
    EXPECT_FALSE(client_->isAcceptingRequests());
    EXPECT_FALSE(client_->wantsInput()) << "a long backlog holds the client's requests back";

    // What the framer takes meanwhile waits too (a read already under way).
    client_->handleCommand(String("GET /3"));
    EXPECT_EQ(holding_.posted().size(), 2u);

    std::string received;
    std::thread reader([&] { received = readFor(pair_.peer, text.size(), 10000); });
    ASSERT_TRUE(eventually(
        [&] {
            client_->continueOutput();
            return client_->wantsInput();
        },
        10000))
        << "read again once the backlog is short";
    EXPECT_EQ(holding_.posted(), (std::vector<std::string>{"GET /1", "GET /2", "GET /3"}));
    ASSERT_TRUE(eventually(
        [&] {
            client_->continueOutput();
            return !client_->hasUnsentOutput();
        },
        10000));
    reader.join();
    EXPECT_EQ(received, text);
    EXPECT_FALSE(client_->isCutOff());
}

namespace {

struct Output {
    size_t bytes;
    bool reply; // the answer to a request, else a notification
};

struct CutOffRow {
    const char* name;
    std::vector<Output> outputs; // written in order while the peer reads nothing
    bool cutOff;
};

void PrintTo(const CutOffRow& row, std::ostream* out)
{
    *out << row.name;
}

class TcpProtocolClientCutOff : public TcpProtocolClientTest, public testing::WithParamInterface<CutOffRow> {
protected:
    int peerReceiveBuffer() const override { return kSmallBuffer; }
};

constexpr size_t kPastTheLimit = TcpProtocolClient::backlogLimit + 256 * 1024;

} // namespace

// Only output the client did not ask for ends it past the backlog's limit: its answers are
// bounded by the requests held back, notifications to a subscriber that does not read are not.
// Answers waiting in the backlog do not count, so a subscriber that asks for large answers and
// reads them is not taken for one that does not read at its next notification.
TEST_P(TcpProtocolClientCutOff, PastTheBacklogsLimit)
{
    const CutOffRow row = GetParam();
    shrinkSendBuffer(client_->getStream()->getFd());
    deliver("GET /A\n");
    for (const Output& output : row.outputs) {
        answer(std::string(output.bytes, 'x'), output.reply);
        finishAnswer();
    }
    EXPECT_EQ(client_->isCutOff(), row.cutOff);
    EXPECT_EQ(linesContaining("does not read its answers"), row.cutOff ? 1 : 0);
    EXPECT_EQ(client_->isDisconnected(), row.cutOff);
}

INSTANTIATE_TEST_SUITE_P(
    WhatPilesUp, TcpProtocolClientCutOff,
    testing::Values(CutOffRow{"Notifications", {{kPastTheLimit, false}}, true},
                    CutOffRow{"AnAnswerMendsCuttingOffAReader", {{kPastTheLimit, true}}, false},
                    CutOffRow{"AnswersThenANotificationMendsCuttingOffAReadingSubscriber",
                              {{kPastTheLimit, true}, {120, false}},
                              false},
                    CutOffRow{"AnswersThenNotificationsPastTheLimit",
                              {{kPastTheLimit, true},
                               {TcpProtocolClient::backlogLimit / 2, false},
                               {TcpProtocolClient::backlogLimit / 2 + 1, false}},
                              true}),
    [](const testing::TestParamInfo<CutOffRow>& row) { return std::string(row.param.name); });
