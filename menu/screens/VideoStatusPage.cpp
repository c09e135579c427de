/*
 * Shows one port's link, video and embedded-audio status as a read-only list of rows. The
 * constructor builds the rows under four headings and watches two port properties, and setPortId
 * points those properties at a port. configure shows or hides rows for DP versus other link types
 * and for input versus output. updateValue files each incoming value into a row's rawValue, or
 * into colorDepth_, pixelClock_ or hdcp2StreamType_, then calls updateDisplay. updateDisplay
 * rebuilds every shown text from the stored raw values, so one row's text can depend on values
 * that arrived in other updates.
 */
#include "screens/VideoStatusPage.hpp"

#include <QRegularExpression>
#include <cmath>

#include "core/PropertyCatalogue.hpp"
#include "core/Qx3Property.hpp"

ScreenVideoStatus::ScreenVideoStatus(QWidget* parent, Qx3Manager* qx3) : ScreenData(parent, qx3)
{
    // The watched properties get their port later, in setPortId.
    addWatchedProperty(&propPortStatusAll);
    addWatchedProperty(&propPortEmbeddedAudioAll);
    // Each row is created with only a caption; its shown text comes solely from updateDisplay.
    const auto value = [this](const char* caption) {
        return addPropertyEntry(QString::fromLatin1(caption), nullptr, nullptr, nullptr);
    };
    addHeadingEntry(QStringLiteral("Link Status"));
    // configure replaces this caption, showing "HPD present" for an output.
    connectedRow_ = value("5V present");
    signalPresentRow_ = value("Signal present");
    signalTypeRow_ = value("Signal type");
    bandwidthRow_ = value("Bandwidth");
    laneCountRow_ = value("Lane counts");
    hdcpRow_ = value("HDCP");
    addHeadingEntry(QStringLiteral("Video Status"));
    resolutionRow_ = value("Resolution");
    colorDepthRow_ = value("Color depth");
    colorSpaceRow_ = value("Color space");
    addHeadingEntry(QStringLiteral("Embedded Audio Status"));
    audioTypeRow_ = value("Audio type");
    samplingRow_ = value("Sampling f.");
    addHeadingEntry(QStringLiteral("Advanced"));
    pixelClockRow_ = value("Pixel clock");
    totalResolutionRow_ = value("Total resolution");
    scramblingRow_ = value("Scrambling");
    enableBack();
}

void ScreenVideoStatus::configure(const QString& type, const QString& version, bool isInput)
{
    isInput_ = isInput;
    // Keeping the stored type on an empty argument means a call that only changes direction still
    // uses the last known type for the DP checks below.
    if (!type.isEmpty()) {
        type_ = type;
    }
    if (!version.isEmpty()) {
        version_ = version;
    }
    connectedRow_->setCaptionText(isInput ? QStringLiteral("5V present") : QStringLiteral("HPD present"));
    // Any type containing "DP" counts as DisplayPort: it shows lane counts and hides scrambling,
    // and every other type does the reverse.
    const bool dp = type_.contains(QLatin1String("DP"));
    if (dp) {
        items().enableItem(laneCountRow_->group(), false);
        items().disableItem(scramblingRow_->group());
    } else {
        items().disableItem(laneCountRow_->group());
        items().enableItem(scramblingRow_->group(), false);
    }
    // A DP input hides the 5V row; every other combination shows it.
    if (isInput && dp) {
        items().disableItem(connectedRow_->group());
    } else {
        items().enableItem(connectedRow_->group(), false);
    }
}

void ScreenVideoStatus::setPortId(const QString& portId)
{
    ScreenData::setPortId(portId);
    propPortStatusAll.setPortId(portId, false);
    propPortEmbeddedAudioAll.setPortId(portId, false);
    // Takes up to three characters starting at the third character of the id; an id of two
    // characters or fewer gives "Port  Status".
    setTitle(QStringLiteral("Port ") + portId.mid(2, 3) + QStringLiteral(" Status"));
}

