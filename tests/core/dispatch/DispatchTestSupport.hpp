#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "nodes/PropertyInteger.hpp"
#include "nodes/Qx3Node.hpp"
#include "protocols/dispatch/CommandBufferInterface.hpp"
#include "protocols/dispatch/CommandProcessor.hpp"
#include "protocols/dispatch/MessageCoordinatorInterface.hpp"
#include "protocols/dispatch/ProtocolClient.hpp"
#include "protocols/dispatch/ProtocolClientData.hpp"
#include "protocols/dispatch/ProtocolMessage.hpp"
#include "protocols/dispatch/ProtocolNotification.hpp"
#include "protocols/dispatch/ProtocolSupportInterface.hpp"

// Generous: only a hung test ever waits this long.
constexpr std::chrono::milliseconds kPatience{10000};

// Polls until the condition holds or the patience runs out; the result of the last check.
inline bool eventually(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A client whose transport records every text written to it. Like the real transports it
// registers last in its constructor and unregisters first in its destructor, so that the
// coordinator only writes to it while it is whole.
class FakeClient : public ProtocolClient {
public:
    explicit FakeClient(ProtocolType type, const char* name = nullptr, bool registered = true)
        : ProtocolClient(type, name)
    {
        if (registered) {
            registerWithCoordinator();
        }
    }
    ~FakeClient() override
    {
        if (getCoordinator() != nullptr) {
            getCoordinator()->unregisterClient(this);
        }
    }

    void sendResponse() override
    {
        std::function<void()> stall;
        {
            std::lock_guard hold(mutex_);
            written_.emplace_back(getResponse().c_str());
            stall = stall_;
        }
        getResponse().clear();
        changed_.notify_all();
        if (stall) {
            stall();
        }
    }

    std::vector<std::string> written()
    {
        std::lock_guard hold(mutex_);
        return written_;
    }
    bool waitForWrites(size_t count)
    {
        std::unique_lock hold(mutex_);
        return changed_.wait_for(hold, kPatience, [&] { return written_.size() >= count; });
    }
    // Runs inside every write from now on, after the text was recorded (a slow transport).
    void stallWritesWith(std::function<void()> stall)
    {
        std::lock_guard hold(mutex_);
        stall_ = std::move(stall);
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> written_;
    std::function<void()> stall_;
};

// A client whose transport leaves every answer unsent while its pipe is full, as a socket
// whose peer stops reading: the coordinator must wait for the pipe's write end to become
// writable and then continue.
class PipeClient : public FakeClient {
public:
    PipeClient() : FakeClient(ProtocolType::Qx3)
    {
        if (pipe2(fds_, O_NONBLOCK | O_CLOEXEC) == 0) {
            const std::string chunk(4096, 'x');
            while (::write(fds_[1], chunk.data(), chunk.size()) > 0) {
            }
        }
    }
    ~PipeClient() override
    {
        // Out of the coordinator while the descriptor it watches is still open.
        if (getCoordinator() != nullptr) {
            getCoordinator()->unregisterClient(this);
        }
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    void sendResponse() override
    {
        FakeClient::sendResponse();
        unsent_ = true;
    }
    bool hasUnsentOutput() override { return unsent_; }
    int getOutputDescriptor() override { return fds_[1]; }
    void continueOutput() override
    {
        ++continued_;
        unsent_ = false;
    }
    // Empties the pipe: its write end becomes writable.
    void drain()
    {
        char buffer[4096];
        while (::read(fds_[0], buffer, sizeof(buffer)) > 0) {
        }
    }
    int continued() const { return continued_.load(); }

private:
    int fds_[2] = {-1, -1};
    std::atomic<bool> unsent_{false};
    std::atomic<int> continued_{0};
};

// One request of the test protocols; it knows its protocol like the real message classes.
class TestMessage : public ProtocolMessage {
public:
    TestMessage(const char* text, ProtocolClient* client, ProtocolType type)
        : ProtocolMessage(text, client), type_(type)
    {
    }
    uint32_t execute() override { return 0; }
    ProtocolType type() const { return type_; }

private:
    ProtocolType type_;
};

// What the test processors do with a request: record it, wait while the test holds its text,
// then answer "<processor>:<text>". Lets a test keep a processor busy for as long as it likes.
class ExecutionControl {
public:
    void hold(const std::string& text)
    {
        std::lock_guard lock(mutex_);
        held_.insert(text);
    }
    void release(const std::string& text)
    {
        {
            std::lock_guard lock(mutex_);
            held_.erase(text);
        }
        changed_.notify_all();
    }
    void releaseAll()
    {
        {
            std::lock_guard lock(mutex_);
            held_.clear();
        }
        changed_.notify_all();
    }
    void execute(const std::string& processor, ProtocolMessage& message)
    {
        const std::string text = message.Command::getText();
        std::unique_lock lock(mutex_);
        started_.emplace_back(processor, text);
        changed_.notify_all();
        changed_.wait(lock, [&] { return held_.count(text) == 0; });
        message.setText((processor + ":" + text).c_str());
        finished_.emplace_back(processor, text);
        changed_.notify_all();
    }
    bool waitForStart(const std::string& text)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kPatience, [&] {
            for (const auto& [processor, started] : started_) {
                if (started == text) {
                    return true;
                }
            }
            return false;
        });
    }
    bool waitForFinished(size_t count)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kPatience, [&] { return finished_.size() >= count; });
    }
    // (processor, text) in the order the requests began.
    std::vector<std::pair<std::string, std::string>> started()
    {
        std::lock_guard lock(mutex_);
        return started_;
    }
    std::vector<std::string> startedOn(const std::string& processor)
    {
        std::vector<std::string> texts;
        for (const auto& [name, text] : started()) {
            if (name == processor) {
                texts.push_back(text);
            }
        }
        return texts;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<std::string> held_;
    std::vector<std::pair<std::string, std::string>> started_;
    std::vector<std::pair<std::string, std::string>> finished_;
};

