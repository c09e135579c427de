/*
 * Tests the PROTOCOL configuration node, which starts one TCP server per protocol and keeps their
 * enable flags and ports in the settings store. Each test places the node under
 * /MANAGEMENT/NETWORK, boots it, then drives it through its properties. It checks which loopback
 * ports accept connections, what the store and ProtocolPortMap hold, and whether connected peers
 * are dropped. Clients made by the node's server thread register with HoldingCoordinator. Because
 * that coordinator never answers requests, a test can keep a request in flight. SetUp must install
 * the QX2 support and the coordinator before boot, and TearDown stops the server thread before the
 * tree and store are taken apart.
 */
#include "protocols/config/EzrProtocolConfigNode.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Eventually.hpp"
#include "Loopback.hpp"
#include "RecordingLog.hpp"
#include "SettingsStore.hpp"
#include "Socket/TcpListener.hpp"
#include "TempRoot.hpp"
#include "TestMain.hpp"
#include "protocols/config/RetainingClientAcceptor.hpp"
#include "protocols/dispatch/MessageCoordinatorInterface.hpp"
#include "protocols/dispatch/ProtocolClient.hpp"
#include "protocols/qx2/Qx2ProtocolSupport.hpp"
#include "protocols/tcp/ProtocolPortMap.hpp"

namespace {

// The fixed ports 6107, 10001, 23 and 6666 are ours alone in a namespace of our own.
[[maybe_unused]] const bool isolated = TestMain::useNetworkNamespace();

// Keeps every posted request in flight until the test releases it.
class HoldingCoordinator : public MessageCoordinatorInterface {
public:
    // Responses are ignored, so a posted request stays pending on its client until the test
    // releases it by hand.
    void queueResponse(ProtocolClient*, Response*) override {}
    void processorDone(CommandProcessor*) override {}
    void registerClient(ProtocolClient* client) override
    {
        // The node's server thread registers clients while the test thread reads the counts, so
        // every access to the sets takes the mutex.
        std::lock_guard hold(mutex_);
        registered_.insert(client);
    }
    void unregisterClient(ProtocolClient* client) override
    {
        std::lock_guard hold(mutex_);
        registered_.erase(client);
    }
    void postRequest(ProtocolClient* client, const char* request) override
    {
        std::lock_guard hold(mutex_);
        // The request text is kept as a std::string, while tests only look at which client posted
        // it.
        posted_.push_back({client, request});
    }

