// The settings nodes of every kind of port take SET texts and method calls from clients and
// settings messages that the boards send back. The input is lines; each line's first byte picks
// the node and what happens: a SET of one of its properties (the second byte picks which, the
// rest is the value), a method call, or the rest of the line parsed as a board's video settings
// message and read back. No settings store is open: saves fail quietly.
// Checks: a SET that changes the lane levels leaves two levels of 0-3 summing to 3 at most.
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Log/Log.hpp"
#include "PbMediaPort/Controller/Linux/PbVideoSettings.hpp"
#include "PbMediaPort/VideoSettingsMessage.pb.h"
#include "boardlink/QxPbFifoOutput.hpp"
#include "io/AudioSettingsNode.hpp"
#include "io/EzrInputVideoSettingsNode.hpp"
#include "io/EzrIoPort.hpp"
#include "io/EzrOutputVideoSettingsNode.hpp"
#include "nodes/PropertyDatabaseContainer.hpp"
#include "nodes/PropertyList.hpp"
#include "nodes/PropertySnapshotList.hpp"

namespace {

class SilentLog : public Log {
public:
    void log(int, const char*, uint32_t, const char*, ...) override {}
};

// Full every other message, so both ways of a send are taken.
class AlternatingFifo : public QxPbFifoOutput {
public:
    AlternatingFifo() : QxPbFifoOutput(nullptr, nullptr) {}
    bool send(uint32_t, const google::protobuf::MessageLite& message) override
    {
        (void)message.ByteSizeLong();
        return (++count_ & 1u) != 0;
    }

private:
    uint32_t count_ = 0;
};

struct Nodes {
    Nodes()
    {
        PropertyPersistence::setLog(&log);
        const EzrIoPortChipKind kinds[] = {EzrIoPortChipKind::Ep, EzrIoPortChipKind::Sii,
                                           EzrIoPortChipKind::Dp};
        for (EzrIoPortChipKind kind : kinds) {
            containers.push_back(EzrOutputVideoSettingsNode::createContainer(kind));
            nodes.push_back(std::make_shared<EzrOutputVideoSettingsNode>(nullptr, "VIDEOSETTINGS", &fifo,
                                                                         containers.back().get()));
            containers.push_back(EzrInputVideoSettingsNode::createContainer(kind));
            nodes.push_back(std::make_shared<EzrInputVideoSettingsNode>(
                "VIDEOSETTINGS", &fifo, false, containers.back().get(), false, nullptr));
        }
        nodes.push_back(std::make_shared<AudioSettingsNode>("AUDIOSETTINGS", &fifo, true, 0));
        nodes.push_back(std::make_shared<AudioSettingsNode>("AUDIOSETTINGS", &fifo, false, 0));
        for (const auto& node : nodes) {
            PropertySnapshotList properties;
            node->listProperties(properties);
            std::vector<std::string> names;
            for (uint32_t i = 0; i < properties.count(); ++i) {
                names.emplace_back(properties.at(i)->name);
            }
            propertyNames.push_back(names);
        }
    }

    SilentLog log;
    AlternatingFifo fifo;
    std::vector<std::unique_ptr<VideoSettingsNode::PropertyContainer>> containers;
    std::vector<std::shared_ptr<Qx3Node>> nodes;
    std::vector<std::vector<std::string>> propertyNames;
};

Nodes& nodes()
{
    static Nodes built;
    return built;
}

void checkLaneLevels(Qx3Node& node)
{
    std::shared_ptr<Property> levels = node.getProperty("DpForcedLaneLevel");
    auto* list = dynamic_cast<PropertyList*>(levels.get());
    if (list == nullptr) {
        return;
    }
    int voltage = -1;
    int preemphasis = -1;
    const bool read = VideoSettingsNode::getListItemNumber(*list, 0, voltage) == 0 &&
                      VideoSettingsNode::getListItemNumber(*list, 1, preemphasis) == 0;
    assert(read && voltage >= 0 && preemphasis >= 0 && voltage + preemphasis <= 3);
    (void)read;
}

void runLine(const uint8_t* line, size_t length)
{
    if (length < 2) {
        return;
    }
    Nodes& all = nodes();
    const size_t which = line[0] % all.nodes.size();
    Qx3Node& node = *all.nodes[which];
    const std::vector<std::string>& names = all.propertyNames[which];
    const uint8_t operation = line[0] / static_cast<uint8_t>(all.nodes.size()) % 4;
    const std::string rest(reinterpret_cast<const char*>(line + 2), length - 2);
    switch (operation) {
    case 0:
    case 1: {
        if (names.empty()) {
            return;
        }
        const std::string& name = names[line[1] % names.size()];
        char value[Property::textBufferSize] = {};
        std::strncpy(value, rest.c_str(), sizeof value - 1);
        char before[Property::textBufferSize] = {};
        std::shared_ptr<Property> property = node.getProperty(name.c_str());
        (void)property->toString(before, sizeof before);
        const Qx3ErrorCode result =
            node.setProperty(name.c_str(), value, static_cast<uint32_t>(std::strlen(value)), sizeof value);
        assert(std::strlen(value) < sizeof value);
        // Unchanged text is not checked again: the board may have written any levels.
        if (result == Qx3Error::success && name == "DpForcedLaneLevel" && std::strcmp(before, value) != 0) {
            checkLaneLevels(node);
        }
        break;
    }
    case 2: {
        static const char* const methods[] = {"factoryDefaults", "dpLinkTrain", "stepVolumedB", "stepBalance",
                                              "stepVolumePercent"};
        char result[4096];
        (void)node.callMethod(methods[line[1] % 5], rest.c_str(), result, sizeof result);
        break;
    }
    default: {
        VideoSettingsMessage message;
        if (!message.ParseFromString(rest)) {
            return;
        }
        PbVideoSettings view(&message);
        if (auto* video = dynamic_cast<VideoSettingsNode*>(&node)) {
            video->update(view);
        }
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t start = 0;
    for (size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == '\n') {
            runLine(data + start, i - start);
            start = i + 1;
        }
    }
    return 0;
}
