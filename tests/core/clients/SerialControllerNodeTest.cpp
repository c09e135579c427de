/*
 * Tests the SERIAL node under MANAGEMENT as it loads, checks, stores and applies the settings of a
 * SerialProtocolClient on a pty. Each test boots the client and node the way the fixture's boot()
 * does. It then reads and sets properties through NodeStructure and compares them with what the
 * settings database holds. It also checks the pty's speed, the client's state and subscriptions,
 * and the change callback's counters. The reader thread starts in SetUp before any boot and stops
 * in TearDown before the client is shut down, and restart() boots again on the same database to
 * show what the next boot would load.
 */
#include "protocols/clients/SerialControllerNode.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ClientTestSupport.hpp"
#include "SettingsStore.hpp"
#include "nodes/NodeStructure.hpp"
#include "protocols/clients/SerialProtocolClient.hpp"
#include "protocols/dispatch/NotificationGenerator.hpp"

namespace {

// Counts the change callbacks rather than recording them, so a case can compare plain totals; the
// counters are atomic because the worker bumps them while the test thread reads them.
class CountingCallback : public SerialProtocolClient::ChangeCallback {
public:
    void onBaudRateChanged(int32_t, int) override { ++baudRateChanges; }
    void onProtocolChanged(ProtocolType) override { ++protocolChanges; }
    // Zeroes both counters, so each case of a table sees only the changes its own set caused.
    void reset()
    {
        baudRateChanges = 0;
        protocolChanges = 0;
    }
    // Counted on the QX3 worker when a change comes over the line.
    std::atomic<int> baudRateChanges{0};
    std::atomic<int> protocolChanges{0};
};

// The boot's serial step on a pty, with the settings database below the TempRoot: client,
// SERIAL node under MANAGEMENT, open, load, then the change callback. restart() does it all
// again on the same database file, as the next boot would.
class SerialNodeTest : public ClientsTest {
protected:
    // The store is built on the TempRoot and log before any boot, so loadSettings finds its
    // database; the reader thread runs before the client is opened and enabled.
    void SetUp() override
    {
        ClientsTest::SetUp();
        store_.emplace(root_, log_);
        ASSERT_EQ(thread_->start(), 0);
    }
    // The thread is stopped and the client shut down before the store and the base fixture go, so
    // nothing still reads the port or writes settings while they are torn down.
    void TearDown() override
    {
        thread_->stop();
        shutDown();
        store_.reset();
        ClientsTest::TearDown();
    }

    // Returns -1 if the port does not open, else what loadSettings returns; the node is already in
    // the tree either way, and shutDown removes it.
    int boot()
    {
        client_ = std::make_unique<SerialProtocolClient>(thread_.get(), "/dev/ttyLP0", ProtocolType::Qx3);
        SerialProtocolClient::setInstance(client_.get());
        node_ = std::make_shared<SerialControllerNode>();
        tree_.management().addChild(node_);
        if (client_->open() < 0) {
            return -1;
        }
        const int loaded = node_->loadSettings();
        // The callback is set only after loadSettings, so settings applied at boot never reach the
        // counters; FreshDatabase checks for zero changes.
        client_->setChangeCallback(&callback_);
        return loaded;
    }
    // Also called before the first boot, when node_ is still empty; the node leaves the tree
    // before the client is waited for and destroyed.
    void shutDown()
    {
        if (node_) {
            tree_.management().removeChild(node_);
            node_.reset();
        }
        waitIdle(client_.get());
        client_.reset();
    }
    // Only what set() or store() put into the database survives this: the client, node and their
    // state are built anew.
    void restart()
    {
        shutDown();
        store_->restart();
        ASSERT_EQ(boot(), 0);
    }

