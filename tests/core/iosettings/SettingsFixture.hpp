#pragma once

// What the settings node tests share: a FIFO that records what the nodes send, the messages
// as short texts, the port's place in the tree and a settings store that counts commits.

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <sqlite3.h>
#include <string>
#include <vector>

#include "PbMediaPort/AudioSettingsMessage.pb.h"
#include "PbMediaPort/Controller/Linux/PbAudioSettings.hpp"
#include "PbMediaPort/Controller/Linux/PbVideoSettings.hpp"
#include "PbMediaPort/VideoSettingsMessage.pb.h"
#include "SettingsStore.hpp"
#include "TempRoot.hpp"
#include "boardlink/QxPbFifoOutput.hpp"
#include "boardlink/QxPbMessageType.hpp"
#include "nodes/PropertySnapshotList.hpp"
#include "nodes/Qx3Node.hpp"

using Texts = std::vector<std::string>;

inline void addField(std::string& text, const char* name, const char* value)
{
    if (!text.empty()) {
        text.push_back(' ');
    }
    text.append(name);
    text.push_back('=');
    text.append(value);
}

// "Name=value" for every field present, in the fields' order.
inline std::string describe(const VideoSettingsMessage& message)
{
    VideoSettingsMessage copy = message;
    PbVideoSettings view(&copy);
    std::string text;
    char number[32];
#define ZR2S_TEST_FIELD(Name, Type)                                                                          \
    if (view.has##Name()) {                                                                                  \
        std::snprintf(number, sizeof number, "%lld", static_cast<long long>(view.get##Name()));              \
        addField(text, #Name, number);                                                                       \
    }
#define ZR2S_TEST_BYTES(Name)
    ZR2S_VIDEO_SETTINGS_FIELDS(ZR2S_TEST_FIELD, ZR2S_TEST_BYTES)
#undef ZR2S_TEST_FIELD
    return text;
}

inline std::string describe(const AudioSettingsMessage& message)
{
    AudioSettingsMessage copy = message;
    PbAudioSettings view(&copy);
    std::string text;
    char number[32];
#define ZR2S_TEST_FIELD(Name, Type)                                                                          \
    if (view.has##Name()) {                                                                                  \
        std::snprintf(number, sizeof number, "%g", static_cast<double>(view.get##Name()));                   \
        addField(text, #Name, number);                                                                       \
    }
    ZR2S_AUDIO_SETTINGS_FIELDS(ZR2S_TEST_FIELD, ZR2S_TEST_BYTES)
#undef ZR2S_TEST_FIELD
#undef ZR2S_TEST_BYTES
    return text;
}

// Keeps every message sent, as text; refuses them all while `full` is set.
class RecordingFifo : public QxPbFifoOutput {
public:
    RecordingFifo() : QxPbFifoOutput(nullptr, nullptr) {}

    bool send(uint32_t type, const google::protobuf::MessageLite& message) override
    {
        std::string text;
        if (type == QxPbMessageType::VideoSettings) {
            text = describe(static_cast<const VideoSettingsMessage&>(message));
        } else if (type == QxPbMessageType::AudioSettings) {
            text = describe(static_cast<const AudioSettingsMessage&>(message));
        } else {
            text = "type " + std::to_string(type);
        }
        std::lock_guard hold(mutex_);
        if (full) {
            return false;
        }
        sent_.push_back(text);
        return true;
    }

    // What was sent since the last take.
    Texts take()
    {
        std::lock_guard hold(mutex_);
        Texts taken;
        taken.swap(sent_);
        return taken;
    }

    std::atomic<bool> full{false};

private:
    std::mutex mutex_;
    Texts sent_;
};

// /SYS/<board>/PORT1 in a tree of its own, and the settings store below a temporary root.
class SettingsTreeFixture {
public:
    explicit SettingsTreeFixture(const char* board = "OB1")
    {
        root->addChild(sys);
        boardNode = std::make_shared<Qx3Node>(board);
        sys->addChild(boardNode);
        boardNode->addChild(port);
        sqlite3_commit_hook(store.database->handle(), countCommit, &commits);
    }
    ~SettingsTreeFixture() { sqlite3_commit_hook(store.database->handle(), nullptr, nullptr); }

    // A new daemon on the same settings file.
    void restartStore()
    {
        sqlite3_commit_hook(store.database->handle(), nullptr, nullptr);
        store.restart();
        sqlite3_commit_hook(store.database->handle(), countCommit, &commits);
    }

    // The stored text of one property of node, "" when there is no row.
    std::string storedValue(Qx3Node& node, const std::string& property)
    {
        for (const std::string& row : storedOf(node)) {
            if (row.compare(0, property.size() + 1, property + "=") == 0) {
                return row.substr(property.size() + 1);
            }
        }
        return "";
    }

    // Every row stored under node's path as "Name=value", in name order.
    Texts storedOf(Qx3Node& node)
    {
        const std::string path = node.getPath().toPathString().c_str();
        const std::string sql = "SELECT prop || '=' || value FROM props JOIN nodes ON nodes.id = "
                                "props.nodeid WHERE nodes.parent || "
                                "nodes.name = '" +
                                path + "' ORDER BY prop;";
        return store.rows(sql.c_str());
    }

    // Every property of node as "Name=text", in name order.
    static Texts shown(Qx3Node& node)
    {
        PropertySnapshotList properties;
        node.listProperties(properties);
        Texts texts;
        for (uint32_t i = 0; i < properties.count(); ++i) {
            texts.push_back(std::string(properties.at(i)->name) + "=" + properties.at(i)->value);
        }
        std::sort(texts.begin(), texts.end());
        return texts;
    }

    // A protocol SET: the code, and on success the text written back.
    static std::string set(Qx3Node& node, const char* name, const char* text)
    {
        char value[Property::textBufferSize] = {};
        std::strncpy(value, text, sizeof value - 1);
        const Qx3ErrorCode result =
            node.setProperty(name, value, static_cast<uint32_t>(std::strlen(value)), sizeof value);
        return result == Qx3Error::success ? std::string(value) : "error " + std::to_string(result);
    }

    static std::string call(Qx3Node& node, const char* name)
    {
        char result[4096] = {};
        const Qx3ErrorCode code = node.callMethod(name, "", result, sizeof result);
        return code == Qx3Error::success ? "ok" : "error " + std::to_string(code);
    }

    TempRoot temporary;
    SettingsStore store{temporary};
    RecordingFifo fifo;
    int commits = 0;
    std::shared_ptr<Qx3Node> root = std::make_shared<Qx3Node>("");
    std::shared_ptr<Qx3Node> sys = std::make_shared<Qx3Node>("SYS");
    std::shared_ptr<Qx3Node> boardNode;
    std::shared_ptr<Qx3Node> port = std::make_shared<Qx3Node>("PORT1");

private:
    static int countCommit(void* counter)
    {
        ++*static_cast<int*>(counter);
        return 0;
    }
};
