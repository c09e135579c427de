/*
 * Turns each received video status into the node's read-only properties and sends each bad value
 * to the optional reporter. update runs in a fixed order: connection and signal, HDCP levels, a
 * check for negative sizes, the pixel clock, the total resolution and its refresh rate, then the
 * active resolution that carries that rate, the colour fields and the three InfoFrames. A false
 * signalPresent clears the signal-dependent properties and ends the update. PropertyResolution
 * keeps its text and the numbers it was built from under one lock, so a message with only one
 * dimension rebuilds the text from the other dimension it kept.
 */
#include "io/VideoStatusNode.hpp"

#include <climits>
#include <cmath>
#include <cstdio>

#include "Lock/ScopedLock.hpp"
#include "io/MediaInputReporter.hpp"
#include "io/VideoStatusTypes.hpp"

namespace {

// Field numbers of the video status message, for the bad-value reports.
enum Field : uint32_t {
    activeXField = 5,
    activeYField = 6,
    totalXField = 7,
    totalYField = 8,
    pixelClockField = 9,
    aviIfField = 14,
    vsIfField = 15,
    activeHdcpField = 16,
    maxHdcpField = 17,
    hdcp2StreamTypeField = 25,
    hdrIfField = 37,
};

// A clock at or above this many MHz has no whole-MHz value.
constexpr float clockLimit = 4294967296.0f;

// Size of the buffer for a resolution text, also passed to PropertyText as its size; snprintf cuts
// a longer text to 19 characters.
constexpr uint32_t resolutionTextSize = 20;

} // namespace

const uint32_t VideoStatusNode::standardRates[7] = {24, 30, 50, 60, 75, 85, 120};

// ---- PropertyResolution ----

VideoStatusNode::PropertyResolution::PropertyResolution(const char* name)
    : PropertyText(name, "UNKNOWN", resolutionTextSize)
{
}

void VideoStatusNode::PropertyResolution::setResolution(int32_t width, int32_t height, uint32_t rate,
                                                        uint32_t scan)
{
    char text[resolutionTextSize];
    // The suffix needs a rate of 1 to maxRate: the total resolution gets rate 0 and reads
    // "2200x1125", while an active one with rate 60 and scan 0 reads "1920x1080p60".
    if (rate >= 1 && rate <= maxRate) {
        std::snprintf(text, sizeof text, "%dx%d%c%u", width, height, scan == 1 ? 'i' : 'p', rate);
    } else {
        std::snprintf(text, sizeof text, "%dx%d", width, height);
    }
    // The text is built before the lock; the text and the four numbers then change under one hold
    // of it.
    ScopedLock guard(lock_);
    setValue(text);
    width_ = width;
    height_ = height;
    rate_ = rate;
    scan_ = scan;
}

// Rebuilds the text with the new width and the height, rate and scan kept from the last
// setResolution, also after clear or setUnknown, which leave those numbers as they were.
void VideoStatusNode::PropertyResolution::setWidth(int32_t width)
{
    ScopedLock guard(lock_);
    setResolution(width, height_, rate_, scan_);
}

void VideoStatusNode::PropertyResolution::setHeight(int32_t height)
{
    ScopedLock guard(lock_);
    setResolution(width_, height, rate_, scan_);
}

// Only the text changes; width(), height(), rate() and scan() still return the last numbers set.
void VideoStatusNode::PropertyResolution::setUnknown()
{
    setValue("UNKNOWN");
}

// An empty text for a lost signal; the numbers behind it stay, as with setUnknown.
void VideoStatusNode::PropertyResolution::clear()
{
    setValue("");
}

int32_t VideoStatusNode::PropertyResolution::width()
{
    ScopedLock guard(lock_);
    return width_;
}

int32_t VideoStatusNode::PropertyResolution::height()
{
    ScopedLock guard(lock_);
    return height_;
}

uint32_t VideoStatusNode::PropertyResolution::rate()
{
    ScopedLock guard(lock_);
    return rate_;
}

uint32_t VideoStatusNode::PropertyResolution::scan()
{
    ScopedLock guard(lock_);
    return scan_;
}

// ---- VideoStatusNode ----

