/*
 * Holds one audio input's or output's settings as stored properties and sends them to the board as
 * audio settings messages. The mode comes from its own property, while volume, mute and gain go
 * through a volume logic object and its attached level node. Start-up loads the mode and every
 * level inside a save batch, then sends the mode. applyVolume, applyMute and applyGain each clear
 * a message and set only their own fields.
 */
#include "io/AudioSettingsNode.hpp"

#include <cstring>

#include "PbMediaPort/AudioSettingsMessage.pb.h"
#include "PbMediaPort/Controller/Linux/PbAudioSettings.hpp"
#include "nodes/McuNodeEventListener.hpp"
#include "nodes/PropertySaveBatch.hpp"

namespace {

using Entry = PropertyEnum::Entry;

// The numbers match modeHdmi, modeAnalog and modeHdmiAnalog below; the counts passed at
// construction, 3 and 4, match these tables.
const Entry inputModes[] = {{0, "OFF"}, {1, "HDMI"}, {2, "ANALOG"}};
const Entry outputModes[] = {{0, "OFF"}, {1, "HDMI"}, {2, "ANALOG"}, {3, "HDMI+ANALOG"}};

const char* const inputModeHelp =
    "[\"OFF\" | \"HDMI\" | \"ANALOG\"] Set the source of embedded audio sent to the crosspoint";
const char* const outputModeHelp =
    "[\"OFF\" | \"HDMI\" | \"ANALOG\" | \"HDMI+ANALOG\"] Set the destinations of the output audio";

constexpr int32_t modeHdmi = 1;
constexpr int32_t modeAnalog = 2;
constexpr int32_t modeHdmiAnalog = 3;
constexpr uint32_t selectorVideoOnly = 1;
constexpr uint32_t selectorAudioOnly = 2;

// The levels' factory defaults, by property name.
struct LevelDefault {
    const char* name;
    const char* text;
};
const LevelDefault levelDefaults[] = {
    {"VolumedB", "0.00"}, {"VolumePercent", "100.00"}, {"Balance", "0"}, {"Mute", "false"}, {"Gain", "0.00"}};

// VolumedB must come before VolumePercent for loadSettings to skip the percentage after a stored
// volume.
const char* const levelLoadOrder[] = {"VolumedB", "VolumePercent", "Balance", "Mute", "Gain"};

} // namespace

AudioSettingsNode::AudioSettingsNode(const char* name, QxPbFifoOutput* output, bool isOutput,
                                     uint32_t defaultSelector)
    : Qx3DatabaseTranslatorNode(name, nullptr),
      audioMode_(std::make_shared<PropertyDatabaseContainer<PropertyEnum>>(
          "AudioMode", isOutput ? outputModes : inputModes, isOutput ? 4u : 3u)),
      factoryDefaults_(std::make_shared<ObjectMethod<AudioSettingsNode>>(
          "factoryDefaults", this, &AudioSettingsNode::factoryDefaults, 0)),
      output_(output), isOutput_(isOutput), defaultSelector_(defaultSelector)
{
    audioMode_->setDescription(isOutput ? outputModeHelp : inputModeHelp);
    addProperty(audioMode_);
    addMethod(factoryDefaults_);
    volume_ = std::make_unique<AudioVolumeLogic>(this);
    volume_->configure();
    levels_ = std::make_unique<Mcu::AudioVolumeNode>(volume_.get(), !isOutput, true);
    attach(levels_.get());
}

AudioSettingsNode::~AudioSettingsNode()
{
    // The level node goes before the base: no report of it may find this node any more.
    Mcu::NodeEventListener::getInstance().unregisterTranslator(levels_.get(), this);
}

int32_t AudioSettingsNode::defaultAudioMode() const
{
    // Inputs always default to HDMI. Outputs default to HDMI for video-only, ANALOG for
    // audio-only, and HDMI+ANALOG for any other selector, such as 0.
    if (!isOutput_ || defaultSelector_ == selectorVideoOnly) {
        return modeHdmi;
    }
    return defaultSelector_ == selectorAudioOnly ? modeAnalog : modeHdmiAnalog;
}

