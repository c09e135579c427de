/*
 * Provides the test-side protocols, node tree, pseudo-terminal line, HID host and fixtures that
 * drive the real dispatch core. A framer (LF lines for QX3, braces for QX2) passes each complete
 * command to the handler. Each command becomes a TestMessage that a processor worker executes: QX3
 * runs against the process-wide node tree through executeQx3, and QX2 just echoes. The answer,
 * with CR LF added, replaces the message text. TestProtocols and TestTree put themselves into
 * process-wide registries when built and take themselves out when destroyed. ClientsTest starts
 * the coordinator in SetUp and, in TearDown, stops the client thread before the coordinator.
 */
#include "ClientTestSupport.hpp"

#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "CoordinatorSupport.hpp"
#include "DeviceCalls.hpp"
#include "MonotonicTimer/MonotonicTimer.hpp"
#include "nodes/NodeStructure.hpp"
#include "protocols/clients/FdProtocolClient.hpp"
#include "protocols/dispatch/ChangeEvent.hpp"
#include "protocols/dispatch/CommandBufferInterface.hpp"
#include "protocols/dispatch/CommandProcessor.hpp"
#include "protocols/dispatch/NotificationGenerator.hpp"
#include "protocols/dispatch/ProtocolClient.hpp"
#include "protocols/dispatch/ProtocolClientData.hpp"
#include "protocols/dispatch/ProtocolMessage.hpp"
#include "protocols/dispatch/ProtocolNotification.hpp"
#include "protocols/qx3/QX3CommandProcessor.hpp"
#include "protocols/qx3/Qx3ProtocolSupport.hpp"

