#pragma once

#include "rooms/AudioStatusInterface.hpp"

class AudioStatusMessage;

// The view of one received audio status message; holds only the pointer, owns nothing.
class PbAudioStatus : public AudioStatusInterface {
public:
    explicit PbAudioStatus(AudioStatusMessage* message) : message_(message) {}

    void clear() override;
    ZR2S_AUDIO_STATUS_FIELDS(ZR2S_MEDIA_OVERRIDE_FIELD, ZR2S_MEDIA_OVERRIDE_BYTES)

private:
    AudioStatusMessage* message_;
};