VideoStatusNode::VideoStatusNode(const char* name)
    : Qx3Node(name), connected_(std::make_shared<PropertyBool>("Connected")),
      signalPresent_(std::make_shared<PropertyBool>("SignalPresent")),
      signalType_(std::make_shared<PropertyText>("SignalType", "", 64)),
      activeHdcpVersion_(std::make_shared<PropertyInteger>("ActiveHdcpVersion", 0)),
      hdcp2StreamType_(std::make_shared<PropertyInteger>("Hdcp2StreamType", 0)),
      maxSupportedHdcpVersion_(std::make_shared<PropertyInteger>("MaxSupportedHdcpVersion", 0)),
      activeResolution_(std::make_shared<PropertyResolution>("ActiveResolution")),
      totalResolution_(std::make_shared<PropertyResolution>("TotalResolution")),
      pixelClock_(std::make_shared<PropertyFloat>("PixelClock")),
      colorDepth_(std::make_shared<PropertyInteger>("ColorDepth", 0)),
      colorRange_(std::make_shared<PropertyText>("ColorRange", "", 64)),
      colorSpace_(std::make_shared<PropertyText>("ColorSpace", "", 64)),
      embeddedAudioPresent_(std::make_shared<PropertyBool>("EmbeddedAudioPresent")),
      aviIfError_(std::make_shared<PropertyText>("AviIfError", "", 64)),
      aviIf_(std::make_shared<PropertyBinary>("AviIf")), vsIf_(std::make_shared<PropertyBinary>("VsIf")),
      hdrIf_(std::make_shared<PropertyBinary>("HdrIf"))
{
    connected_->setDescription("[\"false\" | \"true\"] Indicates whether cable +5V is present or not");
    signalPresent_->setDescription("[\"false\" | \"true\"] Indicates valid signal present on the port");
    signalType_->setDescription(
        "[\"DVI\" | \"HDMI\" | \"DP\" | \"SDI\" | \"VGA\"] Indicates signal type of the video");
    activeHdcpVersion_->setDescription(
        "[\"0\" | \"1\" | \"2\"] Shows HDCP encryption level (0=off, 1=HDCP1.4, 2=HDCP2.2)");
    hdcp2StreamType_->setDescription(
        "[\"0\" | \"1\"] Shows the HDCP Stream Type for streams with HDCP 2.2. In "
        "case of HDCP 1.4 the value is ignored.");
    maxSupportedHdcpVersion_->setDescription(
        "[\"0\" | \"1\" | \"2\"] Shows maximum supported HDCP level of the "
        "device (0=None, 1=HDCP1.4, 2=HDCP2.2)");
    activeResolution_->setDescription(
        "[{<number_of_active_pixels>\"x\"<number_of_active_lines>} | \"UNKNOWN\"] The resolution of the "
        "video "
        "signal based on the AVI InfoFrame (It is unknown when no resolution is indicated or no infoframe is "
        "present)");
    totalResolution_->setDescription(
        "[{<number_of_total_pixels>\"x\"<number_of_total_lines>} | \"UNKNOWN\"] The resolution of the video "
        "signal with blanking based on the AVI InfoFrame (It is unknown when no resolution is indicated or "
        "no "
        "infoframe is present)");
    pixelClock_->setDescription("[<frequency_of_pixel_clock>] Frequency of the pixel clock in MHz units");
    colorDepth_->setDescription(
        "[<color_depth_per_channel>] Color depth per channel (usually between 8 and 16)");
    colorRange_->setDescription("[\"FULL\" | \"LIMITED\" | \"UNKNKOWN\"] Color range of the signal");
    colorSpace_->setDescription(
        "[\"RGB\" | \"YUV_444\" | \"YUV_422\" | \"YUV_420\" | \"UNKNOWN\"] Color space of the signal)");
    embeddedAudioPresent_->setDescription("[\"false\" | \"true\"] Indicates the pesence of embedded audio");
    aviIfError_->setDescription(
        "[\"NO_ERROR_DETECTED\" | \"CHECKSUM_ERROR\" | \"TYPE_ERROR\" | \"LENGTH_ERROR\" ] Indicates whether "
        "an "
        "error was detected in the AVI InfoFrame. \"NO_ERROR_DETECTED\" means that the infoframe is either "
        "correct or the error is none of the listed errors. \"CHECKSUM_ERROR\" means that the byte-wide-sum "
        "is "
        "not zero, because the checksum byte or any other byte is wrong. \"TYPE_ERROR\" means that the first "
        "byte of the infoframe was of an unexpected value. \"LENGTH_ERROR\" means that the length value in "
        "the "
        "infoframe header was of an unexpected value.");
    aviIf_->setDescription("[*{2_hex_octet}] HDMI AVI info frame");
    vsIf_->setDescription("[*{2_hex_octet}] HDMI Vendor Specific info frame");
    hdrIf_->setDescription("[*{2_hex_octet}] HDMI HDR info frame");

    addReadOnly({connected_, signalPresent_, signalType_, activeHdcpVersion_, hdcp2StreamType_,
                 maxSupportedHdcpVersion_, activeResolution_, totalResolution_, pixelClock_, colorDepth_,
                 colorRange_, colorSpace_, embeddedAudioPresent_, aviIfError_, aviIf_, vsIf_, hdrIf_});
}

