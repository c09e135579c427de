#pragma once

#include <QStringList>
#include <QTimer>

#include "screens/StyledLabel.hpp"

class Qx3Property;

// The value widget of a data row: shows the display text of one catalogue property. Each kind
// below interprets the text before showing it.
class PropertyDisplayLabel : public StyledLabel {
    Q_OBJECT
public:
    explicit PropertyDisplayLabel(QWidget* parent);

    void setText(const QString& text) override;

    // The catalogue property shown (not owned); the page indexes, reads and converts through it.
    // Not named "property": that would hide QObject::property, through which styles are read.
    Qx3Property* boundProperty() const { return boundProperty_; }
    void setBoundProperty(Qx3Property* property) { boundProperty_ = property; }

protected:
    void display(const QString& text) { QLabel::setText(text); }
    // A value wider than its cell, or running past the right edge of the page's scroll area, is
    // drawn shortened with an ellipsis where it can be seen instead of being cut mid-glyph.
    void paintEvent(QPaintEvent* event) override;

private:
    Qx3Property* boundProperty_ = nullptr;
};

// A number, optionally rounded to a whole number, followed by a unit.
class PropertyDisplayLabelNumericValue : public PropertyDisplayLabel {
public:
    PropertyDisplayLabelNumericValue(QWidget* parent, bool roundToInteger, const QString& unit);
    void setText(const QString& text) override;

private:
    bool roundToInteger_;
    QString unit_;
};

// The date (before the "T") or the time (after it) of a date-time text.
class PropertyDisplayLabelTimeAndDate : public PropertyDisplayLabel {
    Q_OBJECT
public:
    PropertyDisplayLabelTimeAndDate(QWidget* parent, bool showTime);
    void setText(const QString& text) override;

private:
    bool showTime_;
};

// A health measurement "value unit;warnLow;warnHigh;errLow;errHigh;min;max": the number,
// coloured by the limits it lies within.
class PropertyDisplayLabelVoltageAndTemperature : public PropertyDisplayLabel {
    Q_OBJECT
public:
    explicit PropertyDisplayLabelVoltageAndTemperature(QWidget* parent);
    void setText(const QString& text) override;
};

// "running" in green; anything else as "stopped" in red.
class PropertyDisplayLabelPowerSupplyState : public PropertyDisplayLabel {
    Q_OBJECT
public:
    explicit PropertyDisplayLabelPowerSupplyState(QWidget* parent);
    void setText(const QString& text) override;
};

// A comma-separated list of audio formats, shown one after the other.
class PropertyDisplayLabelAudioInfo : public PropertyDisplayLabel {
    Q_OBJECT
public:
    explicit PropertyDisplayLabelAudioInfo(QWidget* parent);
    void setText(const QString& text) override;

    const QTimer& timer() const { return timer_; }
    // The period of labels made from now on (750 ms unless a test changes it).
    static void setPeriodMs(int ms);
    static int periodMs();

public slots:
    void tick();

private:
    QStringList texts_;
    int index_ = 0;
    QTimer timer_;
};
