#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "PbMediaPort/AudioStatusMessage.pb.h"
#include "PbMediaPort/Controller/Linux/PbAudioStatus.hpp"
#include "PbMediaPort/Controller/Linux/PbVideoStatus.hpp"
#include "PbMediaPort/VideoStatusMessage.pb.h"
#include "RecordingLog.hpp"
#include "io/MediaInputReporter.hpp"
#include "nodes/Property.hpp"
#include "nodes/Qx3Node.hpp"

// A status node that records the names of the properties that notified, in order.
template <class Node> class Recorded : public Node {
public:
    using Node::Node;

    void onPropertyChanged(Property* property) override
    {
        changes.emplace_back(property->getName());
        Node::onPropertyChanged(property);
    }
    // The changes since the last call.
    std::vector<std::string> take()
    {
        std::vector<std::string> taken;
        taken.swap(changes);
        return taken;
    }

    std::vector<std::string> changes;
};

// The text form of a property of a node, "<absent>" when the node has none.
inline std::string text(Qx3Node& node, const char* name)
{
    Property* property = node.findProperty(name);
    if (property == nullptr) {
        return "<absent>";
    }
    char buffer[Property::textBufferSize] = "";
    property->toString(buffer, sizeof buffer);
    return buffer;
}

inline std::string bytesOf(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// One video status message and its view, as a receiver hands them over.
struct VideoMessage {
    VideoStatusMessage message;
    PbVideoStatus view{&message};
};

struct AudioMessage {
    AudioStatusMessage message;
    PbAudioStatus view{&message};
};

// A port's reporter over a recording log.
struct Reporting {
    RecordingLog log;
    MediaInputReporter reporter{&log, "PORT_I1"};

    int warningsAbout(const std::string& field) const
    {
        int count = 0;
        for (const RecordingLog::Line& line : log.lines()) {
            count += line.level == 2 && line.text.find("PORT_I1: " + field + " ") == 0 ? 1 : 0;
        }
        return count;
    }
};
