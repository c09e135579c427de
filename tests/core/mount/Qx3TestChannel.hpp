#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

#include "String/String.hpp"
#include "protocols/mount/MountedNode.hpp"
#include "protocols/qx3client/BoardCommand.hpp"
#include "protocols/qx3client/Qx3CommandGenerator.hpp"
#include "protocols/qx3client/Qx3ResponseBuffer.hpp"
#include "protocols/qx3client/Qx3ResponseParser.hpp"

// A command channel for tests: writes each command as a signed QX3 request through a wire
// (in-process engine or a socket), cuts what comes back with a response buffer, completes the
// waiting command with its answer block and hands change notifications to the mount.
// remotePrefix is put in front of every remote path and taken off notification paths, so
// that the remote tree may be a subtree of the serving device.
class Qx3TestChannel : public MountedNode::CommandChannel, public Qx3ResponseListenerInterface {
public:
    using Wire = std::function<void(const String& request)>;

    explicit Qx3TestChannel(const char* remotePrefix = "") : prefix_(remotePrefix) {}

    void setWire(Wire wire) { wire_ = std::move(wire); }
    void setMount(MountedNode* mount) { mount_ = mount; }
    Qx3ResponseParser* getParser() { return &parser_; }

    BoardCommand* sendCommand(uint32_t kind, NodePath& remotePath, String& first, String& second) override
    {
        String text = remotePath.toPathString();
        if (text == String("/")) {
            text = "";
        }
        String full(prefix_);
        full += text;
        NodePath path(full.c_str());
        auto* command =
            new SyncBoardCommand(&parser_, &generator_, nextSignature(), kind, &path, first, second);
        if (command->getRequestText().length() == 0) {
            command->setResult(Qx3Error::syntaxError);
            return command;
        }
        {
            std::lock_guard<std::mutex> hold(pendingLock_);
            pending_[command->getSignature()] = command;
        }
        ++sent_;
        wire_(command->getRequestText());
        if (!command->wait()) {
            std::lock_guard<std::mutex> hold(pendingLock_);
            pending_.erase(command->getSignature());
            command->setResult(Qx3Error::timeout);
        }
        return command;
    }

    // Bytes from the serving device.
    void received(const char* text)
    {
        std::lock_guard<std::recursive_mutex> hold(bufferLock_);
        buffer_.append(text);
    }

    void onAnswerBlock(const String& text, uint16_t signature) override
    {
        std::lock_guard<std::mutex> hold(pendingLock_);
        auto found = pending_.find(signature);
        if (found == pending_.end()) {
            return;
        }
        found->second->setResponse(text);
        found->second->complete();
        pending_.erase(found);
    }

    int onNotification(uint32_t kind, const String& nodePath, const String& propertyName, const String& value,
                       bool) override
    {
        if (mount_ == nullptr || !nodePath.equals(prefix_, prefix_.length())) {
            return 0;
        }
        String local = nodePath.substring(prefix_.length());
        String name(propertyName);
        String text(value);
        ++notifications_;
        return mount_->applyRemoteChange(kind, local, name, text) ? 1 : 0;
    }

    uint32_t commandsSent() const { return sent_; }
    uint32_t notificationsApplied() const { return notifications_; }

private:
    uint16_t nextSignature()
    {
        std::lock_guard<std::mutex> hold(pendingLock_);
        signature_ = static_cast<uint16_t>(signature_ + 1);
        return signature_;
    }

    String prefix_;
    Wire wire_;
    MountedNode* mount_ = nullptr;
    Qx3ResponseParser parser_;
    Qx3CommandGenerator generator_;
    // Recursive: in-process, a remote SET reports its change while its answer is made.
    std::recursive_mutex bufferLock_;
    Qx3ResponseBuffer buffer_{this};
    std::mutex pendingLock_;
    std::map<uint16_t, SyncBoardCommand*> pending_;
    uint16_t signature_ = 0;
    uint32_t sent_ = 0;
    uint32_t notifications_ = 0;
};