namespace {

// QX3 framing: one command per LF, a CR before it dropped.
class LineFramer : public CommandBufferInterface {
public:
    explicit LineFramer(CommandHandlerInterface* handler) : handler_(handler) {}
    using CommandBufferInterface::append;
    // Bytes are buffered until an LF comes. Each complete line goes to the handler, and a partial
    // tail waits for the next append. For example, "GET a\r\nSE" hands over "GET a" and keeps
    // "SE".
    void append(const char* bytes, size_t length) override
    {
        pending_.append(bytes, length);
        // Each search starts at the front again, because the handled line has just been erased.
        for (size_t end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
            std::string line = pending_.substr(0, end);
            // Only a CR directly before the LF is dropped; any CR elsewhere stays in the command.
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            pending_.erase(0, end + 1);
            handler_->handleCommand(String(line.c_str()));
        }
    }

private:
    CommandHandlerInterface* handler_;
    std::string pending_;
};

// QX2 framing: the text between '{' and '}'.
class BraceFramer : public CommandBufferInterface {
public:
    explicit BraceFramer(CommandHandlerInterface* handler) : handler_(handler) {}
    using CommandBufferInterface::append;
    void append(const char* bytes, size_t length) override
    {
        pending_.append(bytes, length);
        // Text before a '{' is discarded along with the command. Given "x{A}{B", "A" is handled
        // and "{B" is kept. If no '{' has come yet, close is npos too and everything is kept.
        for (;;) {
            const size_t open = pending_.find('{');
            // The '}' is searched only after the '{', so a stray '}' before it cannot close a
            // command.
            const size_t close = open == std::string::npos ? open : pending_.find('}', open);
            if (close == std::string::npos) {
                return;
            }
            const std::string command = pending_.substr(open + 1, close - open - 1);
            pending_.erase(0, close + 1);
            handler_->handleCommand(String(command.c_str()));
        }
    }

private:
    CommandHandlerInterface* handler_;
    std::string pending_;
};

// Returns the answer without the line end, which TestMessage adds. The prefixes are tried in
// order, and anything else is echoed back.
std::string executeQx3(const std::string& text, ProtocolClient* client)
{
    NodeStructure& tree = NodeStructure::getInstance();
    char buffer[Property::textBufferSize] = {};
    // An error answer is 'E' followed by the decimal code.
    const auto error = [](Qx3ErrorCode code) {
        std::string answer(1, 'E');
        answer += std::to_string(code);
        return answer;
    };

    if (text.rfind("SIZE ", 0) == 0) {
        return std::string(std::stoul(text.substr(5)), 'x');
    }
    if (text.rfind("WAIT ", 0) == 0) {
        // This blocks the worker thread itself for the requested time, so other requests on the
        // same processor wait too.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::stoul(text.substr(5))));
        return "waited " + text.substr(5);
    }
    if (text.rfind("GET ", 0) == 0 || text.rfind("SET ", 0) == 0) {
        const bool set = text[0] == 'S';
        // For a SET with no '=', find returns npos and substr takes the whole rest; the check
        // below then reports the syntax error.
        const std::string target = set ? text.substr(4, text.find('=') - 4) : text.substr(4);
        // The last dot splits the target. For "MEDIA/XP/VIDEO.Source", the path is
        // "MEDIA/XP/VIDEO" and the property is "Source".
        const size_t dot = target.rfind('.');
        if (dot == std::string::npos || (set && text.find('=') == std::string::npos)) {
            return error(Qx3Error::syntaxError);
        }
        NodePath path(target.substr(0, dot).c_str());
        const std::string name = target.substr(dot + 1);
        Qx3ErrorCode result = 0;
        if (set) {
            const std::string value = text.substr(text.find('=') + 1);
            // The value is copied into the shared buffer, bounded by its size. setProperty gets
            // the value's full length and the buffer size, and may leave its stored text in the
            // buffer.
            copyBounded(buffer, sizeof buffer, value.c_str());
            result = tree.setProperty(path, name.c_str(), buffer, static_cast<uint32_t>(value.size()),
                                      sizeof buffer);
        } else {
            result = tree.getPropertyValue(path, name.c_str(), buffer, sizeof buffer);
        }
        // On success, both GET and SET answer "target=" followed by whatever the tree left in the
        // buffer.
        return result != 0 ? error(result) : target + "=" + buffer;
    }
    if (text.rfind("CALL ", 0) == 0) {
        const size_t colon = text.find(':');
        const size_t open = text.find('(');
        // The colon and '(' are the first ones found, and ')' is the last one. So "CALL
        // MEDIA:reset(1)" calls reset on MEDIA with "1" and answers "MEDIA:reset=<result>".
        const size_t close = text.rfind(')');
        if (colon == std::string::npos || open == std::string::npos || close == std::string::npos) {
            return error(Qx3Error::syntaxError);
        }
        NodePath path(text.substr(5, colon - 5).c_str());
        const std::string method = text.substr(colon + 1, open - colon - 1);
        const std::string arguments = text.substr(open + 1, close - open - 1);
        const Qx3ErrorCode result =
            tree.callMethod(path, method.c_str(), arguments.c_str(), buffer, sizeof buffer);
        return result != 0 ? error(result) : text.substr(5, open - 5) + "=" + buffer;
    }
    if (text.rfind("OPEN ", 0) == 0) {
        const std::string target = text.substr(5);
        NodePath path(target.c_str());
        const Qx3ErrorCode result = tree.open(path);
        if (result != 0) {
            return error(result);
        }
        // The client is subscribed only after the open succeeded, so a failed OPEN leaves no
        // subscription.
        NotificationGenerator::getInstance()->subscribe(client, target.c_str());
        return "o " + target;
    }
    return "ECHO " + text;
}

// Requests the workers are executing now. A client that is disabled (a protocol switch from a
// SET on its own line) forgets what it posted, so its pending count alone cannot tell a test
// when the worker has left the node tree and the settings store.
std::atomic<int> executing{0};

class TestMessage : public ProtocolMessage {
public:
    TestMessage(const char* text, ProtocolClient* client, ProtocolType type)
        : ProtocolMessage(text, client), type_(type)
    {
    }
    uint32_t execute() override
    {
        // The global counter brackets the work so that waitIdle can see when no worker is inside
        // the node tree any more.
        ++executing;
        const std::string request = Command::getText();
        const std::string answer =
            type_ == ProtocolType::Qx3 ? executeQx3(request, getClient()) : "(QX2 " + request + ")";
        // The answer, with CR LF appended, replaces the message text.
        setText((answer + "\r\n").c_str());
        --executing;
        return 0;
    }

private:
    ProtocolType type_;
};

class TestProcessor : public CommandProcessor {
public:
    TestProcessor(const char* name, ProtocolType type) : CommandProcessor(name), type_(type) {}
    // Stopping in this destructor ensures the worker no longer calls this class's execute once the
    // derived part is gone.
    ~TestProcessor() override { stop(); }
    ProtocolType getProtocolType() const override { return type_; }

protected:
    void execute() override
    {
        if (ProtocolMessage* message = getCurrent()) {
            message->execute();
        }
    }

private:
    ProtocolType type_;
};

// A QX2 client's data in the tests: its room is the one the room lookup gives.
class RoomClientData : public ProtocolClientData {};

class TestSupport : public ProtocolSupportInterface {
public:
    explicit TestSupport(ProtocolType type) : type_(type) {}

