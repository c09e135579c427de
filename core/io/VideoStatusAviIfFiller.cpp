/*
 * Fills the derived parts of a video status message from its AVI InfoFrame and the timing
 * database. Without a present signal and a readable AVI InfoFrame, it only marks the colour range
 * unknown and sets the colour space, plus RGB and depth 8 for DVI. When the board already sent
 * horizontal totals on HDMI or an input, it only divides the pixel clock by the deep-colour
 * factor. Otherwise fillFromVic looks up the VIC's timing and, if the measured clock lies within 3
 * percent of it, takes the timing's geometry; if not, correctHorizontal rescales the horizontal
 * counts. Problems go to an optional reporter.
 */
#include "io/VideoStatusAviIfFiller.hpp"

#include <climits>
#include <cstdio>

#include "edid/TimingDatabase.hpp"
#include "io/AviInfoFrame.hpp"
#include "io/MediaInputReporter.hpp"

namespace {

enum SignalType : uint32_t { dvi = 1, hdmi = 2, dp = 3 };
constexpr uint32_t colorRangeUnknown = 15;
constexpr uint32_t colorSpaceRgb = 0;
constexpr uint32_t noColorSpace = 15;
constexpr int yuv420Code = 3;
constexpr int32_t dviDepth = 8;

enum Field : uint32_t { activeXField = 5, totalXField = 7, colorDepthField = 10, aviIfField = 14 };

} // namespace

// Without a reporter, reports are dropped and the status is still filled.
void VideoStatusAviIfFiller::report(uint32_t field, const char* what, const char* how)
{
    if (reporter_ != nullptr) {
        reporter_->report(field, what, how);
    }
}

// A depth of zero or less cannot divide the clock, so it is reported and the caller skips the
// correction.
bool VideoStatusAviIfFiller::usableDepth(const VideoStatusInterface& status, int32_t& depth)
{
    depth = status.getColorDepth();
    if (depth > 0) {
        return true;
    }
    char how[64];
    std::snprintf(how, sizeof how, "%d: no deep-colour correction", depth);
    report(colorDepthField, "colorDepth", how);
    return false;
}

void VideoStatusAviIfFiller::update(VideoStatusInterface& status)
{
    const bool signalOk = status.hasSignalPresent() && status.getSignalPresent();
    const bool isHdmi = status.hasSignalType() && status.getSignalType() == hdmi;
    const bool isDp = status.hasSignalType() && status.getSignalType() == dp;
    const AviInfoFrame avi(status.getAviIfData(), status.getAviIfSize());
    // On an input only HDMI qualifies, so DVI and DisplayPort take the no-AVI path. An output
    // accepts an AVI InfoFrame with any signal type.
    const bool aviOk = signalOk && (isHdmi || isOutput_) && status.hasAviIf() && avi.isAvi();

    if (!aviOk) {
        status.setColorRange(colorRangeUnknown);
        if (status.hasSignalType() && status.getSignalType() == dvi) {
            status.setColorSpace(colorSpaceRgb);
            status.setColorDepth(dviDepth);
        } else {
            status.setColorSpace(noColorSpace);
        }
        return;
    }
    if ((isHdmi || !isOutput_) && status.hasTotalX()) {
        int32_t depth = 0;
        if (status.hasColorDepth() && usableDepth(status, depth)) {
            // For example, 371.25 at depth 10 becomes 371.25 * 8 / 10 = 297.
            status.setPixelClock(status.getPixelClock() * 8.0f / static_cast<float>(depth));
        }
        return;
    }
    fillFromVic(status, avi, isHdmi, isDp);
}

