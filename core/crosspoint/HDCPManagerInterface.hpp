#pragma once

// Told by the video layer after port-status changes that may concern HDCP (an input's HDCP
// field changed, or a refresh of the signal-present flags). Called without crosspoint locks,
// on the I/O thread or the timer thread.
class HDCPManagerInterface {
public:
    virtual ~HDCPManagerInterface() = default;
    virtual void onPortStatusChanged() = 0;
};
