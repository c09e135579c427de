#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "nodes/PropertyBinary.hpp"
#include "nodes/PropertyBool.hpp"
#include "nodes/PropertyFloat.hpp"
#include "nodes/PropertyInteger.hpp"
#include "nodes/PropertyText.hpp"
#include "nodes/Qx3Node.hpp"
#include "rooms/VideoStatusInterface.hpp"

class MediaInputReporter;

// The "VIDEO" node of a port: read-only views of the last video status its board reported,
// after the AVI InfoFrame filler completed it. A property takes a field only when the message
// carries it and notifies only when its value changes; a message whose signalPresent is false
// clears the signal-dependent ones. Always one of the two link subclasses. Updated on the I/O
// thread; each property guards its own value for the protocol threads that read it.
class VideoStatusNode : public Qx3Node, public VideoStatusUpdateInterface {
public:
    // A resolution text ("1920x1080p60", "2200x1125", "UNKNOWN" or empty) with the width,
    // height, rate and scan it was last built from, which stay when the text is cleared.
    class PropertyResolution : public PropertyText {
    public:
        static constexpr uint32_t maxRate = 512;

        explicit PropertyResolution(const char* name);

        // The suffix ("p60", "i60") only for a rate of 1 to 512; scan 1 is interlaced.
        void setResolution(int32_t width, int32_t height, uint32_t rate, uint32_t scan);
        void setWidth(int32_t width);
        void setHeight(int32_t height);
        void setUnknown();
        void clear();

        int32_t width();
        int32_t height();
        uint32_t rate();
        uint32_t scan();

    private:
        // Guarded by the property's lock, together with the text.
        int32_t width_ = 0;
        int32_t height_ = 0;
        uint32_t rate_ = 0;
        uint32_t scan_ = 0;
    };

    // The refresh rates a computed rate snaps to, in the order they are tried.
    static const uint32_t standardRates[7];

    explicit VideoStatusNode(const char* name);
    ~VideoStatusNode() override;

    // Not owned; shared by the port's status listeners. Null (the default) logs nothing.
    void setReporter(MediaInputReporter* reporter) { reporter_ = reporter; }

    // The receiver's entry (I/O thread): forwards to the virtual update below.
    void update(VideoStatusInterface& status) final
    {
        update(static_cast<const VideoStatusInterface&>(status));
    }
    // Takes one received status; the subclasses run this first, then their own part.
    virtual void update(const VideoStatusInterface& status);
    // Resets the signal-dependent properties; called by update only.
    virtual void clearSignalStatus();

    // The refresh rate of a total resolution at a pixel clock (MHz), doubled for YUV 4:2:0 or
    // interlaced, snapped to a standard rate within 3 Hz below 50 MHz (else 2 Hz); 0 when the
    // clock is not a usable number or the totals are not positive or overflow.
    static uint32_t refreshRate(float pixelClock, int32_t totalX, int32_t totalY, bool doubled);

protected:
    // The properties a subclass reaches.
    PropertyText& signalType() { return *signalType_; }
    PropertyBool& connected() { return *connected_; }
    PropertyBool& signalPresent() { return *signalPresent_; }
    // Shows a board's unsigned number in a signed property, clamped at the largest it holds.
    void setUnsigned(PropertyInteger& property, uint32_t value, uint32_t field, const char* what);
    void report(uint32_t field, const char* what, const char* how);
    // Registers the properties and makes them read-only.
    void addReadOnly(std::initializer_list<std::shared_ptr<Property>> properties);

private:
    // The clock as the board sent it (0 when absent); refreshRate refuses the unusable ones.
    float takeClock(const VideoStatusInterface& status);
    // The refresh rate for the active resolution, 0 when none.
    uint32_t takeTotals(const VideoStatusInterface& status, float clock);
    void takeInfoFrame(PropertyBinary& property, bool present, const uint8_t* data, uint32_t size,
                       uint32_t field, const char* what);
    void checkNotNegative(const VideoStatusInterface& status);

    MediaInputReporter* reporter_ = nullptr;
    std::shared_ptr<PropertyBool> connected_;
    std::shared_ptr<PropertyBool> signalPresent_;
    std::shared_ptr<PropertyText> signalType_;
    std::shared_ptr<PropertyInteger> activeHdcpVersion_;
    std::shared_ptr<PropertyInteger> hdcp2StreamType_;
    std::shared_ptr<PropertyInteger> maxSupportedHdcpVersion_;
    std::shared_ptr<PropertyResolution> activeResolution_;
    std::shared_ptr<PropertyResolution> totalResolution_;
    std::shared_ptr<PropertyFloat> pixelClock_;
    std::shared_ptr<PropertyInteger> colorDepth_;
    std::shared_ptr<PropertyText> colorRange_;
    std::shared_ptr<PropertyText> colorSpace_;
    std::shared_ptr<PropertyBool> embeddedAudioPresent_;
    std::shared_ptr<PropertyText> aviIfError_;
    std::shared_ptr<PropertyBinary> aviIf_;
    std::shared_ptr<PropertyBinary> vsIf_;
    std::shared_ptr<PropertyBinary> hdrIf_;
};
