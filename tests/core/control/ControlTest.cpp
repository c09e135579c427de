/*
 * Tests the CONTROL node's controllers through the calls a client would make: "create" and
 * "delete" via callMethod, writes and reads of controller properties, and isAllowed for admission
 * by address and protocol. ControlFixture builds a settings store under a temporary root, a node
 * database on it, and a root node with the CONTROL node as its child. The process-wide
 * ClaimedAddressTable is cleared around each test so claims never carry over. The codes asserted
 * are 0 on success, 2 for an unknown name, 3 for a clash or duplicate, 4 for malformed text, 6 for
 * a refused delete and 7 for a refused write.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "RecordingLog.hpp"
#include "SettingsStore.hpp"
#include "TempRoot.hpp"
#include "nodes/NodeDatabaseModel.hpp"
#include "protocols/control/ClaimedAddressTable.hpp"
#include "protocols/control/ControlNode.hpp"
#include "protocols/control/Qx3ControllerNode.hpp"
#include "protocols/control/TcpControllerNode.hpp"
#include "protocols/dispatch/ProtocolClient.hpp"

namespace {

// The settings database below a TempRoot and a CONTROL node at /CONTROL; restart() makes a
// new node on a fresh connection to the same file, as a new daemon would.
class ControlFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Cleared before the store and node exist, so claims left by an earlier test in this
        // process cannot make this test's first set answer 3.
        ClaimedAddressTable::getInstance().clear();
        // Set before addControl so every line the node writes during this test is recorded;
        // RoomNamesWithRoomManagementOff counts those lines.
        ControlNode::setLog(&log);
        store_.emplace(root_, log);
        addControl();
    }

    void TearDown() override
    {
        // The node is detached and destroyed before store_.reset(), since nodes_ was initialised
        // on the store's database.
        removeControl();
        store_.reset();
        ControlNode::setLog(nullptr);
        ClaimedAddressTable::getInstance().clear();
    }

    void addControl()
    {
        nodes_ = std::make_unique<NodeDatabaseModel>();
        // A failed ASSERT in a void helper returns only from addControl, leaving tree and control
        // unset for the test.
        ASSERT_EQ(nodes_->init(*store_->database), 0);
        // Root node with an empty name; the CONTROL node is added below it so it sits at /CONTROL.
        tree = std::make_shared<Qx3Node>("");
        control = std::make_shared<ControlNode>(nodes_.get());
        tree->addChild(control);
    }

    void removeControl()
    {
        // Guard so a removeControl after a failed addControl does not dereference a null tree.
        if (tree) {
            tree->removeChild(control);
        }
        control.reset();
        tree.reset();
        nodes_.reset();
    }

    void restart()
    {
        removeControl();
        // The claim table is cleared between close and open, so after the restart only
        // loadStoredControllers can put claims back.
        store_->close();
        ClaimedAddressTable::getInstance().clear();
        store_->open();
        addControl();
    }

    Qx3ErrorCode call(const char* method, const char* argument)
    {
        // The method's text answer goes into this scratch buffer and is dropped; only the code is
        // compared.
        char result[64] = {};
        return control->callMethod(method, argument, result, sizeof result);
    }

    Qx3ErrorCode set(const char* controller, const char* property, const char* value)
    {
        auto node = control->getController(controller);
        if (!node) {
            // 99 means no such controller, a value none of the assertions expect, so a mistyped
            // name fails the comparison instead of dereferencing a null node.
            return 99;
        }
        char buffer[Property::textBufferSize] = {};
        // Copies at most size-1 characters into the zeroed buffer so it stays NUL-terminated and
        // longer values are cut; the length passed is that of the copy, the capacity the whole
        // buffer.
        std::strncpy(buffer, value, sizeof buffer - 1);
        return node->setProperty(property, buffer, static_cast<uint32_t>(std::strlen(buffer)), sizeof buffer);
    }

    std::string get(const char* controller, const char* property)
    {
        auto node = control->getController(controller);
        auto found = node ? node->getProperty(property) : nullptr;
        if (!found) {
            // A missing controller or property reads as this marker, so an EXPECT_EQ against a
            // real value fails readably.
            return "<none>";
        }
        char buffer[Property::textBufferSize] = {};
        found->toString(buffer, sizeof buffer);
        return buffer;
    }

    std::shared_ptr<TcpControllerNode> tcp(const char* name)
    {
        // Null when the name is unknown or the controller is not a TcpControllerNode.
        return std::dynamic_pointer_cast<TcpControllerNode>(control->getController(name));
    }

    bool allowed(const char* address, ProtocolType type)
    {
        return control->isAllowed(IpV4Address(address), type);
    }

    // Controllers C0, C1, ... created; their names, empty after a failed create.
    std::vector<std::string> createControllers(int count)
    {
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) {
            // Builds "C" and appends the index: 0 gives "C0", 7 gives "C7".
            names.emplace_back(1, 'C');
            names.back() += std::to_string(i);
            if (call("create", names.back().c_str()) != 0) {
                ADD_FAILURE() << "create " << names.back();
                // An empty list tells the caller to stop; the tests check it with
                // ASSERT_FALSE(names.empty()).
                return {};
            }
        }
        return names;
    }

    // Runs change(i) for every controller at once, one thread each; their results by index.
    template <typename Change> std::vector<Qx3ErrorCode> changeAtOnce(size_t count, Change change)
    {
        std::vector<Qx3ErrorCode> results(count);
        std::vector<std::thread> threads;
        for (size_t i = 0; i < count; ++i) {
            // i is captured by value so each thread keeps its own index and writes only its own
            // slot; results and change are captured by reference, which stays valid because every
            // thread is joined before returning.
            threads.emplace_back([&, i] { results[i] = change(i); });
        }
        for (auto& thread : threads) {
            thread.join();
        }
        return results;
    }

    // root_ and log are declared before store_ and nodes_, so they are destroyed after them.
    TempRoot root_;
    RecordingLog log;
    std::shared_ptr<Qx3Node> tree;
    std::shared_ptr<ControlNode> control;

private:
    // optional so the store is emplaced in SetUp once log exists, and can be closed and reopened
    // by restart without being replaced.
    std::optional<SettingsStore> store_;
    std::unique_ptr<NodeDatabaseModel> nodes_;
};

// One row: the text written, the code expected back and the value read afterwards.
struct ClientIpCase {
    const char* text;
    Qx3ErrorCode result;
    const char* readBack; // after setting it on a controller holding "10.0.0.1"
};

class ClientIpTextTest : public ControlFixture, public ::testing::WithParamInterface<ClientIpCase> {};

TEST_P(ClientIpTextTest, SetsOrRefusesWithoutChangingAnything)
{
    ASSERT_EQ(call("create", "A"), 0u);
    ASSERT_EQ(set("A", "ClientIp", "10.0.0.1"), 0u);
    const ClientIpCase& c = GetParam();
    EXPECT_EQ(set("A", "ClientIp", c.text), c.result);
    EXPECT_EQ(get("A", "ClientIp"), c.readBack);
}

// Accepted: a ';'-separated list, the full wildcard and the empty text, which clears the list.
// Refused with 4: a partial wildcard, an empty item at the start, end or middle, a trailing space
// and an octet over 255. A repeated address within one list is refused with 3.
INSTANTIATE_TEST_SUITE_P(
    Texts, ClientIpTextTest,
    ::testing::Values(ClientIpCase{"192.168.0.10;192.168.0.11", 0, "192.168.0.10;192.168.0.11"},
                      ClientIpCase{"*.*.*.*", 0, "*.*.*.*"}, ClientIpCase{"", 0, ""},
                      ClientIpCase{"192.168.0.*", 4, "10.0.0.1"},
                      ClientIpCase{"192.168.0.10;192.168.0.10", 3, "10.0.0.1"},
                      ClientIpCase{";192.168.0.10", 4, "10.0.0.1"},
                      ClientIpCase{"192.168.0.10;", 4, "10.0.0.1"},
                      ClientIpCase{"192.168.0.10;;192.168.0.11", 4, "10.0.0.1"},
                      ClientIpCase{"1.2.3.4 ", 4, "10.0.0.1"}, ClientIpCase{"256.1.1.1", 4, "10.0.0.1"},
                      // Items are cut at 31 characters: what is left is still no address.
                      ClientIpCase{"1.2.3.4.................................5", 4, "10.0.0.1"}));

TEST_F(ControlFixture, NewControllerAdmitsNobodyUntilClientIpIsSet)
{
    ASSERT_EQ(call("create", "A"), 0u);
    // Defaults of a created controller: QX2, enabled, port 10001 and an empty address list, which
    // admits no one.
    EXPECT_EQ(get("A", "Protocol"), "QX2");
    EXPECT_EQ(get("A", "Enabled"), "true");
    EXPECT_EQ(get("A", "Port"), "10001");
    EXPECT_EQ(get("A", "ClientIp"), "");
    EXPECT_FALSE(allowed("10.0.0.1", ProtocolType::Qx2));
    ASSERT_EQ(set("A", "ClientIp", "10.0.0.1"), 0u);
    EXPECT_TRUE(allowed("10.0.0.1", ProtocolType::Qx2));
    EXPECT_FALSE(allowed("10.0.0.2", ProtocolType::Qx2));
    // Admission is per protocol: the address listed for QX2 is not admitted for Extron.
    EXPECT_FALSE(allowed("10.0.0.1", ProtocolType::Extron));
    // QX3 is admitted whatever the controllers say.
    EXPECT_TRUE(allowed("10.0.0.2", ProtocolType::Qx3));
    // Writing the protocol also moves the port, here to 23, and the listed address now counts for
    // ProtocolType::Extron instead of Qx2.
    ASSERT_EQ(set("A", "Protocol", "P#2"), 0u);
    EXPECT_EQ(get("A", "Port"), "23");
    EXPECT_TRUE(allowed("10.0.0.1", ProtocolType::Extron));
    EXPECT_FALSE(allowed("10.0.0.1", ProtocolType::Qx2));
}

TEST_F(ControlFixture, AnAddressBelongsToOneEnabledControllerPerProtocol)
{
    ASSERT_EQ(call("create", "A"), 0u);
    ASSERT_EQ(call("create", "B"), 0u);
    ASSERT_EQ(set("A", "ClientIp", "10.0.0.1;10.0.0.2"), 0u);
    EXPECT_EQ(set("B", "ClientIp", "10.0.0.3;10.0.0.2"), 3u);
    EXPECT_EQ(get("B", "ClientIp"), "");
    // Re-setting A's own addresses is no conflict.
    EXPECT_EQ(set("A", "ClientIp", "10.0.0.2"), 0u);
    EXPECT_EQ(set("B", "ClientIp", "10.0.0.1"), 0u);
    EXPECT_EQ(set("A", "ClientIp", "10.0.0.1"), 3u);

    ASSERT_EQ(set("A", "Enabled", "false"), 0u);
    // A disabled controller may list an address that an enabled one holds.
    EXPECT_EQ(set("A", "ClientIp", "10.0.0.1"), 0u);
    // A disabled controller that lists the peer first (by name) refuses it.
    EXPECT_FALSE(allowed("10.0.0.1", ProtocolType::Qx2));
    // Enabling A again would admit 10.0.0.1 twice: refused, and A stays disabled.
    EXPECT_EQ(set("A", "Enabled", "true"), 3u);
    EXPECT_EQ(get("A", "Enabled"), "false");
    EXPECT_FALSE(allowed("10.0.0.1", ProtocolType::Qx2));

    // Switching B to P#2 frees its address for QX2.
    ASSERT_EQ(set("B", "Protocol", "P#2"), 0u);
    EXPECT_EQ(set("A", "Enabled", "true"), 0u);
    EXPECT_TRUE(allowed("10.0.0.1", ProtocolType::Qx2));
    EXPECT_TRUE(allowed("10.0.0.1", ProtocolType::Extron));
    // ...and B cannot come back while A holds it.
    EXPECT_EQ(set("B", "Protocol", "QX2"), 3u);
    EXPECT_EQ(get("B", "Protocol"), "P#2");
}

TEST_F(ControlFixture, OnlyOneEnabledControllerPerProtocolAdmitsAnyAddress)
{
    ASSERT_EQ(call("create", "A"), 0u);
    ASSERT_EQ(call("create", "B"), 0u);
    ASSERT_EQ(set("A", "ClientIp", "*.*.*.*"), 0u);
    // A second QX2 wildcard is refused; on P#2 the same text is accepted, and B's return to QX2 is
    // then refused while A holds the wildcard.
    EXPECT_EQ(set("B", "ClientIp", "*.*.*.*"), 3u);
    ASSERT_EQ(set("B", "Protocol", "P#2"), 0u);
    EXPECT_EQ(set("B", "ClientIp", "*.*.*.*"), 0u);
    EXPECT_EQ(set("B", "Protocol", "QX2"), 3u);
    EXPECT_TRUE(allowed("1.2.3.4", ProtocolType::Qx2));

    // A listed match decides over an earlier any-address controller.
    ASSERT_EQ(call("create", "C"), 0u);
    // A listed address does not clash with A's wildcard: the write succeeds while A still admits
    // any address.
    ASSERT_EQ(set("C", "ClientIp", "1.2.3.4"), 0u);
    ASSERT_EQ(set("C", "Enabled", "false"), 0u);
    EXPECT_FALSE(allowed("1.2.3.4", ProtocolType::Qx2));
    EXPECT_TRUE(allowed("1.2.3.5", ProtocolType::Qx2));
}

TEST_F(ControlFixture, CreateAndDeleteAnswerCodes)
{
    EXPECT_EQ(call("create", "A"), 0u);
    // Names are unique: a second "A" answers 3.
    EXPECT_EQ(call("create", "A"), 3u);
    EXPECT_EQ(call("create", "QX3"), 0u);
    // SERIAL answers 6 though it was never created, while the unknown NOPE answers 2; QX3, which
    // exists, answers 6 as well.
    EXPECT_EQ(call("delete", "SERIAL"), 6u);
    EXPECT_EQ(call("delete", "QX3"), 6u);
    EXPECT_EQ(call("delete", "NOPE"), 2u);
    EXPECT_EQ(call("delete", "A"), 0u);
    EXPECT_EQ(call("delete", "A"), 2u);
    EXPECT_FALSE(control->getChild("A"));
    // The refused delete left QX3 in place.
    EXPECT_TRUE(control->getChild("QX3"));
}

TEST_F(ControlFixture, Qx3ControllerIsFixed)
{
    // The QX3 controller comes with fixed values (QX3, enabled, any address, port 6107), and each
    // write to them answers 7.
    ASSERT_EQ(call("create", "QX3"), 0u);
    EXPECT_EQ(get("QX3", "Protocol"), "QX3");
    EXPECT_EQ(get("QX3", "Enabled"), "true");
    EXPECT_EQ(get("QX3", "ClientIp"), "*.*.*.*");
    EXPECT_EQ(get("QX3", "Port"), "6107");
    EXPECT_EQ(set("QX3", "ClientIp", "1.2.3.4"), 7u);
    EXPECT_EQ(set("QX3", "Enabled", "false"), 7u);
    EXPECT_EQ(set("QX3", "Protocol", "QX2"), 7u);
}

TEST_F(ControlFixture, ControllersAndAddressListsSurviveARestart)
{
    ASSERT_EQ(call("create", "QX3"), 0u);
    ASSERT_EQ(call("create", "B"), 0u);
    ASSERT_EQ(call("create", "A"), 0u);
    ASSERT_EQ(set("A", "ClientIp", "10.0.0.1;10.0.0.2"), 0u);
    ASSERT_EQ(set("A", "Protocol", "P#2"), 0u);
    ASSERT_EQ(set("B", "ClientIp", "*.*.*.*"), 0u);
    ASSERT_EQ(set("B", "Enabled", "false"), 0u);
    // GONE is created and deleted before the restart so the test also shows that a delete is
    // stored.
    ASSERT_EQ(call("create", "GONE"), 0u);
    ASSERT_EQ(call("delete", "GONE"), 0u);

    restart();
    // restart builds a new node on the same file; the controllers come back only when
    // loadStoredControllers is called.
    ASSERT_EQ(control->loadStoredControllers(), 0);
    EXPECT_EQ(get("A", "ClientIp"), "10.0.0.1;10.0.0.2");
    EXPECT_EQ(get("A", "Protocol"), "P#2");
    EXPECT_EQ(get("B", "ClientIp"), "*.*.*.*");
    EXPECT_EQ(get("B", "Enabled"), "false");
    EXPECT_EQ(get("QX3", "ClientIp"), "*.*.*.*");
    EXPECT_FALSE(control->getController("GONE"));
    // A's listed address is admitted for Extron after loading.
    EXPECT_TRUE(allowed("10.0.0.2", ProtocolType::Extron));
    // The loaded addresses are claimed again.
    ASSERT_EQ(call("create", "C"), 0u);
    ASSERT_EQ(set("C", "Protocol", "P#2"), 0u);
    EXPECT_EQ(set("C", "ClientIp", "10.0.0.2"), 3u);
}

TEST_F(ControlFixture, DeletedControllerFreesItsAddresses)
{
    ASSERT_EQ(call("create", "A"), 0u);
    ASSERT_EQ(call("create", "B"), 0u);
    ASSERT_EQ(set("A", "ClientIp", "10.0.0.1"), 0u);
    // An ASSERT because the check after the delete only means something if B was refused first.
    ASSERT_EQ(set("B", "ClientIp", "10.0.0.1"), 3u);
    ASSERT_EQ(call("delete", "A"), 0u);
    EXPECT_EQ(set("B", "ClientIp", "10.0.0.1"), 0u);
}

TEST_F(ControlFixture, ConcurrentClaimsOfOneAddressHaveOneWinner)
{
    // Eight controllers race for each address; exactly one may win each round.
    const std::vector<std::string> names = createControllers(8);
    ASSERT_FALSE(names.empty());
    for (int round = 0; round < 20; ++round) {
        const std::string address = "10.1.0." + std::to_string(round + 1);
        const std::vector<Qx3ErrorCode> results = changeAtOnce(
            names.size(), [&](size_t i) { return set(names[i].c_str(), "ClientIp", address.c_str()); });
        int winners = 0;
        for (Qx3ErrorCode result : results) {
            winners += result == 0 ? 1 : 0;
        }
        ASSERT_EQ(winners, 1) << address;
        // Every list is emptied before the next round so all eight start without claims; these
        // results are not checked.
        for (const std::string& name : names) {
            set(name.c_str(), "ClientIp", "");
        }
    }
}

// Controllers that claim any address at the same time, some by their ClientIp and some by
// being enabled, neither wait for each other nor both win.
TEST_F(ControlFixture, ConcurrentAnyAddressClaimsHaveOneWinner)
{
    constexpr int kControllers = 6;
    const std::vector<std::string> names = createControllers(kControllers);
    ASSERT_FALSE(names.empty());
    for (int round = 0; round < 20; ++round) {
        // Odd controllers hold "*.*.*.*" while disabled and claim it by being enabled.
        for (int i = 1; i < kControllers; i += 2) {
            // Disabled first: only one enabled QX2 controller may hold the wildcard, so writing it
            // on a second enabled one would be refused.
            ASSERT_EQ(set(names[i].c_str(), "Enabled", "false"), 0u);
            ASSERT_EQ(set(names[i].c_str(), "ClientIp", "*.*.*.*"), 0u);
        }
        // Even indices claim by writing the wildcard, odd ones by enabling; both paths race for
        // the same any-address claim.
        const std::vector<Qx3ErrorCode> results = changeAtOnce(names.size(), [&](size_t i) {
            return i % 2 == 0 ? set(names[i].c_str(), "ClientIp", "*.*.*.*")
                              : set(names[i].c_str(), "Enabled", "true");
        });
        int winners = 0;
        for (int i = 0; i < kControllers; ++i) {
            const bool won = results[i] == 0;
            winners += won ? 1 : 0;
            // Even controllers stay enabled whether or not their write won; odd ones end enabled
            // only if their enable won, since a refused enable leaves Enabled false.
            EXPECT_EQ(get(names[i].c_str(), "Enabled"), i % 2 == 0 || won ? "true" : "false") << round;
        }
        ASSERT_EQ(winners, 1) << round;
        // ClientIp is cleared before Enabled is set back to true, so re-enabling an odd controller
        // cannot clash with the round's winner.
        for (const std::string& name : names) {
            set(name.c_str(), "ClientIp", "");
            set(name.c_str(), "Enabled", "true");
        }
    }
}

// An enable refused for an address another controller holds leaves that controller's claim.
TEST_F(ControlFixture, ARefusedEnableReleasesNothingOfTheOthers)
{
    for (const char* name : {"A", "B", "C"}) {
        ASSERT_EQ(call("create", name), 0u);
    }
    ASSERT_EQ(set("A", "ClientIp", "*.*.*.*"), 0u);
    ASSERT_EQ(set("B", "ClientIp", "10.0.0.1"), 0u);
    ASSERT_EQ(set("C", "Enabled", "false"), 0u);
    ASSERT_EQ(set("C", "ClientIp", "10.0.0.1"), 0u);
    // Enabling C is refused first for B's address, then, after C switches to the wildcard, for
    // A's.
    EXPECT_EQ(set("C", "Enabled", "true"), 3u);
    ASSERT_EQ(set("C", "ClientIp", "*.*.*.*"), 0u);
    EXPECT_EQ(set("C", "Enabled", "true"), 3u);
    EXPECT_EQ(get("C", "Enabled"), "false");

    ASSERT_EQ(call("create", "D"), 0u);
    // The two refused enables must not have dropped A's or B's claims, so both of D's writes still
    // clash.
    EXPECT_EQ(set("D", "ClientIp", "10.0.0.1"), 3u) << "B still holds it";
    EXPECT_EQ(set("D", "ClientIp", "*.*.*.*"), 3u) << "A still holds it";
}

// A client whose only use is its protocol and connection type.
class TypedClient : public ProtocolClient {
public:
    TypedClient(ProtocolType type, ClientConnectionType connection) : ProtocolClient(type)
    {
        // The connection type is set at construction so getRoomName sees it on first use.
        setConnectionType(connection);
    }
    // No-op: these clients never answer.
    void sendResponse() override {}
};

TEST_F(ControlFixture, RoomNamesWithRoomManagementOff)
{
    TypedClient qx3(ProtocolType::Qx3, ClientConnectionType::Serial);
    // Every client in this test gets an empty room name.
    EXPECT_STREQ(control->getRoomName(&qx3).c_str(), "");
    TypedClient serial(ProtocolType::Qx2, ClientConnectionType::Serial);
    EXPECT_STREQ(control->getRoomName(&serial).c_str(), "");
    // One line after both calls: the QX2 serial client, with no SERIAL controller, logs at level 2
    // from "CPU", while the QX3 serial client logs nothing.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].level, 2);
    EXPECT_EQ(log.lines()[0].source, "CPU");
    EXPECT_EQ(log.lines()[0].text, "SERIAL control node not found!");
    // With SERIAL created, the serial client's room name is still empty, as are those of a USB HID
    // and a TCP client.
    ASSERT_EQ(call("create", "SERIAL"), 0u);
    EXPECT_STREQ(control->getRoomName(&serial).c_str(), "");
    TypedClient hid(ProtocolType::Qx2, ClientConnectionType::UsbHid);
    EXPECT_STREQ(control->getRoomName(&hid).c_str(), "");
    TypedClient tcpClient(ProtocolType::Extron, ClientConnectionType::Tcp);
    EXPECT_STREQ(control->getRoomName(&tcpClient).c_str(), "");
}

} // namespace