void ScreenVideoStatus::updateValue(const QString& key, const QString& value)
{
    // Keys end in "/node.name": for "x/STATUS.Connected" the node is "STATUS" and the name is
    // "Connected". The node holds no dot or slash and the name no dot. A key without that shape is
    // ignored, as is any name not listed below.
    static const QRegularExpression nodeAndName(QStringLiteral("/([^./]+)\\.([^.]+)$"));
    const QRegularExpressionMatch match = nodeAndName.match(key);
    if (!match.hasMatch()) {
        return;
    }
    const QString node = match.captured(1);
    const QString name = match.captured(2);
    if (name == QLatin1String("Connected") || name == QLatin1String("SignalPresent")) {
        // Connected and SignalPresent count only from the STATUS node; the same names under other
        // nodes are dropped.
        if (node != QLatin1String("STATUS")) {
            return;
        }
        (name == QLatin1String("Connected") ? connectedRow_ : signalPresentRow_)->rawValue = value;
    } else if (name == QLatin1String("Hdcp2StreamType")) {
        // Kept apart because it only chooses the HDCP 2.x text in updateDisplay and has no row of
        // its own.
        hdcp2StreamType_ = value;
    } else if (name == QLatin1String("PixelClock")) {
        pixelClockRow_->rawValue = value;
        bool isNumber = false;
        // The row still shows the raw text; only the number used for the computed bandwidth falls
        // back to 0.
        const float clock = value.toFloat(&isNumber);
        // "nan" and "inf" read as floats but are no clock.
        pixelClock_ = isNumber && std::isfinite(clock) ? clock : 0;
    } else if (name == QLatin1String("ColorDepth")) {
        colorDepthRow_->rawValue = value;
        bool isNumber = false;
        const int depth = value.toInt(&isNumber, 10);
        // A depth that is not a decimal integer becomes 0, which makes the HDMI bandwidth read
        // "0.00 GBps".
        colorDepth_ = isNumber ? depth : 0;
    } else {
        // Every other known name maps to exactly one row, which stores the text as received for
        // updateDisplay to format.
        const std::pair<const char*, DataLine*> byName[] = {
            {"SignalType", signalTypeRow_},       {"ActiveHdcpVersion", hdcpRow_},
            {"ActiveResolution", resolutionRow_}, {"TotalResolution", totalResolutionRow_},
            {"ColorSpace", colorSpaceRow_},       {"AudioType", audioTypeRow_},
            {"SamplingFreq", samplingRow_},       {"Scrambling", scramblingRow_},
            {"DpLinkRate", bandwidthRow_},        {"DpLaneCount", laneCountRow_},
        };
        DataLine* row = nullptr;
        for (const auto& [known, line] : byName) {
            if (name == QLatin1String(known)) {
                row = line;
            }
        }
        if (row == nullptr) {
            return;
        }
        row->rawValue = value;
    }
    // Each accepted value redraws all rows, because several shown texts combine more than one raw
    // value.
    updateDisplay();
}

QString ScreenVideoStatus::bandwidthText(int colorDepth, float pixelClock)
{
    // Single precision on purpose: 8 bpc at 148.5 MHz gives just below 4.455, shown as 4.45.
    const float gbps = static_cast<float>(colorDepth) * 3.0f * 5.0f * 0.25f * pixelClock / 1000.0f;
    // For example, 12 bpc at 594 MHz: 12 * 3 * 5 * 0.25 = 45, times 594 is 26730, divided by 1000
    // gives "26.73 GBps".
    return QString::number(gbps, 'f', 2) + QStringLiteral(" GBps");
}