void AudioSettingsNode::send(PbAudioSettings& message)
{
    // A message the board's queue has no room for is dropped; the setting keeps its value.
    if (output_ != nullptr) {
        (void)message.send(*output_);
    }
}

void AudioSettingsNode::handlePropertyChange(Property* changed)
{
    // The new mode goes to the board before the base class handles the change.
    if (changed == audioMode_.get()) {
        sendAudioMode();
    }
    Qx3DatabaseTranslatorNode::handlePropertyChange(changed);
}

void AudioSettingsNode::update(AudioSettingsInterface&)
{
}

void AudioSettingsNode::applyVolume(float leftdB, float rightdB)
{
    AudioSettingsMessage message;
    PbAudioSettings view(&message);
    view.clear();
    view.setVolumeLeft(leftdB);
    view.setVolumeRight(rightdB);
    send(view);
}

void AudioSettingsNode::applyMute(bool muted)
{
    AudioSettingsMessage message;
    PbAudioSettings view(&message);
    view.clear();
    view.setMute(muted);
    send(view);
}

void AudioSettingsNode::applyGain(float dB)
{
    AudioSettingsMessage message;
    PbAudioSettings view(&message);
    view.clear();
    view.setGain(dB);
    send(view);
}

void AudioSettingsNode::setDefault(Property* property)
{
    if (property == nullptr) {
        return;
    }
    // A property whose name is not in the table keeps its value.
    for (const LevelDefault& level : levelDefaults) {
        if (std::strcmp(property->getName(), level.name) == 0) {
            property->setFromString(level.text, static_cast<uint32_t>(std::strlen(level.text)));
            return;
        }
    }
}

void AudioSettingsNode::loadAudioMode(int32_t fallback)
{
    // Any load result other than success, a missing record included, takes the fallback, which is
    // not saved here.
    if (audioMode_->load() != Qx3Error::success) {
        audioMode_->setNumericValue(fallback);
    }
}

void AudioSettingsNode::loadSettings()
{
    loadAudioMode(defaultAudioMode());
    // Every level as the base's loadAll does, in the order of the property table. The
    // percentage is only a view of the volume in dB, stored rounded and clamped (a volume just
    // below 0 dB reads above 100 %): loaded after a stored volume in dB it would move it, so a
    // stored volume in dB stands alone.
    bool volumeLoaded = false;
    for (const char* name : levelLoadOrder) {
        if (volumeLoaded && std::strcmp(name, "VolumePercent") == 0) {
            continue;
        }
        const std::shared_ptr<Property> level = getProperty(name);
        auto* stored = dynamic_cast<PropertyLoadSaveInteface*>(level.get());
        if (stored == nullptr) {
            continue;
        }
        const Qx3ErrorCode loaded = stored->load();
        // Only a missing record gets the factory default and is saved; other load failures leave
        // the property as it stands.
        if (loaded == Qx3Error::notExists) {
            setDefault(level.get());
            stored->save();
        }
        if (std::strcmp(name, "VolumedB") == 0) {
            // A missing volume is defaulted and saved but leaves volumeLoaded false, so the
            // percentage is still loaded after it.
            volumeLoaded = loaded == Qx3Error::success;
        }
    }
}

void AudioSettingsNode::sendAudioMode()
{
    AudioSettingsMessage message;
    PbAudioSettings view(&message);
    view.clear();
    view.setAudioMode(static_cast<uint32_t>(audioMode_->getNumericValue()));
    send(view);
}

void AudioSettingsNode::sendInitialSettings()
{
    // Every save made while loading happens while the batch object is alive.
    PropertySaveBatch batch;
    loadSettings();
    sendAudioMode();
}

void AudioSettingsNode::sendInitialAudioMode()
{
    PropertySaveBatch batch;
    // Falls back to HDMI whatever the selector, unlike sendInitialSettings.
    loadAudioMode(modeHdmi);
    sendAudioMode();
}

Qx3ErrorCode AudioSettingsNode::factoryDefaults(ArgumentList&, char*, uint32_t)
{
    // Only the mode is reset; the levels are saved with their current values, and the arguments
    // are ignored.
    audioMode_->setNumericValue(defaultAudioMode());
    saveAll();
    return Qx3Error::success;
}