    size_t registeredCount()
    {
        std::lock_guard hold(mutex_);
        return registered_.size();
    }
    bool isRegistered(ProtocolClient* client)
    {
        std::lock_guard hold(mutex_);
        return registered_.count(client) != 0;
    }
    size_t postedCount()
    {
        std::lock_guard hold(mutex_);
        return posted_.size();
    }
    ProtocolClient* postedClient(size_t index)
    {
        std::lock_guard hold(mutex_);
        return posted_.at(index).first;
    }

private:
    std::mutex mutex_;
    std::set<ProtocolClient*> registered_;
    std::vector<std::pair<ProtocolClient*, std::string>> posted_;
};

// True when a connection to the port is accepted and served (not refused).
bool listensOn(uint16_t port)
{
    // A negative descriptor means the connection was refused.
    const int fd = connectLoopback(port);
    if (fd < 0) {
        return false;
    }
    close(fd);
    return true;
}

// The PROTOCOL node under /MANAGEMENT/NETWORK with its settings below a TempRoot, its server
// thread running, and clients registering with a coordinator that holds their requests.
class ProtocolNodeTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Without a private namespace the fixed ports could belong to other programs, so the whole
        // test is skipped.
        if (!TestMain::networkError().empty()) {
            GTEST_SKIP() << "no network namespace of our own: " << TestMain::networkError();
        }
        // Static, so the pointer handed to install stays valid after SetUp returns.
        static Qx2ProtocolSupport qx2Support;
        ProtocolSupportInterface::install(ProtocolType::Qx2, &qx2Support);
        ProtocolClient::setMessageCoordinator(&coordinator_);
        tree_->addChild(management_);
        management_->addChild(network_);
        // Built last, after the tree exists. It lives in an optional so that TearDown can reset it
        // between stopping the node and taking the tree apart.
        store_.emplace(root_, log_);
    }
    void TearDown() override
    {
        // The server thread must stop before the store and the nodes it uses are removed. Teardown
        // then undoes SetUp in reverse order.
        shutDown();
        store_.reset();
        management_->removeChild(network_);
        tree_->removeChild(management_);
        ProtocolClient::setMessageCoordinator(nullptr);
    }

    int boot()
    {
        // The node is attached below NETWORK before init runs. The server thread is started even
        // when init fails, so that shutDown has the same work in every case.
        node_ = std::make_shared<EzrProtocolConfigNode>(&log_);
        network_->addChild(node_);
        const int result = node_->init();
        node_->startServerThread();
        return result;
    }
    void shutDown()
    {
        if (node_) {
            node_->stopServerThread();
            network_->removeChild(node_);
            node_.reset();
        }
    }
    void reboot()
    {
        shutDown();
        // Restarting the store makes the next boot read back what was written before, as at a real
        // restart.
        store_->restart();
        ASSERT_EQ(boot(), 0);
    }

    Qx3ErrorCode set(const char* property, const char* value)
    {
        return node_->getProperty(property)->setFromString(value, Property::textBufferSize);
    }
    std::string get(const char* property)
    {
        char text[64] = {};
        node_->getProperty(property)->toString(text, sizeof text);
        return text;
    }
    std::string stored(const char* property)
    {
        char value[64] = {};
        const int32_t id = store_->model->getNodeId("/MANAGEMENT/NETWORK/PROTOCOL");
        return store_->model->getValue(id, property, value, sizeof value) == 1 ? value : "<none>";
    }
    // A connected peer of a port, once the node's server has made its client.
    int connectClient(uint16_t port)
    {
        // Waits until one more client is registered, so the node's server thread has accepted the
        // connection and made its client before the test changes anything.
        const size_t before = coordinator_.registeredCount();
        const int fd = connectLoopback(port);
        EXPECT_GE(fd, 0) << "port " << port;
        EXPECT_TRUE(eventually([&] { return coordinator_.registeredCount() == before + 1; }));
        return fd;
    }
    bool logged(int level, const char* text)
    {
        for (const RecordingLog::Line& line : log_.lines()) {
            // A match needs the same level, the source "SW" and exactly the same text.
            if (line.level == level && line.source == "SW" && line.text == text) {
                return true;
            }
        }
        return false;
    }

    TempRoot root_;
    RecordingLog log_;
    HoldingCoordinator coordinator_;
    // An unnamed root, so the node's path becomes /MANAGEMENT/NETWORK/PROTOCOL.
    std::shared_ptr<Qx3Node> tree_ = std::make_shared<Qx3Node>("");
    std::shared_ptr<Qx3Node> management_ = std::make_shared<Qx3Node>("MANAGEMENT");
    std::shared_ptr<Qx3Node> network_ = std::make_shared<Qx3Node>("NETWORK");
    std::optional<SettingsStore> store_;
    std::shared_ptr<EzrProtocolConfigNode> node_;
};

TEST_F(ProtocolNodeTest, FreshDatabaseListensOnDefaultPortsAndStoresTheFourSettings)
{
    ASSERT_EQ(boot(), 0);
    for (uint16_t port : {6107, 10001, 23, 6666}) {
        EXPECT_TRUE(listensOn(port)) << port;
    }
    // Only the four settable values are written on first start. Qx3Port and HttpPort have no rows
    // and report fixed read-only values.
    EXPECT_EQ(stored("EnableQx2"), "true");
    EXPECT_EQ(stored("Qx2Port"), "10001");
    EXPECT_EQ(stored("EnableP2"), "true");
    EXPECT_EQ(stored("P2Port"), "23");
    EXPECT_EQ(stored("Qx3Port"), "<none>");
    EXPECT_EQ(stored("HttpPort"), "<none>");
    EXPECT_EQ(get("Qx3Port"), "6107");
    EXPECT_EQ(get("HttpPort"), "80");
    EXPECT_TRUE(node_->getProperty("Qx3Port")->isReadOnly());
    EXPECT_TRUE(node_->getProperty("HttpPort")->isReadOnly());

    ProtocolPortMap& map = ProtocolPortMap::getInstance();
    EXPECT_EQ(map.find(6107), ProtocolType::Qx3);
    EXPECT_EQ(map.find(10001), ProtocolType::Qx2);
    EXPECT_EQ(map.find(23), ProtocolType::Extron);
    EXPECT_EQ(map.find(6666), ProtocolType::Debug);
}