    CommandBufferInterface* createCommandBuffer(CommandHandlerInterface* handler) override
    {
        if (type_ == ProtocolType::Qx3) {
            return new LineFramer(handler);
        }
        return new BraceFramer(handler);
    }
    ProtocolClientData* createClientData(ProtocolClient* client) override
    {
        (void)client;
        // Only QX2 clients get client data, and that is what lets getRoomNode find them a room.
        return type_ == ProtocolType::Qx2 ? new RoomClientData() : nullptr;
    }
    ProtocolMessage* createMessage(const char* text, ProtocolClient* client) override
    {
        return new TestMessage(text, client, type_);
    }
    // No processor is made here; ClientsTest adds its processors to the coordinator directly.
    CommandProcessor* createProcessor() override { return nullptr; }
    void setUpClient(ProtocolClient* client) override
    {
        if (type_ == ProtocolType::Qx2) {
            client->subscribeToRoom("QX2");
        }
    }
    Qx3Node* getRoomNode(ProtocolClientData* data) override
    {
        // The cast succeeds only for the data made above, so only QX2 clients are given the room
        // from findRoomNode.
        return dynamic_cast<RoomClientData*>(data) != nullptr ? findRoomNode("") : nullptr;
    }

private:
    ProtocolType type_;
};

void formatQx3(const ChangeEvent& event, ProtocolNotification& notification)
{
    char value[Property::textBufferSize] = {};
    event.getValue(value, sizeof value);
    // For example, Source set to 3 on MEDIA/XP/VIDEO gives "CHG MEDIA/XP/VIDEO.Source=3" plus CR
    // LF.
    const std::string text = std::string("CHG ") + event.getNodePath().c_str() + "." +
                             event.getPropertyName() + "=" + value + "\r\n";
    notification.setText(text.c_str());
}

void formatQx2(const ChangeEvent& event, ProtocolNotification& notification)
{
    // A QX2 notification names only the node path, not the property or value.
    notification.setText((std::string("(QX2 ") + event.getNodePath().c_str() + ")\r\n").c_str());
}

} // namespace

TestProtocols::TestProtocols()
    : qx3_(std::make_unique<TestSupport>(ProtocolType::Qx3)),
      qx2_(std::make_unique<TestSupport>(ProtocolType::Qx2))
{
    ProtocolSupportInterface::install(ProtocolType::Qx3, qx3_.get());
    ProtocolSupportInterface::install(ProtocolType::Qx2, qx2_.get());
    // The generator is process-wide and the formatters are plain functions, so they are registered
    // once per process and never removed; each fixture only reinstalls the supports.
    static std::once_flag once;
    std::call_once(once, [] {
        NotificationGenerator::getInstance()->registerFormatter(ProtocolType::Qx3, formatQx3);
        NotificationGenerator::getInstance()->registerFormatter(ProtocolType::Qx2, formatQx2);
    });
}

TestProtocols::~TestProtocols()
{
    // Installing nullptr clears the registry entries, so no support object outlives this one while
    // still registered.
    ProtocolSupportInterface::install(ProtocolType::Qx3, nullptr);
    ProtocolSupportInterface::install(ProtocolType::Qx2, nullptr);
}