    std::string stored(const char* property)
    {
        char value[256] = {};
        const int32_t id = store_->model->getNodeId("/MANAGEMENT/SERIAL");
        return store_->model->getValue(id, property, value, sizeof value) == 1 ? value : "<none>";
    }
    // Writes straight into the database, past the node's checks, so an unusable text can be
    // planted before boot.
    void store(const char* property, const char* value)
    {
        ASSERT_EQ(store_->model->setValue(store_->model->getNodeId("/MANAGEMENT/SERIAL"), property, value),
                  0);
    }
    std::string get(const char* property)
    {
        char value[256] = {};
        NodePath path("/MANAGEMENT/SERIAL");
        EXPECT_EQ(NodeStructure::getInstance().getPropertyValue(path, property, value, sizeof value), 0u);
        return value;
    }
    // The text is copied into a zeroed 256-byte buffer; the length passed is the text's own and
    // the capacity is the buffer's size.
    Qx3ErrorCode set(const char* property, const char* text)
    {
        char value[256] = {};
        copyBounded(value, sizeof value, text);
        NodePath path("/MANAGEMENT/SERIAL");
        return NodeStructure::getInstance().setProperty(
            path, property, value, static_cast<uint32_t>(std::strlen(text)), sizeof value);
    }
    size_t subscriptionCount()
    {
        NameList paths;
        NotificationGenerator::getInstance()->listSubscriptions(client_.get(), paths);
        return paths.count();
    }

