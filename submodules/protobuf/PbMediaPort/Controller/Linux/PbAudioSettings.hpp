#pragma once

#include "rooms/AudioSettingsInterface.hpp"

class AudioSettingsMessage;
class QxPbFifoOutput;

// The view of one audio settings message, received or to be sent; holds only the pointer.
class PbAudioSettings : public AudioSettingsInterface {
public:
    explicit PbAudioSettings(AudioSettingsMessage* message) : message_(message) {}

    void clear() override;
    ZR2S_AUDIO_SETTINGS_FIELDS(ZR2S_MEDIA_OVERRIDE_FIELD, ZR2S_MEDIA_OVERRIDE_BYTES)

    // Sends the present fields as type 47; false when the output had no room for the frame.
    bool send(QxPbFifoOutput& output) const;

private:
    AudioSettingsMessage* message_;
};
