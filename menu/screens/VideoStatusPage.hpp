#pragma once

#include <QString>

#include "screens/ScreenData.hpp"

// The read-only video link of one port. It keeps the last text received per row and composes
// the shown texts itself, some from several values at once; a new port's texts replace the last
// port's only as they arrive.
class ScreenVideoStatus : public ScreenData {
    Q_OBJECT
public:
    explicit ScreenVideoStatus(QWidget* parent, Qx3Manager* qx3 = nullptr);

    // An empty type or version leaves the one the page has.
    void configure(const QString& type, const QString& version, bool isInput);
    void setPortId(const QString& portId) override;
    void updateValue(const QString& key, const QString& value) override;
    void updateDisplay();

    // The HDMI link's bandwidth text: computed in single precision, then written ("4.45 GBps").
    static QString bandwidthText(int colorDepth, float pixelClock);

    const QString& type() const { return type_; }
    const QString& version() const { return version_; }
    bool isInput() const { return isInput_; }

private:
    int colorDepth_ = 0;
    float pixelClock_ = 0;
    bool isInput_ = true;
    QString version_;
    QString type_;
    DataLine* connectedRow_;
    DataLine* signalPresentRow_;
    DataLine* signalTypeRow_;
    DataLine* bandwidthRow_;
    DataLine* hdcpRow_;
    DataLine* resolutionRow_;
    DataLine* colorDepthRow_;
    DataLine* colorSpaceRow_;
    DataLine* audioTypeRow_;
    DataLine* samplingRow_;
    DataLine* pixelClockRow_;
    DataLine* totalResolutionRow_;
    DataLine* scramblingRow_;
    DataLine* laneCountRow_;
    QString hdcp2StreamType_;
};
