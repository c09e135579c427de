/*
 * Provides test node types written the way the daemon's node classes are: properties and methods
 * are members, registered by raw pointer in the constructor and unregistered in the destructor.
 * VideoNode carries several property kinds and four methods, one of which returns whatever error
 * code its argument names. Its handlePropertyChange reports to an optional observer, so tests can
 * see hook calls in order with notifications. UnlockedNode overrides isLocked to stay reachable,
 * and HookedProperty counts its subscription hooks.
 */
#pragma once

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "nodes/Method.hpp"
#include "nodes/PropertyBool.hpp"
#include "nodes/PropertyFloat.hpp"
#include "nodes/PropertyInteger.hpp"
#include "nodes/PropertyString.hpp"
#include "nodes/PropertyText.hpp"
#include "nodes/Qx3Node.hpp"

// A video layer node as node classes of the daemon are written: properties and methods are
// members, added in the raw-pointer form. Hooks report to an optional observer.
class VideoNode : public Qx3Node {
public:
    // Values and names for mode_, whose constructor is told there are 2 entries.
    static constexpr PropertyEnum::Entry modes[] = {{0, "Off"}, {1, "On"}};

    // The last ObjectMethod argument matches the number of arguments each handler reads: two for
    // connect, none for reset, one each for rename and fail.
    explicit VideoNode(const char* name = "VIDEO")
        : Qx3Node(name), brightness_("Brightness", 0, 10), status_("Status", "idle", 16),
          mode_("Mode", modes, 2), gain_("Gain"), password_("Password", "hunter2"),
          connect_("connect", this, &VideoNode::connect, 2), reset_("reset", this, &VideoNode::reset, 0),
          rename_("rename", this, &VideoNode::rename, 1), fail_("fail", this, &VideoNode::fail, 1)
    {
        setDescription("Video layer");
        brightness_.setDescription("[<0-10>] Brightness.");
        status_.setReadOnly(true);
        connect_.setDescription("[<input>,<output>] Connects.");
        addProperty(&brightness_);
        addProperty(&status_);
        addProperty(&mode_);
        addProperty(&gain_);
        addProperty(&password_);
        addMethod(&connect_);
        addMethod(&reset_);
        addMethod(&rename_);
        addMethod(&fail_);
    }

    // Members are destroyed after this body but before the Qx3Node base destructor runs. Each one
    // is removed here first so the node no longer refers to members that are gone.
    ~VideoNode() override
    {
        removeMethod(&fail_);
        removeMethod(&rename_);
        removeMethod(&reset_);
        removeMethod(&connect_);
        removeProperty(&password_);
        removeProperty(&gain_);
        removeProperty(&mode_);
        removeProperty(&status_);
        removeProperty(&brightness_);
    }

    void handlePropertyChange(Property* property) override
    {
        // Without an observer, the hook does nothing. With one, it emits lines such as "hook
        // VIDEO.Brightness".
        if (observer) {
            observer(std::string("hook ") + getName() + "." + property->getName());
        }
    }

    PropertyLimitedInteger& brightness() { return brightness_; }
    std::function<void(const std::string&)> observer;

private:
    Qx3ErrorCode connect(ArgumentList& arguments, char* result, uint32_t size)
    {
        // snprintf cuts the "input->output" answer to the caller's size.
        snprintf(result, size, "%s->%s", arguments.at(0), arguments.at(1));
        return Qx3Error::success;
    }
    Qx3ErrorCode reset(ArgumentList&, char* result, uint32_t size)
    {
        snprintf(result, size, "reset");
        return Qx3Error::success;
    }
    Qx3ErrorCode rename(ArgumentList& arguments, char* result, uint32_t size)
    {
        snprintf(result, size, "%s", arguments.at(0));
        return Qx3Error::success;
    }
    // Answers the code it is given, as methods that fail in their own ways do.
    Qx3ErrorCode fail(ArgumentList& arguments, char*, uint32_t)
    {
        // atoi gives 0 for text that is not a number, so such an argument answers code 0.
        return static_cast<Qx3ErrorCode>(std::atoi(arguments.at(0)));
    }

    PropertyLimitedInteger brightness_;
    PropertyText status_;
    PropertyEnum mode_;
    PropertyFloat gain_;
    PropertySecretText password_;
    ObjectMethod<VideoNode> connect_;
    ObjectMethod<VideoNode> reset_;
    ObjectMethod<VideoNode> rename_;
    ObjectMethod<VideoNode> fail_;
};

// Stays usable while nodes are disabled, as the power and system nodes do.
class UnlockedNode : public Qx3Node {
public:
    explicit UnlockedNode(const char* name)
        : Qx3Node(name), standby_("Standby"), wake_("wake", this, &UnlockedNode::wake, 0)
    {
        addProperty(&standby_);
        addMethod(&wake_);
    }
    ~UnlockedNode() override
    {
        removeMethod(&wake_);
        removeProperty(&standby_);
    }
    bool isLocked() override { return false; }

private:
    Qx3ErrorCode wake(ArgumentList&, char*, uint32_t) { return Qx3Error::success; }

    PropertyBool standby_;
    ObjectMethod<UnlockedNode> wake_;
};

// Counts its subscription hooks.
class HookedProperty : public PropertyInteger {
public:
    explicit HookedProperty(const char* name) : PropertyInteger(name, 0) {}
    // Each hook call adds one to its counter, which tests read directly.
    void onSubscribed() override { ++subscribed; }
    void onUnsubscribed() override { ++unsubscribed; }
    int subscribed = 0;
    int unsubscribed = 0;
};