TEST_F(ProtocolNodeTest, StoredSettingsAreUsedAtTheNextStart)
{
    ASSERT_EQ(boot(), 0);
    ASSERT_EQ(set("Qx2Port", "10003"), Qx3Error::success);
    ASSERT_EQ(set("EnableP2", "false"), Qx3Error::success);
    reboot();
    // The stored port and the disabled SIS protocol both take effect at boot: 10003 serves, while
    // 10001 and 23 refuse.
    EXPECT_TRUE(listensOn(10003));
    EXPECT_FALSE(listensOn(10001));
    EXPECT_FALSE(listensOn(23));
    EXPECT_EQ(get("Qx2Port"), "10003");
}

TEST_F(ProtocolNodeTest, MovingTheQx2PortDropsItsClientsAndServesOnTheNewPortOnly)
{
    ASSERT_EQ(boot(), 0);
    const int qx2 = connectClient(10001);
    const int qx3 = connectClient(6107);

    ASSERT_EQ(set("Qx2Port", "10002"), Qx3Error::success);
    // Only the moved protocol's peers are dropped.
    EXPECT_TRUE(closedByPeer(qx2));
    EXPECT_FALSE(closedByPeer(qx3, 300)); // other protocols keep their connections
    EXPECT_FALSE(listensOn(10001));
    const int moved = connectClient(10002);
    EXPECT_EQ(ProtocolPortMap::getInstance().find(10002), ProtocolType::Qx2);
    // The old port is removed from the port map as well as closed.
    EXPECT_EQ(ProtocolPortMap::getInstance().find(10001), ProtocolType::None);
    EXPECT_EQ(stored("Qx2Port"), "10002");
    close(qx2);
    close(qx3);
    close(moved);
}

TEST_F(ProtocolNodeTest, TheSamePortAgainRestartsNothing)
{
    ASSERT_EQ(boot(), 0);
    const int qx2 = connectClient(10001);
    // Setting values equal to the current ones must not restart the server, so the connected peer
    // stays.
    ASSERT_EQ(set("Qx2Port", "10001"), Qx3Error::success);
    ASSERT_EQ(set("EnableQx2", "true"), Qx3Error::success);
    EXPECT_FALSE(closedByPeer(qx2, 300));
    close(qx2);
}

TEST_F(ProtocolNodeTest, SwitchingTheSisProtocolOffDropsAndRefusesUntilSwitchedOn)
{
    ASSERT_EQ(boot(), 0);
    const int sis = connectClient(23);
    ASSERT_EQ(set("EnableP2", "false"), Qx3Error::success);
    // Disabling drops existing peers and closes the listener. Enabling again reopens port 23.
    EXPECT_TRUE(closedByPeer(sis));
    EXPECT_FALSE(listensOn(23));
    ASSERT_EQ(set("EnableP2", "true"), Qx3Error::success);
    EXPECT_TRUE(listensOn(23));
    close(sis);
}

// A refused port leaves value, stored row and connections as they were.
struct RefusedPort {
    const char* property;
    const char* value;
};

// Each case tries to move a port to a value outside 0 to 65535, to a port another protocol serves,
// or to 10009, which another program holds.
class RefusedPortTest : public ProtocolNodeTest, public testing::WithParamInterface<RefusedPort> {};

TEST_P(RefusedPortTest, IsAnsweredFourAndChangesNothing)
{
    ASSERT_EQ(boot(), 0);
    TcpListener occupant; // a port some other program holds
    ASSERT_EQ(occupant.listen(10009, nullptr), 0);
    const char* property = GetParam().property;
    const std::string before = get(property);
    // A client on the current port shows that a refused change does not restart that server.
    const int client = connectClient(std::stoi(before));

    EXPECT_EQ(set(property, GetParam().value), Qx3Error::invalidValue);
    EXPECT_EQ(get(property), before);
    // The stored row must keep the old value too, not only the property.
    EXPECT_EQ(stored(property), before);
    EXPECT_FALSE(closedByPeer(client, 300));
    close(client);
}

INSTANTIATE_TEST_SUITE_P(Ports, RefusedPortTest,
                         testing::Values(RefusedPort{"Qx2Port", "65536"}, RefusedPort{"Qx2Port", "-1"},
                                         RefusedPort{"Qx2Port", "6107"}, RefusedPort{"Qx2Port", "6666"},
                                         RefusedPort{"Qx2Port", "23"}, RefusedPort{"Qx2Port", "10009"},
                                         RefusedPort{"P2Port", "10001"}, RefusedPort{"P2Port", "6107"},
                                         RefusedPort{"P2Port", "10009"}));