// The stand-in for a protocol's worker ("QX3-0", "QX2-0", "EXTRONP2-0" at this stage).
class TestProcessor : public CommandProcessor {
public:
    TestProcessor(const char* name, ProtocolType type, ExecutionControl* control)
        : CommandProcessor(name), name_(name), type_(type), control_(control)
    {
    }
    ~TestProcessor() override { stop(); }
    ProtocolType getProtocolType() const override { return type_; }

protected:
    void execute() override
    {
        auto* message = dynamic_cast<TestMessage*>(getCurrent());
        if (message == nullptr || message->type() != type_) {
            return; // another protocol's message keeps its empty answer
        }
        control_->execute(name_, *message);
    }

private:
    std::string name_;
    ProtocolType type_;
    ExecutionControl* control_;
};

// Frames at LF, so that a test can feed text through a client's framer.
class LineFramer : public CommandBufferInterface {
public:
    explicit LineFramer(CommandHandlerInterface* handler) : handler_(handler) {}
    using CommandBufferInterface::append;
    void append(const char* bytes, size_t length) override
    {
        pending_.append(bytes, length);
        for (size_t end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
            handler_->handleCommand(String(pending_.substr(0, end).c_str()));
            pending_.erase(0, end + 1);
        }
    }

private:
    CommandHandlerInterface* handler_;
    std::string pending_;
};

// The room of the test protocols' clients: the router room of the TestRoomTree alive, if any.
inline std::atomic<Qx3Node*>& testRoom()
{
    static std::atomic<Qx3Node*> room{nullptr};
    return room;
}

// A test protocol's client data, telling which protocol made it.
class TestClientData : public ProtocolClientData {
public:
    explicit TestClientData(ProtocolType protocol) : type(protocol) {}
    const ProtocolType type;
};

// A protocol of the tests: every one goes through the coordinator to TestProcessors; the debug
// protocol keeps fewer requests in flight and has a path of its own, as the real one does. As the real QX2
// and SIS-compatible protocols, the test ones give their clients data and subscribe them to their room.
class TestProtocolSupport : public ProtocolSupportInterface {
public:
    static constexpr uint32_t debugInFlight = 1;

    TestProtocolSupport(ProtocolType type, const char* processorName, ExecutionControl* control)
        : type_(type), processorName_(processorName != nullptr ? processorName : ""), control_(control)
    {
    }

    CommandBufferInterface* createCommandBuffer(CommandHandlerInterface* handler) override
    {
        return new LineFramer(handler);
    }
    ProtocolClientData* createClientData(ProtocolClient* client) override
    {
        (void)client;
        return type_ == ProtocolType::Qx3 ? nullptr : new TestClientData(type_);
    }
    ProtocolMessage* createMessage(const char* text, ProtocolClient* client) override
    {
        return new TestMessage(text, client, type_);
    }
    CommandProcessor* createProcessor() override
    {
        return processorName_.empty() ? nullptr : new TestProcessor(processorName_.c_str(), type_, control_);
    }
    uint32_t requestsInFlightLimit() const override
    {
        return type_ == ProtocolType::Debug ? debugInFlight
                                            : ProtocolSupportInterface::requestsInFlightLimit();
    }
    bool hasOwnPath() const override { return type_ == ProtocolType::Debug; }
    void setUpClient(ProtocolClient* client) override
    {
        if (hasRoom()) {
            client->subscribeToRoom(type_ == ProtocolType::Qx2 ? "QX2" : "EXTRON");
        }
    }
    Qx3Node* getRoomNode(ProtocolClientData* data) override
    {
        auto* own = dynamic_cast<TestClientData*>(data);
        return own != nullptr && hasRoom() ? testRoom().load() : nullptr;
    }

private:
    bool hasRoom() const { return type_ == ProtocolType::Qx2 || type_ == ProtocolType::Extron; }

