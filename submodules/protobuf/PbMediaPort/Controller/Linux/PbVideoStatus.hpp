#pragma once

#include "rooms/VideoStatusInterface.hpp"

class VideoStatusMessage;

// The view of one received video status message; holds only the pointer, owns nothing. The
// message must outlive the view.
class PbVideoStatus : public VideoStatusInterface {
public:
    explicit PbVideoStatus(VideoStatusMessage* message) : message_(message) {}

    void clear() override;
    ZR2S_VIDEO_STATUS_FIELDS(ZR2S_MEDIA_OVERRIDE_FIELD, ZR2S_MEDIA_OVERRIDE_BYTES)
    // The viewed message itself, for the listeners that need its other fields.
    virtual VideoStatusMessage* getMessage() const { return message_; }

private:
    VideoStatusMessage* message_;
};