// A port's check sees the other protocol's port as it is now, not as it was at start.
TEST_F(ProtocolNodeTest, ChecksSeeTheOtherProtocolsPresentPort)
{
    ASSERT_EQ(boot(), 0);
    // After the P2 port moves to 10005, 23 is free for Qx2 and 10005 is taken. Then P2 cannot move
    // back to 23.
    ASSERT_EQ(set("P2Port", "10005"), Qx3Error::success);
    EXPECT_EQ(set("Qx2Port", "10005"), Qx3Error::invalidValue);
    EXPECT_EQ(set("Qx2Port", "23"), Qx3Error::success);
    EXPECT_TRUE(listensOn(23));
    EXPECT_EQ(ProtocolPortMap::getInstance().find(23), ProtocolType::Qx2);
    EXPECT_EQ(set("P2Port", "23"), Qx3Error::invalidValue);
}

TEST_F(ProtocolNodeTest, AnOccupiedPortIsAcceptedWhileTheProtocolIsOffAndItsOwnersClash)
{
    ASSERT_EQ(boot(), 0);
    ASSERT_EQ(set("EnableQx2", "false"), Qx3Error::success);
    // While Qx2 is off, another protocol's port is still refused, but a port held outside the node
    // is accepted because nothing tries to open it.
    EXPECT_EQ(set("Qx2Port", "23"), Qx3Error::invalidValue); // still another protocol's
    TcpListener occupant;
    ASSERT_EQ(occupant.listen(10009, nullptr), 0);
    EXPECT_EQ(set("Qx2Port", "10009"), Qx3Error::success); // nothing opens it now
    EXPECT_EQ(set("EnableQx2", "true"), Qx3Error::success);
    // Enabling reports success even though 10009 cannot be opened, and the old port 10001 is no
    // longer served.
    EXPECT_FALSE(listensOn(10001));
}

TEST_F(ProtocolNodeTest, ARestartKeepsAClientWithARequestInFlightUntilItIsReleased)
{
    ASSERT_EQ(boot(), 0);
    const int qx2 = connectClient(10001);
    // The request is posted to the coordinator, which never answers it, so the client's pending
    // count stays at 1.
    ASSERT_TRUE(writeText(qx2, "{stop}"));
    ASSERT_TRUE(eventually([&] { return coordinator_.postedCount() == 1; }));
    ProtocolClient* busy = coordinator_.postedClient(0);
    ASSERT_EQ(busy->getPendingCount(), 1u);

    ASSERT_EQ(set("Qx2Port", "10002"), Qx3Error::success);
    EXPECT_TRUE(closedByPeer(qx2));               // the peer is dropped at once ...
    EXPECT_TRUE(coordinator_.isRegistered(busy)); // ... the client lives on for its request
    // The QX2 acceptor keeps the client whose request is pending.
    EXPECT_EQ(node_->getQx2Acceptor()->retainedCount(), 1u);

    busy->updatePendingCount(true); // what the message's release does
    // sweep frees retained clients with nothing pending, which unregisters this one.
    node_->getQx2Acceptor()->sweep();
    EXPECT_FALSE(coordinator_.isRegistered(busy));
    EXPECT_EQ(node_->getQx2Acceptor()->retainedCount(), 0u);
    close(qx2);
}

TEST_F(ProtocolNodeTest, AnSisPortThatCannotBeOpenedAtStartLeavesTheOthersServing)
{
    TcpListener occupant;
    // Port 23 is held before boot. A failed SIS port only logs a warning, and boot still returns
    // 0.
    ASSERT_EQ(occupant.listen(23, nullptr), 0);
    ASSERT_EQ(boot(), 0);
    EXPECT_TRUE(logged(4, "BOOT: P#2 TCP cannot open port"));
    for (uint16_t port : {6107, 10001, 6666}) {
        EXPECT_TRUE(listensOn(port)) << port;
    }
}

TEST_F(ProtocolNodeTest, AQx2PortThatCannotBeOpenedAtStartFailsTheStep)
{
    TcpListener occupant;
    // Unlike SIS, a QX2 port that cannot be opened makes init return -1.
    ASSERT_EQ(occupant.listen(10001, nullptr), 0);
    EXPECT_EQ(boot(), -1);
    EXPECT_TRUE(logged(4, "BOOT: QX2 TCP cannot open port"));
}

TEST_F(ProtocolNodeTest, CreatingTheServersTwiceIsRefused)
{
    ASSERT_EQ(boot(), 0);
    // A second createServers is refused with a logged warning, and the servers from boot keep
    // running.
    EXPECT_EQ(node_->createServers(), -1);
    EXPECT_TRUE(
        logged(4, "BOOT: init protocol called for already created protocol classes. Did you call it twice?"));
    EXPECT_TRUE(listensOn(6107));
}

} // namespace
