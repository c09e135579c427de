#pragma once

#include <cstdint>
#include <memory>

#include "nodes/PropertyBinary.hpp"
#include "nodes/PropertyBool.hpp"
#include "nodes/PropertyText.hpp"
#include "nodes/Qx3Node.hpp"
#include "rooms/AudioStatusInterface.hpp"

class MediaInputReporter;
class SymlinkProperty;

// The "AUDIO" node of a port: read-only views of the last audio status its board reported,
// and the port's audio mode setting shown again under "AudioMode". A property takes a field only
// when the message carries it and notifies only when its value changes; a message whose
// signalPresent is false clears the signal-dependent ones. Updated on the I/O thread.
class AudioStatusNode : public Qx3Node, public AudioStatusUpdateInterface {
public:
    explicit AudioStatusNode(const char* name);
    ~AudioStatusNode() override;

    // Adds "AudioMode" as an alias of the settings node's "AudioMode": 0, or -1 (nothing added)
    // when that node has no such property. Once, before the node is in the tree.
    int linkAudioMode(Qx3Node& settingsNode);
    // Not owned; shared by the port's status listeners. Null (the default) logs nothing.
    void setReporter(MediaInputReporter* reporter) { reporter_ = reporter; }

    // I/O thread.
    void update(AudioStatusInterface& status) override;
    void clearSignalStatus();

    // The texts of the message's samplingFreq numbers and of the channel status's sampling
    // frequency code (bits 0-3 of byte 3).
    static const char* samplingFreqText(uint32_t value);
    static const char* channelStatusFreqText(uint32_t code);

private:
    void takeAudioIf(const AudioStatusInterface& status);
    void takeChannelStatus(const AudioStatusInterface& status);
    void report(uint32_t field, const char* what, const char* how);

    MediaInputReporter* reporter_ = nullptr;
    std::shared_ptr<PropertyBool> connected_;
    std::shared_ptr<PropertyBool> signalPresent_;
    std::shared_ptr<PropertyText> samplingFreq_;
    std::shared_ptr<PropertyEnum> audioType_;
    std::shared_ptr<PropertyBinary> chSt_;
    std::shared_ptr<PropertyBinary> audioIf_;
    std::shared_ptr<SymlinkProperty> audioMode_;
};