    // Initialised with the fixture, before SetUp and any boot, so "/dev/ttyLP0" exists when the
    // client opens it; declared first, it is destroyed after the client.
    PtyLine line_{root_, "/dev/ttyLP0"};
    CountingCallback callback_;
    // Optional so it can be built in SetUp once root_ and log_ exist, and reset in TearDown before
    // the base fixture ends.
    std::optional<SettingsStore> store_;
    std::unique_ptr<SerialProtocolClient> client_;
    std::shared_ptr<SerialControllerNode> node_;
};

TEST_F(SerialNodeTest, FreshDatabaseGivesQx3At57600EnabledAllStored)
{
    ASSERT_EQ(boot(), 0);
    EXPECT_EQ(get("Protocol"), "QX3");
    EXPECT_EQ(get("Enabled"), "true");
    EXPECT_EQ(get("Baudrate"), "57600");
    EXPECT_EQ(stored("Protocol"), "QX3");
    EXPECT_EQ(stored("Enabled"), "true");
    EXPECT_EQ(stored("Baudrate"), "57600");
    // The node has no Room property in this setup; it is checked by name.
    EXPECT_EQ(node_->findProperty("Room"), nullptr) << "room management is off";

    EXPECT_EQ(line_.speed(), static_cast<speed_t>(B57600));
    EXPECT_TRUE(client_->isEnabled());
    EXPECT_EQ(client_->getProtocolType(), ProtocolType::Qx3);
    line_.send("GET /MANAGEMENT/SERIAL.Baudrate\n");
    EXPECT_EQ(line_.receiveUntil("\r\n"), "/MANAGEMENT/SERIAL.Baudrate=57600\r\n");
    EXPECT_EQ(callback_.baudRateChanges + callback_.protocolChanges, 0) << "the boot plays no beep";
}

// Each set must be stored, since restart() rebuilds everything from the database alone.
TEST_F(SerialNodeTest, StoredSettingsTakeEffectAtTheNextBoot)
{
    ASSERT_EQ(boot(), 0);
    EXPECT_EQ(set("Baudrate", "19200"), 0u);
    EXPECT_EQ(set("Protocol", "qx2"), 0u);
    EXPECT_EQ(set("Enabled", "false"), 0u);
    restart();

    EXPECT_EQ(get("Baudrate"), "19200");
    EXPECT_EQ(get("Protocol"), "QX2");
    EXPECT_EQ(get("Enabled"), "false");
    EXPECT_EQ(line_.speed(), static_cast<speed_t>(B19200));
    EXPECT_EQ(client_->getProtocolType(), ProtocolType::Qx2);
    // Disabled from the start: not read, not written to, not subscribed to the room.
    EXPECT_FALSE(client_->isEnabled());
    EXPECT_FALSE(thread_->isServing(client_.get()));
    EXPECT_EQ(subscriptionCount(), 0u);
    // The source change would notify a subscriber; the silent line shows the disabled client gets
    // nothing.
    tree_.source().setValue(12);
    EXPECT_EQ(line_.receiveFor(700), "");

    // Enabling the QX2 client subscribes it to the room, one path.
    EXPECT_EQ(set("Enabled", "true"), 0u);
    EXPECT_EQ(subscriptionCount(), 1u);
    line_.send("{hello}");
    EXPECT_EQ(line_.receiveUntil("(QX2 hello)\r\n"), "(QX2 hello)\r\n");
}

// Each case plants one unusable text, boots, and expects the default both in the node and written
// back to the database.
TEST_F(SerialNodeTest, UnusableStoredTextsFallBackToTheDefaults)
{
    struct Case {
        const char* property;
        const char* storedText;
        const char* loaded;
    };
    const Case cases[] = {
        {"Baudrate", "14400", "57600"},
        {"Protocol", "QX4", "QX3"},
        {"Enabled", "maybe", "true"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.property);
        shutDown();
        store(c.property, c.storedText);
        ASSERT_EQ(boot(), 0);
        EXPECT_EQ(get(c.property), c.loaded);
        EXPECT_EQ(stored(c.property), c.loaded);
    }
    // After the last case every property is back at its default, so the client is on QX3 at 57600.
    EXPECT_EQ(client_->getProtocolType(), ProtocolType::Qx3);
    EXPECT_EQ(line_.speed(), static_cast<speed_t>(B57600));
}

// Cases run in order on one boot, each starting from the value the one before left. For example,
// "QX2" after "qx2" changes nothing, "QX4" is refused with 4 and leaves QX2, and "p#2" is stored
// as "P#2", leaving the client on Extron.
TEST_F(SerialNodeTest, SetsAreCheckedStoredAndAppliedOnce)
{
    ASSERT_EQ(boot(), 0);
    struct Case {
        const char* property;
        const char* text;
        Qx3ErrorCode result;
        const char* value;
        int baudRateChanges;
        int protocolChanges;
    };
    const Case cases[] = {
        {"Protocol", "qx2", 0, "QX2", 0, 1},
        {"Protocol", "QX2", 0, "QX2", 0, 0}, // the present value: the client is not touched
        {"Protocol", "QX4", 4, "QX2", 0, 0},
        {"Protocol", "p#2", 0, "P#2", 0, 1},
        {"Baudrate", "9600", 0, "9600", 1, 0},
        {"Baudrate", "14400", 4, "9600", 0, 0},
        {"Enabled", "yes", 4, "true", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.property) + "=" + c.text);
        callback_.reset();
        EXPECT_EQ(set(c.property, c.text), c.result);
        EXPECT_EQ(get(c.property), c.value);
        EXPECT_EQ(stored(c.property), c.value);
        EXPECT_EQ(callback_.baudRateChanges, c.baudRateChanges);
        EXPECT_EQ(callback_.protocolChanges, c.protocolChanges);
    }
    EXPECT_EQ(client_->getProtocolType(), ProtocolType::Extron);
    EXPECT_EQ(line_.speed(), static_cast<speed_t>(B9600));
}

