// Every example line of the QX3 protocol against the server on port 6107, over plain TCP and
// over WebSocket with an independent client (Python's websockets).
#include "Qx3Examples.hpp"

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Qx3SystemTest.hpp"

TEST_F(Qx3SystemTest, AnswersEveryExampleOverTcp)
{
    Qx3Connection connection;
    ASSERT_TRUE(connection.connected());
    for (const Qx3Example& example : qx3Examples()) {
        EXPECT_EQ(connection.exchange(example.request), example.answer) << example.name;
    }
}

TEST_F(Qx3SystemTest, AnswersEveryExampleOverWebSocket)
{
    if (const std::string missing = pythonClientMissing(); !missing.empty()) {
        GTEST_SKIP() << missing;
    }
    const std::vector<Qx3Example> examples = qx3Examples();
    std::vector<std::string> requests;
    for (const Qx3Example& example : examples) {
        requests.push_back(example.request);
    }
    const std::string exchange = scratchPath("examples.records");
    ASSERT_TRUE(writeFile(exchange, toRecords(requests)));
    const PythonRun run = runPythonClient("table", exchange);
    ASSERT_TRUE(run.ran && run.exitCode == 0) << run.output;
    const std::vector<std::string> answers = fromRecords(readFile(exchange));
    ASSERT_EQ(answers.size(), examples.size() + 1) << run.output;
    for (size_t i = 0; i < examples.size(); ++i) {
        EXPECT_EQ(answers[i], examples[i].answer) << examples[i].name;
    }
    // The client's close is answered with the same code.
    EXPECT_EQ(answers.back(), "close 1000");
}

TEST_F(Qx3SystemTest, WaitsForTheLineEnd)
{
    Qx3Connection connection;
    ASSERT_TRUE(writeBytes(connection.fd(), "GET /A.B"));
    pollfd wait{connection.fd(), POLLIN, 0};
    EXPECT_EQ(poll(&wait, 1, 200), 0) << "answered before the line ended";
    EXPECT_EQ(connection.exchange("\n"), "pw /A.B=1\r\n");
}

// A change made anywhere reaches the connections that opened the node, and only them; the
// value is escaped but not cleaned.
TEST_F(Qx3SystemTest, ReportsChangesToTheConnectionsThatOpenedTheNode)
{
    Qx3Connection watcher;
    Qx3Connection other;
    ASSERT_EQ(watcher.exchange("OPEN /A\n"), "o- /A\r\n");
    ASSERT_EQ(watcher.exchange("OPEN /TEXT\n"), "o- /TEXT\r\n");

    tree().b().setValue("2");
    EXPECT_EQ(readUntil(watcher.fd(), "\r\n"), "CHG /A.B=2\r\n");
    tree().raw().setValue("x(\xC3\xA9)\x01");
    EXPECT_EQ(readUntil(watcher.fd(), "\r\n"), "CHG /TEXT.Raw=x\\(\xC3\xA9\\)\x01\r\n");
    EXPECT_EQ(other.exchange("GET /A.B\n"), "pw /A.B=2\r\n");

    // Another connection's SET is reported too.
    EXPECT_EQ(other.exchange("SET /A.B=3\n"), "pw /A.B=3\r\n");
    EXPECT_EQ(readUntil(watcher.fd(), "\r\n"), "CHG /A.B=3\r\n");
}

// While the nodes are disabled (standby, firmware update) nothing changes; reads go on.
TEST_F(Qx3SystemTest, RefusesChangesWhileNodesAreDisabled)
{
    Qx3Connection connection;
    Qx3Node::nodesDisabled = 1;
    EXPECT_EQ(connection.exchange("SET /A.B=3\n"), "pE /A.B %E012: Node disabled or standby mode active\r\n");
    EXPECT_EQ(connection.exchange("CALL /A:m(1)\n"),
              "mE /A:m %E012: Node disabled or standby mode active\r\n");
    EXPECT_EQ(connection.exchange("GET /A.B\n"), "pw /A.B=1\r\n");
    Qx3Node::nodesDisabled = 0;
    EXPECT_EQ(connection.exchange("SET /A.B=3\n"), "pw /A.B=3\r\n");
}
