#pragma once

// A port's received video status as its listeners read it; only the signal presence is read
// here (VideoStatusMessage field 2).
class VideoStatusInterface {
public:
    virtual ~VideoStatusInterface() = default;
    virtual bool hasSignalPresent() const = 0;
    virtual bool getSignalPresent() const = 0;
};

// A listener of one port's video status; called on the I/O thread for every status message.
class VideoStatusUpdateInterface {
public:
    virtual ~VideoStatusUpdateInterface() = default;
    virtual void update(const VideoStatusInterface& status) = 0;
};

// The listener list of one input port's video status receiver. Listeners are not owned and
// must outlive the receiver's use of them.
class VideoStatusUpdaterListInterface {
public:
    virtual ~VideoStatusUpdaterListInterface() = default;
    virtual void addUpdater(VideoStatusUpdateInterface* listener) = 0;
};
