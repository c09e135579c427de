#pragma once

#include <cstdint>
#include <memory>

#include "nodes/AudioVolumeLogic.hpp"
#include "nodes/McuAudioVolumeNode.hpp"
#include "nodes/Method.hpp"
#include "nodes/PropertyDatabaseContainer.hpp"
#include "nodes/PropertyText.hpp"
#include "nodes/Qx3DatabaseTranslatorNode.hpp"
#include "rooms/AudioSettingsInterface.hpp"

class PbAudioSettings;
class QxPbFifoOutput;

// The "AUDIOSETTINGS" node of a port: "AudioMode" (an input's embedded audio source, an
// output's audio destinations) and the analog levels (volume in dB and percent, balance,
// mute, and gain on inputs), each kept in the settings database and sent to the board as an
// audio settings message (type 47). The levels are the properties of a small volume node over
// the port's AudioVolumeLogic, whose results this node turns into messages; every set of a
// level reaches the board, changed or not.
//
// Threads: SETs and calls on protocol workers, initial settings and board messages on the
// I/O thread. No lock of its own: properties guard their values, the FIFO its senders.
class AudioSettingsNode : public Qx3DatabaseTranslatorNode,
                          public AudioVolumeLogic::Callback,
                          public AudioSettingsUpdaterInterface {
public:
    // output is not owned and outlives the node. defaultSelector picks an output's default
    // "AudioMode": 1 video-only port HDMI, 2 audio-only port ANALOG, else HDMI+ANALOG.
    AudioSettingsNode(const char* name, QxPbFifoOutput* output, bool isOutput, uint32_t defaultSelector);
    ~AudioSettingsNode() override;

    void handlePropertyChange(Property* changed) override;
    // What the board sends back changes nothing a client sees.
    void update(AudioSettingsInterface& message) override;

    // The port's initial settings: every setting loaded (the levels reach the board as they
    // load), then the audio mode. The rows written meanwhile go in one transaction.
    void sendInitialSettings();
    // A video-only port's: only the audio mode, HDMI when nothing is stored.
    void sendInitialAudioMode();
    void loadSettings();
    void sendAudioMode();

    // For the audio status node, which shows it again.
    const std::shared_ptr<PropertyDatabaseContainer<PropertyEnum>>& audioModeProperty() const
    {
        return audioMode_;
    }
    int32_t defaultAudioMode() const;

    // AudioVolumeLogic::Callback: the level messages and the hardware's limits.
    void applyVolume(float leftdB, float rightdB) override;
    void applyMute(bool muted) override;
    void applyGain(float dB) override;
    float minVolumedB() override { return -95.625f; }
    float maxVolumedB() override { return 0.0f; }
    float minGaindB() override { return -12.0f; }
    float maxGaindB() override { return 35.0f; }
    float volumeStepdB() override { return 0.375f; }

protected:
    void setDefault(Property* property) override;

private:
    Qx3ErrorCode factoryDefaults(ArgumentList& arguments, char* result, uint32_t resultSize);
    // Loads "AudioMode", or sets the given default when nothing usable is stored.
    void loadAudioMode(int32_t fallback);
    // Sends message as type 47.
    void send(PbAudioSettings& message);

    std::shared_ptr<PropertyDatabaseContainer<PropertyEnum>> audioMode_;
    std::shared_ptr<ObjectMethod<AudioSettingsNode>> factoryDefaults_;
    QxPbFifoOutput* output_;
    bool isOutput_;
    uint32_t defaultSelector_;
    std::unique_ptr<AudioVolumeLogic> volume_;
    std::unique_ptr<Mcu::AudioVolumeNode> levels_;
};