VideoStatusNode::~VideoStatusNode() = default;

void VideoStatusNode::addReadOnly(std::initializer_list<std::shared_ptr<Property>> properties)
{
    // Each property is marked read-only before it is registered.
    for (const std::shared_ptr<Property>& property : properties) {
        property->setReadOnly(true);
        addProperty(property);
    }
}

void VideoStatusNode::report(uint32_t field, const char* what, const char* how)
{
    // Without a reporter the value is still clamped or shown as the caller decides; only the
    // report is dropped.
    if (reporter_ != nullptr) {
        reporter_->report(field, what, how);
    }
}

void VideoStatusNode::setUnsigned(PropertyInteger& property, uint32_t value, uint32_t field, const char* what)
{
    // Example: 4294967295 is above INT32_MAX, so it is reported and shown as 2147483647; values up
    // to INT32_MAX are cast unchanged.
    if (value > INT32_MAX) {
        char how[64];
        std::snprintf(how, sizeof how, "%u is out of range: shown as %d", value, INT32_MAX);
        report(field, what, how);
        value = INT32_MAX;
    }
    property.setValue(static_cast<int32_t>(value));
}

uint32_t VideoStatusNode::refreshRate(float pixelClock, int32_t totalX, int32_t totalY, bool doubled)
{
    // Written with ! so that a NaN clock, for which every comparison is false, also returns 0;
    // non-positive totals would give a negative or infinite rate.
    if (!(pixelClock >= 0.0f && pixelClock < clockLimit) || totalX <= 0 || totalY <= 0) {
        return 0;
    }
    // Computed in 64 bits so that 65536 by 65536 does not wrap; any product above INT32_MAX gives
    // no rate.
    const int64_t pixels = static_cast<int64_t>(totalX) * totalY;
    if (pixels > INT32_MAX) {
        return 0;
    }
    // Single precision, as the boards' figures are.
    const float exact = pixelClock * 1000000.0f / static_cast<float>(pixels) + 0.5f;
    // The 0.5 added above and the truncation below round to the nearest Hz: 148.5 MHz over 2200 by
    // 1125 (2475000 pixels) gives 60.0 + 0.5, truncated to 60. This check refuses anything the
    // int32 cast cannot hold, NaN included.
    if (!(exact < 2147483648.0f)) {
        return 0;
    }
    int64_t rate = static_cast<int32_t>(exact);
    // Example: 74.25 MHz over 2200 by 1125 rounds to 30, which is doubled to 60.
    if (doubled) {
        rate *= 2;
    }
    // Uses the clock's whole MHz: 27 MHz allows 3 Hz, 148.5 MHz allows 2 Hz.
    const int64_t tolerance = static_cast<uint32_t>(pixelClock) < 50 ? 3 : 2;
    // The first standard in range wins, so order matters where ranges overlap: with 3 Hz, 27 falls
    // in 24's range (21 to 27) before 30's (27 to 33).
    for (const uint32_t standard : standardRates) {
        if (standard - tolerance <= rate && rate <= standard + tolerance) {
            return standard;
        }
    }
    // A rate near no standard is returned as computed, such as 100; a doubled rate above
    // UINT32_MAX gives 0.
    return rate > UINT32_MAX ? 0 : static_cast<uint32_t>(rate);
}