    ProtocolType type_;
    std::string processorName_;
    ExecutionControl* control_;
};

// The four test protocols, installed for the lifetime of the object.
class InstalledTestProtocols {
public:
    explicit InstalledTestProtocols(ExecutionControl* control)
        : qx3_(ProtocolType::Qx3, "QX3-0", control), qx2_(ProtocolType::Qx2, "QX2-0", control),
          extron_(ProtocolType::Extron, "EXTRONP2-0", control), debug_(ProtocolType::Debug, nullptr, control)
    {
        ProtocolSupportInterface::install(ProtocolType::Qx3, &qx3_);
        ProtocolSupportInterface::install(ProtocolType::Qx2, &qx2_);
        ProtocolSupportInterface::install(ProtocolType::Extron, &extron_);
        ProtocolSupportInterface::install(ProtocolType::Debug, &debug_);
    }
    ~InstalledTestProtocols()
    {
        for (ProtocolType type :
             {ProtocolType::Qx3, ProtocolType::Qx2, ProtocolType::Extron, ProtocolType::Debug}) {
            ProtocolSupportInterface::install(type, nullptr);
        }
    }

private:
    TestProtocolSupport qx3_;
    TestProtocolSupport qx2_;
    TestProtocolSupport extron_;
    TestProtocolSupport debug_;
};

// The router room as the crosspoint engine will present it: / -> MEDIA -> XP -> VIDEO, with a
// "Source" property on VIDEO. The test protocols' room for the lifetime of the object.
class TestRoomTree {
public:
    TestRoomTree()
        : root_(std::make_shared<Qx3Node>("")), media_(std::make_shared<Qx3Node>("MEDIA")),
          xp_(std::make_shared<Qx3Node>("XP")), video_(std::make_shared<Qx3Node>("VIDEO")),
          source_(std::make_shared<PropertyInteger>("Source", 0))
    {
        root_->addChild(media_);
        media_->addChild(xp_);
        xp_->addChild(video_);
        video_->addProperty(source_);
        testRoom().store(media_.get());
    }
    ~TestRoomTree() { testRoom().store(nullptr); }
    TestRoomTree(const TestRoomTree&) = delete;
    TestRoomTree& operator=(const TestRoomTree&) = delete;

    Qx3Node& root() { return *root_; }
    Qx3Node& video() { return *video_; }
    PropertyInteger& source() { return *source_; }

private:
    std::shared_ptr<Qx3Node> root_;
    std::shared_ptr<Qx3Node> media_;
    std::shared_ptr<Qx3Node> xp_;
    std::shared_ptr<Qx3Node> video_;
    std::shared_ptr<PropertyInteger> source_;
};

// Records what reaches the coordinator interface, for tests of the generator and the
// processors without the coordinator's thread. Frees the notifications it was given.
class RecordingCoordinator : public MessageCoordinatorInterface {
public:
    ~RecordingCoordinator() override
    {
        std::set<Response*> notifications;
        for (const auto& [client, response] : queued_) {
            if (dynamic_cast<ProtocolNotification*>(response) != nullptr) {
                notifications.insert(response);
            }
        }
        for (Response* response : notifications) {
            delete response;
        }
    }

    void queueResponse(ProtocolClient* client, Response* response) override
    {
        std::lock_guard hold(mutex_);
        queued_.emplace_back(client, response);
        changed_.notify_all();
    }
    void processorDone(CommandProcessor*) override
    {
        std::lock_guard hold(mutex_);
        ++done_;
        changed_.notify_all();
    }
    void registerClient(ProtocolClient*) override {}
    void unregisterClient(ProtocolClient*) override {}
    void postRequest(ProtocolClient*, const char* request) override
    {
        std::lock_guard hold(mutex_);
        posted_.emplace_back(request);
    }
    std::vector<std::string> posted()
    {
        std::lock_guard hold(mutex_);
        return posted_;
    }

    std::vector<std::pair<ProtocolClient*, Response*>> queued()
    {
        std::lock_guard hold(mutex_);
        return queued_;
    }
    // The texts queued to one client, in order.
    std::vector<std::string> textsFor(ProtocolClient* client)
    {
        std::vector<std::string> texts;
        for (const auto& [target, response] : queued()) {
            if (target == client) {
                texts.emplace_back(response->getText());
            }
        }
        return texts;
    }
    int doneCount()
    {
        std::lock_guard hold(mutex_);
        return done_;
    }
    bool waitForDone(int count)
    {
        std::unique_lock hold(mutex_);
        return changed_.wait_for(hold, kPatience, [&] { return done_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::pair<ProtocolClient*, Response*>> queued_;
    std::vector<std::string> posted_;
    int done_ = 0;
};

// Formatters of the tests, registered once on the process-wide generator: QX3 "CHG
// <path>.<name>=<value>", QX2 "(QX2 <path>)", SIS-compatible "RECONFIG", each with CR LF.
void registerTestFormatters();