TestTree::TestTree()
    : root_(std::make_shared<Qx3Node>("")), management_(std::make_shared<Qx3Node>("MANAGEMENT")),
      media_(std::make_shared<Qx3Node>("MEDIA")), xp_(std::make_shared<Qx3Node>("XP")),
      video_(std::make_shared<Qx3Node>("VIDEO")), source_(std::make_shared<PropertyInteger>("Source", 0))
{
    // The resulting tree is "" holding MANAGEMENT and MEDIA, with MEDIA/XP/VIDEO carrying the
    // integer property Source, which starts at 0.
    root_->addChild(management_);
    root_->addChild(media_);
    media_->addChild(xp_);
    xp_->addChild(video_);
    video_->addProperty(source_);
    video_->subscribe(); // the node reports changes only while it counts subscribers
    // The node structure and the room lookup get raw pointers, while this object's shared_ptrs
    // keep the nodes alive. The destructor undoes the steps in reverse order.
    NodeStructure::getInstance().setRootNode(root_.get());
    Qx3Node::setNotificationGenerator(NotificationGenerator::getInstance());
    install(this);
}

TestTree::~TestTree()
{
    install(nullptr);
    Qx3Node::setNotificationGenerator(nullptr);
    NodeStructure::getInstance().resetRoot();
}

// openpty gives line_, the end the test talks on, and terminal_. A symlink at the daemon path
// inside the root points to the terminal's name, so opening that path reaches the pty.
PtyLine::PtyLine(const TempRoot& root, const char* daemonPath)
{
    EXPECT_EQ(openpty(&line_, &terminal_, nullptr, nullptr, nullptr), 0);
    root.makeParent(daemonPath);
    EXPECT_EQ(symlink(ttyname(terminal_), root.hostPath(daemonPath).c_str()), 0);
}

PtyLine::~PtyLine()
{
    ::close(terminal_);
    ::close(line_);
}

