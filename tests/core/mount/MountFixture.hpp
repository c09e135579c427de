#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Qx3TestChannel.hpp"
#include "nodes/Method.hpp"
#include "nodes/NodeStructure.hpp"
#include "nodes/PropertyInteger.hpp"
#include "nodes/PropertyText.hpp"
#include "nodes/Qx3Node.hpp"
#include "protocols/dispatch/ChangeEvent.hpp"
#include "protocols/dispatch/NotificationGenerator.hpp"
#include "protocols/dispatch/ProtocolClient.hpp"
#include "protocols/dispatch/ProtocolNotification.hpp"
#include "protocols/mount/MountedNode.hpp"
#include "protocols/qx3/QX3CommandProcessor.hpp"
#include "protocols/qx3/Qx3Notification.hpp"
#include "protocols/qx3/Qx3ProtocolMessage.hpp"

// A QX3 client that writes nowhere: the tests read each answer from its message.
class SilentClient : public ProtocolClient {
public:
    SilentClient() : ProtocolClient(ProtocolType::Qx3) {}
    ~SilentClient() override { NotificationGenerator::getInstance()->removeClient(this); }
    void sendResponse() override { getResponse().clear(); }
};

// The node tree's change reports as the QX3 notification lines the server would write: those
// of the served subtree go back to the channel (the remote device talking), all others are
// recorded (what local clients would receive).
class LineGenerator : public NotificationGeneratorInterface {
public:
    LineGenerator(Qx3TestChannel& channel, const char* servedPrefix)
        : channel_(channel), served_(servedPrefix)
    {
        // The process-wide generator installs itself when first made; make it first, so that
        // it does not replace this one when the engine's OPEN reaches it.
        NotificationGenerator::getInstance();
        Qx3Node::setNotificationGenerator(this);
    }
    ~LineGenerator() override { Qx3Node::setNotificationGenerator(nullptr); }

    void notifyProperty(ChangeKind kind, Property* property) override
    {
        Qx3Node* owner = property->getOwner();
        ChangeEvent event(kind, owner, property);
        ProtocolNotification notification("");
        formatQx3Notification(event, notification);
        const std::string line = notification.getText();
        const std::string path = owner->getPath().toPathString().c_str();
        if (path.rfind(served_, 0) == 0) {
            channel_.received(line.c_str());
            return;
        }
        std::lock_guard<std::mutex> hold(mutex_);
        local_.push_back(line.substr(0, line.find("\r\n")));
    }
    void notifyNodeAdded(Qx3Node*) override {}
    void notifyNodeRemoved(Qx3Node*) override {}
    void subscribe(ProtocolClient*, const char*) override {}
    void unsubscribe(ProtocolClient*, const char*) override {}
    void removeClient(ProtocolClient*) override {}
    void removeNode(Qx3Node*) override {}
    void enableNotifications() override {}
    void disableNotifications() override {}

    std::vector<std::string> localLines()
    {
        std::lock_guard<std::mutex> hold(mutex_);
        return local_;
    }

private:
    Qx3TestChannel& channel_;
    std::string served_;
    std::mutex mutex_;
    std::vector<std::string> local_;
};

// A remote node with a method of two arguments that adds them.
class AdderNode : public Qx3Node {
public:
    explicit AdderNode(const char* name) : Qx3Node(name), add_("add", this, &AdderNode::add, 2)
    {
        add_.setDescription("[<a>,<b>] Adds two numbers.");
        addMethod(&add_);
    }
    ~AdderNode() override { removeMethod(&add_); }

private:
    Qx3ErrorCode add(ArgumentList& arguments, char* result, uint32_t resultSize)
    {
        snprintf(result, resultSize, "%d", atoi(arguments.at(0)) + atoi(arguments.at(1)));
        return Qx3Error::success;
    }

    ObjectMethod<AdderNode> add_;
};

// One process-wide tree holding both sides: /DEV is what the remote device serves, /M mounts
// it. Local requests run through one QX3 engine, the channel's requests through another.
class MountFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = std::make_shared<Qx3Node>("");
        NodeStructure::getInstance().setRootNode(root.get());
        auto dev = std::make_shared<Qx3Node>("DEV");
        root->addChild(dev);
        remoteA = std::make_shared<AdderNode>("A");
        dev->addChild(remoteA);
        remoteA->addChild(std::make_shared<Qx3Node>("B"));
        level = std::make_shared<PropertyInteger>("Level", 3);
        level->setDescription("[0-10] Output level.");
        name = std::make_shared<PropertyText>("Name", "hello", 64);
        serial = std::make_shared<PropertyInteger>("Serial", 42);
        serial->setReadOnly(true);
        remoteA->addProperty(level);
        remoteA->addProperty(name);
        remoteA->addProperty(serial);

        mount = std::make_shared<MountedNode>("M", &channel, channel.getParser(), nullptr);
        root->addChild(mount);
        channel.setMount(mount.get());
    }

    void TearDown() override
    {
        channel.setMount(nullptr);
        NodeStructure::getInstance().resetRoot();
    }

    // Runs one request line (without line end) as a local client would send it.
    std::string local(const std::string& request)
    {
        Qx3ProtocolMessage message((request + "\n").c_str(), &localClient);
        localEngine.executeMessage(&message);
        return message.Response::getText();
    }

    // What the remote device answers to what the channel sends.
    void serveInProcess()
    {
        channel.setWire([this](const String& request) {
            Qx3ProtocolMessage message(request.c_str(), &remoteClient);
            remoteEngine.executeMessage(&message);
            channel.received(message.Response::getText());
        });
    }

    Qx3TestChannel channel{"/DEV"};
    LineGenerator lines{channel, "/DEV"};
    SilentClient localClient;
    SilentClient remoteClient;
    QX3CommandProcessor localEngine;
    QX3CommandProcessor remoteEngine;
    std::shared_ptr<Qx3Node> root;
    std::shared_ptr<AdderNode> remoteA;
    std::shared_ptr<PropertyInteger> level;
    std::shared_ptr<PropertyText> name;
    std::shared_ptr<PropertyInteger> serial;
    std::shared_ptr<MountedNode> mount;
};