float VideoStatusNode::takeClock(const VideoStatusInterface& status)
{
    // An absent clock returns 0 and leaves the property as it was.
    if (!status.hasPixelClock()) {
        return 0.0f;
    }
    const float clock = status.getPixelClock();
    // From 0 up to, but not including, 2^32 MHz: shown and returned as sent.
    if (clock >= 0.0f && clock < clockLimit) {
        pixelClock_->setValue(clock);
        return clock;
    }
    // NaN, infinite, negative or beyond 32 bits: no whole-MHz value and no refresh rate.
    const bool shown = std::isfinite(clock) && clock >= 0.0f;
    // The unusable clock is still returned so that refreshRate refuses it; a finite clock past the
    // limit is shown as sent, NaN, infinite or negative as 0.
    pixelClock_->setValue(shown ? clock : 0.0f);
    char how[80];
    std::snprintf(how, sizeof how, "%g MHz is not a usable clock: shown as %.2f, no refresh rate",
                  static_cast<double>(clock), shown ? static_cast<double>(clock) : 0.0);
    report(pixelClockField, "pixelClock", how);
    return clock;
}

uint32_t VideoStatusNode::takeTotals(const VideoStatusInterface& status, float clock)
{
    PropertyResolution& total = *totalResolution_;
    const bool hasX = status.hasTotalX();
    const bool hasY = status.hasTotalY();
    // With both totals the text is rebuilt with rate 0 and scan 0, so it never gets a suffix; the
    // rate goes to the active resolution instead.
    if (hasX && hasY) {
        const int32_t totalX = status.getTotalX();
        const int32_t totalY = status.getTotalY();
        total.setResolution(totalX, totalY, 0, 0);
        // The rate also needs the clock and the scan; without either, the active resolution gets
        // rate 0 and no suffix.
        if (!status.hasPixelClock() || !status.hasScan()) {
            return 0;
        }
        const int64_t pixels = static_cast<int64_t>(totalX) * totalY;
        // Negative totals are already reported by checkNotNegative, so only two positive totals
        // report an overflow; refreshRate returns 0 in both cases.
        if (totalX > 0 && totalY > 0 && pixels > INT32_MAX) {
            char how[80];
            std::snprintf(how, sizeof how, "%d by %d lines overflows: no refresh rate", totalX, totalY);
            report(totalXField, "totalX", how);
        }
        // In the VideoStatusTypes tables colour space 3 is YUV_420 and scan 1 is interlaced.
        const bool doubled = status.getColorSpace() == 3 || status.getScan() == 1;
        return refreshRate(clock, totalX, totalY, doubled);
    }
    // With a single total the text is rebuilt from the other dimension kept from before, and the
    // rate is 0.
    if (hasX) {
        total.setWidth(status.getTotalX());
    } else if (hasY) {
        total.setHeight(status.getTotalY());
    } else {
        total.setUnknown();
    }
    return 0;
}

void VideoStatusNode::takeInfoFrame(PropertyBinary& property, bool present, const uint8_t* data,
                                    uint32_t size, uint32_t field, const char* what)
{
    // An absent frame, or one too short to hold the length byte at index 2, leaves the property
    // unchanged.
    if (!present || size <= 2) {
        return;
    }
    const uint32_t length = data[2];
    const uint32_t follow = size - 3;
    // Example: size 10 with length byte 13 leaves 7 bytes after the three-byte header, so it is
    // reported and 7 are shown; a length byte below follow shows that many bytes and drops the
    // rest without a report.
    if (length > follow) {
        char how[80];
        std::snprintf(how, sizeof how, "length byte %u but %u bytes follow the header: %u shown", length,
                      follow, follow);
        report(field, what, how);
    }
    const uint32_t count = length < follow ? length : follow;
    // A count of 0 sets nullptr with 0, as clearSignalStatus does.
    property.setValue(count == 0 ? nullptr : data + 3, count);
}

void VideoStatusNode::checkNotNegative(const VideoStatusInterface& status)
{
    struct Check {
        bool present;
        int32_t value;
        uint32_t field;
        const char* what;
    };
    const Check checks[] = {
        {status.hasActiveX(), status.getActiveX(), activeXField, "activeX"},
        {status.hasActiveY(), status.getActiveY(), activeYField, "activeY"},
        {status.hasTotalX(), status.getTotalX(), totalXField, "totalX"},
        {status.hasTotalY(), status.getTotalY(), totalYField, "totalY"},
    };
    for (const Check& check : checks) {
        // Only reports: negative sizes still reach the properties as sent, and refreshRate gives
        // them no rate.
        if (check.present && check.value < 0) {
            char how[64];
            std::snprintf(how, sizeof how, "%d is negative: shown as sent, no refresh rate", check.value);
            report(check.field, check.what, how);
        }
    }
}

