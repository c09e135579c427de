#pragma once

#include "rooms/VideoSettingsInterface.hpp"

class QxPbFifoOutput;
class VideoSettingsMessage;

// The view of one video settings message, received or to be sent; holds only the pointer.
class PbVideoSettings : public VideoSettingsInterface {
public:
    explicit PbVideoSettings(VideoSettingsMessage* message) : message_(message) {}

    void clear() override;
    ZR2S_VIDEO_SETTINGS_FIELDS(ZR2S_MEDIA_OVERRIDE_FIELD, ZR2S_MEDIA_OVERRIDE_BYTES)

    // Sends the present fields as type 96; false when the output had no room for the frame.
    bool send(QxPbFifoOutput& output) const;

private:
    VideoSettingsMessage* message_;
};