TEST_F(SerialNodeTest, RefusedBaudRateIsAnsweredAndNotStored)
{
    // A dup of the port's descriptor is kept, and a regular file is put in its place under the
    // same number. The client keeps using that number, so its terminal calls now fail; a second
    // dup3 puts the pty back.
    ASSERT_EQ(boot(), 0);
    // A port that refuses every setting.
    const int fd = client_->getDevice()->getFd();
    const int saved = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    const int file = ::open(root_.hostPath("/notatty").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    ASSERT_EQ(dup3(file, fd, O_CLOEXEC), fd);
    // A refusal answers 4 and leaves the node, the database, the client and the callback
    // untouched.
    EXPECT_EQ(set("Baudrate", "9600"), 4u);
    EXPECT_EQ(get("Baudrate"), "57600");
    EXPECT_EQ(stored("Baudrate"), "57600");
    EXPECT_EQ(client_->getSettings().baudRate, SerialControllerNode::defaultBaudRate);
    EXPECT_EQ(callback_.baudRateChanges, 0);
    ASSERT_EQ(dup3(saved, fd, O_CLOEXEC), fd);
    ::close(saved);
    ::close(file);
}

TEST_F(SerialNodeTest, EnabledSwitchesTheClient)
{
    ASSERT_EQ(boot(), 0);
    line_.send("OPEN /MEDIA/XP/VIDEO\n");
    line_.receiveUntil("o /MEDIA/XP/VIDEO\r\n");
    ASSERT_EQ(subscriptionCount(), 1u);

    EXPECT_EQ(set("Enabled", "false"), 0u);
    EXPECT_FALSE(thread_->isServing(client_.get()));
    EXPECT_EQ(subscriptionCount(), 0u);
    line_.send("GET /MANAGEMENT/SERIAL.Enabled\n");
    // A disabled client answers nothing, not even a GET of its own node.
    EXPECT_EQ(line_.receiveFor(700), "");

    EXPECT_EQ(set("Enabled", "true"), 0u);
    line_.send("GET /MANAGEMENT/SERIAL.Enabled\n");
    EXPECT_EQ(line_.receiveUntil("\r\n"), "/MANAGEMENT/SERIAL.Enabled=true\r\n")
        << "the old line was flushed";
}

TEST_F(SerialNodeTest, ChangesOverTheSerialLineItself)
{
    ASSERT_EQ(boot(), 0);
    // The SETs run on the QX3 worker while the reader waits in its select on the same port.
    line_.send("SET /MANAGEMENT/SERIAL.Baudrate=9600\n");
    EXPECT_EQ(line_.receiveUntil("\r\n"), "/MANAGEMENT/SERIAL.Baudrate=9600\r\n");
    EXPECT_EQ(line_.speed(), static_cast<speed_t>(B9600));

    line_.send("SET /MANAGEMENT/SERIAL.Protocol=qx2\n");
    // The protocol change counts on the worker, so the test waits for it rather than for an
    // answer.
    ASSERT_TRUE(eventually([&] { return callback_.protocolChanges == 1; }));
    EXPECT_EQ(client_->getProtocolType(), ProtocolType::Qx2);
    // The answer to the switch itself belongs to the old conversation and may be dropped.
    line_.send("{after}");
    EXPECT_NE(line_.receiveUntil("(QX2 after)\r\n").find("(QX2 after)\r\n"), std::string::npos);
}

TEST_F(SerialNodeTest, ClearSubscriptionsDropsEveryOne)
{
    ASSERT_EQ(boot(), 0);
    line_.send("OPEN /MEDIA/XP/VIDEO\nOPEN /MANAGEMENT/SERIAL\n");
    line_.receiveUntil("o /MANAGEMENT/SERIAL\r\n");
    ASSERT_EQ(subscriptionCount(), 2u);

    // The buffer starts as "junk", so the empty result shows the method wrote one.
    char result[64] = "junk";
    NodePath path("/MANAGEMENT/SERIAL");
    EXPECT_EQ(NodeStructure::getInstance().callMethod(path, "clearSubscriptions", "", result, sizeof result),
              0u);
    EXPECT_STREQ(result, "");
    EXPECT_EQ(subscriptionCount(), 0u);
    EXPECT_TRUE(client_->isEnabled());
}

TEST_F(SerialNodeTest, CloseClientsDisablesTheClient)
{
    ASSERT_EQ(boot(), 0);
    // Unlike clearSubscriptions, this switches the client off and takes it from the reader thread.
    EXPECT_EQ(node_->closeClients(), 0);
    EXPECT_FALSE(client_->isEnabled());
    EXPECT_FALSE(thread_->isServing(client_.get()));
}

} // namespace