void VideoStatusNode::update(const VideoStatusInterface& status)
{
    // U1, U2
    if (status.hasConnected()) {
        // Taken before the signal check, so it updates even on a message that clears the signal.
        connected_->setValue(status.getConnected());
    }
    if (status.hasSignalPresent()) {
        signalPresent_->setValue(status.getSignalPresent());
        // A false signalPresent clears and returns at once, so the HDCP, size, clock, colour and
        // InfoFrame fields of the same message are ignored; connected, signalPresent and
        // maxSupportedHdcpVersion keep their values.
        if (!signalPresent_->value()) {
            clearSignalStatus();
            return;
        }
    }
    // U3
    if (status.hasActiveHdcpVersion()) {
        setUnsigned(*activeHdcpVersion_, status.getActiveHdcpVersion(), activeHdcpField, "activeHdcpVersion");
    }
    if (status.hasMaxSupportedHdcpVersion()) {
        setUnsigned(*maxSupportedHdcpVersion_, status.getMaxSupportedHdcpVersion(), maxHdcpField,
                    "maxSupportedHdcpVersion");
    }
    // U4 to U6
    checkNotNegative(status);
    // takeTotals needs the clock, and the active resolution below needs the rate it returns, so
    // these steps must keep this order.
    const float clock = takeClock(status);
    const uint32_t rate = takeTotals(status, clock);
    // U7
    PropertyResolution& active = *activeResolution_;
    // Rate and scan go in only with both active sizes and a scan; a single active size keeps the
    // other size and the old rate and scan.
    if (status.hasActiveX() && status.hasActiveY() && status.hasScan()) {
        active.setResolution(status.getActiveX(), status.getActiveY(), rate, status.getScan());
    } else if (status.hasActiveX()) {
        active.setWidth(status.getActiveX());
    } else if (status.hasActiveY()) {
        active.setHeight(status.getActiveY());
    } else {
        active.setUnknown();
    }
    // U8 to U11
    if (status.hasColorDepth()) {
        colorDepth_->setValue(status.getColorDepth());
    }
    if (status.hasColorRange()) {
        // A number outside the table shows as UNKNOWN.
        colorRange_->setValue(VideoStatusTypes::colorRangeText(status.getColorRange()));
    }
    if (status.hasColorSpace()) {
        colorSpace_->setValue(VideoStatusTypes::colorSpaceText(status.getColorSpace()));
    }
    if (status.hasEmbeddedAudioPresent()) {
        embeddedAudioPresent_->setValue(status.getEmbeddedAudioPresent());
    }
    if (status.hasAviIfError()) {
        aviIfError_->setValue(VideoStatusTypes::aviIfErrorText(status.getAviIfError()));
    }
    // U12, U13
    takeInfoFrame(*aviIf_, status.hasAviIf(), status.getAviIfData(), status.getAviIfSize(), aviIfField,
                  "aviIf");
    takeInfoFrame(*vsIf_, status.hasVsIf(), status.getVsIfData(), status.getVsIfSize(), vsIfField, "vsIf");
    takeInfoFrame(*hdrIf_, status.hasHdrIf(), status.getHdrIfData(), status.getHdrIfSize(), hdrIfField,
                  "hdrIf");
    if (status.hasHdcp2StreamType()) {
        setUnsigned(*hdcp2StreamType_, status.getHdcp2StreamType(), hdcp2StreamTypeField, "hdcp2StreamType");
    }
}

void VideoStatusNode::clearSignalStatus()
{
    // Texts become empty rather than UNKNOWN, and the resolutions keep their numbers behind the
    // empty text.
    signalType_->setValue("");
    colorRange_->setValue("");
    colorSpace_->setValue("");
    aviIfError_->setValue("");
    activeResolution_->clear();
    totalResolution_->clear();
    activeHdcpVersion_->setValue(0);
    pixelClock_->setValue(0.0f);
    colorDepth_->setValue(0);
    hdcp2StreamType_->setValue(0);
    embeddedAudioPresent_->setValue(false);
    aviIf_->setValue(nullptr, 0);
    vsIf_->setValue(nullptr, 0);
    hdrIf_->setValue(nullptr, 0);
}
