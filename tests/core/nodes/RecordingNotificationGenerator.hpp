#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "nodes/ChangeNotificationInterface.hpp"
#include "nodes/Property.hpp"
#include "nodes/Qx3Node.hpp"

// Records every report as one line ("changed /A/B.Name=value", "added /A/C", "removed /A/C",
// "forget /A/C", "property added /A.Name"), formatting at once as the real generator does, and
// installs itself as the nodes' target for its lifetime.
class RecordingNotificationGenerator : public NotificationGeneratorInterface {
public:
    RecordingNotificationGenerator() { Qx3Node::setNotificationGenerator(this); }
    ~RecordingNotificationGenerator() override { Qx3Node::setNotificationGenerator(nullptr); }

    void notifyProperty(ChangeKind kind, Property* property) override
    {
        const char* what = kind == ChangeKind::Changed ? "changed "
                           : kind == ChangeKind::Added ? "property added "
                                                       : "property removed ";
        char value[Property::textBufferSize] = {};
        property->toString(value, sizeof value);
        Qx3Node* owner = property->getOwner();
        const std::string path = owner != nullptr ? owner->getPath().toPathString().c_str() : "?";
        record(what + path + "." + property->getName() + "=" + value);
    }
    void notifyNodeAdded(Qx3Node* node) override { record("added " + pathOf(node)); }
    void notifyNodeRemoved(Qx3Node* node) override { record("removed " + pathOf(node)); }
    void subscribe(ProtocolClient*, const char*) override {}
    void unsubscribe(ProtocolClient*, const char*) override {}
    void removeClient(ProtocolClient*) override {}
    void removeNode(Qx3Node* node) override { record("forget " + pathOf(node)); }
    void enableNotifications() override {}
    void disableNotifications() override {}

    std::vector<std::string> events()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return events_;
    }
    void clear()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        events_.clear();
    }
    // Lets test nodes put their hooks into the same sequence.
    void record(std::string event)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        events_.push_back(std::move(event));
    }

private:
    static std::string pathOf(Qx3Node* node) { return node->getPath().toPathString().c_str(); }

    std::mutex mutex_;
    std::vector<std::string> events_;
};