void VideoStatusAviIfFiller::fillFromVic(VideoStatusInterface& status, const AviInfoFrame& avi, bool isHdmi,
                                         bool isDp)
{
    // Either missing value is read as unknown below: an absent VIC gives no timing index, so no
    // timing match is tried.
    if (avi.vic() == AviInfoFrame::absent || avi.quantizationRange() == AviInfoFrame::absent) {
        char how[96];
        std::snprintf(how, sizeof how, "of %u bytes ends before data byte 4: missing fields read as unknown",
                      avi.size());
        report(aviIfField, "aviIf", how);
    }
    const int vic = avi.vic();
    const uint32_t index =
        vic == AviInfoFrame::absent ? kNoTimingIndex : timingIndexFromVic(static_cast<uint32_t>(vic));
    const int y = avi.colorSpaceCode();

    if (status.hasPixelClock()) {
        float clock = status.getPixelClock();
        int32_t depth = 0;
        if ((isHdmi || !isOutput_) && status.hasColorDepth() && usableDepth(status, depth)) {
            clock = clock * 8.0f / static_cast<float>(depth);
            status.setPixelClock(clock);
        }
        bool matched = false;
        if (index != kNoTimingIndex) {
            const TimingRecord& timing = *lookupTiming(static_cast<int32_t>(index));
            // The table clock is in units 100 times the status clock. For 4:2:0 the measured clock
            // is half the timing's, so it is doubled before comparing: 297 becomes 59400, which
            // matches a table value of 59400, and the stored clock becomes 594 / 2 = 297.
            float tmds = clock * 100.0f;
            if (y == yuv420Code) {
                tmds *= 2.0f;
            }
            const float table = static_cast<float>(timing.pixelClock);
            if (table * 0.97f < tmds && table * 1.03f > tmds) {
                matched = true;
                // Vertical counts are doubled for interlaced timings, so 540 active lines are
                // reported as 1080.
                const bool interlaced = (timing.flags & TimingInterlaced) != 0;
                const int32_t lines = interlaced ? 2 : 1;
                float pixelClock = table / 100.0f;
                if (y == yuv420Code) {
                    pixelClock /= 2.0f;
                }
                // The nominal table clock replaces the measured one once the measured value falls
                // inside the 3 percent window.
                status.setPixelClock(pixelClock);
                status.setActiveX(timing.horizontalActive);
                status.setTotalX(timing.horizontalActive + timing.horizontalBlanking);
                status.setActiveY(lines * timing.verticalActive);
                status.setTotalY(lines * (timing.verticalActive + timing.verticalBlanking));
                status.setScan(interlaced ? 1 : 0);
            }
        }
        if (!matched) {
            correctHorizontal(status, isDp);
        }
    }
    // Colour range and space from the InfoFrame are used only when the board sent none.
    if (!status.hasColorRange()) {
        status.setColorRange(AviInfoFrame::colorRangeOf(avi.quantizationRange()));
    }
    if (!status.hasColorSpace()) {
        status.setColorSpace(AviInfoFrame::colorSpaceOf(y));
    }
}

void VideoStatusAviIfFiller::correctHorizontal(VideoStatusInterface& status, bool isDp)
{
    int32_t depth = 0;
    // usableDepth comes last, so the depth is reported only when a correction would otherwise
    // happen.
    if (!status.hasColorDepth() || !isOutput_ || isDp || !usableDepth(status, depth)) {
        return;
    }
    struct Count {
        bool present;
        int32_t value;
        void (VideoStatusInterface::*set)(int32_t);
        uint32_t field;
        const char* what;
    };
    const Count counts[] = {
        {status.hasActiveX(), status.getActiveX(), &VideoStatusInterface::setActiveX, activeXField,
         "activeX"},
        {status.hasTotalX(), status.getTotalX(), &VideoStatusInterface::setTotalX, totalXField, "totalX"},
    };
    for (const Count& count : counts) {
        // A negative count is left as sent (the VIDEO node reports it).
        if (!count.present || count.value < 0) {
            continue;
        }
        // Multiplied in 64 bits so the product cannot overflow. For example, totalX 2750 at depth
        // 10 gives 2200. Only a depth below 8 can push the result past INT32_MAX.
        const int64_t scaled = static_cast<int64_t>(count.value) * 8 / depth;
        if (scaled > INT32_MAX) {
            char how[80];
            std::snprintf(how, sizeof how, "%d at colour depth %d overflows: left as sent", count.value,
                          depth);
            report(count.field, count.what, how);
            continue;
        }
        (status.*count.set)(static_cast<int32_t>(scaled));
    }
}
