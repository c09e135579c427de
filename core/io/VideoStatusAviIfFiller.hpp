#pragma once

#include "rooms/VideoStatusInterface.hpp"

class AviInfoFrame;
class MediaInputReporter;

// Completes a received video status in place before the later listeners read it: colour range
// and space from the AVI InfoFrame, the timing of its VIC where the board sent no total width
// (or an output's signal is not HDMI), and deep-colour TMDS figures scaled back to pixels by 8
// over the colour depth. Keeps nothing between messages; I/O thread.
class VideoStatusAviIfFiller : public VideoStatusUpdateInterface {
public:
    explicit VideoStatusAviIfFiller(bool isOutput) : isOutput_(isOutput) {}

    // Not owned; shared by the port's status listeners. Null (the default) logs nothing.
    void setReporter(MediaInputReporter* reporter) { reporter_ = reporter; }

    void update(VideoStatusInterface& status) override;

private:
    // The board's colour depth when it can scale a figure: false (and reported) for 0 or less.
    bool usableDepth(const VideoStatusInterface& status, int32_t& depth);
    void fillFromVic(VideoStatusInterface& status, const AviInfoFrame& avi, bool isHdmi, bool isDp);
    void correctHorizontal(VideoStatusInterface& status, bool isDp);
    void report(uint32_t field, const char* what, const char* how);

    const bool isOutput_;
    MediaInputReporter* reporter_ = nullptr;
};