void PtyLine::send(const std::string& text)
{
    // A short write fails the test and returns from send at once.
    ASSERT_EQ(::write(line_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

std::string PtyLine::receiveUntil(const std::string& expected, int timeoutMs)
{
    return receiveWhile([&] { return received_.find(expected) == std::string::npos; }, timeoutMs);
}

std::string PtyLine::receiveBytes(size_t count, int timeoutMs)
{
    return receiveWhile([&] { return received_.size() < count; }, timeoutMs);
}

// The loop polls in 10 ms slices and reads up to 64 KiB per wakeup until wanting() turns false or
// the deadline passes. Everything read is returned and the buffer is emptied, whether or not the
// wait succeeded, so callers check the text.
std::string PtyLine::receiveWhile(const std::function<bool()>& wanting, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (wanting() && std::chrono::steady_clock::now() < deadline) {
        pollfd p{line_, POLLIN, 0};
        if (poll(&p, 1, 10) == 1) {
            char chunk[65536];
            const ssize_t n = ::read(line_, chunk, sizeof chunk);
            if (n > 0) {
                received_.append(chunk, static_cast<size_t>(n));
            }
        }
    }
    std::string text;
    text.swap(received_);
    return text;
}

std::string PtyLine::receiveFor(int waitMs)
{
    // The expected text starts with a NUL byte and is not expected to arrive, so the call waits
    // the whole time and returns whatever came.
    return receiveUntil(std::string(1, '\0') + "never", waitMs);
}

speed_t PtyLine::speed() const
{
    termios attributes{};
    // This reads the output speed from the terminal side, which is the side the daemon configures.
    EXPECT_EQ(tcgetattr(terminal_, &attributes), 0);
    return cfgetospeed(&attributes);
}

HidHost::HidHost()
{
    int ends[2];
    // SEQPACKET keeps message boundaries, so each send arrives as exactly one report. The device
    // end goes to DeviceCalls, so opening /dev/hidg0 yields a copy of it.
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
    deviceEnd_ = ends[0];
    hostEnd_ = ends[1];
    DeviceCalls::install(deviceEnd_);
}

HidHost::~HidHost()
{
    DeviceCalls::uninstall();
    ::close(deviceEnd_);
    ::close(hostEnd_);
}

void HidHost::sendReport(const std::string& text)
{
    char report[64] = {};
    // Text longer than 64 bytes is cut; shorter text leaves the rest of the report zero-filled. A
    // full 64 bytes is always sent.
    std::memcpy(report, text.data(), std::min(text.size(), sizeof report));
    ASSERT_EQ(::send(hostEnd_, report, sizeof report, 0), static_cast<ssize_t>(sizeof report));
}

std::vector<std::string> HidHost::reportsUntil(const std::string& expected, int timeoutMs)
{
    std::vector<std::string> reports;
    std::string joined;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Only the tail a report added is searched again: thousands of reports come in a batch.
    size_t searched = 0;
    while (joined.find(expected, searched) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        // The next search starts expected.size() bytes before the current end, so a match that
        // straddles the old tail and the next report is still found. With 100 bytes joined and a
        // 5-byte target, the search starts at 95.
        searched = joined.size() - std::min(joined.size(), expected.size());
        pollfd p{hostEnd_, POLLIN, 0};
        if (poll(&p, 1, 10) == 1) {
            char packet[256];
            const ssize_t n = ::recv(hostEnd_, packet, sizeof packet, 0);
            if (n > 0) {
                reports.emplace_back(packet, static_cast<size_t>(n));
                // The reports keep their raw bytes, while the joined text stops at each report's
                // first NUL so the padding cannot split a match.
                joined += std::string(packet, strnlen(packet, static_cast<size_t>(n)));
            }
        }
    }
    return reports;
}

ClientsTest::ClientsTest(bool realQx3)
{
    coordinator_ = std::make_unique<TestCoordinator>(&log_);
    // protocols_ is built before this body runs, so the engine's support is installed after the
    // test supports; the real "QX3-0" processor then replaces the test one.
    if (realQx3) {
        Qx3ProtocolSupport::install();
        coordinator_->addProcessor(new QX3CommandProcessor());
    } else {
        coordinator_->addProcessor(new TestProcessor("QX3-0", ProtocolType::Qx3));
    }
    coordinator_->addProcessor(new TestProcessor("QX2-0", ProtocolType::Qx2));
    bindCoordinator(coordinator_.get(), &log_);
    FdProtocolClient::setLog(&log_);
    // The client thread is only created here; DeviceClientsTest starts it.
    thread_ = std::make_unique<FdProtocolClientServerThread>("FdClientHandler", 500);
}

ClientsTest::~ClientsTest()
{
    // The log is detached and the coordinator unbound before the coordinator is destroyed.
    FdProtocolClient::setLog(nullptr);
    unbindCoordinator();
    coordinator_.reset();
}

void ClientsTest::SetUp()
{
    ASSERT_EQ(coordinator_->start(), 0);
}

void ClientsTest::TearDown()
{
    // The client thread is stopped before the coordinator, and only if it is running.
    if (thread_->isRunning()) {
        thread_->stop();
    }
    coordinator_->stop();
}

void ClientsTest::waitIdle(ProtocolClient* client)
{
    if (client != nullptr) {
        // The pending count alone is not enough, because a disabled client forgets its posts; the
        // global executing count covers that case.
        EXPECT_TRUE(eventually([&] { return client->getPendingCount() == 0; }));
    }
    EXPECT_TRUE(eventually([] { return executing == 0; }));
}

void DeviceClientsTest::SetUp()
{
    ClientsTest::SetUp();
    // Both clients share the one thread. The serial client is enabled and the HID client started
    // before the thread begins running, and any failure aborts the test.
    serial_ = std::make_unique<SerialProtocolClient>(thread_.get(), "/dev/ttyLP0", ProtocolType::Qx3);
    hid_ = std::make_unique<UsbHidProtocolClient>(thread_.get(), "/dev/hidg0", &setup_, ProtocolType::Qx3);
    ASSERT_EQ(serial_->open(), 0);
    ASSERT_EQ(serial_->enable(), 0);
    ASSERT_EQ(hid_->open(), 0);
    ASSERT_EQ(hid_->start(), 0);
    ASSERT_EQ(thread_->start(), 0);
}

void DeviceClientsTest::TearDown()
{
    // The thread stops first so no new input is read. Both clients are then drained before the
    // base class stops the coordinator.
    thread_->stop();
    waitIdle(serial_.get());
    waitIdle(hid_.get());
    ClientsTest::TearDown();
}

bool hasLogLine(const RecordingLog& log, int level, const char* source, const char* text)
{
    for (const RecordingLog::Line& line : log.lines()) {
        // All three must match exactly; a line matching only some of them does not count.
        if (line.level == level && line.source == source && line.text == text) {
            return true;
        }
    }
    return false;
}