void ScreenVideoStatus::updateDisplay()
{
    const QString dash = QStringLiteral("-");
    // Anything but the exact text "true" reads as not present, including a value never received.
    connectedRow_->setValue(connectedRow_->rawValue == QLatin1String("true") ? QStringLiteral("present")
                                                                             : QStringLiteral("not present"));
    // Without a signal every dependent row shows a dash, so stale values stay hidden; they return
    // from rawValue once the signal comes back.
    if (signalPresentRow_->rawValue != QLatin1String("true")) {
        signalPresentRow_->setValue(QStringLiteral("not present"));
        for (DataLine* row : {signalTypeRow_, bandwidthRow_, laneCountRow_, hdcpRow_, resolutionRow_,
                              colorDepthRow_, colorSpaceRow_, audioTypeRow_, samplingRow_, pixelClockRow_,
                              totalResolutionRow_, scramblingRow_}) {
            row->setValue(dash);
        }
        return;
    }
    signalPresentRow_->setValue(QStringLiteral("present"));
    signalTypeRow_->setValue(signalTypeRow_->rawValue);
    // DP shows bandwidth and lane count as reported, with a raw "-" meaning the link dropped;
    // other types compute bandwidth from colour depth and pixel clock.
    if (type_.contains(QLatin1String("DP"))) {
        for (DataLine* row : {bandwidthRow_, laneCountRow_}) {
            row->setValue(row->rawValue == dash ? QStringLiteral("Link lost") : row->rawValue);
        }
    } else {
        bandwidthRow_->setValue(bandwidthText(colorDepth_, pixelClock_));
    }

    const QString& hdcp = hdcpRow_->rawValue;
    // A value other than "0", "1" or "2" leaves the HDCP row's shown text as it was.
    if (hdcp == QLatin1String("0")) {
        hdcpRow_->setValue(QStringLiteral("no HDCP"));
    } else if (hdcp == QLatin1String("1")) {
        hdcpRow_->setValue(QStringLiteral("HDCP 1.4"));
    } else if (hdcp == QLatin1String("2")) {
        // Only a stream type of exactly "1" shows Type1; any other or missing value shows Type0.
        hdcpRow_->setValue(hdcp2StreamType_ == QLatin1String("1") ? QStringLiteral("HDCP 2.3 Type1")
                                                                  : QStringLiteral("HDCP 2.3 Type0"));
    }

    resolutionRow_->setValue(resolutionRow_->rawValue);
    const QString& space = colorSpaceRow_->rawValue;
    // YCbCr 4:2:2 always shows 12 bpc, whatever depth was reported.
    colorDepthRow_->setValue(space == QLatin1String("YUV_422")
                                 ? QStringLiteral("12 bpc")
                                 : colorDepthRow_->rawValue + QStringLiteral(" bpc"));
    // Colour spaces other than these three are shown as received.
    if (space == QLatin1String("YUV_444")) {
        colorSpaceRow_->setValue(QStringLiteral("YCbCr 4:4:4"));
    } else if (space == QLatin1String("YUV_422")) {
        colorSpaceRow_->setValue(QStringLiteral("YCbCr 4:2:2"));
    } else if (space == QLatin1String("YUV_420")) {
        colorSpaceRow_->setValue(QStringLiteral("YCbCr 4:2:0"));
    } else {
        colorSpaceRow_->setValue(space);
    }

    // An empty audio type means no embedded audio, so the sampling frequency is dashed even if an
    // older value is stored.
    if (audioTypeRow_->rawValue.isEmpty()) {
        audioTypeRow_->setValue(QStringLiteral("No audio"));
        samplingRow_->setValue(dash);
    } else {
        audioTypeRow_->setValue(audioTypeRow_->rawValue);
        samplingRow_->setValue(samplingRow_->rawValue + QStringLiteral(" kHz"));
    }

    totalResolutionRow_->setValue(totalResolutionRow_->rawValue);
    // The unit is appended to the raw text unchecked, so an empty value shows as " MHz".
    pixelClockRow_->setValue(pixelClockRow_->rawValue + QStringLiteral(" MHz"));
    // Only the exact text "true" shows enabled.
    scramblingRow_->setValue(scramblingRow_->rawValue == QLatin1String("true") ? QStringLiteral("enabled")
                                                                               : QStringLiteral("disabled"));
}
